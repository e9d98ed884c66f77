// Test main: every test must leave no object of the model alive and no
// services context unreleased.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VOKLeakCheckListener.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new VOKLeakCheckListener);
  return RUN_ALL_TESTS();
}
