// The command with the GoogleMock services: expectations on the calls that
// matter, contract-keeping defaults for the rest.
#include <gmock/gmock.h>

#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKExmCopyFeatureCom.h"
#include "VOKFeatureAgent.h"
#include "VOKMockServices.h"
#include "VOKObject.h"
#include "VOKPathElement.h"

namespace {

using testing::_;
using testing::DoAll;
using testing::Return;
using testing::SetArgReferee;

class CopyFeatureMock : public testing::Test {
 protected:
  // This body runs before the members are destroyed, so commands waiting in the queue are
  // destroyed while services_ still stands.
  ~CopyFeatureMock() override {
    VOKCommandManager::Drain();
    path_->Release();
    feature_->Release();
  }
  VOKExmCopyFeatureCom* Make() {
    // A local is enough here, because the command's constructor copies the string.
    VOKString part("Hub");
    return static_cast<VOKExmCopyFeatureCom*>(
        static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName(VOKExmCopyFeatureCom::kFactory, &part)));
  }

  VOKNiceMockServices services_;
  // Declared before path_, whose initializer uses it.
  VOKObject* feature_ = new VOKObject("ExampleFeature", nullptr);
  VOKPathElement* path_ = new VOKPathElement(feature_);
};

TEST_F(CopyFeatureMock, UpdatesOnceAFeatureIsPicked) {
  EXPECT_CALL(services_.Update(), CreateUpdateContextFromName(_, testing::NotNull(), _));
  // 0 and 1 are the run values that the update command's by-name constructor sets.
  EXPECT_CALL(services_.Update(), RunUpdate(_, 0, 1));
  VOKExmCopyFeatureCom* command = Make();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->FeatureAgent()->SetValueToSelect(path_), 1);
  command->Activate(nullptr, nullptr);  // ends: the queue takes the reference
  EXPECT_EQ(command->Updates(), 1);
}

TEST_F(CopyFeatureMock, ActivatedItUpdatesInsideThePick) {
  EXPECT_CALL(services_.Update(), RunUpdate(_, 0, 1));
  VOKExmCopyFeatureCom* command = Make();
  ASSERT_NE(command, nullptr);
  // With nothing picked, Activate only sets activated_; the later pick then reaches Finish through
  // the FeatureValued callback.
  command->Activate(nullptr, nullptr);  // waits
  EXPECT_EQ(command->Updates(), 0);
  ASSERT_EQ(command->FeatureAgent()->SetValueToSelect(path_), 1);  // ends: the queue takes the reference
  EXPECT_EQ(command->Updates(), 1);
}

TEST_F(CopyFeatureMock, NoUpdateWhileThePickIsRefused) {
  // The services hand back a null path and 0, so the agent gets no value and Activate finds no
  // picked feature to finish with.
  EXPECT_CALL(services_.Feature(), ProcessPath(_, path_, -1, _))
      .WillOnce(DoAll(SetArgReferee<3>(nullptr), Return(0)));
  EXPECT_CALL(services_.Update(), RunUpdate(_, _, _)).Times(0);
  VOKExmCopyFeatureCom* command = Make();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->FeatureAgent()->SetValueToSelect(path_), 0);
  command->Activate(nullptr, nullptr);
  EXPECT_EQ(command->Updates(), 0);
  // The command never reached Finish, so no destruction was requested and the reference from Make
  // is still the test's to release.
  command->Release();
}

}  // namespace
