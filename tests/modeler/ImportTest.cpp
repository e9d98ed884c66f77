// Imports through a VOKFeatureImportAgent of the module: a feature of another
// part is copied into the part being edited, once per context, and the count
// of what was made is what the agent reports.
#include <gtest/gtest.h>

#include <algorithm>

#include "ModelerTestSupport.h"
#include "VOKFeatureImportAgent.h"
#include "VOKISpecImportManager.h"
#include "VOKPickNotification.h"
#include "VOKPrtShapes.h"

namespace vok::test {
namespace {

const GUID kId = {0x6B1D2A7E, 0x3C4F, 0x4E59, {0x8A, 0x10, 0x2F, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F}};

class Import : public ModelerFixture {
 protected:
  void SetUp() override {
    ModelerFixture::SetUp();
    MakePlate();
    Edit(plate);
  }
  static VOKFeatureImportAgent* MakeImportAgent(const char* name) {
    return new VOKFeatureImportAgent(VOKString(name), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  }
  int Pick(VOKFeatureAgent* agent, VOKPathElement* path) {
    auto* pick = new VOKPickNotification(path, 0);
    agent->DecodeNotification(agent, pick);
    pick->Release();
    return agent->AgentError();
  }
};

TEST_F(Import, CopiesTheFeatureIntoTheEditedPartOnceAndCountsWhatItMade) {
  VOKFeatureImportAgent* agent = MakeImportAgent("imp");
  EXPECT_EQ(agent->SetImportApplicativeId(kId), S_OK);
  VOKPathElement* face = PathTo(hole, "Face.1");

  ASSERT_EQ(agent->AcquirePath(face, 0), 1);
  VOKPrtFeature* copy = plate->FindFeature("Hole.1@Bracket");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(VOKPrtPathText(agent->GetValue()), "Plate/PartBody/Hole.1@Bracket");
  EXPECT_EQ(copy->ImportedFrom(), "Bracket/Hole.1");
  EXPECT_TRUE(copy->ApplicativeId() == kId);
  EXPECT_EQ(copy->CountOf(VOKPrtKind::Face), 3);
  EXPECT_EQ(copy->CountOf(VOKPrtKind::Edge), 2);
  EXPECT_TRUE(copy->Inputs().empty());  // isolated: nothing in its new part to be built on
  EXPECT_TRUE(copy->IsStale());         // never computed in the plate

  // The feature, any of its faces and the copy all name the same import:
  // the copy and its three faces and two edges.
  EXPECT_EQ(agent->HowManyElementsCreated(PathTo(hole)), 6);
  EXPECT_EQ(agent->HowManyElementsCreated(face), 6);
  EXPECT_EQ(agent->HowManyElementsCreated(PathTo(copy)), 6);
  EXPECT_EQ(agent->HowManyElementsCreated(PathTo(pad)), 0);

  // Taken again through the same context: the same copy, nothing new.
  ASSERT_EQ(agent->SetValueToSelect(PathTo(hole)), 1);
  EXPECT_EQ(agent->GetElementValue(), copy);
  EXPECT_EQ(plate->Features().size(), 2u);
  agent->Release();

  std::vector<std::string> log = TakeLog();
  ASSERT_GE(log.size(), 2u);
  // Made through a second instance, used and released through the kept one.
  EXPECT_EQ(log.front(), "svc2: CreateAgentContext(imp) -> ctx1, import mode on");
  EXPECT_EQ(log.back(), "svc1: ReleaseAgentContext(ctx1)");
  for (const std::string& line : log) EXPECT_EQ(line.find("SetImportMode"), std::string::npos) << line;
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "svc1: ProcessPath(ctx1, Bracket/PartBody/Hole.1/Face.1, 0) -> Plate/PartBody/Hole.1@Bracket "
                      "(imported 6 elements, id {6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7F})"),
            log.end());
}

TEST_F(Import, EachContextImportsForItself) {
  VOKFeatureImportAgent* first = MakeImportAgent("first");
  VOKFeatureImportAgent* second = MakeImportAgent("second");
  ASSERT_EQ(first->AcquirePath(PathTo(pad), 0), 1);
  ASSERT_EQ(second->AcquirePath(PathTo(pad), 0), 1);
  EXPECT_EQ(VOKPrtPathText(first->GetValue()), "Plate/PartBody/Pad.1@Bracket");
  EXPECT_EQ(VOKPrtPathText(second->GetValue()), "Plate/PartBody/Pad.1@Bracket#2");
  EXPECT_EQ(first->HowManyElementsCreated(PathTo(pad)), 7);
  EXPECT_EQ(second->HowManyElementsCreated(PathTo(pad)), 7);
  second->Release();
  first->Release();
}

TEST_F(Import, RefusesWhatCannotBeImported) {
  // A feature of the part being edited is already there.
  VOKFeatureImportAgent* agent = MakeImportAgent("imp");
  EXPECT_EQ(Pick(agent, PathTo(plate->FindFeature("Pad.1"))), VOKPrtServices::ErrInOwnPart);
  EXPECT_EQ(agent->GetValue(), nullptr);
  // Valuation, which skips the check, is refused all the same.
  EXPECT_EQ(agent->SetValueToSelect(PathTo(plate->FindFeature("Pad.1"))), 0);
  agent->Release();

  // An agent made while no part is edited has nowhere to import into.
  VOKPathElement empty;
  editor->SetActivePath(empty);
  VOKFeatureImportAgent* lost = MakeImportAgent("lost");
  EXPECT_EQ(Pick(lost, PathTo(pad)), VOKPrtServices::ErrNoDestination);
  EXPECT_EQ(lost->SetValueToSelect(PathTo(pad)), 0);
  lost->Release();
  EXPECT_EQ(plate->Features().size(), 1u);
}

// A geometric source with no solid to copy (a pad never computed, alone in
// its body) is refused at the pick and at valuation, which processes it: the
// importing part is left as it was (no copy without geometry), and after an
// update the same pick imports it.
TEST_F(Import, AGeometricSourceWithNothingToCopyIsRefusedAndLeavesThePartAsItWas) {
  VOKPrtPart* block = VOKPrtPart::Create("Block");
  std::string error;
  VOKPrtFeature* source = vok::modeler::AddShapeFeature(*block->AddBody("PartBody"), "Pad.1", "pad",
                                                         {{"sketch", "rect:4,2"}, {"on", "XY"}, {"length", "1"}}, error);
  ASSERT_NE(source, nullptr) << error;
  VOKFeatureImportAgent* agent = MakeImportAgent("imp");
  EXPECT_EQ(Pick(agent, PathTo(source)), VOKPrtServices::ErrNothingToCopy);
  EXPECT_EQ(agent->GetValue(), nullptr);
  EXPECT_EQ(agent->SetValueToSelect(PathTo(source)), 0);
  EXPECT_EQ(agent->GetValue(), nullptr);
  EXPECT_EQ(plate->Features().size(), 1u);
  EXPECT_EQ(plate->FindFeature("Pad.1@Block"), nullptr);
  std::vector<std::string> log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "svc1: ProcessPath(ctx1, Block/PartBody/Pad.1, -1) -> refused: no solid to copy"),
            log.end());

  EXPECT_TRUE(block->Update(false, false).failed.empty());
  EXPECT_EQ(Pick(agent, PathTo(source)), VOKPrtServices::ErrNone);
  ASSERT_NE(plate->FindFeature("Pad.1@Block"), nullptr);
  EXPECT_EQ(plate->FindFeature("Pad.1@Block")->CountOf(VOKPrtKind::Face), 6);
  agent->Release();
  block->Release();
}

TEST_F(Import, ThePartIsAnImportManager) {
  void* itf = nullptr;
  ASSERT_EQ(plate->QueryInterface(IID_VOKISpecImportManager, &itf), S_OK);
  auto* manager = static_cast<VOKISpecImportManager*>(static_cast<IUnknown*>(itf));
  EXPECT_EQ(manager->CanImport(VOKString("Bracket/Fillet.1")), 1);
  EXPECT_EQ(manager->CanImport(VOKString("Plate/Pad.1")), 0);  // its own
  EXPECT_EQ(manager->CanImport(VOKString("Bracket")), 0);
  EXPECT_EQ(manager->Import(VOKString("Bracket/Fillet.1"), nullptr), S_OK);
  EXPECT_EQ(manager->Import(VOKString("Nowhere/Pad.1"), nullptr), E_FAIL);
  EXPECT_EQ(manager->Import(VOKString("Bracket/Pad.1"), bracket), E_FAIL);  // not a body of the plate
  manager->Release();
  ASSERT_NE(plate->FindFeature("Fillet.1@Bracket"), nullptr);
  EXPECT_EQ(plate->Features().size(), 2u);
}

}  // namespace
}  // namespace vok::test
