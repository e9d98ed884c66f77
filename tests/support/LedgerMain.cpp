// Test main: every test must leave no object of the model alive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VOKRuntimeProbe.h"

namespace {

class LedgerCheck : public testing::EmptyTestEventListener {
  std::size_t before_ = 0;
  void OnTestStart(const testing::TestInfo&) override {
    VOKProbe::ClearFaults();
    before_ = VOKProbe::LiveCount();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    VOKProbe::ClearFaults();
    // Objects that outlive a test on purpose (process-wide singletons) are
    // made before it starts; anything beyond that count leaked.
    EXPECT_EQ(VOKProbe::LiveCount(), before_) << "left alive: " << VOKProbe::DescribeLiveObjects();
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  VOKProbe::EnableLedger(true);
  testing::UnitTest::GetInstance()->listeners().Append(new LedgerCheck);
  return RUN_ALL_TESTS();
}
