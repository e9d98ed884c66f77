// The kit used the way tests get it wrong: two flavours alive at once and
// ended in either order, a mock made while allocation faults are armed, mock
// actions and recorder scripts that break a reference rule, a name given to
// an agent after its construction, objects left by a derived class.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VOKCommand.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKLeakCheckListener.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKMockServices.h"
#include "NoTypeInfoLeak.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKRuntimeProbe.h"
#include "VOKServicesKit.h"
#include "VOKServicesRecorder.h"

namespace vok::test {
namespace {

using testing::_;
using testing::DoAll;
using testing::Invoke;
using testing::Return;
using testing::SetArgReferee;
using Op = VOKServicesRecorder::Op;
using Out = VOKServicesRecorder::Out;

// --- Two flavours alive ---------------------------------------------------------

enum class Kind { Recorder, Mock };

// One flavour of the kit, and whether an agent made now reached it.
class Flavour {
 public:
  // Exactly one of the two pointers is set here and stays set for the object's life; the methods
  // below tell the kinds apart by which pointer is non-null.
  explicit Flavour(Kind kind) {
    if (kind == Kind::Recorder) recorder_ = std::make_unique<VOKServicesRecorder>();
    else mock_ = std::make_unique<VOKNiceMockServices>();
  }
  // Makes an agent and drops it; true when this flavour made its context.
  bool Answers() {
    // Ends at 1 when this flavour answered: the mock's action increments it, while for a recorder
    // it is set from the log further down.
    int made = 0;
    // At most one call, not exactly one, because silence is a legitimate outcome: when another
    // flavour answers, the mock must report false without failing the test.
    if (mock_) EXPECT_CALL(mock_->Feature(), CreateAgentContext(_, _)).Times(testing::AtMost(1)).WillRepeatedly(
        Invoke([&made](VOKFeatureAgent*, ServicesContext& c) {
          // The agent takes its context from this out-parameter and the 0 returned. A context made
          // by the kit is one that the kit can later release and account for.
          c = VOKServicesKit::MakeContext("flavour test context");
          ++made;
          return 0L;
        }));
    // Index of the first log entry the new agent can cause. With 4 entries already there, log[4]
    // is examined below; if the log has not grown, the size test keeps that index from being read.
    const std::size_t before = recorder_ ? recorder_->Log().size() : 0;
    auto* agent = new VOKFeatureAgent("Probe", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    if (recorder_) {
      const auto log = recorder_->Log();
      made = log.size() > before && log[before].rfind("CreateAgentContext(", 0) == 0;
    }
    agent->Release();
    // The action holds a reference to the local `made`, so the expectation must be gone before
    // this function returns. Clearing it also lets Answers() be called again with a fresh
    // expectation and count.
    if (mock_) testing::Mock::VerifyAndClearExpectations(&mock_->Feature());
    return made == 1;
  }
  VOKServicesRecorder* Recorder() { return recorder_.get(); }

 private:
  std::unique_ptr<VOKServicesRecorder> recorder_;
  std::unique_ptr<VOKNiceMockServices> mock_;
};

// One order of life for two flavours. With innerEndsFirst false the outer one ends while the inner
// is still alive, which plain nested scopes could not express; hence the unique_ptrs in the test.
struct Nesting {
  Kind outer;
  Kind inner;
  bool innerEndsFirst;
};

class KitFlavours : public testing::TestWithParam<Nesting> {};

TEST_P(KitFlavours, TheLatestAliveAnswersAndTheOneItReplacedAnswersAgain) {
  auto outer = std::make_unique<Flavour>(GetParam().outer);
  EXPECT_TRUE(outer->Answers());
  auto inner = std::make_unique<Flavour>(GetParam().inner);
  EXPECT_TRUE(inner->Answers()) << "the flavour made last answers";
  EXPECT_FALSE(outer->Answers());
  // Both are counted although only the inner one answers: the replaced flavour stays on the kit's
  // account so that it can take over again.
  EXPECT_EQ(VOKServicesKit::AnsweringFlavours(), 2u);
  if (GetParam().innerEndsFirst) {
    inner.reset();
    EXPECT_TRUE(outer->Answers()) << "ending the later flavour gives the services back to the earlier one";
    outer.reset();
  } else {
    outer.reset();
    EXPECT_TRUE(inner->Answers()) << "ending the earlier flavour leaves the later one answering";
    inner.reset();
  }
  EXPECT_EQ(VOKServicesKit::AnsweringFlavours(), 0u);
  EXPECT_FALSE(VOKExtensions::IsKnown(VOKMmrUIUseServicesLateType)) << "nothing of the kit stays registered";
}

// All four pairs of kinds run with the inner ending first, and two pairs with the outer ending
// first. There is no name generator, so the cases are known by their index and reordering the list
// renames them.
INSTANTIATE_TEST_SUITE_P(All, KitFlavours,
                         testing::Values(Nesting{Kind::Recorder, Kind::Recorder, true},
                                         Nesting{Kind::Recorder, Kind::Mock, true},
                                         Nesting{Kind::Mock, Kind::Recorder, true},
                                         Nesting{Kind::Mock, Kind::Mock, true},
                                         Nesting{Kind::Recorder, Kind::Recorder, false},
                                         Nesting{Kind::Mock, Kind::Recorder, false}));

TEST(KitFlavourRecorders, ActiveAndTheFrameworkTraceGoBackToTheEarlierRecorder) {
  VOKServicesRecorder outer;
  auto* feature = new VOKObject("KitFeature", nullptr);
  auto* path = new VOKPathElement(feature);
  {
    VOKServicesRecorder inner;
    EXPECT_EQ(VOKServicesRecorder::Active(), &inner);
  }
  EXPECT_EQ(VOKServicesRecorder::Active(), &outer);
  // Drops whatever was logged so far, so the event searched for below can only have been heard
  // after the inner recorder ended.
  outer.ClearLog();
  auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(agent->SetValueToSelect(path), 1);
  const auto log = outer.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "fw.PathElementAgent::SetValue(agent1)"), log.end())
      << "the earlier recorder hears the framework's events again";
  agent->Release();
  path->Release();
  feature->Release();
}

// Services that the test itself registered hold the late type: a flavour
// made over them does not answer and fails the test, and ending it leaves
// them registered.
IUnknown* OwnStandIn(VOKBaseUnknown*, const GUID&, void*) { return nullptr; }

class KitOverOtherServices : public testing::TestWithParam<Kind> {};

TEST_P(KitOverOtherServices, AFlavourOverServicesOfAnotherFileFailsTheTest) {
  // Takes the late type before any flavour exists, which is the conflict under test. Without this
  // registration the flavour below would simply answer and no failure would be raised.
  ASSERT_TRUE(VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices, &OwnStandIn));
  // The macro wants exactly one non-fatal failure containing the text. Each declaration is the
  // whole body of its branch, so the flavour is made and ended inside the macro and a second
  // failure from its end would be caught too.
  EXPECT_NONFATAL_FAILURE(
      {
        if (GetParam() == Kind::Recorder) VOKServicesRecorder services;
        else VOKNiceMockServices services;
      },
      "other services hold the late type VOKMmrUIUseServices");
  EXPECT_TRUE(VOKExtensions::IsKnown(VOKMmrUIUseServicesLateType)) << "the test's own services stay";
  // Remove() returning true shows that the entry was still there, and it also leaves the late type
  // free for the tests that follow in this process.
  EXPECT_TRUE(VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices));
}

