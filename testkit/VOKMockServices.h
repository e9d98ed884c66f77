#pragma once
// GoogleMock services for command authors who write EXPECT_CALL: one mock of
// each services interface, every operation a MOCK_METHOD. While a
// VOKMockServices lives, it answers for the services late type the way the
// recorder does (VOKExtensions::Register), handing out its two mocks, so an
// agent or update command made meanwhile calls them.
//
//   VOKMockServices services;
//   EXPECT_CALL(services.Feature(), CheckPath(_, picked, _, _))
//       .WillOnce(DoAll(SetArgReferee<3>(nullptr), Return(0)));  // refuse it
//   ... drive the command ...
//
// Every operation has a default action that obeys the services contract, so
// that only what a test cares about needs an expectation:
// - contexts are made by Create*Context (counted in the kit's context ledger,
//   see VOKLeakCheckListener.h) and released, and set null, by Release*Context;
// - CheckPath and ProcessPath accept the given path as it is (no reference);
//   DecodePath accepts it with one reference for the caller;
//   PrecheckFunctionalPath writes nothing (the agent goes on with its path);
// - GetAgentBehavior reports what the agent holds;
// - everything else writes nothing and returns 0.
// An action of the test's own replaces the default and must keep the same
// rules; VOKMockFeatureAgentServices::AcceptDecodedPath and AcceptGivenPath are
// the conforming acceptances. The agent reaches the mock through a checker
// that holds every answer to the rules the recorder checks, and fails the
// running test at the line that made the services, naming the operation and
// the rule, when an action breaks one; the agent then gets the conforming
// answer, so the test neither crashes nor leaks:
// - PrecheckFunctionalPath, DecodePath: a written path carries one reference
//   for the caller (an action writing the given path without AddRef breaks it);
// - CheckPath, ProcessPath: the given path handed back carries no reference of
//   its own (an action that adds one breaks it);
// - HowManyElementsCreated: the count is the result (Return(n)); an action
//   that writes another number into the int breaks it (the agent never reads
//   that int).
//
// The agents' path hooks, a derived agent's overrides included, are held to
// their rules as the mocks' actions are (VOKServicesKit::OnHookBreach); a
// breach fails the test the same way and joins Breaches().
//
// Flavours nest (VOKServicesKit::Answer): the one made last and still alive
// answers; when it ends, the one it replaced answers again. Services that
// other code registered hold the late type: the mocks then do not answer and
// the running test fails, at the line that made them. The kit's own
// objects (the mocks, the checker) come from the ordinary operator new, so
// armed allocation faults (VOKProbe::FailAllocations) never reach them.
//
// VOKNiceMockServices and VOKStrictMockServices are the same with GoogleMock's
// nice and strict mocks. Header-only; link GoogleMock and VOK::ServicesRecorder.
#include <gmock/gmock.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <functional>
#include <vector>

#include "VOKExtension.h"
#include "VOKFeatureAgent.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPrtUpdateCom.h"
#include "VOKServicesKit.h"
#include "VOKString.h"

// The mock of the feature agent services, with the default actions described above.
class VOKMockFeatureAgentServices : public VOKIMmiUseFeatureAgentServices {
 public:
  VOKMockFeatureAgentServices() {
    using testing::_;
    using testing::Invoke;
    ON_CALL(*this, CreateAgentContext(_, _)).WillByDefault(Invoke([this](VOKFeatureAgent* agent, ServicesContext& c) {
      c = VOKServicesKit::MakeContext("mock agent context");
      std::lock_guard lock(mutex_);
      agents_[c] = agent;
      return 0L;
    }));
    ON_CALL(*this, ReleaseAgentContext(_)).WillByDefault(Invoke([this](ServicesContext& c) {
      {
        std::lock_guard lock(mutex_);
        agents_.erase(c);
      }
      VOKServicesKit::ReleaseContext(c);
      c = nullptr;
      return 0L;
    }));
    ON_CALL(*this, CheckPath(_, _, _, _)).WillByDefault(Invoke(&AcceptGivenPath));
    ON_CALL(*this, ProcessPath(_, _, _, _)).WillByDefault(Invoke(&AcceptGivenPath));
    ON_CALL(*this, DecodePath(_, _, _, _, _)).WillByDefault(Invoke(&AcceptDecodedPath));
    ON_CALL(*this, GetAgentBehavior(_, _, _, _))
        .WillByDefault(Invoke([this](ServicesContext c, unsigned long& bits, VOKBaseUnknown_var& object,
                                     unsigned long& flags) {
          if (VOKFeatureAgent* agent = AgentOf(c)) VOKServicesKit::AgentBehavior(*agent, bits, object, flags);
          return 0L;
        }));
    // The other operations answer GoogleMock's default: 0, nothing written.
  }

