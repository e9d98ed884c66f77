// Look-ups on other threads while a module is loaded and unloaded again and
// again: none may read the image after it is gone, nor a freed entry. Before
// the purge came first, this crashed within a few rounds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"
#include "VOKBaseUnknown_var.h"
#include "VOKModuleLoader.h"
#include "VOKObject.h"
#include "VOKRuntimeProbe.h"
#include "VOKSampleModule.h"

namespace vok::test {
namespace {

using VOKModuleLoader::UnloadStatus;

constexpr int kReaders = 4;
constexpr int kRounds = 60;
// Refused unloads of a round before the other threads are asked to hold off.
constexpr int kTriesBeforeHoldOff = 3;

// What a reader found of the module, by kind of look-up.
struct Seen {
  std::atomic<long> entries{0}, metas{0}, factories{0}, widgets{0}, extensions{0}, lost{0};
};

void ReadWhileLoaded(Seen& seen) {
  // An entry's texts point into the image: read under a hold.
  {
    VOKModuleLoader::ImageUse use;
    if (const info_dic* e = VOKFindDictionaryEntry(vok::test::sample::kHeapMetaName)) {
      EXPECT_EQ(std::strcmp(e->className, vok::test::sample::kHeapMetaName), 0);
      ++seen.entries;
    }
    if (const VOKMetaClass* m = VOKFillDictionary::Find(vok::test::sample::kHeapMetaIid)) {
      EXPECT_EQ(std::strcmp(m->GetClassName(), vok::test::sample::kHeapMetaName), 0);
      ++seen.metas;
    }
  }
  if (VOKFillDictionary::FindFactory(vok::test::sample::kGadgetFactoryName)) ++seen.factories;
  // Made by the module's factory (its late type lies in the image), then
  // queried for the module's extension: the unload must wait for both.
  auto* widget = static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName(vok::test::sample::kFactoryName));
  if (!widget) return;
  ++seen.widgets;
  // A widget made while the module's walk runs may miss the extension,
  // registered last; but one that found it keeps finding it while it lives.
  void* extension = nullptr;
  if (widget->QueryInterface(vok::test::sample::kExtensionIid, &extension) == S_OK && extension) {
    ++seen.extensions;
    vok::test::As<VOKBaseUnknown>(extension)->Release();
    std::this_thread::yield();
    extension = nullptr;
    if (widget->QueryInterface(vok::test::sample::kExtensionIid, &extension) == S_OK && extension)
      vok::test::As<VOKBaseUnknown>(extension)->Release();
    else
      ++seen.lost;
  }
  EXPECT_EQ(widget->Release(), 0u);
}

TEST(ModuleLoaderRace, LookUpsNeverReadAnUnloadedImage) {
  ::unsetenv("VOK_MODULE_PATH");
  Seen seen;
  std::atomic<bool> done{false};
  // The round whose load has returned; each reader notes the round in which
  // it began its last whole pass. A round waits for a pass of every reader
  // begun after its load before it unloads, so that every round is raced and
  // the readers' findings do not depend on how the threads are scheduled.
  std::atomic<int> loadedRound{0};
  std::vector<std::atomic<int>> passBegunIn(kReaders);
  // Raised by a round whose unload was refused a few times: the readers end
  // their pass and begin no other until it is lowered, so that the unload
  // gets through however the threads are scheduled (on one core, readers
  // taking turns could otherwise always leave one widget alive).
  std::atomic<bool> holdOff{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t)
    readers.emplace_back([&, t] {
      while (!done.load()) {
        if (holdOff.load()) {
          std::this_thread::yield();
          continue;
        }
        const int round = loadedRound.load();
        ReadWhileLoaded(seen);
        passBegunIn[t].store(round);
        // Between passes, holding nothing: on a single core the unload then
        // mostly finds no widget alive instead of being refused for a slice.
        std::this_thread::yield();
      }
    });

  int unloaded = 0, refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto r = VOKModuleLoader::Load("VOKSampleModule");
    ASSERT_NE(r.handle, nullptr) << r.error;
    loadedRound.store(round + 1);
    for (auto& begun : passBegunIn)
      while (begun.load() != round + 1) std::this_thread::yield();
    for (int tries = 1;; ++tries) {
      const auto u = VOKModuleLoader::Unload(r.handle);
      if (u.status == UnloadStatus::Unloaded) break;
      // A reader's widget is alive: the module must stay, whole.
      ASSERT_EQ(u.status, UnloadStatus::ObjectsAlive) << u.message;
      ++refused;
      if (tries == kTriesBeforeHoldOff) holdOff = true;
      std::this_thread::yield();
    }
    holdOff = false;
    ++unloaded;
  }
  done = true;
  for (auto& t : readers) t.join();

