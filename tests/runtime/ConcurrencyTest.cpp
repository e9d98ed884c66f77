// The runtime under several threads: counts stay exact, the runtime lock
// excludes, and first uses make exactly one meta-class.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "FreshProcess.h"
#include "RuntimeTestObjects.h"
#include "VOKMetaClass.h"
#include "VOKOMGuard.h"

using vok::test::Counting;
using vok::test::Delta;
using vok::test::TestExtension;

namespace vok::test {
namespace {

// Works the shared runtime state from eight threads at once and checks exact totals once they have
// joined. OnThreads releases its threads together so that their work overlaps, and its joins let
// the calling thread read plain results afterwards. The counters of Counting, TestExtension and
// VOKProbe are shared by the process, so tests that use them take a reading first and compare
// differences. The guard exclusion test builds its own two-thread handshake instead, because one
// thread must hold the lock while the other asks for it.
constexpr int kThreads = 8;

// Runs `body(threadIndex)` on kThreads threads released together.
template <class Body>
void OnThreads(Body body) {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // No thread passes until the eighth arrives, so the time spent creating threads does not
      // spread the bodies out.
      start.arrive_and_wait();
      body(t);
    });
  // The threads use `start` and `body` by reference, so both must outlive the last of them.
  for (auto& t : threads) t.join();
}

TEST(ConcurrentReferences, CountsStayExact) {
  constexpr unsigned long kPerThread = 20000;
  const int destroyed0 = Counting::destroyed;
  auto* o = new Counting;
  OnThreads([&](int) {
    for (unsigned long i = 0; i < kPerThread; ++i) o->AddRef();
  });
  // 1 for the maker plus 8 * 20000 gives 160001; a single lost increment would show.
  EXPECT_EQ(o->GetRefCount(), 1 + kThreads * kPerThread);
  // Each round nets minus one, so the 160000 extra references are used up exactly. The maker's
  // reference is never touched, which keeps the count at 1 or more throughout and the object
  // alive.
  OnThreads([&](int) {
    for (unsigned long i = 0; i < kPerThread; ++i) {
      o->AddRef();
      o->Release();
      o->Release();
    }
  });
  EXPECT_EQ(o->GetRefCount(), 1u);
  EXPECT_EQ(Counting::destroyed - destroyed0, 0);
  EXPECT_EQ(o->Release(), 0u);
  EXPECT_EQ(Counting::destroyed - destroyed0, 1);
}

TEST(ConcurrentReferences, HandleCopiesStayExact) {
  auto* o = new Counting;
  const VOKBaseUnknown_var shared(o);
  // Leaves `shared` as the sole owner, so the final count of 1 is its reference alone.
  o->Release();
  OnThreads([&](int) {
    for (int i = 0; i < 5000; ++i) {
      VOKBaseUnknown_var copy(shared);
      VOKBaseUnknown_var other;
      other = copy;
    }
  });
  EXPECT_EQ(o->GetRefCount(), 1u);
}

TEST(ConcurrentReferences, ExtensionsMadeOnManyThreads) {
  constexpr const char* type = "VOKRtConcurrentType";
  constexpr int kPerThread = 500;
  VOKExtensions::Register(type, IID_IVOKRtTestItf, vok::test::MakeTestExtension);
  auto* owner = new VOKObject(type, nullptr);
  const int made0 = TestExtension::made, destroyed0 = TestExtension::destroyed;
  const std::size_t live0 = VOKProbe::LiveCount();
  std::atomic<int> nulls{0};
  OnThreads([&](int) {
    for (int i = 0; i < kPerThread; ++i) {
      // Each pass queries the owner anew and drops the extension at the end of the pass: 8 * 500 =
      // 4000 made and 4000 destroyed.
      IVOKRtTestItf_var h(owner);
      if (!h) ++nulls;
    }
  });
  EXPECT_EQ(nulls.load(), 0);
  EXPECT_EQ(TestExtension::made - made0, kThreads * kPerThread);
  EXPECT_EQ(TestExtension::destroyed - destroyed0, kThreads * kPerThread);
  // Every extension has given back its reference on the owner; only the maker's is left.
  EXPECT_EQ(owner->GetRefCount(), 1u);
  EXPECT_EQ(VOKProbe::LiveCount(), live0);
  owner->Release();
  VOKExtensions::RemoveAll(type);
}

