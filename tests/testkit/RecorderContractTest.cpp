// The recorder's answers: unscripted ones keep the services contract, and a
// scripted path that breaks its operation's reference rule is reported and
// answered within the rule, so the agent neither crashes nor leaks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VOKFeatureAgent.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKRuntimeProbe.h"
#include "VOKServicesKit.h"
#include "VOKServicesRecorder.h"

namespace vok::test {
namespace {

using Op = VOKServicesRecorder::Op;
using Out = VOKServicesRecorder::Out;

// A feature, a path to it and an agent whose precheck asks the services.
class RecorderContract : public testing::Test {
 protected:
  // Order matters here. The live count is taken once the feature and both paths exist but before
  // the agent does, so a test that releases its agent can compare against it. The log is cleared
  // last, so it starts with the calls a test makes itself.
  RecorderContract() {
    feature_ = new VOKObject("TestKitFeature", nullptr);
    path_ = new VOKPathElement(feature_);
    other_ = new VOKPathElement(feature_);
    liveWithoutAgent_ = VOKProbe::LiveCount();
    agent_ = new VOKFeatureAgent("Agent", nullptr, 0, MfFunctionalFeaturization, VOKBaseUnknown_var(), 0);
    rec_.Name(path_, "P");
    rec_.Name(other_, "Q");
    rec_.ClearLog();
  }
  // A test that has released the agent itself leaves agent_ null, so it is not released twice. The
  // recorder is a member and outlives this body, so the agent's last calls still reach it.
  ~RecorderContract() override {
    if (agent_) agent_->Release();
    other_->Release();
    path_->Release();
    feature_->Release();
  }