  // The kit's own storage, never failed by injection (the model's class-level
  // storage may yield null while a test has allocation faults armed).
  static void* operator new(std::size_t size) { return ::operator new(size); }
  // Gives storage from operator new back.
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  // QueryInterface answers this interface; the mock keeps no component object.
  using VOKBaseUnknown::QueryInterface;
  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<VOKIMmiUseFeatureAgentServices>(this, nullptr, iid, ppv);
  }

  MOCK_METHOD(long, CreateAgentContext, (VOKFeatureAgent * agent, ServicesContext& context), (override));
  MOCK_METHOD(long, ReleaseAgentContext, (ServicesContext & context), (override));
  MOCK_METHOD(long, DecodeNotification,
              (ServicesContext context, VOKCommand* command, VOKNotification* notification), (override));
  MOCK_METHOD(long, StoreValue, (ServicesContext context), (override));
  MOCK_METHOD(long, PrecheckFunctionalPath, (VOKPathElement * path, VOKPathElement*& result), (override));
  MOCK_METHOD(long, CheckPath,
              (ServicesContext context, VOKPathElement* path, int modifier, VOKPathElement*& result),
              (override));
  MOCK_METHOD(long, ProcessPath,
              (ServicesContext context, VOKPathElement* path, int modifier, VOKPathElement*& result),
              (override));
  MOCK_METHOD(long, InitValueToSelect, (ServicesContext context), (override));
  MOCK_METHOD(long, DecodePath,
              (ServicesContext context, VOKPathElement* path, VOKString& text, int* modifier,
               VOKPathElement*& result),
              (override));
  MOCK_METHOD(long, GiveSelectedElement,
              (ServicesContext context, VOKPathElement* path, int which, VOKBaseUnknown_var& element),
              (override));
  MOCK_METHOD(long, DisableTreeSelection, (ServicesContext context), (override));
  MOCK_METHOD(long, EnableTreeSelection, (ServicesContext context), (override));
  MOCK_METHOD(long, GetAgentBehavior,
              (ServicesContext context, unsigned long& behaviorBits, VOKBaseUnknown_var& object,
               unsigned long& agentFlags),
              (override));
  MOCK_METHOD(long, SetImportMode, (ServicesContext context, const bool& importMode), (override));
  MOCK_METHOD(long, ElementInContext, (VOKPathElement * path, int& value), (override));
  MOCK_METHOD(long, FeaturizedElement, (VOKPathElement * path, unsigned char& value), (override));
  MOCK_METHOD(long, SetImportApplicativeId, (ServicesContext context, const GUID& applicativeId), (override));
  MOCK_METHOD(int, HowManyElementsCreated, (ServicesContext context, VOKPathElement* path, int& count),
              (override));

  // The conforming acceptances, for actions of a test's own.
  // CheckPath, ProcessPath: the given path, no reference of its own.
  static long AcceptGivenPath(ServicesContext, VOKPathElement* path, int, VOKPathElement*& result) {
    result = path;
    return 0;
  }
  // DecodePath: the given path with one reference for the caller.
  static long AcceptDecodedPath(ServicesContext, VOKPathElement* path, VOKString&, int*,
                                VOKPathElement*& result) {
    if (path) path->AddRef();
    result = path;
    return 0;
  }

  // The agent a context of this mock was made for, or null.
  VOKFeatureAgent* AgentOf(ServicesContext context) const {
    std::lock_guard lock(mutex_);
    auto it = agents_.find(context);
    return it == agents_.end() ? nullptr : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<ServicesContext, VOKFeatureAgent*> agents_;
};