// --- The runtime lock -------------------------------------------------------------

TEST(ConcurrentGuard, ExcludesAnotherThreadUntilReleased) {
  int state = 0;  // written and read only under the lock: a broken lock is a data race
  int observed = -1;
  int depthBefore = -1, depthInside = -1;
  std::atomic<bool> acquired{false};
  std::promise<void> started;
  // Declared outside the block so that it can be joined after the guard is gone; joining while
  // holding the lock would deadlock.
  std::thread other;
  {
    qel::internal::om_guard guard;
    state = 1;
    other = std::thread([&] {
      // Read before the signal and before the guard, so it must be 0 although the main thread
      // holds the lock: the depth is counted per thread.
      depthBefore = VOKProbe::GuardDepthOnThisThread();
      started.set_value();
      qel::internal::om_guard blocked;
      depthInside = VOKProbe::GuardDepthOnThisThread();
      observed = state;
      acquired = true;
    });
    // Without this wait the next check could pass merely because the other thread had not started.
    started.get_future().wait();
    EXPECT_FALSE(acquired.load());
    EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 1);
    state = 2;  // the last write before this thread lets go
  }
  other.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(observed, 2);
  EXPECT_EQ(depthBefore, 0);
  EXPECT_EQ(depthInside, 1);
}

TEST(ConcurrentGuard, SerialisesNestedSections) {
  constexpr int kPerThread = 2000;
  // With no atomicity of its own, this total loses updates if two threads are ever inside the
  // guard together.
  long total = 0;  // plain on purpose
  const auto before = VOKProbe::Snapshot();
  OnThreads([&](int) {
    for (int i = 0; i < kPerThread; ++i) {
      qel::internal::om_guard outer;
      const long seen = total;
      // The same thread takes the lock again between the read and the write, so the lock must be
      // recursive and stay held across both.
      qel::internal::om_guard inner;
      total = seen + 1;
    }
  });
  EXPECT_EQ(total, long{kThreads} * kPerThread);
  // Nested acquisitions count too: 2 * 8 * 2000 = 32000.
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).guardAcquisitions, 2L * kThreads * kPerThread);
}

// --- First uses -------------------------------------------------------------------

TEST(ConcurrentRetrieve, FirstCallsForOneNameMakeOneMetaClass) {
  // The name must not have been retrieved earlier in the process, or no construction would be
  // counted below.
  const std::string name = vok::test::Fresh("VOKRtRacedClass");
  // One slot per thread, so the writes need no lock.
  std::vector<VOKMetaClass*> results(kThreads, nullptr);
  const auto before = VOKProbe::Snapshot();
  OnThreads([&](int t) {
    results[t] = qel::internal::fct_RetrieveMetaObject(name.c_str(), VOKClassKindImplementation,
                                                       nullptr, nullptr, "VOKRtFw", 32);
  });
  const auto d = Delta(before, VOKProbe::Snapshot());
  ASSERT_NE(results[0], nullptr);
  for (VOKMetaClass* m : results) EXPECT_EQ(m, results[0]);
  EXPECT_EQ(d.metaClassConstructions, 1);
  EXPECT_EQ(d.setFWname, 1);
  // All eight calls are counted, although only one of them constructs.
  EXPECT_EQ(d.retrieveMetaObject, kThreads);
  EXPECT_EQ(results[0]->GetClassName(), name);
}

// The first use of this meta-object happens once per process, so an earlier test calling
// MetaObject() would leave nothing to count.
VOK_FRESH_PROCESS_TEST(ConcurrentFirstUse, BaseMetaObjectIsMadeOnce) {
  std::vector<VOKMetaClass*> results(kThreads, nullptr);
  const auto before = VOKProbe::Snapshot();
  OnThreads([&](int t) { results[t] = VOKBaseUnknown::MetaObject(); });
  const auto d = Delta(before, VOKProbe::Snapshot());
  ASSERT_NE(results[0], nullptr);
  for (VOKMetaClass* m : results) EXPECT_EQ(m, results[0]);
  EXPECT_EQ(d.metaClassConstructions, 1);
  EXPECT_EQ(d.addDictionary, 1);
}

}  // namespace
}  // namespace vok::test
