// Testing a command's agent with the test kit (docs/command-authors.md): the
// recorder's whole log of services calls, the GoogleMock flavour, and the
// leak listener in the test main.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VOKFeatureAgent.h"
#include "VOKLeakCheckListener.h"
#include "VOKMockServices.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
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