  EXPECT_EQ(unloaded, kRounds);
  EXPECT_EQ(VOKFillDictionary::FindFactory(vok::test::sample::kFactoryName), nullptr);
  EXPECT_EQ(VOKFindDictionaryEntry(vok::test::sample::kHeapMetaName), nullptr);
  EXPECT_FALSE(VOKExtensions::IsKnown(vok::test::sample::kLateType));
  // Every reader found the module whole in every round.
  EXPECT_GE(seen.widgets.load(), long{kReaders} * kRounds);
  EXPECT_GE(seen.entries.load(), long{kReaders} * kRounds);
  EXPECT_GE(seen.extensions.load(), long{kReaders} * kRounds);
  EXPECT_EQ(seen.lost.load(), 0) << "the module was purged under a live widget";
  RecordProperty("refused_unloads", refused);
}

// Objects that have nothing to do with the module, made and destroyed on
// other threads (on the heap, automatic, with members of their own, with a
// late type) while the module is loaded and unloaded: the unload's look at
// the live objects reads none that another thread is constructing or
// destroying (ThreadSanitizer holds that), and never takes them for the
// module's.
class WithMember : public VOKBaseUnknown {
 public:
  WithMember() : member_(), object_(new VOKObject("ModuleLoaderRace.Unrelated", nullptr)) {}
  ~WithMember() override { object_->Release(); }

 private:
  Counting member_;
  VOKObject* object_;
};

void MakeUnrelated(int i) {
  switch (i % 4) {
    case 0: (new WithMember)->Release(); break;
    case 1: { WithMember automatic; } break;
    case 2: (new VOKObject("ModuleLoaderRace.Unrelated", nullptr))->Release(); break;
    case 3: {
      VOKBaseUnknown_var held(new Counting);
      held->Release();  // the handle's reference stays
      break;
    }
  }
}

TEST(ModuleLoaderRace, UnrelatedObjectsMadeWhileTheModuleComesAndGoes) {
  ::unsetenv("VOK_MODULE_PATH");
  std::atomic<bool> done{false};
  // Each maker notes the round in which it began its last whole batch (one
  // object of each kind); a round waits for a batch of every maker begun
  // after its load before it unloads, whatever the scheduling.
  std::atomic<int> loadedRound{0};
  std::vector<std::atomic<int>> batchBegunIn(kReaders);
  std::atomic<bool> holdOff{false};  // as for the readers above
  std::atomic<long> made{0};
  std::vector<std::thread> makers;
  for (int t = 0; t < kReaders; ++t)
    makers.emplace_back([&, t] {
      while (!done.load()) {
        if (holdOff.load()) {
          std::this_thread::yield();
          continue;
        }
        const int round = loadedRound.load();
        for (int i = 0; i < 4; ++i, ++made) MakeUnrelated(i);
        batchBegunIn[t].store(round);
        std::this_thread::yield();  // between objects, as for the readers above
      }
    });

  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto r = VOKModuleLoader::Load("VOKSampleModule");
    ASSERT_NE(r.handle, nullptr) << r.error;
    loadedRound.store(round + 1);
    for (auto& begun : batchBegunIn)
      while (begun.load() != round + 1) std::this_thread::yield();
    for (int tries = 1;; ++tries) {
      const auto u = VOKModuleLoader::Unload(r.handle);
      if (u.status == UnloadStatus::Unloaded) break;
      // Only an object still being made on another thread holds it up.
      ASSERT_EQ(u.status, UnloadStatus::ObjectsAlive) << u.message;
      ASSERT_NE(u.message.find("being made on another thread"), std::string::npos) << u.message;
      ++refused;
      if (tries == kTriesBeforeHoldOff) holdOff = true;
      std::this_thread::yield();
    }
    holdOff = false;
  }
  done = true;
  for (auto& t : makers) t.join();
  EXPECT_GE(made.load(), 4L * kReaders * kRounds);
  EXPECT_EQ(VOKFillDictionary::FindFactory(vok::test::sample::kFactoryName), nullptr);
  RecordProperty("refused_unloads", refused);
}