INSTANTIATE_TEST_SUITE_P(All, KitOverOtherServices, testing::Values(Kind::Recorder, Kind::Mock));

// --- Allocation faults armed -----------------------------------------------------

TEST(KitUnderFaults, MockServicesMadeWhileEveryAllocationFailsStillWork) {
  VOKProbe::FailAllocations(0, 1000);  // every object of the model fails for a while
  auto services = std::make_unique<VOKNiceMockServices>();
  // Faults are cleared before the feature, path and agent are made, since those are objects of the
  // model and would fail as well. The mock alone is built under faults.
  VOKProbe::ClearFaults();
  auto* feature = new VOKObject("KitFeature", nullptr);
  auto* path = new VOKPathElement(feature);
  // No action is given, so the mock's default answers, and without Times() exactly one call is
  // required. The -1 is the modifier expected to arrive when a value is set without a pick.
  EXPECT_CALL(services->Feature(), ProcessPath(_, path, -1, _));
  auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(agent->SetValueToSelect(path), 1);
  agent->Release();
  // Ending the mock verifies the ProcessPath expectation. It comes before the count is read, so a
  // reference still held by the services would show up as more than 1.
  services.reset();
  EXPECT_EQ(path->GetRefCount(), 1u);
  path->Release();
  feature->Release();
}

// --- Mock actions that break a reference rule ---------------------------------

struct MockBreach {
  const char* name;
  // Its first letter also steers the test: a rule beginning with 'C' is driven through
  // AcquirePath. Keep that in mind when adding a case or rewording a message.
  const char* rule;  // the start of the failure's message
  bool functional;   // the agent's behaviour bits ask for the functional precheck
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*arrange)(VOKNiceMockServices&);
};

