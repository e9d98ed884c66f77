// The import agent: its context made once through a second services instance,
// the import-mode bit kept, and its two operations of its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VOKFeatureAgentAccess.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKServicesRecorder.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

using Op = VOKServicesRecorder::Op;

using Access = VOKFeatureAgentAccess;
using Log = std::vector<std::string>;

// Prefixes each call with the instance that received it, since the tests must tell the base's
// services instance from the second one that makes the context.
Log CallsByInstance(const VOKServicesRecorder& services) {
  Log out;
  for (const auto& c : services.Calls()) out.push_back(c.instance + ": " + c.text);
  return out;
}

// {6B1C7F20-3A55-4E0B-9D41-0C2E5A7B8F13}
const GUID kApplicativeId = {
    0x6B1C7F20, 0x3A55, 0x4E0B, {0x9D, 0x41, 0x0C, 0x2E, 0x5A, 0x7B, 0x8F, 0x13}};
// Has to stay the text form of kApplicativeId: the expected log lines are built from it while the
// calls pass the GUID.
constexpr const char kApplicativeIdText[] = "{6B1C7F20-3A55-4E0B-9D41-0C2E5A7B8F13}";

class ImportAgent : public testing::Test {
 protected:
  // Runs after each test body, so a test has to release its agent before it returns, or the
  // context and the services instance still count as live here.
  void TearDown() override {
    EXPECT_EQ(services.LiveContexts(), 0);
    EXPECT_EQ(services.ContextErrors(), 0);
    EXPECT_EQ(services.LiveInstances(), 0) << "a reference to the services was kept";
  }

  // The agent comes back with one reference, which the caller releases. The behaviour bits are
  // fixed at 0x10; only the flags and the object vary.
  static VOKFeatureImportAgent* Make(unsigned long flags, VOKBaseUnknown* object = nullptr) {
    return new VOKFeatureImportAgent("ImportAgent", "second", 0, 0x10, object, flags);
  }

  VOKServicesRecorder services;
};

// --- Construction -----------------------------------------------------------------

class ImportAgentFlags : public ImportAgent, public testing::WithParamInterface<unsigned long> {};

TEST_P(ImportAgentFlags, ContextIsMadeOnceBySecondInstanceForAnAgentAlreadyInImportMode) {
  const unsigned long given = GetParam();
  // ImportModeBit is 4, so 0 becomes 4, 1 becomes 5 and 0x12 becomes 0x16, while 4, 5 and ~0
  // already hold the bit and stay as they are.
  const unsigned long expected = given | VOKFeatureAgent::ImportModeBit;
  VOKFeatureImportAgent* agent = Make(given);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(Access::AgentFlags(*agent), expected);
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x10u);
  ASSERT_NE(Access::Context(*agent), nullptr);
  EXPECT_EQ(services.AgentOf(Access::Context(*agent)), agent);

  // The base's instance (svc1) is kept; the second (svc2) made the context and is gone.
  EXPECT_EQ(services.LiveInstances(), 1);
  // Taken before the release below, which adds a call of its own.
  const auto calls = services.Calls();
  ASSERT_EQ(calls.size(), 1u) << "no SetImportMode, no second context";
  EXPECT_EQ(calls[0].instance, "svc2");
  EXPECT_EQ(calls[0].text, "CreateAgentContext(agent1, null)");
  EXPECT_EQ(calls[0].agentFlags, expected) << "the bit is set before the context is made";

  EXPECT_EQ(agent->GetRefCount(), 1u);
  agent->Release();
  // The context outlives the instance that made it: svc2 created it, and svc1 ends it when the
  // last reference to the agent goes.
  EXPECT_EQ(CallsByInstance(services),
            (Log{"svc2: CreateAgentContext(agent1, null)", "svc1: ReleaseAgentContext(ctx1)"}));
}

INSTANTIATE_TEST_SUITE_P(All, ImportAgentFlags, testing::Values(0ul, 1ul, 4ul, 5ul, 0x12ul, ~0ul));

