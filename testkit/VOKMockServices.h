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
// rules (DecodePath's and PrecheckFunctionalPath's paths carry one reference
// for the caller; CheckPath's and ProcessPath's carry none when they are the
// given path); VOKMockFeatureAgentServices::AcceptDecodedPath and AcceptGivenPath are
// the conforming acceptances.
//
// VOKNiceMockServices and VOKStrictMockServices are the same with GoogleMock's
// nice and strict mocks. Header-only; link GoogleMock and VOK::ServicesRecorder.
#include <gmock/gmock.h>

#include <map>
#include <mutex>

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

// Registers the two mocks for the services late type while it lives.
// `Strictness` is testing::NaggyMock, NiceMock or StrictMock.
template <template <class> class Strictness>
class VOKBasicMockServices {
 public:
  // The feature agent services mock, with the chosen strictness.
  using FeatureMock = Strictness<VOKMockFeatureAgentServices>;
  // The update command services mock, with the chosen strictness.
  using UpdateMock = Strictness<VOKMockUpdateComServices>;

  VOKBasicMockServices() : feature_(new FeatureMock), update_(new UpdateMock) {
    VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices, &Make, this);
    VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices, &Make, this);
  }
  // Unregisters and drops the kit's references; a mock still referenced (by
  // an agent that outlives this object, say) lives on until released.
  ~VOKBasicMockServices() {
    VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices);
    VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices);
    feature_->Release();
    update_->Release();
  }
  VOKBasicMockServices(const VOKBasicMockServices&) = delete;
  VOKBasicMockServices& operator=(const VOKBasicMockServices&) = delete;

  // The mocks, for EXPECT_CALL.
  FeatureMock& Feature() { return *feature_; }
  // The update command services mock, for EXPECT_CALL.
  UpdateMock& Update() { return *update_; }

 private:
  // Each query hands out the one mock of its interface, with a reference.
  static IUnknown* Make(VOKBaseUnknown*, const GUID& iid, void* cookie) {
    auto* self = static_cast<VOKBasicMockServices*>(cookie);
    if (iid == IID_VOKIMmiUseFeatureAgentServices) {
      self->feature_->AddRef();
      return static_cast<VOKIMmiUseFeatureAgentServices*>(self->feature_);
    }
    if (iid == IID_VOKIMmiUseUpdateComServices) {
      self->update_->AddRef();
      return static_cast<VOKIMmiUseUpdateComServices*>(self->update_);
    }
    return nullptr;
  }

  FeatureMock* feature_;
  UpdateMock* update_;
};

// Uninteresting calls are reported, not failed.
using VOKMockServices = VOKBasicMockServices<testing::NaggyMock>;
// Uninteresting calls pass silently.
using VOKNiceMockServices = VOKBasicMockServices<testing::NiceMock>;
// Uninteresting calls fail the test.
using VOKStrictMockServices = VOKBasicMockServices<testing::StrictMock>;