  // Declared first, so it is built before the constructor body makes the agent and destroyed after
  // every other member.
  VOKServicesRecorder rec_{false};
  VOKObject* feature_;
  VOKPathElement* path_;
  VOKPathElement* other_;
  VOKFeatureAgent* agent_;
  std::size_t liveWithoutAgent_ = 0;
};

// The value costs exactly one reference on the path, and releasing the agent gives it back along
// with the context. A valuation passes -1 where a pick passes its modifier, and it logs no
// PrecheckFunctionalPath or CheckPath.
TEST_F(RecorderContract, UnscriptedValuationAcceptsThePathWithBalancedReferences) {
  const unsigned long before = path_->GetRefCount();
  EXPECT_EQ(agent_->SetValueToSelect(path_), 1);
  EXPECT_EQ(agent_->GetValue(), path_);
  EXPECT_EQ(path_->GetRefCount(), before + 1) << "only the value's own reference remains";
  EXPECT_EQ(rec_.Log(), (std::vector<std::string>{"InitValueToSelect(ctx1)",
                                                  "DecodePath(ctx1, P, \"\", -1, null)",
                                                  "ProcessPath(ctx1, P, -1, null)"}));
  agent_->Release();
  agent_ = nullptr;
  EXPECT_EQ(path_->GetRefCount(), before);
  EXPECT_TRUE(rec_.Violations().empty());
  EXPECT_EQ(rec_.LiveContexts(), 0);
}

// The modifier 2 must arrive unchanged in CheckPath and ProcessPath; the precheck takes none. The
// size is asserted first because the lines after it index the log.
TEST_F(RecorderContract, UnscriptedPickRunsThroughTheWholeAcquisition) {
  const unsigned long before = path_->GetRefCount();
  EXPECT_EQ(agent_->AcquirePath(path_, 2), 1);
  EXPECT_EQ(agent_->GetValue(), path_);
  EXPECT_EQ(path_->GetRefCount(), before + 1);
  const auto log = rec_.Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "PrecheckFunctionalPath(P, null)");
  EXPECT_EQ(log[2], "CheckPath(ctx1, P, 2, null)");
  EXPECT_EQ(log[3], "ProcessPath(ctx1, P, 2, null)");
}

// flags starts at 7 and bits at 0, neither being the expected answer, so an output left unwritten
// fails the test.
TEST_F(RecorderContract, UnscriptedBehaviorIsWhatTheAgentHolds) {
  unsigned long bits = 0, flags = 7;
  VOKBaseUnknown_var object;
  agent_->GetAgentBehavior(bits, object, flags);
  EXPECT_EQ(bits, MfFunctionalFeaturization);
  EXPECT_EQ(flags, 0u);
}

// How a scripted answer is used: through the agent operation that relies on
// the operation's rule.
enum class Drive { Valuation, Precheck, Check, Process };

// One scripted answer and its expected verdict. `breach` is a bare pointer, so the text it points
// to must outlive the parameters; the strings at namespace scope below do.
struct RuleCase {
  const char* name;
  Op op;
  Out out;
  bool fixedIsGiven;   // Out::Path names the given path (else another one)
  const char* breach;  // the message, or null when the script keeps the rule
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ReferenceRules : public RecorderContract, public testing::WithParamInterface<RuleCase> {
 protected:
  // Runs the agent operation that meets `c.op`'s answer and releases what the
  // caller of that operation owns, as the framework would.
  void Run(const RuleCase& c) {
    // A valuation meets both DecodePath and ProcessPath, while CheckPath is reached only through
    // an acquisition. An operation without a driver fails instead of passing untested.
    switch (c.op) {
      case Op::DecodePath:
      case Op::ProcessPath:
        agent_->SetValueToSelect(path_);
        break;
      case Op::PrecheckFunctionalPath:
        // The precheck's result carries a reference for its caller. Without this release the final
        // counts would be one too high, or a new path would stay alive.
        if (VOKPathElement* r = agent_->PrecheckPath(path_)) r->Release();
        break;
      case Op::CheckPath:
        agent_->AcquirePath(path_, 0);
        break;
      default:
        FAIL() << "no driver for " << VOKServicesRecorder::OpName(c.op);
    }
  }
};

// Scripts one answer, drives the agent through it, then compares the report and the references.
// For DecodeGiven the failure must contain kDecodeBreach, and the single recorded violation is
// that text plus the note that Out::Accept was answered. For DecodeNew neither appears.
TEST_P(ReferenceRules, BreachIsReportedAndAnsweredWithinTheRule) {
  const RuleCase& c = GetParam();
  VOKServicesRecorder::Script s;
  s.path = c.out;
  s.fixedPath = c.fixedIsGiven ? path_ : other_;
  rec_.On(c.op) = s;
  // Taken before the agent is driven, so they are the counts to return to once it is gone.
  const unsigned long pathRefs = path_->GetRefCount(), otherRefs = other_->GetRefCount();

  // The macro catches the failure the recorder raises in the running test, requires exactly one,
  // and matches only a part of its text. The full wording is compared afterwards.
  if (c.breach)
    EXPECT_NONFATAL_FAILURE(Run(c), c.breach);
  else
    Run(c);

  const auto violations = rec_.Violations();
  if (c.breach) {
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0], std::string(c.breach) + " (answered as Out::Accept instead)");
  } else {
    // The streamed message is evaluated only when the expectation fails, so violations[0] is not
    // read from an empty list.
    EXPECT_TRUE(violations.empty()) << violations[0];
  }
  // Whatever the script said, every reference is back once the agent is gone.
  agent_->Release();
  agent_ = nullptr;
  EXPECT_EQ(path_->GetRefCount(), pathRefs);
  EXPECT_EQ(other_->GetRefCount(), otherRefs);
  // Catches a leaked path made by Out::New, which the counts of the two known paths would not
  // show.
  EXPECT_EQ(VOKProbe::LiveCount(), liveWithoutAgent_) << VOKProbe::DescribeLiveObjects();
}

