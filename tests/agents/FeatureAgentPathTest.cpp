// The feature agent's path hooks, element queries and element cache.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "AgentTestSupport.h"
#include "VOKCommand.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKNotification.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

using Op = VOKServicesRecorder::Op;

using PathTest = AgentFixture;

// --- PrecheckPath ----------------------------------------------------------------

TEST_F(PathTest, PrecheckOfNoPathCallsNothing) {
  // The agent has the functional bit, so a real path would lead it to the services. The empty log
  // shows that null is answered before even GetAgentBehavior is asked.
  auto* agent = Agent(0, MfFunctionalFeaturization);
  EXPECT_EQ(agent->PrecheckPath(nullptr), nullptr);
  EXPECT_EQ(rec.Log(), Log{});
}

// One row of the precheck table. functionalCalled and resultIsGiven are separate because the
// functional precheck may be called and still write no path, in which case the given path comes
// back.
struct PrecheckCase {
  const char* name;
  unsigned long agentBits;                   // what the services report by default
  std::optional<unsigned long> reportedBits;  // what they report instead
  Out functional;                            // what PrecheckFunctionalPath writes
  bool functionalCalled;
  bool resultIsGiven;
};

class Precheck : public AgentFixture, public testing::WithParamInterface<PrecheckCase> {};

TEST_P(Precheck, ReturnsOneReferenceToTheServicesPathOrTheGivenOne) {
  const PrecheckCase& c = GetParam();
  auto* agent = Agent(0, c.agentBits);
  // An empty optional leaves the agent's own bits as the report. A value replaces them, which lets
  // a row set the two against each other.
  rec.On(Op::GetAgentBehavior).behaviorBitsOut = c.reportedBits;
  rec.On(Op::PrecheckFunctionalPath).path = c.functional;
  VOKPathElement* p = Path("P");
  // Taken before the call, because the rows that return the given path expect exactly one
  // reference on top of this count.
  const unsigned long pRefs = p->GetRefCount();

  VOKPathElement* result = agent->PrecheckPath(p);

  // The behavior query is expected in every row. The functional precheck follows it when the
  // reported bits contain 0x1000.
  Log expected{"GetAgentBehavior(ctx1, null)"};
  if (c.functionalCalled) expected.push_back("PrecheckFunctionalPath(P, null)");
  EXPECT_EQ(rec.Log(), expected);
  ASSERT_NE(result, nullptr);
  if (c.resultIsGiven) {
    EXPECT_EQ(result, p);
    // The caller owns one reference to the result in both branches. That is why the single Release
    // below fits the given path and a new one alike.
    EXPECT_EQ(p->GetRefCount(), pRefs + 1);
  } else {
    EXPECT_EQ(rec.NameOf(result), "new1");
    // The count of 1 is the caller's reference, so the agent has kept none to the services' path.
    // The given path must not have gained one either.
    EXPECT_EQ(result->GetRefCount(), 1u);
    EXPECT_EQ(p->GetRefCount(), pRefs);
  }
  result->Release();
  EXPECT_EQ(p->GetRefCount(), pRefs);
  EXPECT_EQ(Access::Decoding(*agent).contextWord, 0);  // no publication on these paths
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
}

// Written out as a number so that the rows below can be read as plain bits. A separate test ties
// it to the framework's constant.
constexpr unsigned long kFunctional = 0x1000;

