// Races on the framework's process-wide state.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKFrmEditor.h"
#include "VOKISpecImportManager.h"
#include "VOKIWorkbench.h"
#include "VOKIWorkbenchAddin.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

// Also the number of editors in the editor test, so there each thread starts on a different one.
constexpr int kThreads = 8;

// All threads ask for the same three meta-classes at once. They must get equal pointers, and the
// probe must show one construction and one dictionary entry for each that did not exist yet.
TEST(FrameworkConcurrency, InterfaceMetaClassesAreMadeOnceUnderRaces) {
  // Made before the probe is reset, so that the base's own meta-class does not enter the counts.
  VOKBaseUnknown::MetaObject();
  // Earlier tests in the same process may have made some of the interfaces, so the expected count
  // is worked out here: 3 in a fresh process, 0 if all exist.
  long missing = 0;
  for (const char* name : {"VOKIWorkbenchAddin", "VOKIWorkbench", "VOKISpecImportManager"})
    if (!VOKFindDictionaryEntry(name)) ++missing;
  VOKProbe::Reset();

  std::latch start(kThreads);
  std::vector<std::vector<VOKMetaClass*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread writes only its own element and the vector is never resized, so no lock is
      // needed.
      seen[static_cast<std::size_t>(t)] = {VOKIWorkbenchAddin::MetaObject(), VOKIWorkbench::MetaObject(),
                                           VOKISpecImportManager::MetaObject()};
    });
  }
  for (std::thread& th : threads) th.join();

  for (const auto& s : seen) EXPECT_EQ(s, seen.front());
  EXPECT_EQ(VOKProbe::Snapshot().addDictionary, missing);
  EXPECT_EQ(VOKProbe::Snapshot().metaClassConstructions, missing);
}

TEST(FrameworkConcurrency, DelayedDestructionFromManyThreadsReleasesEachCommandOnce) {
  ASSERT_EQ(VOKCommandManager::Pending(), 0);
  constexpr int kPerThread = 200;
  std::atomic<int> drained{0};
  std::atomic<bool> done{false};
  // Drains while the other threads are still queuing, so adding to the queue and emptying it
  // overlap.
  std::thread drainer([&] {
    while (!done.load()) drained += VOKCommandManager::Drain();
  });
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kPerThread; ++i) {
        auto* c = new VOKCommand("Racing");
        c->RequestDelayedDestruction();
        c = nullptr;  // its reference now belongs to the queue
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // Set only after all producers have ended; the drain further down collects what was queued after
  // the drainer's last pass.
  done = true;
  drainer.join();
  drained += VOKCommandManager::Drain();

  // 8 threads with 200 commands each make 1600; a lost command gives fewer, one released twice
  // gives more.
  EXPECT_EQ(drained.load(), kThreads * kPerThread);
  EXPECT_EQ(VOKCommandManager::Pending(), 0);
}

TEST(FrameworkConcurrency, SwitchingTheCurrentEditorKeepsCountsBalanced) {
  std::vector<VOKFrmEditor*> editors;
  for (int i = 0; i < kThreads; ++i) editors.push_back(new VOKFrmEditor());
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 500; ++i) {
        // Thread 3 in round 6 sets editor (3 + 6) % 8 = 1, so the threads keep replacing each
        // other's choice.
        VOKFrmEditor::SetCurrentEditor(editors[static_cast<std::size_t>((t + i) % kThreads)]);
        if (i % 7 == 0) VOKFrmEditor::SetCurrentEditor(nullptr);
      }
    });
  }
  for (std::thread& th : threads) th.join();

  // Which editor is left depends on how the threads interleaved. It has one reference more than
  // the others, the framework's.
  VOKFrmEditor* current = VOKFrmEditor::GetCurrentEditor();
  for (VOKFrmEditor* e : editors) EXPECT_EQ(e->GetRefCount(), e == current ? 2u : 1u);
  VOKFrmEditor::SetCurrentEditor(nullptr);
  for (VOKFrmEditor* e : editors) e->Release();
}

}  // namespace
}  // namespace vok::test