TEST_F(ImportAgent, ExceptionFromTheContextCreationPassesAndTheBaseEndsTheAgent) {
  // The exception leaves the derived constructor after the base is complete, so C++ runs the
  // base's destructor and frees the storage. No context was stored by then, hence the release of
  // null.
  services.On(Op::CreateAgentContext).throws = true;
  const std::size_t liveBefore = VOKProbe::LiveCount();
  EXPECT_THROW(Make(0), VOKServicesRecorder::Thrown);
  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore) << VOKProbe::DescribeLiveObjects();
  // The second instance is released (TearDown), the base's destructor ran.
  EXPECT_EQ(CallsByInstance(services),
            (Log{"svc2: CreateAgentContext(agent1, null)", "svc1: ReleaseAgentContext(null)"}));
}

// --- Behaviour ------------------------------------------------------------------

TEST_F(ImportAgent, SetAgentBehaviorAddsTheImportBitOnlyThroughTheImportAgent) {
  VOKBaseUnknown* object = new VOKObject("ImportObject", nullptr);
  VOKFeatureImportAgent* agent = Make(0);
  services.ClearLog();

  // Flags of 0 are stored as 4, and flags of 1 below as 5. Each call also sends SetImportMode,
  // even when the agent is already in import mode.
  agent->SetAgentBehavior(0x20, object, 0);
  EXPECT_EQ(Access::AgentFlags(*agent), VOKFeatureAgent::ImportModeBit);
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x20u);
  EXPECT_EQ(Access::Object(*agent).get(), object);
  agent->SetAgentBehavior(0x20, object, 1);
  EXPECT_EQ(Access::AgentFlags(*agent), 5u);
  EXPECT_EQ(CallsByInstance(services),
            (Log{"svc1: SetImportMode(ctx1, 1)", "svc1: SetImportMode(ctx1, 1)"}));

  // The operation is not virtual: through the base it is the base's.
  services.ClearLog();
  VOKFeatureAgent& asBase = *agent;
  // The base stores the flags as given, so the 5 from before becomes 0 and the import bit is lost,
  // with nothing sent to the services.
  asBase.SetAgentBehavior(0x30, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(Access::AgentFlags(*agent), 0u);
  EXPECT_EQ(Access::BehaviorBits(*agent), 0x30u);
  EXPECT_EQ(Access::Object(*agent).get(), nullptr);
  EXPECT_TRUE(services.Log().empty());

  // The null handle passed through the base replaced the agent's hold on the object, leaving the
  // test's own reference.
  EXPECT_EQ(object->GetRefCount(), 1u);
  agent->Release();
  object->Release();
}

// One answer of the services. The status and the count differ in each case that writes a count, so
// the test can tell which of them the agent returns.
struct ServicesResult {
  long status;
  std::optional<int> countWritten;  // what the services leave in the agent's int
};

class ImportAgentResults : public ImportAgent,
                           public testing::WithParamInterface<ServicesResult> {};

TEST_P(ImportAgentResults, OwnOperationsPassTheServicesResultOnUnchanged) {
  VOKFeatureImportAgent* agent = Make(0);
  auto* path = new VOKPathElement(nullptr);
  services.Name(path, "P");
  services.ClearLog();

  services.On(Op::SetImportApplicativeId).status = GetParam().status;
  services.On(Op::HowManyElementsCreated).status = GetParam().status;
  services.On(Op::HowManyElementsCreated).intOut = GetParam().countWritten;
  const GUID id = kApplicativeId;
  EXPECT_EQ(agent->SetImportApplicativeId(id), GetParam().status);
  // A count scripted apart from the result is a breach the kit reports; the
  // agent answers the result either way.
  int created = 0;
  if (GetParam().countWritten && *GetParam().countWritten != static_cast<int>(GetParam().status))
    EXPECT_NONFATAL_FAILURE(created = agent->HowManyElementsCreated(path),
                            "HowManyElementsCreated: the count is the operation's result");
  else
    created = agent->HowManyElementsCreated(path);
  EXPECT_EQ(created, static_cast<int>(GetParam().status));

  const auto calls = services.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].address, &id) << "the caller's identifier itself, not a copy";
  EXPECT_EQ(CallsByInstance(services),
            (Log{std::string("svc1: SetImportApplicativeId(ctx1, ") + kApplicativeIdText + ")",
                 "svc1: HowManyElementsCreated(ctx1, P, 0)"}));
  EXPECT_EQ(path->GetRefCount(), 1u);
  path->Release();
  agent->Release();
}

