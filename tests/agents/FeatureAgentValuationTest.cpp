// Valuing a feature agent from one path or from a set of paths.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <tuple>

#include "AgentTestSupport.h"
#include "NoTypeInfoAgent.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

using Op = VOKServicesRecorder::Op;

using ValuationTest = AgentFixture;

// A DecodePath or ProcessPath script writing `path`, and what DecodePath
// leaves in the text and the modifier.
Script Writes(VOKPathElement* path, std::optional<std::string> text = std::nullopt,
              std::optional<int> modifier = std::nullopt) {
  // The empty optionals leave the text or the modifier as the caller passed them in, which the
  // list tests use to show values carried from one path to the next.
  Script s;
  s.path = Out::Path;
  s.fixedPath = path;
  s.textOut = std::move(text);
  s.modifierOut = modifier;
  return s;
}
// For outcomes that need no particular path: Given, Null and Leave.
Script Writes(Out out) {
  Script s;
  s.path = out;
  return s;
}
Script Throws() {
  Script s;
  s.throws = true;
  return s;
}

// Every agent has DecodePath and ProcessPath called through its virtual table:
// the module's own class and a class derived elsewhere (ProbeAgent) alike.
// The suites below run on both.
enum class Kind { Own, Derived };

// Runs each row once per kind of agent. The tuple holds the row first and the kind second, the
// order in which the suites combine them.
template <class Case>
class BothKinds : public AgentFixture, public testing::WithParamInterface<std::tuple<Case, Kind>> {
 protected:
  const Case& Row() const { return std::get<0>(this->GetParam()); }
  VOKFeatureAgent* KindAgent(unsigned long agentFlags = 0) {
    if (std::get<1>(this->GetParam()) == Kind::Derived) return Agent(agentFlags);
    // Built directly as the module's class. The log is cleared afterwards so that the exact
    // comparisons begin with the valuation itself.
    auto* agent = Own(new VOKFeatureAgent("Agent", "second", 0, 0, VOKBaseUnknown_var(), agentFlags));
    rec.ClearLog();
    return agent;
  }
};

// `<row>_Own` and `<row>_Derived`, the row named by `name(row)`.
template <class Name>
auto KindNames(Name name) {
  // The naming function is captured by value, because the returned lambda is still used after
  // KindNames has returned.
  return [name](const auto& info) {
    const bool own = std::get<1>(info.param) == Kind::Own;
    return std::string(name(std::get<0>(info.param))) + (own ? "_Own" : "_Derived");
  };
}
const auto kKinds = testing::Values(Kind::Own, Kind::Derived);

// --- One path -------------------------------------------------------------------

TEST_F(ValuationTest, OnePathNullOpensTheValuationOnly) {
  auto* agent = Agent();
  EXPECT_EQ(agent->SetValueToSelect(nullptr), 0);
  // The valuation is opened even for a null path, and nothing else follows: no decoding, no
  // processing and no change of value.
  EXPECT_EQ(rec.Log(), Log{"InitValueToSelect(ctx1)"});
}

// What ProcessPath does with the decoded path: refuse it, hand the same one back, or give another.
// A row whose decoding gives nothing does not get this far, so its entry has no effect.
enum class Processed { Refused, Decoded, Other };

struct SingleCase {
  const char* name;
  bool decoded;  // DecodePath gives D (else nothing)
  Processed processed;
};

using SingleValuation = BothKinds<SingleCase>;

