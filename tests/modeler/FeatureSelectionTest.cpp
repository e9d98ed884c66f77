// The modeler's selection decisions, reached the way a command reaches them:
// through a VOKFeatureAgent of the module, with the modeler's services
// registered by the modules' load-time walks.
#include <gtest/gtest.h>

#include "ModelerTestSupport.h"
#include "VOKFeatureAgent.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKPickNotification.h"
#include "VOKSO.h"

namespace vok::test {
namespace {

// The caller owns the one reference the new agent starts with. Its Release() at the end of a test
// is what logs ReleaseAgentContext, so tests that compare the log release the agent before
// TakeLog(). The behaviour bits come back in the GetAgentBehavior line: 0 reads as "bits 0x0".
VOKFeatureAgent* MakeAgent(const char* name, unsigned long behaviourBits = 0) {
  return new VOKFeatureAgent(VOKString(name), nullptr, 0, behaviourBits, VOKBaseUnknown_var(), 0);
}

// --- Accept, refuse, transform -----------------------------------------------------

struct AcquireCase {
  // Also the suffix of the generated test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // A function, not a pointer to the element: the table is built before any fixture exists, so the
  // test looks the element up in its own model.
  VOKBaseUnknown* (*leaf)(ModelerFixture&);
  int accepted;
  const char* value;                 // the agent's value afterwards ("none": no value)
  unsigned long pickedRefsAfter;     // the picked path: 1 before
  friend void PrintTo(const AcquireCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class Acquisition : public ModelerFixture, public testing::WithParamInterface<AcquireCase> {};

const AcquireCase kAcquireCases[] = {
    // A feature is kept as it is: the value is the picked path itself.
    {"Feature", [](ModelerFixture& f) -> VOKBaseUnknown* { return f.pad; }, 1, "Bracket/PartBody/Pad.1", 2},
    // A face or an edge becomes the path of its feature, a new path.
    {"Face", [](ModelerFixture& f) -> VOKBaseUnknown* { return f.pad->FindSubElement("Face.2"); }, 1,
     "Bracket/PartBody/Pad.1", 1},
    {"Edge", [](ModelerFixture& f) -> VOKBaseUnknown* { return f.fillet->FindSubElement("Edge.2"); }, 1,
     "Bracket/PartBody/Fillet.1", 1},
    // Anything else is refused.
    {"Body", [](ModelerFixture& f) -> VOKBaseUnknown* { return f.pad->Body(); }, 0, "none", 1},
    {"Part", [](ModelerFixture& f) -> VOKBaseUnknown* { return f.bracket; }, 0, "none", 1},
};

TEST_P(Acquisition, AcceptsFeaturesAndTheirSubElementsOnly) {
  const AcquireCase& c = GetParam();
  VOKPathElement* picked = PathTo(c.leaf(*this));
  // The baseline for the counts below: a 2 afterwards can then only mean that the agent took a
  // reference to this very path.
  ASSERT_EQ(picked->GetRefCount(), 1u);
  VOKFeatureAgent* agent = MakeAgent("sel");

  EXPECT_EQ(agent->AcquirePath(picked, 0), c.accepted);
  // A refused pick leaves a null value, which is mapped to "none" here instead of being passed on
  // to VOKPrtPathText.
  EXPECT_EQ(agent->GetValue() ? VOKPrtPathText(agent->GetValue()) : std::string("none"), c.value);
  EXPECT_EQ(picked->GetRefCount(), c.pickedRefsAfter);
  if (VOKPathElement* value = agent->GetValue()) {
    // The agent's value holds its own reference and no other.
    EXPECT_EQ(value->GetRefCount(), value == picked ? 2u : 1u);
    EXPECT_EQ(agent->FeaturizedElement(value), 1);
  }
  agent->Release();
  // In the Feature row the agent's release brings the count from 2 back to 1. In the other rows it
  // stays at 1 throughout.
  EXPECT_EQ(picked->GetRefCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Leaves, Acquisition, testing::ValuesIn(kAcquireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A pick, whole ------------------------------------------------------------------

class Selection : public ModelerFixture {};

// Two picks go through one agent and one context. The first passes decoding, check and processing;
// the second stops at the check, so no ProcessPath is logged for it and the first value survives.
TEST_F(Selection, APickOnAnEdgeIsDecodedCheckedAndProcessedIntoItsFeature) {
  VOKFeatureAgent* agent = MakeAgent("sel");
  VOKPathElement* edge = PathTo(pocket, "Edge.1");
  // The 5 travels with the pick and reappears as the last argument of DecodePath, CheckPath and
  // ProcessPath in the log.
  auto* pick = new VOKPickNotification(edge, 5);
  // The return value tells the outcome: the agent itself for an accepted pick, null for a refused
  // one.
  EXPECT_EQ(agent->DecodeNotification(agent, pick), agent);
  pick->Release();
  EXPECT_EQ(VOKPrtPathText(agent->GetValue()), "Bracket/PartBody/Pocket.1");
  EXPECT_EQ(agent->AgentError(), 0);
  EXPECT_EQ(agent->GetElementValue(), pocket);

  // A body: refused, the error says why, the value stays.
  auto* refused = new VOKPickNotification(PathTo(pocket->Body()), 0);
  EXPECT_EQ(agent->DecodeNotification(agent, refused), nullptr);
  refused->Release();
  EXPECT_EQ(agent->AgentError(), VOKPrtServices::ErrNotAFeature);
  EXPECT_EQ(VOKPrtPathText(agent->GetValue()), "Bracket/PartBody/Pocket.1");
  agent->Release();

  // The whole log is compared, so an extra, missing or reordered services call fails the test. The
  // behaviour is asked for again at each pick, while the context is created once.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "svc1: CreateAgentContext(sel) -> ctx1, import mode off",
                           "svc1: SetImportMode(ctx1, 0)",
                           "svc1: DecodeNotification(ctx1, pick Bracket/PartBody/Pocket.1/Edge.1) -> error 0, "
                           "context 0x3, featurized 1",
                           "svc1: DecodePath(ctx1, Bracket/PartBody/Pocket.1/Edge.1, 5) -> kept",
                           "svc1: GetAgentBehavior(ctx1) -> bits 0x0, flags 0x0",
                           "svc1: CheckPath(ctx1, Bracket/PartBody/Pocket.1/Edge.1, 5) -> accepted",
                           "svc1: ProcessPath(ctx1, Bracket/PartBody/Pocket.1/Edge.1, 5) -> Bracket/PartBody/Pocket.1",
                           "svc1: DecodeNotification(ctx1, pick Bracket/PartBody) -> error 1, context 0x1, featurized 0",
                           "svc1: DecodePath(ctx1, Bracket/PartBody, 0) -> kept",
                           "svc1: GetAgentBehavior(ctx1) -> bits 0x0, flags 0x0",
                           "svc1: CheckPath(ctx1, Bracket/PartBody, 0) -> refused: not a feature",
                           "svc1: ReleaseAgentContext(ctx1)",
                       }));
}

// With this bit the body is replaced by its last feature before the check, so CheckPath sees
// Hole.1 and accepts it. Without the bit the same body is refused, as in the Body row above.
TEST_F(Selection, FunctionalFeaturizationTakesABodyForItsLastFeature) {
  VOKFeatureAgent* agent = MakeAgent("tip", MfFunctionalFeaturization);
  VOKPathElement* body = PathTo(pad->Body());
  EXPECT_EQ(agent->AcquirePath(body, 0), 1);
  EXPECT_EQ(VOKPrtPathText(agent->GetValue()), "Bracket/PartBody/Hole.1");
  // The value is a new path held by the agent alone; the body's path is neither kept nor altered.
  EXPECT_EQ(agent->GetValue()->GetRefCount(), 1u);
  EXPECT_EQ(body->GetRefCount(), 1u);
  agent->Release();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "svc1: CreateAgentContext(tip) -> ctx1, import mode off",
                           "svc1: SetImportMode(ctx1, 0)",
                           "svc1: GetAgentBehavior(ctx1) -> bits 0x1000, flags 0x0",
                           "svc1: PrecheckFunctionalPath(Bracket/PartBody) -> Bracket/PartBody/Hole.1",
                           "svc1: CheckPath(ctx1, Bracket/PartBody/Hole.1, 0) -> accepted",
                           "svc1: ProcessPath(ctx1, Bracket/PartBody/Hole.1, 0) -> kept",
                           "svc1: ReleaseAgentContext(ctx1)",
                       }));
}

// A bare pick of an element is completed from its owners before processing.
TEST_F(Selection, ValuationCompletesAPathThatStopsShortOfItsPart) {
  VOKFeatureAgent* agent = MakeAgent("sel");
  auto* bare = new VOKPathElement(hole->FindSubElement("Face.3"));
  // Valuation passes -1 where a pick passes its number, and goes from DecodePath straight to
  // ProcessPath without a CheckPath.
  EXPECT_EQ(agent->SetValueToSelect(bare), 1);
  EXPECT_EQ(VOKPrtPathText(agent->GetValue()), "Bracket/PartBody/Hole.1");
  // The completed path is a separate object, so the caller's path keeps its single reference.
  EXPECT_EQ(bare->GetRefCount(), 1u);
  bare->Release();
  agent->Release();
  std::vector<std::string> log = TakeLog();
  // An assertion that stops the test, because the lines below index into the log.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[3], "svc1: DecodePath(ctx1, Face.3, -1) -> completed Bracket/PartBody/Hole.1/Face.3");
  EXPECT_EQ(log[4], "svc1: ProcessPath(ctx1, Bracket/PartBody/Hole.1/Face.3, -1) -> Bracket/PartBody/Hole.1");
}

TEST_F(Selection, ListValuationKeepsTheAcceptedPathsInOrder) {
  VOKFeatureAgent* agent = MakeAgent("sel");
  auto* paths = new VOKSO(0);
  // The casts give the braced list one element type; with mixed pointer types the loop would not
  // compile.
  for (VOKBaseUnknown* leaf : {static_cast<VOKBaseUnknown*>(fillet->FindSubElement("Face.1")),
                               static_cast<VOKBaseUnknown*>(bracket), static_cast<VOKBaseUnknown*>(pad)})
    paths->AddElement(PathTo(leaf), 1);
  // Two of three: the part is refused and leaves no gap, so the pad moves up to index 1.
  EXPECT_EQ(agent->SetListOfValuesToSelect(paths), 2);
  VOKSO* list = agent->GetListOfValues();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetSize(), 2);
  EXPECT_EQ(VOKPrtPathText(dynamic_cast<VOKPathElement*>(list->GetElement(0))), "Bracket/PartBody/Fillet.1");
  EXPECT_EQ(VOKPrtPathText(dynamic_cast<VOKPathElement*>(list->GetElement(1))), "Bracket/PartBody/Pad.1");
  paths->Release();
  agent->Release();
}