// The mock of the update command services: contexts made and released by default, every other operation writes nothing and returns 0.
class VOKMockUpdateComServices : public VOKIMmiUseUpdateComServices {
 public:
  VOKMockUpdateComServices() {
    using testing::_;
    using testing::Invoke;
    ON_CALL(*this, CreateUpdateContext(_, _, _, _, _, _, _))
        .WillByDefault(Invoke([](VOKPrtUpdateCom*, VOKBaseUnknown_var, int, int, VOKCommandMode,
                                 ServicesContext& c, int) {
          c = VOKServicesKit::MakeContext("mock update context");
          return 0L;
        }));
    ON_CALL(*this, CreateUpdateContextFromName(_, _, _))
        .WillByDefault(Invoke([](VOKPrtUpdateCom*, VOKString*, ServicesContext& c) {
          c = VOKServicesKit::MakeContext("mock update context");
          return 0L;
        }));
    ON_CALL(*this, ReleaseUpdateContext(_)).WillByDefault(Invoke([](ServicesContext& c) {
      VOKServicesKit::ReleaseContext(c);
      c = nullptr;
      return 0L;
    }));
  }

  // The kit's own storage, as for the feature agent services mock.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  // Gives storage from operator new back.
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  using VOKBaseUnknown::QueryInterface;
  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<VOKIMmiUseUpdateComServices>(this, nullptr, iid, ppv);
  }

  MOCK_METHOD(long, CreateUpdateContext,
              (VOKPrtUpdateCom * command, VOKBaseUnknown_var target, int first, int second,
               VOKCommandMode mode, ServicesContext& context, int fourth),
              (override));
  MOCK_METHOD(long, CreateUpdateContextFromName,
              (VOKPrtUpdateCom * command, VOKString* name, ServicesContext& context), (override));
  MOCK_METHOD(long, RunUpdate, (ServicesContext context, int firstRunValue, int secondRunValue), (override));
  MOCK_METHOD(long, ReleaseUpdateContext, (ServicesContext & context), (override));
};

namespace vok::testkit::detail {

// What the agent holds in place of the feature agent services mock: every
// call goes to the mock, and the paths it writes are held to the reference
// rules before the agent sees them. `Report` receives each breach.
class MockRuleChecker final : public VOKIMmiUseFeatureAgentServices {
 public:
  using Report = std::function<void(const std::string&)>;
  MockRuleChecker(VOKMockFeatureAgentServices* mock, Report report) : mock_(mock), report_(std::move(report)) {
    mock_->AddRef();
  }
  ~MockRuleChecker() override { mock_->Release(); }
  MockRuleChecker(const MockRuleChecker&) = delete;
  MockRuleChecker& operator=(const MockRuleChecker&) = delete;
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  using VOKBaseUnknown::QueryInterface;
  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<VOKIMmiUseFeatureAgentServices>(this, nullptr, iid, ppv);
  }

