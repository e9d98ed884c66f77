// The command with the services recorder: which services calls it causes,
// whole logs compared, and what is left once it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKExmCopyFeatureCom.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKServicesRecorder.h"

namespace {

using Op = VOKServicesRecorder::Op;
using Out = VOKServicesRecorder::Out;
using Log = std::vector<std::string>;

// Runs a command made by name against a services recorder that answers in the modeler's place, and
// checks when the command updates, when it ends and what it releases. The fixture makes the
// command with its two agents, and each test values an agent from a path, activates the command,
// or does both in either order. An update needs both a picked feature and an activation. Once the
// command has ended, its reference belongs to the command manager's queue, so a test must null the
// fixture's pointer before it drains that queue.
class CopyFeature : public testing::Test {
 protected:
  CopyFeature() {
    services_.Name(feature_, "Pad.1");
    services_.Name(path_, "P");
    VOKString part("Hub");
    // The factory hands back a void pointer, so it is converted to VOKBaseUnknown first and only
    // then down to the command's class.
    command_ = static_cast<VOKExmCopyFeatureCom*>(
        static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName(VOKExmCopyFeatureCom::kFactory, &part)));
  }
  ~CopyFeature() override {
    // Null once a test has given the reference to the queue; a release here would then be one too
    // many.
    if (command_) command_->Release();
    VOKCommandManager::Drain();
    path_->Release();
    feature_->Release();
  }

  // Declared first so that it is built before the other members and destroyed after them, and
  // still answers when the destructor body releases the command's contexts.
  VOKServicesRecorder services_{false};
  VOKObject* feature_ = new VOKObject("ExampleFeature", nullptr);
  // Built from feature_, which therefore has to be declared above it.
  VOKPathElement* path_ = new VOKPathElement(feature_);
  VOKExmCopyFeatureCom* command_ = nullptr;  // one reference
};

TEST_F(CopyFeature, MadeByNameItsAgentsAreKnownToTheFramework) {
  ASSERT_NE(command_, nullptr);
  EXPECT_EQ(command_->FindDialogAgent("Feature"), command_->FeatureAgent());
  EXPECT_EQ(command_->FindDialogAgent("Import"), command_->ImportAgent());
  // The feature agent is told it is not importing; the import agent's context
  // comes from a second services instance and is never told so.
  EXPECT_EQ(services_.Log(), (Log{"CreateAgentContext(agent1, null)", "SetImportMode(ctx1, 0)",
                                  "CreateAgentContext(agent2, null)"}));
}

TEST_F(CopyFeature, ActivatedItWaitsAndEndsInsideThePickOfItsFeature) {
  ASSERT_NE(command_, nullptr);
  EXPECT_EQ(command_->Activate(nullptr, nullptr), VOKStatusChangeRCCompleted);
  EXPECT_FALSE(VOKCommandManager::IsPending(command_)) << "nothing picked: it waits";

  // Drops the lines logged by the construction, so the log compared below starts at the pick.
  services_.ClearLog();
  EXPECT_EQ(command_->FeatureAgent()->SetValueToSelect(path_), 1);
  EXPECT_EQ(command_->Updates(), 1) << "the valued feature agent told the command, which finished";
  EXPECT_TRUE(VOKCommandManager::IsPending(command_));
  command_ = nullptr;  // the queue took our reference
  VOKCommandManager::Drain();

  // ctx1 is the feature agent's context, ctx2 the import agent's and ctx3 the update's, which is
  // released before the command's own two go in the drain.
  EXPECT_EQ(services_.Log(), (Log{"InitValueToSelect(ctx1)", "DecodePath(ctx1, P, \"\", -1, null)",
                                  "ProcessPath(ctx1, P, -1, null)", "CreateUpdateContextFromName(cmd1, \"Hub\", null)",
                                  "RunUpdate(ctx3, 0, 1)", "ReleaseUpdateContext(ctx3)", "ReleaseAgentContext(ctx2)",
                                  "ReleaseAgentContext(ctx1)"}));
  EXPECT_EQ(services_.LiveContexts(), 0);
  EXPECT_EQ(services_.LiveInstances(), 0);
}

TEST_F(CopyFeature, PickedBeforeItsActivationItUpdatesWhenActivated) {
  ASSERT_NE(command_, nullptr);
  EXPECT_EQ(command_->FeatureAgent()->SetValueToSelect(path_), 1);
  EXPECT_EQ(command_->PickedFeature(), feature_);
  EXPECT_EQ(command_->Updates(), 0) << "not activated yet: the pick only values the agent";
  command_->Activate(nullptr, nullptr);
  EXPECT_EQ(command_->Updates(), 1);
  EXPECT_TRUE(VOKCommandManager::IsPending(command_));
  command_ = nullptr;  // the queue took our reference
  VOKCommandManager::Drain();
  EXPECT_EQ(services_.LiveContexts(), 0);
}

TEST_F(CopyFeature, RefusedPickLeavesItWaiting) {
  ASSERT_NE(command_, nullptr);
  // Processing now answers with a null path, so the agent gets no value and the activation below
  // finds nothing to update.
  services_.On(Op::ProcessPath).path = Out::Null;
  EXPECT_EQ(command_->FeatureAgent()->SetValueToSelect(path_), 0);
  command_->Activate(nullptr, nullptr);
  EXPECT_EQ(command_->Updates(), 0);
  EXPECT_FALSE(VOKCommandManager::IsPending(command_));
}

TEST_F(CopyFeature, CountsWhatTheImportMadeForItsPath) {
  ASSERT_NE(command_, nullptr);
  EXPECT_EQ(command_->CopiedElements(), 0) << "nothing picked for the import";
  EXPECT_EQ(command_->ImportAgent()->SetValueToSelect(path_), 1);
  // The scripted status comes back as the count: 4 here gives 4 from CopiedElements.
  services_.On(Op::HowManyElementsCreated).status = 4;
  EXPECT_EQ(command_->CopiedElements(), 4);
  EXPECT_EQ(services_.Log().back(), "HowManyElementsCreated(ctx2, P, 0)");
}

}  // namespace