// With the probe off (as in production) each thread records and erases its
// objects without a lock: an unload meanwhile must still see the objects of
// the module that are alive at every moment, though threads make them,
// hand them on and release each other's.
TEST(ModuleLoaderRace, AnUnloadSeesTheModulesObjectsWhileThreadsHandThemOn) {
  ::unsetenv("VOK_MODULE_PATH");
  VOKProbe::EnableLedger(false);
  const auto r = VOKModuleLoader::Load("VOKSampleModule");
  ASSERT_NE(r.handle, nullptr) << r.error;
  auto makeGadget = [] {
    return static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName(vok::test::sample::kGadgetFactoryName));
  };
  std::atomic<bool> done{false};
  std::atomic<VOKBaseUnknown*> mailbox{nullptr};
  std::atomic<long> handedOn{0};
  std::latch started(kReaders + 1);
  std::vector<std::thread> workers;
  for (int t = 0; t < kReaders; ++t)
    workers.emplace_back([&] {
      // Each worker holds a gadget at every moment: the next one is made
      // before the last one is handed on.
      VOKBaseUnknown* mine = makeGadget();
      started.count_down();
      while (!done.load() && mine) {
        VOKBaseUnknown* fresh = makeGadget();
        if (!fresh) break;
        for (int i = 0; i < 4; ++i) MakeUnrelated(i);  // the shards' tables churn
        if (VOKBaseUnknown* other = mailbox.exchange(mine)) other->Release();  // made elsewhere
        ++handedOn;
        mine = fresh;
      }
      if (mine) mine->Release();
    });
  started.arrive_and_wait();
  int refused = 0;
  for (int i = 0; i < 300 && !HasFatalFailure(); ++i) {
    const auto u = VOKModuleLoader::Unload(r.handle);
    ASSERT_EQ(u.status, UnloadStatus::ObjectsAlive) << "round " << i << ": " << u.message;
    ++refused;
    std::this_thread::yield();
  }
  done = true;
  for (auto& t : workers) t.join();
  if (VOKBaseUnknown* last = mailbox.exchange(nullptr)) last->Release();
  const auto u = VOKModuleLoader::Unload(r.handle);
  EXPECT_EQ(u.status, UnloadStatus::Unloaded) << u.message;
  VOKProbe::EnableLedger(true);
  EXPECT_GT(handedOn.load(), 0);
  RecordProperty("refused_unloads", refused);
}

// Destructions nested deeper than a thread's shard keeps records for (each
// object's destructor releases the next one's last reference): an unload
// from the innermost one still sees the module's live object, and once the
// chain is gone nothing of it is left for the next unload to read.
TEST(ModuleLoaderRace, DestructionsNestedDeeplyStayCountedAndLeaveNothing) {
  ::unsetenv("VOK_MODULE_PATH");
  const auto r = VOKModuleLoader::Load("VOKSampleModule");
  ASSERT_NE(r.handle, nullptr) << r.error;
  auto* gadget = static_cast<VOKBaseUnknown*>(
      VOKFillDictionary::CreateByName(vok::test::sample::kGadgetFactoryName));
  ASSERT_NE(gadget, nullptr);
  struct Link : VOKBaseUnknown {
    Link* next = nullptr;
    void* handle = nullptr;
    UnloadStatus* seen = nullptr;
    ~Link() override {
      if (next) next->Release();
      else *seen = VOKModuleLoader::Unload(handle).status;
    }
  };
  UnloadStatus innermost = UnloadStatus::Unloaded;
  Link* head = nullptr;
  for (int i = 0; i < 24; ++i) {
    auto* link = new Link;
    ASSERT_NE(link, nullptr);
    link->next = head;
    link->handle = r.handle;
    link->seen = &innermost;
    head = link;
  }
  head->Release();
  EXPECT_EQ(innermost, UnloadStatus::ObjectsAlive);
  gadget->Release();
  const auto u = VOKModuleLoader::Unload(r.handle);
  EXPECT_EQ(u.status, UnloadStatus::Unloaded) << u.message;
}

// The probe's list of live objects while other threads destroy theirs: an
// object whose last reference is going is never read.
TEST(ModuleLoaderRace, LiveObjectsWhileOthersDestroyTheirs) {
  std::atomic<bool> done{false};
  std::latch started(kReaders + 1);
  std::vector<std::thread> makers;
  for (int t = 0; t < kReaders; ++t)
    makers.emplace_back([&] {
      started.count_down();
      while (!done.load()) {
        auto* object = new VOKObject("ModuleLoaderRace.Listed", nullptr);
        std::this_thread::yield();
        object->Release();
      }
    });
  started.arrive_and_wait();
  long listed = 0;
  for (int i = 0; i < 2000; ++i)
    for (const auto& o : VOKProbe::LiveObjects()) {
      EXPECT_LE(o.refs, 1u);  // its maker's, or none once it let go (then ours destroyed it)
      listed += o.className == "VOKObject";
    }
  done = true;
  for (auto& t : makers) t.join();
  RecordProperty("listed", static_cast<int>(listed));
}

}  // namespace
}  // namespace vok::test