INSTANTIATE_TEST_SUITE_P(All, ImportAgentResults,
                         testing::Values(ServicesResult{0, std::nullopt}, ServicesResult{3, 7},
                                         ServicesResult{E_NOTIMPL, 2}));

// --- Without services, or without a context -------------------------------------------

struct Degraded {
  const char* name;
  void (*arrange)(VOKServicesRecorder&);
  Log construction;   // what the construction sends
  Log ownOperations;  // what SetImportApplicativeId + HowManyElementsCreated send
};

// Found by GoogleTest through the argument's namespace, so a failure shows the case name instead
// of raw bytes.
void PrintTo(const Degraded& c, std::ostream* os) { *os << c.name; }

// Three ways to end up without a context. In the first there is no services instance at all, so
// nothing can be sent; in the other two the base's svc1 still exists and receives the null
// context.
const Degraded kDegraded[] = {
    {"NoServices",
     [](VOKServicesRecorder&) { VOKExtensions::RemoveAll(VOKMmrUIUseServicesLateType); },
     {},
     {}},
    // Allocations: the agent, the base's component and its services instance, then
    // the second component, which gets no storage.
    {"SecondInstanceNotObtained",
     [](VOKServicesRecorder&) { VOKProbe::FailAllocations(3, 1); },
     {},
     {std::string("svc1: SetImportApplicativeId(null, ") + kApplicativeIdText + ")",
      "svc1: HowManyElementsCreated(null, null, 0)"}},
    {"ServicesMakeNoContext",
     [](VOKServicesRecorder& s) { s.On(Op::CreateAgentContext).makesContext = false; },
     {"svc2: CreateAgentContext(agent1, null)"},
     {std::string("svc1: SetImportApplicativeId(null, ") + kApplicativeIdText + ")",
      "svc1: HowManyElementsCreated(null, null, 0)"}},
};

class ImportAgentDegraded : public ImportAgent, public testing::WithParamInterface<Degraded> {};

TEST_P(ImportAgentDegraded, OwnOperationsAnswerWithoutServicesOrPassTheNullContext) {
  const Degraded& c = GetParam();
  // Has to come before Make, because the constructor is what obtains the services and asks for the
  // context.
  c.arrange(services);
  VOKFeatureImportAgent* agent = Make(0);
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(Access::Context(*agent), nullptr);
  EXPECT_EQ(CallsByInstance(services), c.construction);
  services.ClearLog();

  const long status = agent->SetImportApplicativeId(kApplicativeId);
  const int created = agent->HowManyElementsCreated(nullptr);
  EXPECT_EQ(CallsByInstance(services), c.ownOperations);
  // An empty list marks the case without services, where the agent answers by itself; otherwise
  // the result is the recorder's.
  if (c.ownOperations.empty()) {
    EXPECT_EQ(status, E_FAIL);
    // E_FAIL as a signed 32-bit int: 0x80004005 less 2^32.
    EXPECT_EQ(created, -2147467259);
    // Stored, nothing sent.
    agent->SetAgentBehavior(1, VOKBaseUnknown_var(), 1);
    // The import bit is added without services too: 1 | 4 is 5.
    EXPECT_EQ(Access::AgentFlags(*agent), 5u);
    EXPECT_TRUE(services.Log().empty());
  } else {
    // A null context does not stop the agent from asking, so the recorder's status of 0 comes back
    // from both operations.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(created, 0);
  }
  agent->Release();
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(All, ImportAgentDegraded, testing::ValuesIn(kDegraded),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