// --- Publication --------------------------------------------------------------------

TEST_F(Selection, PublishedElementsAreFoundByTheInterfaceName) {
  // Only Face.1 is published; Face.2 of the same pad serves as the counterexample.
  pad->FindSubElement("Face.1")->Publish();
  VOKPathElement* face = PathTo(pad, "Face.1");
  VOKPathElement* other = PathTo(pad, "Face.2");

  VOKPathElement* sub = face->GetSubPath("VOKIPrdPublication");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(VOKPrtPathText(sub), "Bracket/PartBody/Pad.1/Face.1");
  // The sub-path comes with a reference that the caller must release.
  sub->Release();
  EXPECT_EQ(other->GetSubPath("VOKIPrdPublication"), nullptr);

  // The agent marks a published pick in its context word; the services keep the mark.
  VOKFeatureAgent* agent = MakeAgent("sel");
  EXPECT_EQ(agent->ElementInContext(nullptr) & 0x400, 0);
  ASSERT_EQ(agent->AcquirePath(face, 0), 1);
  // The value is by now the path of the pad, not of the published face, yet the mark set by the
  // pick is still there.
  EXPECT_EQ(agent->ElementInContext(agent->GetValue()), 0x400 | VOKPrtServices::InEditedPart);
  agent->Release();

  // A second agent has a context of its own, so the first one's mark cannot show up here. The
  // exact comparison below proves that 0x400 is absent.
  VOKFeatureAgent* plain = MakeAgent("plain");
  ASSERT_EQ(plain->AcquirePath(other, 0), 1);
  EXPECT_EQ(plain->ElementInContext(plain->GetValue()), VOKPrtServices::InEditedPart);
  plain->Release();
}

}  // namespace
}  // namespace vok::test