// Writes the given path back without any reference of the caller's.
long GivenWithoutReference(VOKPathElement* path, VOKPathElement*& result) {
  // The count is left alone. If the path has one reference, the test's, a receiver that releases
  // the result as its own would use up that one.
  result = path;
  return 0;
}
// Hands the given path back with a reference it should not carry.
long GivenWithReference(VOKPathElement* path, VOKPathElement*& result) {
  // Raises a count of 1 to 2, although the receiver of a given path handed back has no duty to
  // release it, so the added reference would remain.
  path->AddRef();
  result = path;
  return 0;
}

std::vector<MockBreach> MockBreaches() {
  return {
      {"DecodePathGivenWithoutReference", "DecodePath: the result carries one reference for the caller", false,
       [](VOKNiceMockServices& s) {
         ON_CALL(s.Feature(), DecodePath(_, _, _, _, _))
             .WillByDefault(Invoke([](ServicesContext, VOKPathElement* p, VOKString&, int*, VOKPathElement*& r) {
               return GivenWithoutReference(p, r);
             }));
       }},
      {"PrecheckGivenWithoutReference", "PrecheckFunctionalPath: the result carries one reference for the caller",
       true,
       [](VOKNiceMockServices& s) {
         // PrecheckFunctionalPath has the same two parameters as the helper, so it is passed
         // directly; the other operations need a lambda to drop the arguments the helper does not
         // take.
         ON_CALL(s.Feature(), PrecheckFunctionalPath(_, _)).WillByDefault(Invoke(&GivenWithoutReference));
       }},
      {"CheckPathGivenWithReference", "CheckPath: the given path handed back carries no reference of its own",
       false,
       [](VOKNiceMockServices& s) {
         ON_CALL(s.Feature(), CheckPath(_, _, _, _))
             .WillByDefault(Invoke([](ServicesContext, VOKPathElement* p, int, VOKPathElement*& r) {
               return GivenWithReference(p, r);
             }));
       }},
      {"ProcessPathGivenWithReference", "ProcessPath: the given path handed back carries no reference of its own",
       false,
       [](VOKNiceMockServices& s) {
         ON_CALL(s.Feature(), ProcessPath(_, _, _, _))
             .WillByDefault(Invoke([](ServicesContext, VOKPathElement* p, int, VOKPathElement*& r) {
               return GivenWithReference(p, r);
             }));
       }},
  };
}

class KitMockBreach : public testing::TestWithParam<MockBreach> {};

// Runs one breaking action under an intercepting reporter, then checks three things outside it:
// the agent got a usable answer, the reference counts balance, and the single failure points at
// the line that made the services.
TEST_P(KitMockBreach, FailsTheTestAtItsOwnLineNamingTheRuleAndBalancesTheReferences) {
  auto* feature = new VOKObject("KitFeature", nullptr);
  auto* path = new VOKPathElement(feature);
  testing::TestPartResultArray failures;
  int accepted = -1;
  unsigned long refsAfterValue = 0;
  // Must stay exactly three lines above the declaration of `services`. Adding a line in between,
  // even a comment or a wrapped argument, makes the line check at the end fail.
  const int servicesLine = __LINE__ + 3;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    VOKNiceMockServices services;
    GetParam().arrange(services);
    auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, GetParam().functional ? MfFunctionalFeaturization : 0,
                                      VOKBaseUnknown_var(), 0);
    // Picks the call that reaches the broken operation: AcquirePath for the functional precheck
    // and CheckPath, SetValueToSelect for DecodePath and ProcessPath. The flag is needed because
    // PrecheckFunctionalPath and ProcessPath both start with 'P'.
    accepted = GetParam().functional || GetParam().rule[0] == 'C' ? agent->AcquirePath(path, 0)
                                                                   : agent->SetValueToSelect(path);
    // Read while the agent still holds its value. For an action that added a reference, 1 for the
    // test, 1 extra and 1 for the agent would give 3; the expected 2 shows that the kit took the
    // extra one back.
    refsAfterValue = path->GetRefCount();
    agent->Release();
    // A failure here is intercepted like the others and not shown directly, but it would raise the
    // number of collected failures to 2 and so fail the size check after the block.
    EXPECT_EQ(services.Breaches().size(), 1u);
  }
  EXPECT_EQ(accepted, 1) << "the agent got the conforming answer";
  EXPECT_EQ(refsAfterValue, 2u) << "ours and the agent's value";
  EXPECT_EQ(path->GetRefCount(), 1u) << "nothing leaked, nothing released twice";
  // ASSERT, because reading element 0 of an empty result array would abort the whole program.
  ASSERT_EQ(failures.size(), 1);
  const testing::TestPartResult& failure = failures.GetTestPartResult(0);
  EXPECT_TRUE(failure.nonfatally_failed());
  EXPECT_THAT(failure.message(), testing::HasSubstr(GetParam().rule));
  EXPECT_STREQ(failure.file_name(), __FILE__) << "reported in the test, not in the kit's header";
  EXPECT_EQ(failure.line_number(), servicesLine) << "at the line that made the services";
  path->Release();
  feature->Release();
}