// The two rules are opposites for the given path: DecodePath and PrecheckFunctionalPath must add a
// reference to it, ProcessPath and CheckPath must not. Out::Given adds none and Out::Path adds
// one, so the same script is right for one pair and a breach for the other.
constexpr const char kCarriesOne[] = ": the result carries one reference for the caller; Out::Given hands over none";
constexpr const char kGivenNone[] =
    ": the given path handed back carries no reference of its own; Out::Path with the given path adds one";

const std::string kDecodeBreach = std::string("DecodePath") + kCarriesOne;
const std::string kPrecheckBreach = std::string("PrecheckFunctionalPath") + kCarriesOne;
const std::string kProcessBreach = std::string("ProcessPath") + kGivenNone;
const std::string kCheckBreach = std::string("CheckPath") + kGivenNone;

// Each case name becomes part of a test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Recorder, ReferenceRules,
    testing::Values(RuleCase{"DecodeGiven", Op::DecodePath, Out::Given, false, kDecodeBreach.c_str()},
                    RuleCase{"DecodeAccept", Op::DecodePath, Out::Accept, false, nullptr},
                    RuleCase{"DecodeNew", Op::DecodePath, Out::New, false, nullptr},
                    RuleCase{"DecodeGivenAsPath", Op::DecodePath, Out::Path, true, nullptr},
                    RuleCase{"DecodeOther", Op::DecodePath, Out::Path, false, nullptr},
                    RuleCase{"DecodeNull", Op::DecodePath, Out::Null, false, nullptr},
                    RuleCase{"PrecheckGiven", Op::PrecheckFunctionalPath, Out::Given, false, kPrecheckBreach.c_str()},
                    RuleCase{"PrecheckLeave", Op::PrecheckFunctionalPath, Out::Leave, false, nullptr},
                    RuleCase{"PrecheckNew", Op::PrecheckFunctionalPath, Out::New, false, nullptr},
                    RuleCase{"PrecheckAccept", Op::PrecheckFunctionalPath, Out::Accept, false, nullptr},
                    RuleCase{"ProcessGivenAsPath", Op::ProcessPath, Out::Path, true, kProcessBreach.c_str()},
                    RuleCase{"ProcessGiven", Op::ProcessPath, Out::Given, false, nullptr},
                    RuleCase{"ProcessOther", Op::ProcessPath, Out::Path, false, nullptr},
                    RuleCase{"ProcessNew", Op::ProcessPath, Out::New, false, nullptr},
                    RuleCase{"CheckGivenAsPath", Op::CheckPath, Out::Path, true, kCheckBreach.c_str()},
                    RuleCase{"CheckGiven", Op::CheckPath, Out::Given, false, nullptr},
                    RuleCase{"CheckOther", Op::CheckPath, Out::Path, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// `seen` is declared before the recorder whose handler writes to it, so it outlives that recorder.
// The agent is made and released while `own` lives, and its valuation still returns 1 because the
// breach is answered as an acceptance.
TEST_F(RecorderContract, CustomHandlerReceivesTheBreachInsteadOfTheRunningTest) {
  std::vector<std::string> seen;
  VOKServicesRecorder own(false, [&](const std::string& message) { seen.push_back(message); });
  auto* agent = new VOKFeatureAgent("Own", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  own.On(Op::DecodePath).path = Out::Given;
  EXPECT_EQ(agent->SetValueToSelect(path_), 1);
  agent->Release();
  ASSERT_EQ(seen.size(), 1u);
  // rfind from position 0 is a starts-with test; the text after the rule is left open.
  EXPECT_EQ(seen[0].rfind(kDecodeBreach, 0), 0u) << seen[0];
}

// If the recorder threw before releasing, the count would stay at 1 after the agent is gone.
TEST_F(RecorderContract, ThrowingReleaseReleasesTheContextFirst) {
  rec_.On(Op::ReleaseAgentContext).throws = true;
  agent_->Release();  // the agent's destructor lets nothing escape
  agent_ = nullptr;
  EXPECT_EQ(rec_.LiveContexts(), 0);
}

}  // namespace
}  // namespace vok::test
