// The words of the services' refusals as a user reads them: the message a
// pick shows and the agent's prompt after a valuation, for the refusals the
// host's scenarios cannot reach (a face its feature no longer has is caught
// by the host before any agent sees it).
#include <gtest/gtest.h>

#include <string>

#include "ModelerTestSupport.h"
#include "VOKFeatureAgent.h"
#include "VOKPickNotification.h"
#include "VOKPrtShapes.h"

namespace vok::test {
namespace {

class RefusalReason : public ModelerFixture {
 protected:
  VOKFeatureAgent* MakeAgent() {
    return new VOKFeatureAgent(VOKString("sel"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  }
  // A pad whose sketch went from five sides back to four: the two slanted
  // sides of its roof (Face.5 and Face.6) are gone.
  VOKPrtFeature* PadThatLostAFace() {
    std::string error;
    VOKPrtFeature* pad5 = vok::modeler::AddShapeFeature(
        *bracket->AddBody("Solid"), "Pad.5", "pad",
        {{"sketch", "polygon:-20,-10,20,-10,20,10,0,15,-20,10"}, {"on", "XY"}, {"length", "10"}}, error);
    EXPECT_TRUE(pad5) << error;
    bracket->Update(false, false);
    EXPECT_TRUE(vok::modeler::SetParameter(*pad5, "sketch", "rect:40,20", error)) << error;
    bracket->Update(false, false);
    return pad5;
  }
};

TEST_F(RefusalReason, AFaceItsFeatureNoLongerHasIsRefusedAsGone) {
  VOKPrtFeature* pad5 = PadThatLostAFace();
  ASSERT_NE(pad5->FindSubElement("Face.6"), nullptr);
  VOKFeatureAgent* agent = MakeAgent();

  EXPECT_EQ(agent->SetValueToSelect(PathTo(pad5, "Face.6")), 0);
  const std::string reason = agent->GetPrompt().str();
  EXPECT_EQ(reason, "Face.6 of Pad.5 is gone") << reason;

  // A pick shows the same words, followed by the path's classes, and the
  // agent's error says it is no element of a feature.
  auto* pick = new VOKPickNotification(PathTo(pad5, "Face.6"), 0);
  EXPECT_EQ(agent->DecodeNotification(agent, pick), nullptr);
  pick->Release();
  EXPECT_EQ(agent->AgentError(), VOKPrtServices::ErrNotAFeature);
  EXPECT_EQ(agent->GetDisplayedMessage().str().rfind(reason + ": VOKPrtPart/", 0), 0u)
      << agent->GetDisplayedMessage().str();

  // A face it still has is taken: the valuation writes no message.
  agent->SetPrompt(VOKString());
  EXPECT_EQ(agent->SetValueToSelect(PathTo(pad5, "Face.2")), 1);
  EXPECT_EQ(agent->GetPrompt().str(), "");
  agent->Release();
}

TEST_F(RefusalReason, APickShowsTheRefusalBeforeTheChecksRefuseIt) {
  VOKFeatureAgent* agent = MakeAgent();
  auto* pick = new VOKPickNotification(PathTo(pad->Body()), 0);
  EXPECT_EQ(agent->DecodeNotification(agent, pick), nullptr);
  pick->Release();
  EXPECT_EQ(agent->GetDisplayedMessage().str(),
            "PartBody is a body, not a feature: pick one of its features: VOKPrtPart/VOKPrtBody");
  // An accepted pick shows no refusal: the message is cleared for each pick
  // (the prompt alone, which the previous refusal left).
  agent->SetPrompt(VOKString());
  auto* accepted = new VOKPickNotification(PathTo(pad), 0);
  EXPECT_EQ(agent->DecodeNotification(agent, accepted), agent);
  accepted->Release();
  EXPECT_EQ(agent->GetDisplayedMessage().str(), "");
  agent->Release();
}

}  // namespace
}  // namespace vok::test