// The second and third rows prove which bits decide. An agent with 0x1000 whose services report
// 0x2 gets no functional call, since 0x2 & 0x1000 is 0. An agent with 0 whose services report
// 0x1001 gets one. The last two rows differ in whether the services leave the out path alone or
// write null, and both fall back to the given path.
INSTANTIATE_TEST_SUITE_P(
    FeatureAgent, Precheck,
    testing::Values(
        PrecheckCase{"NoFunctionalBit", 0x1, std::nullopt, Out::New, false, true},
        PrecheckCase{"ReportedBitsCountNotTheAgents", kFunctional, 0x2, Out::New, false, true},
        PrecheckCase{"FunctionalServicesMakeAPath", 0, kFunctional | 0x1, Out::New, true, false},
        PrecheckCase{"FunctionalServicesWriteNothing", kFunctional, std::nullopt, Out::Leave, true, true},
        PrecheckCase{"FunctionalServicesWriteNull", kFunctional, std::nullopt, Out::Null, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeatureAgentConstants, FunctionalFeaturizationIsTheFrameworksMask) {
  EXPECT_EQ(MfFunctionalFeaturization, kFunctional);  // the table above relies on it
}

// servicesPathPublished has three states: empty means no functional precheck takes place, true and
// false mean the services return a path Q with or without a published element.
struct PublicationCase {
  const char* name;
  bool givenPublished;
  std::optional<bool> servicesPathPublished;  // the functional precheck's path, if any
  bool bitSet;
};

class Publication : public AgentFixture, public testing::WithParamInterface<PublicationCase> {};

// The bit follows the path that PrecheckPath returns, not the one it was given. The context word
// starts at 0 here, so the expected value is 0x400 or 0.
TEST_P(Publication, MarksTheContextWordWhenTheReturnedPathHoldsAPublishedElement) {
  const PublicationCase& c = GetParam();
  auto published = [this](const std::string& name) {
    // The published element sits between a root and a leaf, so a look at either end of the path
    // alone would miss it.
    return Path(name, {Object(name + ".root"), Named(Own(new PublishedElement()), name + ".pub"),
                       Object(name + ".leaf")});
  };
  VOKPathElement* given = c.givenPublished ? published("P") : Path("P");
  // Without the functional bit the agent returns the given path, with it the services' path Q.
  // This choice decides which path is examined.
  auto* agent = Agent(0, c.servicesPathPublished ? kFunctional : 0);
  if (c.servicesPathPublished) {
    rec.On(Op::PrecheckFunctionalPath).path = Out::Path;
    rec.On(Op::PrecheckFunctionalPath).fixedPath = *c.servicesPathPublished ? published("Q") : Path("Q");
  }
  // Counted once all paths and the agent exist, so an object that PrecheckPath makes and leaves
  // behind would raise the number.
  const std::size_t live = VOKProbe::LiveCount();

  VOKPathElement* result = agent->PrecheckPath(given);
  ASSERT_NE(result, nullptr);
  result->Release();

  EXPECT_EQ(Access::Decoding(*agent).contextWord, c.bitSet ? 0x400 : 0);
  EXPECT_EQ(VOKProbe::LiveCount(), live);  // the sub-path is gone again
}

// The last row separates the two paths: P holds a published element but the services return a
// plain Q, so the word must stay 0.
INSTANTIATE_TEST_SUITE_P(
    FeatureAgent, Publication,
    testing::Values(PublicationCase{"GivenPublished", true, std::nullopt, true},
                    PublicationCase{"GivenPlain", false, std::nullopt, false},
                    PublicationCase{"ServicesPathPublished", false, true, true},
                    PublicationCase{"OnlyTheGivenPathPublished", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathTest, PublicationBitStaysUntilTheDecodingStateIsCleared) {
  VOKPathElement* published = Path("Pub", {Named(Own(new PublishedElement()), "E")});
  VOKPathElement* plain = Path("P");
  auto* agent = Agent();
  // The word starts with other bits set, so the test can tell adding the bit from overwriting the
  // word: 0x3 | 0x400 is 0x403.
  Access::SetDecoding(*agent, {0, 0, 0x3, 0, 0, 0});
  // PrecheckPath returns a reference that the caller owns. It is dropped at once because the test
  // looks at the context word alone.
  auto precheck = [agent](VOKPathElement* p) { agent->PrecheckPath(p)->Release(); };

  precheck(published);
  EXPECT_EQ(Access::Decoding(*agent).contextWord, 0x403);
  // A path without a published element does not take the bit back. The word gathers over several
  // prechecks until it is cleared.
  precheck(plain);
  EXPECT_EQ(Access::Decoding(*agent).contextWord, 0x403);
  EXPECT_EQ(agent->ElementInContext(plain), 0x403);

  // This clears the whole word, not just the publication bit: the 0x3 set at the start is gone as
  // well.
  agent->AgentDecodeInitialization();
  EXPECT_EQ(agent->ElementInContext(plain), 0);
  // Sets the bit again, so that the DecodeNotification below has something to clear.
  precheck(published);
  EXPECT_EQ(agent->DecodeNotification(Named(Own(new VOKCommand("C")), "C"),
                                      Named(Own(new VOKNotification()), "N")),
            nullptr);
  EXPECT_EQ(agent->ElementInContext(plain), 0);

  // The three entries after the third GetAgentBehavior come from the one DecodeNotification call:
  // the empty message first, then the services, then the framework's own method.
  // AgentDecodeInitialization leaves no entry when called directly.
  EXPECT_EQ(rec.Log(), (Log{"GetAgentBehavior(ctx1, null)", "GetAgentBehavior(ctx1, null)",
                            "ElementInContext(P, 0x403)", "ElementInContext(P, 0x0)",
                            "GetAgentBehavior(ctx1, null)",
                            "fw.PathElementAgent::DisplayMessage(agent1, \"\")",
                            "DecodeNotification(ctx1, C, N)",
                            "fw.PathElementAgent::DecodeNotification(agent1)",
                            "ElementInContext(P, 0x0)"}));
}

// --- CheckPath, ProcessPath, DecodePath ----------------------------------------------

enum class Hook { Check, Process, Decode };

// One forwarded call. log is the whole expected log, so a second call to the services would fail
// the row as well.
struct ForwardCase {
  const char* name;
  Hook hook;
  bool nullPath;
  Out out;
  const char* log;
};

class Forward : public AgentFixture, public testing::WithParamInterface<ForwardCase> {};

// Three hooks share one rule: pass the arguments on, null paths included, and return what the
// services wrote. A refusal or an untouched out path reaches the caller as null.
TEST_P(Forward, ReturnsTheServicesPathAsTheyLeftIt) {
  const ForwardCase& c = GetParam();
  auto* agent = Agent();
  VOKPathElement* p = c.nullPath ? nullptr : Path("P");
  rec.On(c.hook == Hook::Check ? Op::CheckPath : c.hook == Hook::Process ? Op::ProcessPath : Op::DecodePath).path = c.out;
  // In the null path rows p is null, so the same comparison has to work with a null entry.
  const auto refs = Refs({p});
  VOKString text("in");
  int modifier = 5;

  // DecodePath takes the modifier by pointer, the other two by value. The log shows the value
  // behind the pointer, 5.
  VOKPathElement* result = c.hook == Hook::Check     ? agent->CheckPath(p, 3)
                           : c.hook == Hook::Process ? agent->ProcessPath(p, 3)
                                                     : agent->DecodePath(p, text, &modifier);

  EXPECT_EQ(rec.Log(), Log{c.log});
  EXPECT_EQ(Refs({p}), refs);  // the agent takes no reference of its own
  // Null and Leave share the default branch. For Leave the services write nothing, so a null
  // result means the agent starts its out path from null and not from the given path.
  switch (c.out) {
    case Out::Given: EXPECT_EQ(result, p); break;
    case Out::New:
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(rec.NameOf(result), "new1");
      // The one reference is the services', handed to the caller, who releases it here.
      EXPECT_EQ(result->GetRefCount(), 1u);
      result->Release();
      break;
    default: EXPECT_EQ(result, nullptr);
  }
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    FeatureAgent, Forward,
    testing::Values(
        ForwardCase{"CheckGiven", Hook::Check, false, Out::Given, "CheckPath(ctx1, P, 3, null)"},
        ForwardCase{"CheckNew", Hook::Check, false, Out::New, "CheckPath(ctx1, P, 3, null)"},
        ForwardCase{"CheckRefused", Hook::Check, false, Out::Null, "CheckPath(ctx1, P, 3, null)"},
        ForwardCase{"CheckNullPath", Hook::Check, true, Out::Leave, "CheckPath(ctx1, null, 3, null)"},
        ForwardCase{"ProcessGiven", Hook::Process, false, Out::Given, "ProcessPath(ctx1, P, 3, null)"},
        ForwardCase{"ProcessNew", Hook::Process, false, Out::New, "ProcessPath(ctx1, P, 3, null)"},
        ForwardCase{"ProcessNothingWritten", Hook::Process, false, Out::Leave, "ProcessPath(ctx1, P, 3, null)"},
        ForwardCase{"ProcessNullPath", Hook::Process, true, Out::Leave, "ProcessPath(ctx1, null, 3, null)"},
        ForwardCase{"DecodeNew", Hook::Decode, false, Out::New, "DecodePath(ctx1, P, \"in\", 5, null)"},
        ForwardCase{"DecodeNothingWritten", Hook::Decode, false, Out::Leave, "DecodePath(ctx1, P, \"in\", 5, null)"},
        ForwardCase{"DecodeNullPath", Hook::Decode, true, Out::Leave, "DecodePath(ctx1, null, \"in\", 5, null)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathTest, DecodePathLetsTheServicesRewriteTheCallersTextAndModifier) {
  auto* agent = Agent();
  rec.On(Op::DecodePath).path = Out::Leave;
  rec.On(Op::DecodePath).textOut = "out";
  rec.On(Op::DecodePath).modifierOut = 9;
  VOKString text("in");
  int modifier = 5;
  // The path is null, yet text and modifier have changed: the services write straight through to
  // the caller's variables, whether or not a path results.
  EXPECT_EQ(agent->DecodePath(Path("P"), text, &modifier), nullptr);
  EXPECT_EQ(text, "out");
  EXPECT_EQ(modifier, 9);
}

// --- Element queries -------------------------------------------------------------------

TEST_F(PathTest, ElementQueriesStartFromTheAgentsValuesAndAnswerTheServices) {
  auto* agent = Agent();
  VOKPathElement* p = Path("P");
  // The third and fourth values are the ones the two queries pass to the services. The rest are
  // zero.
  const Access::DecodingState state{0, 0, 0x404, 1, 0, 0};
  Access::SetDecoding(*agent, state);

  EXPECT_EQ(agent->ElementInContext(p), 0x404);
  EXPECT_EQ(agent->FeaturizedElement(p), 1);
  // Up to here the services left the values alone, so the agent's own came back. From here on they
  // overwrite them.
  rec.On(Op::ElementInContext).intOut = 0x21;
  rec.On(Op::FeaturizedElement).intOut = 0;
  EXPECT_EQ(agent->ElementInContext(nullptr), 0x21);
  EXPECT_EQ(agent->FeaturizedElement(nullptr), 0);

  // The last two entries show the incoming values, 0x404 and 1, although the answers were 0x21 and
  // 0. Each query starts afresh from the agent's state. A null path is passed on like any other.
  EXPECT_EQ(rec.Log(), (Log{"ElementInContext(P, 0x404)", "FeaturizedElement(P, 1)",
                            "ElementInContext(null, 0x404)", "FeaturizedElement(null, 1)"}));
  EXPECT_EQ(Access::Decoding(*agent), state);  // the agent's own values stay
}

TEST_F(PathTest, GiveSelectedElementHandsOnTheServicesReference) {
  auto* agent = Agent();
  VOKPathElement* p = Path("P");
  VOKBaseUnknown* element = Object("E");
  const unsigned long elementRefs = element->GetRefCount();

  // An element that the services do not set yields an empty handle, which tests as false.
  EXPECT_FALSE(agent->GiveSelectedElement(p, 2));  // services that give nothing
  rec.On(Op::GiveSelectedElement).element = element;
  {
    // The block ends the handle's life before the final count is checked. A second reference taken
    // by the agent would show up as +2 inside the block and as a leftover after it.
    VOKBaseUnknown_var given = agent->GiveSelectedElement(p, 2);
    EXPECT_EQ(given.get(), element);
    EXPECT_EQ(element->GetRefCount(), elementRefs + 1);  // the handle's, nothing more
  }
  EXPECT_EQ(element->GetRefCount(), elementRefs);
  EXPECT_EQ(rec.Log(), (Log{"GiveSelectedElement(ctx1, P, 2, null)", "GiveSelectedElement(ctx1, P, 2, null)"}));
}

TEST_F(PathTest, ElementValueOfAPathIsItsLeafWithoutReference) {
  auto* agent = Agent();
  VOKBaseUnknown* leaf = Object("L");
  VOKPathElement* p = Path("P", {Object("R"), leaf});
  const auto refs = Refs({p, leaf});
  EXPECT_EQ(agent->GetElementValue(nullptr), nullptr);
  // The path runs from R to L, and the last element is the answer. It is borrowed: the counts stay
  // as they were and the services are not asked.
  EXPECT_EQ(agent->GetElementValue(p), leaf);
  EXPECT_EQ(Refs({p, leaf}), refs);
  EXPECT_EQ(rec.Log(), Log{});
}

// Covers the overload without a path, which reads the agent's current value. Unlike the overload
// above it keeps a reference, so the counts follow the cache through filling, an emptied value and
// replacement.
TEST_F(PathTest, ElementValueIsCachedWithOneReference) {
  auto* agent = Agent();
  VOKBaseUnknown* first = Object("L1");
  VOKBaseUnknown* second = Object("L2");
  VOKPathElement* p = Path("P", {Object("R"), first});
  VOKPathElement* q = Path("Q", {second});
  // Taken after the paths are built, so their references are already included and any difference
  // comes from the agent.
  const auto refs = Refs({first, second});

  EXPECT_EQ(agent->GetElementValue(), nullptr);  // no value, nothing cached
  EXPECT_EQ(agent->Cache(), nullptr);
  agent->SetValue(p);
  EXPECT_EQ(agent->GetElementValue(), first);
  // The second request must return the same element without adding another reference. The count
  // below still expects a single one.
  EXPECT_EQ(agent->GetElementValue(), first);
  EXPECT_EQ(agent->Cache(), first);
  EXPECT_EQ(Refs({first, second}), (std::vector<unsigned long>{refs[0] + 1, refs[1]}));  // the cache's

  // Removing the value makes the query answer null but does not empty the cache, so the first
  // element keeps its extra reference.
  agent->SetValue(nullptr);
  EXPECT_EQ(agent->GetElementValue(), nullptr);
  EXPECT_EQ(agent->Cache(), first);  // kept
  EXPECT_EQ(Refs({first, second}), (std::vector<unsigned long>{refs[0] + 1, refs[1]}));

  agent->SetValue(q);
  EXPECT_EQ(agent->GetElementValue(), second);
  // Replacing the cached element moves the reference: L1 returns to its starting count and L2
  // gains one.
  EXPECT_EQ(Refs({first, second}), (std::vector<unsigned long>{refs[0], refs[1] + 1}));
}

// --- Exceptions from the services ----------------------------------------------------------

struct ThrowCase {
  Op op;  // the operation that throws
  std::function<void(ProbeAgent&, VOKPathElement*, VOKCommand*, VOKNotification*)> act;
};

class ServicesThrow : public AgentFixture, public testing::WithParamInterface<ThrowCase> {};

// One body serves every operation: the call must let the exception out and leave all counts and
// the number of live objects as they were.
TEST_P(ServicesThrow, PassesThroughWithEveryTemporaryReleased) {
  const ThrowCase& c = GetParam();
  VOKBaseUnknown* object = Object("O");
  // The functional bit is needed to reach PrecheckFunctionalPath at all, and the object is what
  // the SetImportMode row passes back to the agent.
  auto* agent = Agent(0, kFunctional, VOKBaseUnknown_var(object));
  VOKPathElement* p = Path("P");
  auto* command = Own(new VOKCommand("C"));
  auto* notification = Own(new VOKNotification());
  // Scripted after the agent is built, so that the exception falls in the call under test and not
  // in the constructor.
  rec.On(c.op).throws = true;
  const auto refs = Refs({p, object, Access::Services(*agent).get()});
  const std::size_t live = VOKProbe::LiveCount();

  try {
    c.act(*agent, p, command, notification);
    ADD_FAILURE() << "nothing thrown";
  } catch (const VOKServicesRecorder::Thrown& thrown) {
    // Makes sure that the exception came from the scripted operation and not from another one met
    // on the way.
    EXPECT_EQ(thrown.operation, c.op);
  }

  EXPECT_EQ(Refs({p, object, Access::Services(*agent).get()}), refs);
  EXPECT_EQ(VOKProbe::LiveCount(), live) << VOKProbe::DescribeLiveObjects();
}

using Act = std::function<void(ProbeAgent&, VOKPathElement*, VOKCommand*, VOKNotification*)>;

// Each row pairs an operation with an agent method that reaches it. Two rows go through
// PrecheckPath, which asks for the behavior first and then runs the functional precheck.
// SetImportMode is reached through SetAgentBehavior.
std::vector<ThrowCase> ThrowCases() {
  auto on = [](Op op, Act act) { return ThrowCase{op, std::move(act)}; };
  return {
      on(Op::GetAgentBehavior, [](ProbeAgent& a, VOKPathElement* p, auto, auto) { a.PrecheckPath(p); }),
      on(Op::PrecheckFunctionalPath, [](ProbeAgent& a, VOKPathElement* p, auto, auto) { a.PrecheckPath(p); }),
      on(Op::CheckPath, [](ProbeAgent& a, VOKPathElement* p, auto, auto) { a.CheckPath(p, 0); }),
      on(Op::ProcessPath, [](ProbeAgent& a, VOKPathElement* p, auto, auto) { a.ProcessPath(p, 0); }),
      on(Op::DecodePath,
         [](ProbeAgent& a, VOKPathElement* p, auto, auto) {
           VOKString text;
           int modifier = 0;
           a.DecodePath(p, text, &modifier);
         }),
      on(Op::ElementInContext, [](ProbeAgent& a, VOKPathElement* p, auto, auto) { a.ElementInContext(p); }),
      on(Op::FeaturizedElement, [](ProbeAgent& a, VOKPathElement* p, auto, auto) { a.FeaturizedElement(p); }),
      on(Op::GiveSelectedElement, [](ProbeAgent& a, VOKPathElement* p, auto, auto) { a.GiveSelectedElement(p, 0); }),
      on(Op::StoreValue, [](ProbeAgent& a, auto, auto, auto) { a.StoreValue(); }),
      on(Op::DisableTreeSelection, [](ProbeAgent& a, auto, auto, auto) { a.DisableTreeSelection(); }),
      on(Op::EnableTreeSelection, [](ProbeAgent& a, auto, auto, auto) { a.EnableTreeSelection(); }),
      on(Op::SetImportMode, [](ProbeAgent& a, auto, auto, auto) { a.SetAgentBehavior(0, Access::Object(a), 4); }),
      on(Op::DecodeNotification,
         [](ProbeAgent& a, auto, VOKCommand* c, VOKNotification* n) { a.DecodeNotification(c, n); }),
  };
}

// The test name is the operation's name, and googletest wants unique names. A second row for the
// same operation would therefore need another naming scheme.
INSTANTIATE_TEST_SUITE_P(FeatureAgent, ServicesThrow, testing::ValuesIn(ThrowCases()),
                         [](const auto& info) { return std::string(VOKServicesRecorder::OpName(info.param.op)); });

}  // namespace
}  // namespace vok::test