  long CreateAgentContext(VOKFeatureAgent* agent, ServicesContext& context) override {
    return mock_->CreateAgentContext(agent, context);
  }
  long ReleaseAgentContext(ServicesContext& context) override { return mock_->ReleaseAgentContext(context); }
  long DecodeNotification(ServicesContext context, VOKCommand* command, VOKNotification* notification) override {
    return mock_->DecodeNotification(context, command, notification);
  }
  long StoreValue(ServicesContext context) override { return mock_->StoreValue(context); }
  long PrecheckFunctionalPath(VOKPathElement* path, VOKPathElement*& result) override {
    const Before before(path, result);
    long status = mock_->PrecheckFunctionalPath(path, result);
    CarriesOne("PrecheckFunctionalPath", before, result);
    return status;
  }
  long CheckPath(ServicesContext context, VOKPathElement* path, int modifier, VOKPathElement*& result) override {
    const Before before(path, result);
    long status = mock_->CheckPath(context, path, modifier, result);
    GivenCarriesNone("CheckPath", before, result);
    return status;
  }
  long ProcessPath(ServicesContext context, VOKPathElement* path, int modifier, VOKPathElement*& result) override {
    const Before before(path, result);
    long status = mock_->ProcessPath(context, path, modifier, result);
    GivenCarriesNone("ProcessPath", before, result);
    return status;
  }
  long InitValueToSelect(ServicesContext context) override { return mock_->InitValueToSelect(context); }
  long DecodePath(ServicesContext context, VOKPathElement* path, VOKString& text, int* modifier,
                  VOKPathElement*& result) override {
    const Before before(path, result);
    long status = mock_->DecodePath(context, path, text, modifier, result);
    CarriesOne("DecodePath", before, result);
    return status;
  }
  long GiveSelectedElement(ServicesContext context, VOKPathElement* path, int which,
                           VOKBaseUnknown_var& element) override {
    return mock_->GiveSelectedElement(context, path, which, element);
  }
  long DisableTreeSelection(ServicesContext context) override { return mock_->DisableTreeSelection(context); }
  long EnableTreeSelection(ServicesContext context) override { return mock_->EnableTreeSelection(context); }
  long GetAgentBehavior(ServicesContext context, unsigned long& behaviorBits, VOKBaseUnknown_var& object,
                        unsigned long& agentFlags) override {
    return mock_->GetAgentBehavior(context, behaviorBits, object, agentFlags);
  }
  long SetImportMode(ServicesContext context, const bool& importMode) override {
    return mock_->SetImportMode(context, importMode);
  }
  long ElementInContext(VOKPathElement* path, int& value) override { return mock_->ElementInContext(path, value); }
  long FeaturizedElement(VOKPathElement* path, unsigned char& value) override {
    return mock_->FeaturizedElement(path, value);
  }
  long SetImportApplicativeId(ServicesContext context, const GUID& applicativeId) override {
    return mock_->SetImportApplicativeId(context, applicativeId);
  }
  int HowManyElementsCreated(ServicesContext context, VOKPathElement* path, int& count) override {
    const int before = count;
    const int created = mock_->HowManyElementsCreated(context, path, count);
    if (count != before && count != created)
      Breach("HowManyElementsCreated: the count is the operation's result; the mock's action wrote " +
             std::to_string(count) + " into the int, which the agent never reads, and returned " +
             std::to_string(created));
    return created;
  }

 private:
  // The given path's count and the caller's variable before the mock ran.
  struct Before {
    Before(VOKPathElement* p, VOKPathElement* r) : path(p), refs(p ? p->GetRefCount() : 0), result(r) {}
    VOKPathElement* path;
    unsigned long refs;
    VOKPathElement* result;
  };
  // The given path written without the caller's reference: one is added.
  void CarriesOne(const char* op, const Before& before, VOKPathElement* result) {
    if (!before.path || result != before.path || before.result == before.path) return;
    if (before.path->GetRefCount() > before.refs) return;
    Breach(std::string(op) +
           ": the result carries one reference for the caller; the mock's action wrote the given path "
           "without one (answered with one added)");
    before.path->AddRef();
  }
  // The given path handed back with a reference of its own: it is taken back.
  void GivenCarriesNone(const char* op, const Before& before, VOKPathElement* result) {
    if (!before.path || result != before.path) return;
    if (before.path->GetRefCount() <= before.refs) return;
    Breach(std::string(op) +
           ": the given path handed back carries no reference of its own; the mock's action added one "
           "(answered without it)");
    before.path->Release();
  }
  void Breach(const std::string& message) {
    {
      std::lock_guard lock(mutex_);
      breaches_.push_back(message);
    }
    if (report_) report_(message);
  }

