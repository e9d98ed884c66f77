// First use of the interfaces' meta-classes: each test runs in a process of
// its own, in which no meta-class of the module exists yet.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "FreshProcess.h"
#include "InterfaceCases.h"
#include "VOKDictionary.h"
#include "VOKOMGuard.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

using Counters = VOKProbe::Counters;

// Subtracts field by field, so a must be the earlier snapshot. The initializers are positional and
// follow the field order of Counters; the last two fields are set to 0, so no change can be read
// from them.
Counters Delta(const Counters& a, const Counters& b) {
  return {b.metaClassConstructions - a.metaClassConstructions, b.addDictionary - a.addDictionary,
          b.setFWname - a.setFWname, b.registerById - a.registerById,
          b.registerByName - a.registerByName, b.guardAcquisitions - a.guardAcquisitions,
          b.retrieveMetaObject - a.retrieveMetaObject, 0, 0};
}

VOK_FRESH_PROCESS_TEST(InterfaceMetaFirstUse, ClassIdCreatesNoMetaClass) {
  const auto before = VOKProbe::Snapshot();
  for (const auto& c : AllInterfaces()) EXPECT_EQ(&c.classId(), c.global);
  // Taken before the dictionary lookups below, so that nothing they do can enter the counts.
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.metaClassConstructions, 0);
  EXPECT_EQ(d.guardAcquisitions, 0);
  for (const auto& c : AllInterfaces()) EXPECT_EQ(VOKFindDictionaryEntry(c.name), nullptr) << c.name;
}

VOK_FRESH_PROCESS_TEST(InterfaceMetaFirstUse, FirstClassNameCreatesOnceThenCallsNothing) {
  // Runs before the first snapshot, so that whatever it creates stays out of the exact counts of
  // one below.
  WarmBaseMetaClasses();
  for (const auto& c : AllInterfaces()) {
    SCOPED_TRACE(c.name);
    // Stops the test if an entry already exists, since the counts below hold only for a first
    // creation.
    ASSERT_EQ(VOKFindDictionaryEntry(c.name), nullptr);
    const auto before = VOKProbe::Snapshot();
    EXPECT_STREQ(c.className(), c.name);
    const auto first = Delta(before, VOKProbe::Snapshot());
    EXPECT_EQ(first.metaClassConstructions, 1);
    EXPECT_EQ(first.addDictionary, 1);
    EXPECT_EQ(first.setFWname, 1);
    EXPECT_EQ(first.guardAcquisitions, 1);
    EXPECT_EQ(first.registerById, 0);  // registration is the load-time walk's, not the retrieval's

    // A new snapshot leaves out the first call's work, so all four differences must be 0.
    const auto mid = VOKProbe::Snapshot();
    EXPECT_STREQ(c.className(), c.name);
    const auto again = Delta(mid, VOKProbe::Snapshot());
    EXPECT_EQ(again.metaClassConstructions, 0);
    EXPECT_EQ(again.addDictionary, 0);
    EXPECT_EQ(again.setFWname, 0);
    EXPECT_EQ(again.guardAcquisitions, 0);
  }
}

VOK_FRESH_PROCESS_TEST(InterfaceMetaFirstUse, ConcurrentFirstCallsMakeOneMetaClass) {
  WarmBaseMetaClasses();
  const auto before = VOKProbe::Snapshot();
  constexpr int kThreads = 16;
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  // Sized before the threads start, so that each thread appends only to its own inner vector and
  // needs no lock. The main thread reads them after the joins.
  std::vector<std::vector<VOKMetaClass*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.wait();
      for (const auto& c : AllInterfaces()) seen[t].push_back(c.metaObject());
    });
  // Releases the waiting threads together, which makes their first calls likely to overlap.
  go.set_value();
  for (auto& th : threads) th.join();
  const auto d = Delta(before, VOKProbe::Snapshot());
  const auto n = static_cast<long>(AllInterfaces().size());
  // The 16 threads make 16 * n requests between them, yet only n creations may be counted.
  EXPECT_EQ(d.metaClassConstructions, n);
  EXPECT_EQ(d.addDictionary, n);
  EXPECT_EQ(d.setFWname, n);
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

// One kind of failure per interface, so that each is that interface's first
// creation.
struct FaultCase {
  const char* what;
  void (*arm)(int);
  // Index into AllInterfaces(); the largest one used, 5, needs at least six interfaces.
  std::size_t interfaceIndex;
};

VOK_FRESH_PROCESS_TEST(InterfaceMetaFirstUse, FailedCreationLeavesNothingCachedAndLockFree) {
  WarmBaseMetaClasses();
  const FaultCase faults[] = {
      {"construction", &VOKProbe::ThrowOnMetaClassConstruction, 0},
      {"dictionary", &VOKProbe::ThrowOnAddDictionary, 2},
      {"framework name", &VOKProbe::ThrowOnSetFWname, 5},
  };
  for (const auto& f : faults) {
    const auto& c = AllInterfaces()[f.interfaceIndex];
    SCOPED_TRACE(std::string(f.what) + " on " + c.name);
    f.arm(1);
    EXPECT_THROW(c.metaObject(), VOKInjectedFault);
    // The depth covers this thread only. The attempt below runs on a second thread, because a lock
    // that its holder may take again would not reveal a leftover hold from here.
    EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 0);
    // Another thread can take the lock: it was released by the failure.
    auto other = std::async(std::launch::async, [] { qel::internal::om_guard g; return true; });
    EXPECT_TRUE(other.get());

    // Taken after the failed attempt, so that a construction counted there does not add to the one
    // expected of the retry.
    const auto before = VOKProbe::Snapshot();
    VOKMetaClass* meta = c.metaObject();
    ASSERT_NE(meta, nullptr);
    const auto d = Delta(before, VOKProbe::Snapshot());
    EXPECT_EQ(d.metaClassConstructions, 1) << "the retry creates the meta-class anew";
    EXPECT_EQ(VOKFindDictionaryEntry(c.name)->object, meta);
    EXPECT_EQ(c.metaObject(), meta);
  }
}

}  // namespace
}  // namespace vok::test
