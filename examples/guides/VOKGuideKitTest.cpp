// Testing a command's agent with the test kit (docs/command-authors.md): the
// recorder's whole log of services calls for a valuation and for a pick, a
// derived agent's hook held to its reference rule, the GoogleMock flavour,
// and the leak listener in the test main.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VOKCommand.h"
#include "VOKFeatureAgent.h"
#include "VOKLeakCheckListener.h"
#include "VOKMockServices.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKServicesRecorder.h"

namespace {

// snippet-begin: kit-test includes: gmock/gmock.h gtest/gtest.h VOKFeatureAgent.h VOKObject.h VOKPathElement.h VOKServicesRecorder.h
TEST(GuideFeatureAgent, ValuedFromAPathCallsTheServicesInOrder) {
  using Op = VOKServicesRecorder::Op;
  using Out = VOKServicesRecorder::Out;
  VOKServicesRecorder services;  // answers for the services' late type until the scope ends
  // Unscripted, the path operations accept the path they are given with the
  // references the contract wants; here processing makes a new path.
  services.On(Op::ProcessPath).path = Out::New;

  auto* feature = new VOKObject("Feature", nullptr);
  auto* path = new VOKPathElement(feature);
  services.Name(path, "Pad.1");  // how the path is written in the log

  auto* agent = new VOKFeatureAgent(VOKString("Edges"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(agent->SetValueToSelect(path), 1);
  agent->Release();  // destroys the agent: its context is released

  EXPECT_EQ(services.Log(), (std::vector<std::string>{
      "CreateAgentContext(agent1, null)",          // the public constructor makes the context
      "SetImportMode(ctx1, 0)",                    // not an import agent
      "InitValueToSelect(ctx1)",                   // opens the valuation
      "DecodePath(ctx1, Pad.1, \"\", -1, null)",  // empty text, modifier -1
      "ProcessPath(ctx1, Pad.1, -1, null)",        // the decoded path (the given one, accepted)
      "fw.PathElementAgent::SetValue(agent1)",     // the framework keeps the processed path
      "ReleaseAgentContext(ctx1)",                 // the destructor
  }));
  EXPECT_EQ(services.ContextErrors(), 0);
  path->Release();
  feature->Release();
}
// snippet-end: kit-test

// snippet-begin: pick-log includes: gtest/gtest.h VOKCommand.h VOKFeatureAgent.h VOKObject.h VOKPathElement.h VOKPickNotification.h VOKServicesRecorder.h
TEST(GuideFeatureAgent, APickCallsTheServicesInOrder) {
  using Op = VOKServicesRecorder::Op;
  VOKServicesRecorder services;
  services.On(Op::DecodePath).textOut = "Pick an edge";  // the services' message for the user

  auto* feature = new VOKObject("Feature", nullptr);
  auto* path = new VOKPathElement(feature);
  services.Name(path, "Pad.1");
  auto* command = new VOKCommand(VOKString("Fillet"));
  services.Name(command, "Fillet");
  auto* agent = new VOKFeatureAgent(VOKString("Edges"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  services.Name(agent, "Edges");  // renames the lines its constructor logged as agent1
  // What the framework hands the agent when the user picks Pad.1.
  auto* pick = new VOKPickNotification(path, 0);
  services.Name(pick, "pick");
  services.ClearLog();  // the construction's lines are the valuation test's

  EXPECT_EQ(agent->DecodeNotification(command, pick), agent);
  EXPECT_EQ(agent->GetDisplayedMessage(), "Pick an edge: VOKObject");
  EXPECT_EQ(services.Log(), (std::vector<std::string>{
      "fw.PathElementAgent::DisplayMessage(Edges, \"\")",     // the last pick's message cleared
      "DecodeNotification(ctx1, Fillet, pick)",               // the services decode the notification
      "fw.PathElementAgent::DecodeNotification(Edges)",       // then the framework's base
      "DecodePath(ctx1, Pad.1, \"\", 0, null)",               // the picked path, the pick's modifier
      "fw.PathElementAgent::DisplayMessage(Edges, \"Pick an edge: VOKObject\")",  // their text shown
      "GetAgentBehavior(ctx1, null)",                         // the precheck: no functional path asked
      "CheckPath(ctx1, Pad.1, 0, null)",
      "ProcessPath(ctx1, Pad.1, 0, null)",
      "fw.PathElementAgent::SetValue(Edges)",                 // the agent's value: Pad.1
  }));
  pick->Release();
  agent->Release();
  command->Release();
  path->Release();
  feature->Release();
}
// snippet-end: pick-log

}  // namespace

namespace guide {

// snippet-begin: hook-rule includes: gtest/gtest.h VOKFeatureAgent.h VOKObject.h VOKPathElement.h VOKServicesRecorder.h
// An override that hands the given path back with a reference: the
// framework takes "the given path" as carrying none of its own, so this one
// would leak. The kit names the hook and the rule.
class LeakyEdgeAgent : public VOKFeatureAgent {
 public:
  LeakyEdgeAgent() : VOKFeatureAgent(VOKString("Edges"), nullptr, 0, 0, VOKBaseUnknown_var(), 0) {}
  VOKPathElement* ProcessPath(VOKPathElement* path, int) override {
    path->AddRef();  // wrong: the given path goes back as it came
    return path;
  }
};

TEST(GuideFeatureAgent, AnOverrideThatBreaksAReferenceRuleIsNamed) {
  // No handler: the breaches are kept for the test to read instead of
  // failing it (by default each one fails the test at this line).
  VOKServicesRecorder services(true, nullptr);
  auto* feature = new VOKObject("Feature", nullptr);
  auto* path = new VOKPathElement(feature);
  auto* agent = new LeakyEdgeAgent;
  EXPECT_EQ(agent->SetValueToSelect(path), 1);
  EXPECT_EQ(services.Violations(), (std::vector<std::string>{
      "path hook guide::LeakyEdgeAgent::ProcessPath (agent \"Edges\"): the given path handed back carries no "
      "reference of its own; the override added 1, which nothing releases"}));
  agent->Release();
  path->Release();  // the override's extra reference, which the kit leaves in place
  path->Release();
  feature->Release();
}
// snippet-end: hook-rule

}  // namespace guide

namespace {

// snippet-begin: mock-test includes: gmock/gmock.h gtest/gtest.h VOKFeatureAgent.h VOKMockServices.h VOKObject.h VOKPathElement.h
TEST(GuideFeatureAgent, RefusedPathLeavesTheValueAsItWas) {
  using testing::_;
  using testing::DoAll;
  using testing::Return;
  using testing::SetArgReferee;
  VOKNiceMockServices services;  // the default actions keep the services contract
  auto* feature = new VOKObject("Feature", nullptr);
  auto* path = new VOKPathElement(feature);
  // Refuse the path: the resulting path written null.
  EXPECT_CALL(services.Feature(), ProcessPath(_, path, -1, _))
      .WillOnce(DoAll(SetArgReferee<3>(nullptr), Return(0)));

  auto* agent = new VOKFeatureAgent(VOKString("Edges"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(agent->SetValueToSelect(path), 0);
  EXPECT_EQ(agent->GetValue(), nullptr);
  agent->Release();
  path->Release();
  feature->Release();
}
// snippet-end: mock-test

}  // namespace

// snippet-begin: leak-main includes: gmock/gmock.h gtest/gtest.h VOKLeakCheckListener.h
int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  // Fails every test that leaves objects of the model alive or contexts unreleased.
  testing::UnitTest::GetInstance()->listeners().Append(new VOKLeakCheckListener);
  return RUN_ALL_TESTS();
}
// snippet-end: leak-main
