// The test main: every test must leave no object alive and no services
// context unreleased (the kit's leak listener, one line).
#include <gmock/gmock.h>

#include "VOKLeakCheckListener.h"

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new VOKLeakCheckListener);
  return RUN_ALL_TESTS();
}
