// Test main: the runtime's counters count from the start; every test must
// leave no object of the model alive and no services context unreleased.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VOKLeakCheckListener.h"
#include "VOKRuntimeProbe.h"

int main(int argc, char** argv) {
  VOKProbe::CountCalls(true);
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new VOKLeakCheckListener);
  return RUN_ALL_TESTS();
}