INSTANTIATE_TEST_SUITE_P(All, KitMockBreach, testing::ValuesIn(MockBreaches()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KitMockCount, ACountWrittenBesideTheResultIsABreach) {
  auto* path = new VOKPathElement(nullptr);
  VOKNiceMockServices services;
  // The first call writes 3 but returns 0, which is the breach; the second returns 4 and leaves
  // the int alone, which is allowed. Index 2 is the int reference among the operation's arguments.
  EXPECT_CALL(services.Feature(), HowManyElementsCreated(_, path, _))
      .WillOnce(DoAll(SetArgReferee<2>(3), Return(0)))
      .WillOnce(Return(4));
  auto* agent = new VOKFeatureImportAgent("Import", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  int first = -1;
  EXPECT_NONFATAL_FAILURE(first = agent->HowManyElementsCreated(path),
                          "HowManyElementsCreated: the count is the operation's result");
  EXPECT_EQ(first, 0) << "the result is the count";
  EXPECT_EQ(agent->HowManyElementsCreated(path), 4);
  agent->Release();
  path->Release();
}

// An action may write the count into the int as well, as long as it is the
// number it returns: the agent gets the count either way, nothing is broken.
TEST(KitMockCount, TheSameNumberWrittenAndReturnedIsNoBreach) {
  auto* path = new VOKPathElement(nullptr);
  testing::TestPartResultArray failures;
  std::vector<int> counts;
  // An impossible start value, so that a block which never stored the real number could not pass
  // as 0 breaches.
  std::size_t breaches = 99;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    VOKNiceMockServices services;
    EXPECT_CALL(services.Feature(), HowManyElementsCreated(_, path, _))
        .WillOnce(DoAll(SetArgReferee<2>(5), Return(5)))
        .WillOnce(DoAll(SetArgReferee<2>(1), Return(1)))
        .WillOnce(Return(4));
    auto* agent = new VOKFeatureImportAgent("Import", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    for (int i = 0; i < 3; ++i) counts.push_back(agent->HowManyElementsCreated(path));
    agent->Release();
    breaches = services.Breaches().size();
  }
  EXPECT_EQ(counts, (std::vector<int>{5, 1, 4}));
  EXPECT_EQ(breaches, 0u);
  // The reporter swallowed every failure raised in the block, including those of the mock's own
  // verification at its end. Raising them again here makes them count.
  for (int i = 0; i < failures.size(); ++i) ADD_FAILURE() << failures.GetTestPartResult(i).message();
  path->Release();
}

// --- Recorder scripts --------------------------------------------------------

TEST(KitRecorderBreach, FailsAtTheLineThatMadeTheRecorder) {
  auto* path = new VOKPathElement(nullptr);
  testing::TestPartResultArray failures;
  // The same fixed distance as in the mock test: the recorder's declaration must stay exactly
  // three lines below, with no line added in between.
  const int recorderLine = __LINE__ + 3;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    VOKServicesRecorder services;
    services.On(Op::DecodePath).path = Out::Given;
    auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    agent->SetValueToSelect(path);
    agent->Release();
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_THAT(failures.GetTestPartResult(0).message(),
              testing::HasSubstr("DecodePath: the result carries one reference for the caller"));
  EXPECT_STREQ(failures.GetTestPartResult(0).file_name(), __FILE__);
  EXPECT_EQ(failures.GetTestPartResult(0).line_number(), recorderLine);
  // The scripted answer carried no reference, yet the test's own survives the agent's release, so
  // the recorder supplied the missing one as the mock services do.
  EXPECT_EQ(path->GetRefCount(), 1u);
  path->Release();
}

// The context is requested during construction, before Name() runs, yet the first expected entry
// already reads "Edges". A name therefore has to reach entries logged earlier, not just later
// ones. The agent is released before the log is read so that its last entry is included.
TEST(KitRecorderNames, ANameGivenAfterConstructionNamesTheAgentInTheWholeLog) {
  VOKServicesRecorder services;
  auto* agent = new VOKFeatureAgent("Edges", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  services.Name(agent, "Edges");
  agent->DisableTreeSelection();
  agent->Release();
  EXPECT_EQ(services.Log(), (std::vector<std::string>{"CreateAgentContext(Edges, null)", "SetImportMode(ctx1, 0)",
                                                      "DisableTreeSelection(ctx1)", "ReleaseAgentContext(ctx1)"}));
}

// --- The leak listener ----------------------------------------------------------

class KitDerivedCommand : public VOKCommand {
 public:
  KitDerivedCommand() : VOKCommand(VOKString("KitDerivedCommand")) {}
};

// Drives a private listener by hand around a pretended test. What exists before OnTestStart is the
// baseline and must not be reported; what is made between start and end must be.
TEST(KitLeakListener, NamesOnlyTheTestsOwnLeftoversByTheirClassAtTheTestsLine) {
  auto* earlier = new VOKObject("KitEarlier", nullptr);  // alive before the "test" starts
  ServicesContext earlierContext = VOKServicesKit::MakeContext("earlier context");
  VOKLeakCheckListener listener;
  // The running test's own info is passed in, so the file and line reported by the listener can be
  // compared with known values.
  const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
  testing::TestPartResultArray failures;
  KitDerivedCommand* leaked = nullptr;
  ServicesContext leakedContext = nullptr;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    listener.OnTestStart(info);
    leaked = new KitDerivedCommand;
    leakedContext = VOKServicesKit::MakeContext("ctx7 (agent3) of svc2");
    listener.OnTestEnd(info);
  }
  // One failure for objects and one for contexts, in that order; the indexes below rely on it.
  ASSERT_EQ(failures.size(), 2);
  const std::string objects = failures.GetTestPartResult(0).message();
  // Number of objects, the class as the compiler's type information names it, the class of the
  // model in brackets, then the reference count. The anonymous namespace is part of the name, so
  // moving the class changes this text.
  EXPECT_THAT(objects, testing::HasSubstr("left alive: 1 vok::test::(anonymous namespace)::KitDerivedCommand [VOKCommand] (refs 1)"));
  EXPECT_THAT(objects, testing::Not(testing::HasSubstr("VOKObject"))) << "alive before the test: not its leftover";
  const std::string contexts = failures.GetTestPartResult(1).message();
  EXPECT_THAT(contexts, testing::HasSubstr("contexts never released: ctx7 (agent3) of svc2"));
  EXPECT_THAT(contexts, testing::Not(testing::HasSubstr("earlier context")));
  for (int i = 0; i < failures.size(); ++i) {
    EXPECT_STREQ(failures.GetTestPartResult(i).file_name(), info.file());
    EXPECT_EQ(failures.GetTestPartResult(i).line_number(), info.line());
  }
  // The listener only reports, so the leftovers are still alive and must be released here.
  // Otherwise a listener appended to the whole run, as in LedgerMain.cpp, would report them
  // against this test.
  leaked->Release();
  EXPECT_TRUE(VOKServicesKit::ReleaseContext(leakedContext));
  EXPECT_TRUE(VOKServicesKit::ReleaseContext(earlierContext));
  earlier->Release();
}

// Under the sanitizers' vptr check the runtime's own ledger (IsA() of each
// live object) already stops at such an object; the listener's part is what
// the other builds check.
#if defined(__SANITIZE_ADDRESS__)
#define VOK_TEST_VPTR_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The address sanitizer is taken as the sign of a sanitizer build. The test sits in a nested #if
// because a compiler without __has_feature could not parse it on the same line as defined().
#define VOK_TEST_VPTR_CHECKED 1
#endif
#endif

TEST(KitLeakListener, AClassWithoutTypeInformationIsNamedByItsClassOfTheModel) {
#ifdef VOK_TEST_VPTR_CHECKED
  // GTEST_SKIP returns from the test, so in such builds the rest is compiled but not run and the
  // object is never made.
  GTEST_SKIP() << "the sanitizers' vptr check stops at the ledger's IsA() call on an object without type information";
#endif
  VOKLeakCheckListener listener;
  const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
  testing::TestPartResultArray failures;
  VOKBaseUnknown* leaked = nullptr;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    listener.OnTestStart(info);
    leaked = MakeNoTypeInfoCommand();
    listener.OnTestEnd(info);
  }
  ASSERT_EQ(failures.size(), 1);
  // No derived name and no brackets here: without type information the listener falls back to the
  // model's own class name, unlike the KitDerivedCommand message above.
  EXPECT_THAT(failures.GetTestPartResult(0).message(), testing::HasSubstr("left alive: 1 VOKCommand (refs 1)"));
  // Given back through the counterpart of the function that made it, not by a direct Release() as
  // in the test above.
  ReleaseNoTypeInfoCommand(leaked);
}

}  // namespace
}  // namespace vok::test
