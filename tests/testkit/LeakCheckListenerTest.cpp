// The leak listener fails a test that leaves an object of the model alive or
// a services context unreleased, naming what was left; a clean test passes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "VOKLeakCheckListener.h"
#include "VOKObject.h"
#include "VOKServicesKit.h"

namespace vok::test {
namespace {

// Runs the listener around `body` as GoogleTest would around a test.
template <class Body>
void AroundATest(Body body) {
  VOKLeakCheckListener listener;
  const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
  listener.OnTestStart(info);
  body();
  listener.OnTestEnd(info);
}

TEST(LeakCheckListener, ObjectLeftAliveFailsTheTestByClassName) {
  VOKObject* leaked = nullptr;
  EXPECT_NONFATAL_FAILURE(AroundATest([&] { leaked = new VOKObject("TestKitLeak", nullptr); }),
                          "left alive: 1 VOKObject (refs 1)");
  leaked->Release();
}

TEST(LeakCheckListener, ContextLeftUnreleasedFailsTheTestByDescription) {
  ServicesContext leaked = nullptr;
  EXPECT_NONFATAL_FAILURE(AroundATest([&] { leaked = VOKServicesKit::MakeContext("ctx9 (agent7) of svc3"); }),
                          "contexts never released: ctx9 (agent7) of svc3");
  EXPECT_TRUE(VOKServicesKit::ReleaseContext(leaked));
  EXPECT_FALSE(VOKServicesKit::ReleaseContext(leaked)) << "a context is released once";
}

TEST(LeakCheckListener, CleanTestPasses) {
  AroundATest([] {
    auto* object = new VOKObject("TestKitClean", nullptr);
    ServicesContext c = VOKServicesKit::MakeContext("clean");
    VOKServicesKit::ReleaseContext(c);
    object->Release();
  });
}

}  // namespace
}  // namespace vok::test
