// The mock services: their default actions keep the services contract, and
// expectations of a test's own see the agent's and the command's calls.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMockServices.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPrtUpdateCom.h"
#include "VOKServicesKit.h"

namespace vok::test {
namespace {

using testing::_;
using testing::DoAll;
using testing::Eq;
using testing::InSequence;
using testing::Return;
using testing::SetArgReferee;

// Drives the feature agent, the import agent and the update command against mock services,
// checking what the default actions leave balanced and which calls reach a test's own
// expectations. A test first puts a services object on its stack, sets any expectations, and only
// then creates the agent or command, because constructing a VOKFeatureAgent already calls the
// services. The services object must also outlive that agent's last Release(), which calls them
// again. The fixture supplies one feature and a path to it.
class MockServices : public testing::Test {
 protected:
  MockServices() : feature_(new VOKObject("TestKitFeature", nullptr)), path_(new VOKPathElement(feature_)) {}
  ~MockServices() override {
    path_->Release();
    feature_->Release();
  }
  // Must stay declared before path_: members initialise in declaration order, and path_ is built
  // from this pointer.
  VOKObject* feature_;
  VOKPathElement* path_;
};

TEST_F(MockServices, DefaultsAcceptAValuationWithBalancedReferencesAndContexts) {
  const std::size_t contexts = VOKServicesKit::LiveContexts();
  const unsigned long refs = path_->GetRefCount();
  {
    // The scope ends before the counts are compared, so both the agent and the services object are
    // gone by then.
    VOKNiceMockServices services;
    auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    EXPECT_EQ(VOKServicesKit::LiveContexts(), contexts + 1);
    EXPECT_EQ(agent->SetValueToSelect(path_), 1);
    EXPECT_EQ(agent->GetValue(), path_);
    EXPECT_EQ(agent->AcquirePath(path_, 0), 1);
    agent->Release();
  }
  EXPECT_EQ(path_->GetRefCount(), refs);
  EXPECT_EQ(VOKServicesKit::LiveContexts(), contexts);
}

TEST_F(MockServices, ExpectationsSeeTheAgentsCallsInOrder) {
  VOKMockServices services;
  auto& mock = services.Feature();
  {
    // Expectations set while `order` lives must be met in this sequence, once each. The first two
    // are met by the agent's constructor, the next three by SetValueToSelect and the last by
    // Release().
    InSequence order;
    EXPECT_CALL(mock, CreateAgentContext(_, _));
    EXPECT_CALL(mock, SetImportMode(_, Eq(false)));
    EXPECT_CALL(mock, InitValueToSelect(_));
    EXPECT_CALL(mock, DecodePath(_, path_, _, _, _));
    // Refuse the path: a null result, the caller's variable written.
    EXPECT_CALL(mock, ProcessPath(_, path_, -1, _)).WillOnce(DoAll(SetArgReferee<3>(nullptr), Return(0)));
    EXPECT_CALL(mock, ReleaseAgentContext(_));
  }
  auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(agent->SetValueToSelect(path_), 0);
  EXPECT_EQ(agent->GetValue(), nullptr);
  agent->Release();
}

TEST_F(MockServices, BehaviorDefaultReportsWhatTheAgentHolds) {
  VOKNiceMockServices services;
  VOKObject* object = new VOKObject("TestKitObject", nullptr);
  auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0x31, VOKBaseUnknown_var(object), 0x2);
  unsigned long bits = 0, flags = 0;
  VOKBaseUnknown_var held;
  agent->GetAgentBehavior(bits, held, flags);
  EXPECT_EQ(bits, 0x31u);
  EXPECT_EQ(flags, 0x2u);
  EXPECT_EQ(held.get(), object);
  // Lets go of the object here; otherwise `held` would do so at the end of the test, after the
  // test's own object->Release().
  held = VOKBaseUnknown_var();
  agent->Release();
  object->Release();
}

TEST_F(MockServices, ImportAgentMeetsTheSameMock) {
  VOKNiceMockServices services;
  // The protected constructor makes no context; the import's second instance does.
  EXPECT_CALL(services.Feature(), CreateAgentContext(_, _)).Times(1);
  EXPECT_CALL(services.Feature(), SetImportMode(_, _)).Times(0);
  // The 3 can only come from this action, so getting it back below shows that the import agent
  // asked this mock.
  EXPECT_CALL(services.Feature(), HowManyElementsCreated(_, path_, _)).WillOnce(Return(3));
  auto* agent = new VOKFeatureImportAgent("Import", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_EQ(agent->HowManyElementsCreated(path_), 3);
  agent->Release();
}

TEST_F(MockServices, UpdateCommandMadeByNameRunsWithItsRunValues) {
  VOKMockServices services;
  auto& mock = services.Update();
  {
    InSequence order;
    EXPECT_CALL(mock, CreateUpdateContextFromName(_, nullptr, _));
    EXPECT_CALL(mock, RunUpdate(_, 0, 1));
    EXPECT_CALL(mock, ReleaseUpdateContext(_));
  }
  // static_cast checks nothing at run time, so the name must produce a VOKCommand; the assertion
  // below catches only null.
  auto* command = static_cast<VOKCommand*>(static_cast<VOKBaseUnknown*>(
      VOKFillDictionary::CreateByName("VOKPrtUpdateCom", nullptr)));
  ASSERT_NE(command, nullptr);
  command->Activate(nullptr, nullptr);
  // Activating asked for the command's delayed destruction, which handed the
  // maker's reference to the queue: the drain releases it, not us.
  EXPECT_TRUE(VOKCommandManager::IsPending(command));
  // Has to happen while `services` exists, so that whatever the command's destruction calls still
  // reaches the mock.
  VOKCommandManager::Drain();
}

TEST_F(MockServices, StrictMockFailsOnACallNobodyExpected) {
  VOKStrictMockServices services;
  // These three cover construction and release, leaving DisableTreeSelection as the one unexpected
  // call; the failure macro accepts exactly one failure.
  EXPECT_CALL(services.Feature(), CreateAgentContext(_, _));
  EXPECT_CALL(services.Feature(), SetImportMode(_, _));
  EXPECT_CALL(services.Feature(), ReleaseAgentContext(_));
  auto* agent = new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  EXPECT_NONFATAL_FAILURE(agent->DisableTreeSelection(), "Uninteresting mock function call");
  agent->Release();
}

}  // namespace
}  // namespace vok::test
