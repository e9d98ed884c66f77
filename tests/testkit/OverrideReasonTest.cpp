// The reason a user reads for a refusal, with the kit's services in place of
// the modeler's: an override gives its own by setting the agent's prompt
// before it refuses; the services' DecodePath message becomes the prompt, on
// a pick and on a valuation alike.
#include <gtest/gtest.h>

#include <string>

#include "VOKCommand.h"
#include "VOKFakeElements.h"
#include "VOKFeatureAgent.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKServicesRecorder.h"

namespace {

using Op = VOKServicesRecorder::Op;

// Takes planar faces only, and says why it refuses anything else.
class PlanarOnlyAgent : public VOKFeatureAgent {
 public:
  PlanarOnlyAgent() : VOKFeatureAgent(VOKString("Face"), nullptr, 0, 0, VOKBaseUnknown_var(), 0) {}
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override {
    return Planar(path) ? VOKFeatureAgent::CheckPath(path, modifier) : nullptr;
  }
  VOKPathElement* ProcessPath(VOKPathElement* path, int modifier) override {
    return Planar(path) ? VOKFeatureAgent::ProcessPath(path, modifier) : nullptr;
  }

 private:
  bool Planar(VOKPathElement* path) {
    VOKBaseUnknown* leaf = path ? path->GetLeaf() : nullptr;
    VOKIPrtElementFacts* facts = nullptr;
    VOKPrtFaceFacts face;
    if (leaf && SUCCEEDED(leaf->QueryInterface(IID_VOKIPrtElementFacts, reinterpret_cast<void**>(&facts))) && facts) {
      const bool planar = facts->GetFaceFacts(face) && face.type == VOKPrtFaceFacts::Type::Plane;
      facts->Release();
      if (planar) return true;
    }
    SetPrompt("not a planar face: pick a flat one");  // the reason the user reads
    return false;
  }
};

struct Fixture {
  VOKServicesRecorder services;  // accepts whatever reaches it
  VOKFakeFace* cylinder = VOKFakeFace::Cylinder(0, 0, 1, 3, 150);
  VOKFakeFace* plane = VOKFakeFace::Plane(0, 0, 1, 2400);
  VOKPathElement* onCylinder = new VOKPathElement(cylinder);
  VOKPathElement* onPlane = new VOKPathElement(plane);
  VOKCommand* command = new VOKCommand(VOKString("Sketch"));
  ~Fixture() {
    for (VOKBaseUnknown* o : {static_cast<VOKBaseUnknown*>(command), static_cast<VOKBaseUnknown*>(onPlane),
                              static_cast<VOKBaseUnknown*>(onCylinder), static_cast<VOKBaseUnknown*>(plane),
                              static_cast<VOKBaseUnknown*>(cylinder)})
      o->Release();
  }
  // A pick of `path`: whether the agent took it.
  bool Pick(VOKFeatureAgent& agent, VOKPathElement* path) {
    auto* pick = new VOKPickNotification(path, 0);
    const bool taken = agent.DecodeNotification(command, pick) != nullptr;
    pick->Release();
    return taken;
  }
};

TEST(OverrideReason, AnOverrideThatRefusesGivesItsOwnWordsOnAPickAndAValuation) {
  Fixture f;
  auto* agent = new PlanarOnlyAgent;
  EXPECT_FALSE(f.Pick(*agent, f.onCylinder));
  EXPECT_EQ(agent->GetPrompt(), "not a planar face: pick a flat one");
  agent->SetPrompt(VOKString());
  EXPECT_EQ(agent->SetValueToSelect(f.onCylinder), 0);
  EXPECT_EQ(agent->GetPrompt(), "not a planar face: pick a flat one");
  // A planar face is taken and gets no words.
  agent->SetPrompt(VOKString());
  EXPECT_TRUE(f.Pick(*agent, f.onPlane));
  EXPECT_EQ(agent->GetPrompt(), "");
  agent->Release();
  EXPECT_EQ(f.services.ContextErrors(), 0);
}

TEST(OverrideReason, TheServicesMessageBecomesThePromptOfAValuationAsOfAPick) {
  Fixture f;
  f.services.On(Op::DecodePath).textOut = "a cylinder, not a feature";
  f.services.On(Op::ProcessPath).path = VOKServicesRecorder::Out::Null;  // the services refuse
  auto* agent = new VOKFeatureAgent(VOKString("Face"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(agent->SetValueToSelect(f.onCylinder), 0);
  EXPECT_EQ(agent->GetPrompt(), "a cylinder, not a feature");
  agent->SetPrompt(VOKString());
  EXPECT_FALSE(f.Pick(*agent, f.onCylinder));
  EXPECT_EQ(agent->GetPrompt(), "a cylinder, not a feature");
  EXPECT_EQ(agent->GetDisplayedMessage(), "a cylinder, not a feature: VOKPrtFace");
  agent->Release();
  EXPECT_EQ(f.services.ContextErrors(), 0);
}

}  // namespace