 public:
  // Reports a breach of a path hook's rule (the kit's hook check).
  void HookBreach(const std::string& message) { Breach(message); }
  // The breaches reported so far, in order.
  std::vector<std::string> Breaches() const {
    std::lock_guard lock(mutex_);
    return breaches_;
  }

 private:
  VOKMockFeatureAgentServices* mock_;
  Report report_;
  mutable std::mutex mutex_;
  std::vector<std::string> breaches_;
};

}  // namespace vok::testkit::detail

// Registers the two mocks for the services late type while it lives.
// `Strictness` is testing::NaggyMock, NiceMock or StrictMock. A breach of a
// reference rule by a mock's action fails the running test at the line that
// made this object (the default arguments are that line).
template <template <class> class Strictness>
class VOKBasicMockServices {
 public:
  // The feature agent services mock, with the chosen strictness.
  using FeatureMock = Strictness<VOKMockFeatureAgentServices>;
  // The update command services mock, with the chosen strictness.
  using UpdateMock = Strictness<VOKMockUpdateComServices>;

  // Answers for the services late type until destroyed (see VOKServicesKit::Answer).
  explicit VOKBasicMockServices(const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : feature_(new FeatureMock),
        update_(new UpdateMock),
        checker_(new vok::testkit::detail::MockRuleChecker(
            feature_, [file, line](const std::string& message) { ADD_FAILURE_AT(file, line) << message; })) {
    bool held = false;
    answering_ = VOKServicesKit::Answer(&Make, this, &held);
    // The agents' path hooks are held to their rules too (a derived agent's
    // overrides): a breach fails the test like a mock action's.
    VOKServicesKit::OnHookBreach(answering_, [checker = checker_](const std::string& why) { checker->HookBreach(why); });
    if (held)
      ADD_FAILURE_AT(file, line) << "VOKMockServices: other services hold the late type "
                                 << VOKMmrUIUseServicesLateType
                                 << "; the mocks do not answer (remove them first, VOKExtensions::Remove)";
  }
  // Ends answering (the flavour it replaced answers again) and drops the
  // kit's references; a mock still referenced (by an agent that outlives
  // this object, say) lives on until released.
  ~VOKBasicMockServices() {
    VOKServicesKit::Withdraw(answering_);
    checker_->Release();
    feature_->Release();
    update_->Release();
  }
  VOKBasicMockServices(const VOKBasicMockServices&) = delete;
  VOKBasicMockServices& operator=(const VOKBasicMockServices&) = delete;

  // The mocks, for EXPECT_CALL.
  FeatureMock& Feature() { return *feature_; }
  // The update command services mock, for EXPECT_CALL.
  UpdateMock& Update() { return *update_; }
  // The reference-rule breaches of the mocks' actions so far, in order.
  std::vector<std::string> Breaches() const { return checker_->Breaches(); }

 private:
  // Each query hands out the feature mock's checker or the update mock, with a reference.
  static IUnknown* Make(VOKBaseUnknown*, const GUID& iid, void* cookie) {
    auto* self = static_cast<VOKBasicMockServices*>(cookie);
    if (iid == IID_VOKIMmiUseFeatureAgentServices) {
      self->checker_->AddRef();
      return static_cast<VOKIMmiUseFeatureAgentServices*>(self->checker_);
    }
    if (iid == IID_VOKIMmiUseUpdateComServices) {
      self->update_->AddRef();
      return static_cast<VOKIMmiUseUpdateComServices*>(self->update_);
    }
    return nullptr;
  }

  FeatureMock* feature_;
  UpdateMock* update_;
  vok::testkit::detail::MockRuleChecker* checker_;
  void* answering_ = nullptr;
};

// Uninteresting calls are reported, not failed.
using VOKMockServices = VOKBasicMockServices<testing::NaggyMock>;
// Uninteresting calls pass silently.
using VOKNiceMockServices = VOKBasicMockServices<testing::NiceMock>;
// Uninteresting calls fail the test.
using VOKStrictMockServices = VOKBasicMockServices<testing::StrictMock>;
