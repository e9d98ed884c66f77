#pragma once
// A GoogleTest listener that fails every test which leaves objects of the
// model alive (the runtime's live-object ledger) or services contexts
// unreleased (contexts made by the services recorder or the mock services).
// One line in a test main, after InitGoogleTest / InitGoogleMock:
//
//   testing::UnitTest::GetInstance()->listeners().Append(new VOKLeakCheckListener);
//
// The listener turns the ledger on when it is made. Objects and contexts that
// exist when a test starts (process-wide singletons, say) are not that test's;
// anything beyond those counts at its end leaked, and the failure names it.
// It also clears any fault injection a test left armed (VOKProbe::ClearFaults).
//
// Header-only: it links against the object runtime only, and finds the test
// kit's context ledger at run time when the kit is loaded, so it also serves
// programs that must not load the module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "VOKRuntimeProbe.h"

class VOKLeakCheckListener : public testing::EmptyTestEventListener {
 public:
  VOKLeakCheckListener() { VOKProbe::EnableLedger(true); }

  // Clears armed faults and counts the objects and contexts that exist before the test.
  void OnTestStart(const testing::TestInfo&) override {
    VOKProbe::ClearFaults();
    objectsBefore_ = VOKProbe::LiveCount();
    contextsBefore_ = LiveContexts();
  }
  // Fails the test when more objects or contexts are left than it started with, naming them.
  void OnTestEnd(const testing::TestInfo&) override {
    VOKProbe::ClearFaults();
    EXPECT_EQ(VOKProbe::LiveCount(), objectsBefore_) << "left alive: " << VOKProbe::DescribeLiveObjects();
    EXPECT_EQ(LiveContexts(), contextsBefore_) << "contexts never released: " << DescribeContexts();
  }

 private:
  using CountFn = std::size_t (*)();
  using DescribeFn = const char* (*)();

  // The kit's functions, when the kit is loaded in this process.
  static std::size_t LiveContexts() {
    auto fn = reinterpret_cast<CountFn>(dlsym(RTLD_DEFAULT, "VOKServicesKitLiveContexts"));
    return fn ? fn() : 0;
  }
  static std::string DescribeContexts() {
    auto fn = reinterpret_cast<DescribeFn>(dlsym(RTLD_DEFAULT, "VOKServicesKitDescribeLiveContexts"));
    return fn ? fn() : "";
  }

  std::size_t objectsBefore_ = 0;
  std::size_t contextsBefore_ = 0;
};