// Follows a path P through both steps: DecodePath turns it into D, ProcessPath turns D into the
// value. Null from either step ends the valuation with 0 and leaves the earlier value in place.
TEST_P(SingleValuation, DecodesProcessesAndSetsReleasingWhatItTook) {
  const SingleCase& c = Row();
  VOKPathElement* p = Path("P");
  VOKPathElement* d = Path("D");
  VOKPathElement* q = Path("Q");
  VOKPathElement* prior = Path("V");
  auto* agent = KindAgent();
  // An earlier value makes a refusal visible: V must still be there with its count unchanged.
  agent->SetValue(prior);
  rec.ClearLog();
  rec.On(Op::DecodePath) = c.decoded ? Writes(d, "decoded", 6) : Writes(Out::Leave);
  // Given hands back the path passed in, which is D at this point and not P.
  rec.On(Op::ProcessPath) = c.processed == Processed::Refused   ? Writes(Out::Null)
                          : c.processed == Processed::Decoded ? Writes(Out::Given)
                                                              : Writes(q);
  // The order matters: the adjustments below address D, Q and the earlier value as entries 1, 2
  // and 3.
  const auto refs = Refs({p, d, q, prior});

  const int result = agent->SetValueToSelect(p);

  // DecodePath starts with an empty text and the modifier -1. The 6 it writes has to reach
  // ProcessPath, which the next entry checks.
  Log expected{"InitValueToSelect(ctx1)", "DecodePath(ctx1, P, \"\", -1, null)"};
  if (c.decoded) expected.push_back("ProcessPath(ctx1, D, 6, null)");
  const bool accepted = c.decoded && c.processed != Processed::Refused;
  if (accepted) expected.push_back("fw.PathElementAgent::SetValue(agent1)");
  EXPECT_EQ(rec.Log(), expected);
  EXPECT_EQ(result, accepted ? 1 : 0);
  VOKPathElement* value = !accepted ? prior : c.processed == Processed::Decoded ? d : q;
  EXPECT_EQ(agent->GetValue(), value);
  // Every reference the valuation took is gone; the value holds its own.
  auto expectedRefs = refs;
  // Setting the value adds one reference to the new path and drops the one on V. When Q is the
  // value, D must be back at its old count, so the decoded path is released even though it was
  // replaced.
  if (accepted) {
    expectedRefs[value == d ? 1 : 2] += 1;
    expectedRefs[3] -= 1;
  }
  EXPECT_EQ(Refs({p, d, q, prior}), expectedRefs);
  EXPECT_EQ(Access::AgentFlags(*agent), 0u);
  EXPECT_EQ(Access::Services(*agent)->GetRefCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    FeatureAgent, SingleValuation,
    testing::Combine(testing::Values(SingleCase{"DecodeRefuses", false, Processed::Other},
                                     SingleCase{"ProcessRefuses", true, Processed::Refused},
                                     SingleCase{"ProcessKeepsTheDecodedPath", true, Processed::Decoded},
                                     SingleCase{"ProcessMakesAnotherPath", true, Processed::Other}),
                     kKinds),
    KindNames([](const SingleCase& c) { return c.name; }));

// --- A set of paths ----------------------------------------------------------------------

TEST_F(ValuationTest, ListNullOrEmptyOpensTheValuationOnly) {
  VOKSO* empty = Set("S", {});
  // A flags word other than zero shows that it comes out unchanged, which a word of 0 could not
  // tell from a cleared one.
  auto* agent = Agent(0x4);
  const std::size_t live = VOKProbe::LiveCount();
  EXPECT_EQ(agent->SetListOfValuesToSelect(nullptr), 0);
  EXPECT_EQ(agent->SetListOfValuesToSelect(empty), 0);
  EXPECT_EQ(rec.Log(), (Log{"InitValueToSelect(ctx1)", "InitValueToSelect(ctx1)"}));
  EXPECT_EQ(agent->GetListOfValues(), nullptr);
  EXPECT_EQ(Access::AgentFlags(*agent), 0x4u);
  EXPECT_EQ(VOKProbe::LiveCount(), live);  // the result set was made and destroyed
}

using ListValuation = BothKinds<unsigned long>;

// Three paths go in, the second is refused in decoding, and the results of the other two end up in
// a new set that becomes the agent's list.
TEST_P(ListValuation, SharesTextAndModifierAndFlagsTheListWhileItRuns) {
  const unsigned long flags = Row();
  VOKPathElement* p1 = Path("P1");
  VOKPathElement* p2 = Path("P2");
  VOKPathElement* p3 = Path("P3");
  VOKPathElement* d1 = Path("D1");
  VOKPathElement* d2 = Path("D2");
  VOKPathElement* q = Path("Q");
  VOKSO* given = Set("S", {p1, p2, p3});
  auto* agent = KindAgent(flags);
  // The queued scripts are used up in call order. ProcessPath has just two because P2 does not get
  // past decoding.
  rec.Next(Op::DecodePath, Writes(d1, "t1", 6));
  rec.Next(Op::DecodePath, Writes(Out::Leave));  // P2 refused
  rec.Next(Op::DecodePath, Writes(d2, std::nullopt, 8));
  rec.Next(Op::ProcessPath, Writes(Out::Given));
  rec.Next(Op::ProcessPath, Writes(q));
  given->NextElement();  // the agent restarts the iteration itself
  const auto refs = Refs({p1, p2, p3, d1, d2, q, given});

  EXPECT_EQ(agent->SetListOfValuesToSelect(given), 2);

  // Text and modifier live across the whole list. P1 leaves "t1" and 6, which P2 and P3 both
  // receive. D2 then changes the modifier to 8 while the text stays, so its ProcessPath sees 8.
  EXPECT_EQ(rec.Log(), (Log{"InitValueToSelect(ctx1)",
                            "DecodePath(ctx1, P1, \"\", -1, null)",
                            "ProcessPath(ctx1, D1, 6, null)",
                            "fw.SO::AddElement(obj1)",
                            "DecodePath(ctx1, P2, \"t1\", 6, null)",
                            "DecodePath(ctx1, P3, \"t1\", 6, null)",
                            "ProcessPath(ctx1, D2, 8, null)",
                            "fw.SO::AddElement(obj1)",
                            "fw.PathElementAgent::SetListOfValues(agent1)"}));
  for (const auto& call : rec.Calls()) {
    if (call.operation == Op::DecodePath || call.operation == Op::ProcessPath) {
      // Bit 0x1 is added to the agent's flags during the run: 0x4 becomes 0x5, while 0x5 and 0x1
      // stay the same.
      EXPECT_EQ(call.agentFlags, std::optional<unsigned long>(flags | 1)) << call.text;
    }
  }
  // The original word has to come back, not just the word with bit 0x1 removed. Starting from 0x5
  // or 0x1, clearing the bit would lose a flag that was set before.
  EXPECT_EQ(Access::AgentFlags(*agent), flags);

  VOKSO* list = agent->GetListOfValues();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(rec.NameOf(list), "obj1");
  EXPECT_EQ(list->GetRefCount(), 1u);  // the agent's; the maker's reference is gone
  ASSERT_EQ(list->GetSize(), 2);
  EXPECT_EQ(list->GetElement(0), d1);
  // The set holds what ProcessPath returned, so Q stands here in place of D2.
  EXPECT_EQ(list->GetElement(1), q);
  // The first path of the list is also the agent's single value, which explains the second extra
  // reference on D1.
  EXPECT_EQ(agent->GetValue(), d1);
  // D1: the set's and the value's; D2 released once; Q: the set's.
  EXPECT_EQ(Refs({p1, p2, p3, d1, d2, q, given}),
            (std::vector<unsigned long>{refs[0], refs[1], refs[2], refs[3] + 2, refs[4], refs[5] + 1, refs[6]}));
  EXPECT_EQ(given->NextElement(), nullptr);  // left at its end
}

// Two of the words already contain bit 0x1, two do not, so both ways of restoring the flags are
// covered.
INSTANTIATE_TEST_SUITE_P(FeatureAgent, ListValuation,
                         testing::Combine(testing::Values(0ul, 0x4ul, 0x5ul, 0x1ul), kKinds),
                         KindNames([](unsigned long flags) { return "Flags" + std::to_string(flags); }));

TEST_F(ValuationTest, ListWhollyRefusedLeavesTheValueAndFreesTheResultSet) {
  VOKPathElement* p1 = Path("P1");
  VOKPathElement* d = Path("D");
  VOKSO* given = Set("S", {p1, Path("P2")});
  VOKSO* prior = Set("Prior", {Path("V")});
  auto* agent = Agent();
  agent->SetListOfValues(prior);
  rec.ClearLog();
  // The queued script serves P1. P2 then falls back to the standing script set in the next line,
  // which writes nothing.
  rec.Next(Op::DecodePath, Writes(d));
  rec.On(Op::DecodePath).path = Out::Leave;
  rec.On(Op::ProcessPath).path = Out::Null;
  const auto refs = Refs({p1, d, prior});
  const std::size_t live = VOKProbe::LiveCount();

  EXPECT_EQ(agent->SetListOfValuesToSelect(given), 0);

  // P1 fails in processing and P2 in decoding, one refusal of each sort. Neither an AddElement nor
  // a SetListOfValues appears, so the earlier list is not touched.
  EXPECT_EQ(rec.Log(), (Log{"InitValueToSelect(ctx1)", "DecodePath(ctx1, P1, \"\", -1, null)",
                            "ProcessPath(ctx1, D, -1, null)", "DecodePath(ctx1, P2, \"\", -1, null)"}));
  EXPECT_EQ(agent->GetListOfValues(), prior);
  EXPECT_EQ(Refs({p1, d, prior}), refs);
  EXPECT_EQ(VOKProbe::LiveCount(), live);
}

TEST_F(ValuationTest, ListCountsEveryAdditionEvenOfTheSamePath) {
  VOKPathElement* d = Path("D");
  VOKSO* given = Set("S", {Path("P1"), Path("P2")});
  auto* agent = Agent();
  // A standing script answers every call, so P1 and P2 both decode to the same D.
  rec.On(Op::DecodePath) = Writes(d);
  rec.On(Op::ProcessPath).path = Out::Given;
  const unsigned long dRefs = d->GetRefCount();

  // The result counts additions, not distinct paths. The set does not merge the two entries
  // either: its size is 2.
  EXPECT_EQ(agent->SetListOfValuesToSelect(given), 2);

  EXPECT_EQ(rec.Log(), (Log{"InitValueToSelect(ctx1)", "DecodePath(ctx1, P1, \"\", -1, null)",
                            "ProcessPath(ctx1, D, -1, null)", "fw.SO::AddElement(obj1)",
                            "DecodePath(ctx1, P2, \"\", -1, null)", "ProcessPath(ctx1, D, -1, null)",
                            "fw.SO::AddElement(obj1)", "fw.PathElementAgent::SetListOfValues(agent1)"}));
  ASSERT_NE(agent->GetListOfValues(), nullptr);
  EXPECT_EQ(agent->GetListOfValues()->GetSize(), 2);
  EXPECT_EQ(d->GetRefCount(), dRefs + 3);  // twice in the set, once as the value
}

TEST_F(ValuationTest, ListWithoutStorageForTheResultDecodesNothing) {
  VOKSO* given = Set("S", {Path("P1")});
  auto* agent = Agent(0x4);
  const auto before = VOKProbe::Snapshot();
  // Armed after the set, the agent and the snapshot exist, so that the failure falls inside the
  // valuation.
  VOKProbe::FailAllocations(0, 1);

  EXPECT_EQ(agent->SetListOfValuesToSelect(given), 0);

  // Proves that the planned failure really took place. Without this check a 0 returned for another
  // reason would pass.
  EXPECT_EQ(VOKProbe::Snapshot().failedAllocations - before.failedAllocations, 1);
  // The valuation is opened before the result set is made, so its entry is there, but no path is
  // decoded without a place for the result.
  EXPECT_EQ(rec.Log(), Log{"InitValueToSelect(ctx1)"});
  EXPECT_EQ(Access::AgentFlags(*agent), 0x4u);
  EXPECT_EQ(agent->GetListOfValues(), nullptr);
}

// --- Through the virtual table -----------------------------------------------------------

// Its ProcessPath counts, scribbles on the flags word, and lets the agent's own run.
class OverridingAgent : public ProbeAgent {
 public:
  using ProbeAgent::ProbeAgent;
  VOKPathElement* ProcessPath(VOKPathElement* path, int modifier) override {
    ++processed;
    // Written in the middle of a valuation to see what the agent does with the word afterwards.
    // The agent's own ProcessPath then runs as usual.
    Access::SetAgentFlags(*this, 0x80);
    return ProbeAgent::ProcessPath(path, modifier);
  }
  int processed = 0;
};

TEST_F(ValuationTest, OverridesTakePartAndFlagChangesAreUndone) {
  VOKPathElement* d = Path("D");
  VOKSO* given = Set("S", {Path("P1")});
  auto* agent = Own(new OverridingAgent("Overriding", nullptr, 0, 0, VOKBaseUnknown_var(), 0x2));
  rec.On(Op::DecodePath) = Writes(d);
  rec.On(Op::ProcessPath).path = Out::Given;

  EXPECT_EQ(agent->SetListOfValuesToSelect(given), 1);
  EXPECT_EQ(agent->processed, 1);
  // The override wrote 0x80 during the list, yet 0x2 is back: the agent restores the word it had
  // at the start and does not merely undo its own bit.
  EXPECT_EQ(Access::AgentFlags(*agent), 0x2u);
  EXPECT_EQ(agent->SetValueToSelect(d), 1);
  EXPECT_EQ(agent->processed, 2);
  EXPECT_EQ(Access::AgentFlags(*agent), 0x80u);  // a single path leaves the word alone
}

// A derived class without type information in its virtual table (compiled
// with -fno-rtti) has its override take part in both valuations.
TEST_F(ValuationTest, ADerivedClassWithoutTypeInformationHasItsOverrideCalled) {
#if defined(VOK_TEST_CHECKS_DYNAMIC_TYPES)
  GTEST_SKIP() << "UBSan's checks of dynamic types need type information in every virtual table";
#endif
  VOKPathElement* p = Path("P");
  VOKSO* given = Set("S", {Path("P1"), Path("P2")});
  // Counted before the run, so the agent and all it creates must be gone again by the final
  // comparison.
  const std::size_t live = VOKProbe::LiveCount();

  const NoTypeInfoRun run = RunNoTypeInfoAgent(p, given);

  EXPECT_EQ(run.single, 1);
  EXPECT_EQ(run.decodesAfterSingle, 1);
  EXPECT_TRUE(run.valueIsPath);
  EXPECT_EQ(run.list, 2);
  // The count goes on from the single valuation: 1 for p, then one each for P1 and P2, makes 3.
  EXPECT_EQ(run.decodesAfterList, 3);
  EXPECT_EQ(run.servicesRefs, 1u);  // the agent's own: nothing more was kept
  EXPECT_EQ(VOKProbe::LiveCount(), live) << VOKProbe::DescribeLiveObjects();
  EXPECT_EQ(rec.LiveContexts(), 0);
}

// --- Exceptions ---------------------------------------------------------------------------

struct ValuationThrowCase {
  const char* name;
  bool list;
  Op op;  // throws at its second call in a list, its first for one path
};

using ValuationThrow = BothKinds<ValuationThrowCase>;

// Checks that an exception at any step leaves no half-finished valuation: counts, live objects and
// flags are as before, and no value has been set.
TEST_P(ValuationThrow, PassesThroughReleasingEverythingAndRestoringTheFlags) {
  const ValuationThrowCase& c = Row();
  VOKPathElement* p1 = Path("P1");
  VOKPathElement* p2 = Path("P2");
  VOKPathElement* d = Path("D");
  VOKPathElement* q = Path("Q");
  VOKSO* given = Set("S", {p1, p2});
  auto* agent = KindAgent(0x4);
  rec.On(Op::DecodePath) = Writes(d);
  rec.On(Op::ProcessPath) = Writes(q);
  // Queues a copy of the standing script ahead of the throwing one, so the first path goes through
  // and the second one throws. InitValueToSelect is left out because it runs once per valuation,
  // so a second call would not come.
  if (c.list && c.op != Op::InitValueToSelect) rec.Next(c.op, rec.On(c.op));
  rec.Next(c.op, Throws());
  const auto refs = Refs({p1, p2, d, q, given, Access::Services(*agent).get()});
  const std::size_t live = VOKProbe::LiveCount();

  EXPECT_THROW(c.list ? agent->SetListOfValuesToSelect(given) : agent->SetValueToSelect(p1),
               VOKServicesRecorder::Thrown);

  // In the ListDecode row the first path has already put Q into the result set when the second one
  // throws. Equal counts show that the set was freed along with the reference it held.
  EXPECT_EQ(Refs({p1, p2, d, q, given, Access::Services(*agent).get()}), refs);
  EXPECT_EQ(VOKProbe::LiveCount(), live) << VOKProbe::DescribeLiveObjects();
  // During a list the word is 0x5, so the restoring has to happen on the way out through the
  // exception too.
  EXPECT_EQ(Access::AgentFlags(*agent), 0x4u);
  // The paths accepted before the exception are dropped. The agent does not take over a partial
  // list.
  EXPECT_EQ(agent->GetValue(), nullptr);
}

// The six rows cover each of the three operations once for a single path and once for a list. With
// both kinds of agent this makes twelve tests.
INSTANTIATE_TEST_SUITE_P(
    FeatureAgent, ValuationThrow,
    testing::Combine(testing::Values(ValuationThrowCase{"OneInit", false, Op::InitValueToSelect},
                                     ValuationThrowCase{"OneDecode", false, Op::DecodePath},
                                     ValuationThrowCase{"OneProcess", false, Op::ProcessPath},
                                     ValuationThrowCase{"ListInit", true, Op::InitValueToSelect},
                                     ValuationThrowCase{"ListDecode", true, Op::DecodePath},
                                     ValuationThrowCase{"ListProcess", true, Op::ProcessPath}),
                     kKinds),
    KindNames([](const ValuationThrowCase& c) { return c.name; }));

}  // namespace
}  // namespace vok::test
