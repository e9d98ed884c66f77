// The runtime's live-object ledger (internal/VOKLiveObjects.h says when it
// is on and what it costs).
#include "internal/VOKLiveObjects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "VOKBaseUnknown.h"
#include "VOKProcessSingleton.h"
#include "VOKRuntimeProbe.h"
#include "internal/VOKRefCount.h"
#include "internal/VOKRuntimeInternal.h"

namespace vok::runtime {

namespace {

// Every object constructed while recording is on, until destroyed. Two
// clients: the probe (what tests see, `probe` true) and the module loader,
// which records every object from the first load on to tell whether objects
// of a module are alive when it is unloaded.
//
// The ledger is split in shards, one per thread: an object is recorded in
// the shard of the thread that constructs it, and only that thread inserts
// into a shard, so recording takes one uncontended lock. Any thread may take
// an entry out (the last Release may run anywhere) or read every shard (an
// unload, the probe), under the shard's lock. A shard outlives its thread:
// it goes back to a pool with what it holds, for the next thread to take.
//
// Construction never allocates here when the object's storage came from the
// class-level operator new: that operator reserves the object's slot in its
// thread's shard first and answers null when it cannot, so that running out
// of memory makes a new-expression yield null instead of ending the process.
// Other objects (members, automatic and static ones) grow the table if
// needed and throw std::bad_alloc from their construction when that fails.
//
// The unload scan never reads an object another thread may be constructing
// or destroying (its table pointer and late type change under construction
// and destruction): each entry carries a snapshot of both, taken by the
// object's own thread, and the object's destruction through Release takes
// its entry out into a record of the destroying thread that keeps the
// snapshot until operator delete has returned.
struct Entry {
  const void* object = nullptr;    // null: free slot; kTombstone: erased
  const void* table = nullptr;     // snapshot of the table pointer
  const char* lateType = nullptr;  // snapshot of the late type
  bool probe = false;              // recorded while the probe was on
  bool young = false;              // its thread may still be constructing it
};
static_assert(sizeof(Entry) <= 4 * sizeof(void*));
const char kTombstoneByte = 0;
constexpr const void* kTombstone = &kTombstoneByte;  // an erased slot

// Open addressing with linear probing; sized to a power of two, at most
// three quarters used (live entries and tombstones), including the slots
// reserved by operator new.
//
// `used_` and `capacity_` change only by insertions, which only the shard's
// own thread makes (under the shard's lock): that thread may read them
// without the lock. Erasing, from any thread, leaves a tombstone and keeps
// `used_`.
class Table {
 public:
  std::size_t size() const noexcept { return size_; }
  // Whether `extra` more insertions fit without allocating (no lock needed
  // on the shard's own thread).
  bool Fits(std::size_t extra) const noexcept { return (used_ + extra) * 4 <= capacity_ * 3; }
  // Room for `extra` more insertions without allocating; false when the
  // storage for it cannot be had.
  bool Ensure(std::size_t extra) noexcept {
    if (Fits(extra)) return true;
    std::size_t want = 16;
    while ((size_ + extra) * 8 > want * 3) want *= 2;  // half full or less after
    auto* fresh = new (std::nothrow) Entry[want];
    // Without room for a larger table, the current one is filled further
    // (probes get longer) before an insertion is refused.
    if (!fresh) return (used_ + extra) * 16 <= capacity_ * 15;
    Entry* old = slots_;
    const std::size_t oldCapacity = capacity_;
    slots_ = fresh;
    capacity_ = want;
    used_ = size_ = 0;
    for (std::size_t i = 0; i < oldCapacity; ++i)
      if (old[i].object && old[i].object != kTombstone) *Slot(old[i].object) = old[i], ++used_, ++size_;
    delete[] old;
    return true;
  }
  // Inserts or overwrites; room must have been ensured.
  Entry& Insert(const void* object) noexcept {
    Entry* slot = Slot(object);
    if (slot->object != object) {
      if (!slot->object) ++used_;
      ++size_;
      *slot = Entry{};
      slot->object = object;
    }
    return *slot;
  }
  Entry* Find(const void* object) noexcept {
    if (!capacity_) return nullptr;
    for (std::size_t i = Hash(object);; i = (i + 1) & (capacity_ - 1)) {
      Entry& e = slots_[i];
      if (e.object == object) return &e;
      if (!e.object) return nullptr;
    }
  }
  void Erase(Entry& e) noexcept {
    e = Entry{};
    e.object = kTombstone;
    --size_;
  }
  // Erases every entry (tombstones: see `used_` above).
  void Clear() noexcept {
    ForEach([this](Entry& e) { Erase(e); });
  }
  template <class F>
  void ForEach(F&& f) {
    for (std::size_t i = 0; i < capacity_; ++i)
      if (slots_[i].object && slots_[i].object != kTombstone) f(slots_[i]);
  }

 private:
  std::size_t Hash(const void* p) const noexcept {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v ^= v >> 17;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(v >> 20) & (capacity_ - 1);
  }
  // The entry of `object`, or the slot where it goes (the first tombstone met).
  Entry* Slot(const void* object) noexcept {
    Entry* tomb = nullptr;
    for (std::size_t i = Hash(object);; i = (i + 1) & (capacity_ - 1)) {
      Entry& e = slots_[i];
      if (e.object == object) return &e;
      if (e.object == kTombstone) {
        if (!tomb) tomb = &e;
      } else if (!e.object) {
        return tomb ? tomb : &e;
      }
    }
  }

  Entry* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;  // live entries and tombstones
  std::size_t size_ = 0;  // live entries
};

// A shard's lock: taken uncontended by its own thread on every record and
// erase, rarely by others. One atomic exchange to take it.
class SpinLock {
 public:
  void lock() noexcept {
    for (int spins = 0; flag_.exchange(true, std::memory_order_acquire); ++spins) {
      while (flag_.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { flag_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> flag_{false};
};

// An object being destroyed by its last Release, until operator delete has
// returned. Written by the destroying thread without a lock, before it takes
// the object's entry out (under the entry's shard lock), and read by scans
// while they hold every shard's lock: a scan sees the entry or the record.
struct DestroyingRecord {
  std::atomic<const void*> table{nullptr};  // null: not in use
  std::atomic<const char*> lateType{nullptr};
};
// Records for destructions nested deeper than a shard holds (a destructor
// whose last Release destroys another object, and so on), under a mutex.
struct Overflow {
  std::mutex mutex;
  struct Node {
    const void* table;
    const char* lateType;
    Node* next;
  };
  Node* first = nullptr;
};
Overflow& overflow() { return VOKProcessSingleton<Overflow>(); }

// What one thread knows of the objects it recorded last: their construction
// may still be running when the thread records the next one (a member, a
// temporary made by a constructor), so each is looked at again by its own
// thread at that thread's next kYoungSpan uses of its shard before its
// snapshot is trusted by other threads.
constexpr int kYoungSpan = 4;
constexpr int kDestroyingDepth = 8;

struct Shard {
  SpinLock lock;
  Table live;
  // Only the owning thread touches these three.
  std::size_t reserved = 0;  // slots its operator new reserved and no constructor took yet
  const void* young[kYoungSpan] = {};
  int age[kYoungSpan] = {};
  int youngCount = 0;
  int depth = 0;  // records in use below
  DestroyingRecord destroying[kDestroyingDepth];
  Shard* next = nullptr;       // in the list of every shard (never unlinked)
  std::atomic<bool> owned{true};  // by a running thread

  // Takes fresh snapshots of this thread's young objects; those seen
  // kYoungSpan times are settled. Under the shard's lock, on its thread.
  void Refresh(bool settleAll) noexcept {
    int kept = 0;
    for (int i = 0; i < youngCount; ++i) {
      Entry* e = live.Find(young[i]);
      if (!e || !e->young) continue;  // gone (its address may be reused)
      e->table = TableOf(e->object);
      e->lateType = LateTypeOfObject(e->object);
      if (settleAll || ++age[i] >= kYoungSpan) {
        e->young = false;
        continue;
      }
      young[kept] = young[i];
      age[kept] = age[i];
      ++kept;
    }
    youngCount = kept;
  }
  void AddYoung(const void* object) noexcept {
    if (youngCount == kYoungSpan) {  // the oldest settles now
      if (Entry* e = live.Find(young[0]); e && e->young) e->young = false;
      for (int i = 1; i < youngCount; ++i) young[i - 1] = young[i], age[i - 1] = age[i];
      --youngCount;
    }
    young[youngCount] = object;
    age[youngCount] = 0;
    ++youngCount;
  }

  static const void* TableOf(const void* object) noexcept;
  static const char* LateTypeOfObject(const void* object) noexcept;
};

// Reaches the protected late type of any object.
struct LateTypeOf : VOKBaseUnknown {
  static constexpr auto kRead = &LateTypeOf::LateType;
};
const void* Shard::TableOf(const void* object) noexcept {
  const void* table;
  std::memcpy(&table, object, sizeof table);
  return table;
}
const char* Shard::LateTypeOfObject(const void* object) noexcept {
  return (static_cast<const VOKBaseUnknown*>(object)->*LateTypeOf::kRead)();
}

// Every shard ever made, newest first; never destroyed (objects may die
// during static destruction, and a shard outlives its thread).
struct Shards {
  std::mutex mutex;  // adding a shard; the scans' order of locking
  std::atomic<Shard*> first{nullptr};
  std::atomic<bool> probeOn{false};
  bool tracking = false;  // under mutex
};
Shards& shards() { return VOKProcessSingleton<Shards>(); }

// Every shard's lock, taken in list order (the only place that holds more
// than one), and the overflow records' mutex: a scan sees one moment.
class AllShards {
 public:
  AllShards() : all_(shards().mutex), overflow_(overflow().mutex) {
    for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) s->lock.lock();
  }
  ~AllShards() {
    for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) s->lock.unlock();
  }
  template <class F>
  void ForEach(F&& f) {
    for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) f(*s);
  }

 private:
  std::lock_guard<std::mutex> all_;
  std::lock_guard<std::mutex> overflow_;
};

// A free shard from the pool, or a new one; null when none can be had.
Shard* takeShard() noexcept {
  auto& all = shards();
  std::lock_guard<std::mutex> lock(all.mutex);
  for (Shard* s = all.first.load(std::memory_order_relaxed); s; s = s->next) {
    bool free = false;
    if (s->owned.compare_exchange_strong(free, true)) return s;
  }
  Shard* s = new (std::nothrow) Shard;
  if (!s) return nullptr;
  s->next = all.first.load(std::memory_order_relaxed);
  all.first.store(s, std::memory_order_release);
  return s;
}

// The calling thread's shard. initial-exec: one load from the thread
// pointer, no call.
[[gnu::tls_model("initial-exec")]] thread_local Shard* t_shard = nullptr;

// Gives the thread's shard back to the pool when the thread ends, its young
// objects settled.
struct ShardReturn {
  ~ShardReturn() {
    Shard* s = t_shard;
    if (!s) return;
    {
      std::lock_guard<SpinLock> lock(s->lock);
      s->Refresh(true);
      s->youngCount = 0;
      s->reserved = 0;
    }
    t_shard = nullptr;
    s->owned.store(false);
  }
};

[[gnu::noinline]] Shard* firstShard() noexcept {
  static thread_local ShardReturn giveBack;
  (void)giveBack;
  t_shard = takeShard();
  return t_shard;
}
inline Shard* thisShard() noexcept {
  if (Shard* s = t_shard) [[likely]]
    return s;
  return firstShard();
}

// Takes `object`'s entry out of whichever shard holds it, running `before`
// on the entry under that shard's lock first; false when none holds it.
// The calling thread's own shard is looked at first: most objects die on
// the thread that made them.
template <class F>
bool eraseEntry(const void* object, F&& before) noexcept {
  Shard* own = thisShard();
  if (own) {
    std::lock_guard<SpinLock> lock(own->lock);
    own->Refresh(false);
    if (Entry* e = own->live.Find(object)) {
      before(*e);
      own->live.Erase(*e);
      return true;
    }
  }
  for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) {
    if (s == own) continue;
    std::lock_guard<SpinLock> lock(s->lock);
    if (Entry* e = s->live.Find(object)) {
      before(*e);
      s->live.Erase(*e);
      return true;
    }
  }
  return false;
}

}  // namespace

std::atomic<bool> g_ledgerOn{false};

bool ledgerReserve() noexcept {
  Shard* s = thisShard();
  if (!s) return false;
  // Only this thread inserts into its shard: the room is read without the lock.
  if (!s->live.Fits(s->reserved + 1)) {
    std::lock_guard<SpinLock> lock(s->lock);
    if (!s->live.Ensure(s->reserved + 1)) return false;
  }
  ++s->reserved;
  return true;
}

void ledgerAdd(const void* object) {
  Shard* s = thisShard();
  if (!s) throw std::bad_alloc();
  std::lock_guard<SpinLock> lock(s->lock);
  s->Refresh(false);
  if (s->reserved > 0) {
    --s->reserved;
  } else if (!s->live.Ensure(1)) {
    throw std::bad_alloc();
  }
  Entry& e = s->live.Insert(object);
  e.probe = shards().probeOn.load(std::memory_order_relaxed);
  e.young = true;
  e.table = Shard::TableOf(object);
  e.lateType = nullptr;
  s->AddYoung(object);
}

void ledgerRemove(const void* object) noexcept {
  eraseEntry(object, [](Entry&) {});
}

bool ledgerBeginDestroy(const void* object, LedgerDestroying& record) noexcept {
  // The last reference went on this thread: every use of the object by
  // others happened before, so its table pointer and late type are this
  // thread's to read. The record is filled before the entry goes (a scan
  // meanwhile may count the object twice, never zero times).
  const void* table = Shard::TableOf(object);
  const char* lateType = Shard::LateTypeOfObject(object);
  Shard* own = thisShard();
  record.slot = record.shard = record.node = nullptr;
  if (own && own->depth < kDestroyingDepth) {
    DestroyingRecord& d = own->destroying[own->depth++];
    d.lateType.store(lateType, std::memory_order_relaxed);
    d.table.store(table, std::memory_order_relaxed);
    record.slot = &d;
    record.shard = own;
  } else {
    auto* node = new (record.storage) Overflow::Node{table, lateType, nullptr};
    auto& o = overflow();
    std::lock_guard<std::mutex> lock(o.mutex);
    node->next = o.first;
    o.first = node;
    record.node = node;
  }
  if (eraseEntry(object, [](Entry&) {})) return true;
  ledgerEndDestroy(record);
  return false;
}

void ledgerEndDestroy(LedgerDestroying& record) noexcept {
  static_assert(sizeof(LedgerDestroying::storage) >= sizeof(Overflow::Node) &&
                alignof(LedgerDestroying) >= alignof(Overflow::Node));
  if (auto* d = static_cast<DestroyingRecord*>(record.slot)) {
    // release: the destruction happened before a scan that sees the slot free.
    d->table.store(nullptr, std::memory_order_release);
    --static_cast<Shard*>(record.shard)->depth;
    return;
  }
  auto* node = static_cast<Overflow::Node*>(record.node);
  auto& o = overflow();
  std::lock_guard<std::mutex> lock(o.mutex);
  for (Overflow::Node** link = &o.first; *link; link = &(*link)->next)
    if (*link == node) {
      *link = node->next;
      break;
    }
}

void recordForProbe(bool on) {
  auto& all = shards();
  {
    AllShards locked;
    all.probeOn.store(on, std::memory_order_relaxed);
    if (!on) {
      // Objects destroyed while recording is off are not removed: forget
      // them all now rather than report (and read) dead addresses once on
      // again. While the loader tracks, recording goes on, hidden from the
      // probe.
      locked.ForEach([&](Shard& s) {
        if (all.tracking)
          s.live.ForEach([](Entry& e) { e.probe = false; });
        else
          s.live.Clear();
      });
    }
    g_ledgerOn.store(on || all.tracking);
  }
}

void trackObjects() {
  auto& all = shards();
  std::lock_guard<std::mutex> lock(all.mutex);
  all.tracking = true;
  g_ledgerOn.store(true);
}

LiveInImage liveObjectsIn(const void* lo, const void* hi) {
  Shard* own = thisShard();
  LiveInImage n;
  auto in = [&](const void* table, const char* lateType) {
    return inRange(table, lo, hi) || inRange(lateType, lo, hi);
  };
  AllShards locked;
  if (own) own->Refresh(false);
  locked.ForEach([&](Shard& s) {
    s.live.ForEach([&](const Entry& e) {
      if (&s == own) {
        // This thread's own objects: none of them is being constructed now.
        if (in(Shard::TableOf(e.object), Shard::LateTypeOfObject(e.object))) ++n.alive;
      } else if (e.young) {
        ++n.unsettled;  // its thread may be constructing it: not read
      } else if (in(e.table, e.lateType)) {
        ++n.alive;
      }
    });
    for (const DestroyingRecord& d : s.destroying) {
      // acquire: pairs with the release that frees the slot.
      const void* table = d.table.load(std::memory_order_acquire);
      if (table && in(table, d.lateType.load(std::memory_order_relaxed))) ++n.alive;
    }
  });
  for (const Overflow::Node* d = overflow().first; d; d = d->next)
    if (in(d->table, d->lateType)) ++n.alive;
  return n;
}

}  // namespace vok::runtime

namespace VOKProbe {

using namespace vok::runtime;

std::vector<LiveObject> LiveObjects() {
  // Each object is pinned with a reference of ours, under the locks, unless
  // its count says that its destruction has begun (0, or the destroying
  // range): its class is then read while nobody can destroy it.
  // An object another thread may still be constructing is listed without
  // being read: its class is not known yet.
  std::vector<VOKBaseUnknown*> pinned;
  std::vector<LiveObject> out;
  {
    Shard* own = thisShard();
    AllShards locked;
    if (own) own->Refresh(false);
    locked.ForEach([&](Shard& s) {
      s.live.ForEach([&](Entry& e) {
        if (!e.probe) return;
        auto* o = static_cast<VOKBaseUnknown*>(const_cast<void*>(e.object));
        if (e.young && &s != own) {
          const unsigned long refs = o->GetRefCount();
          if (refs != 0 && refs <= kMaxRefs) out.push_back({o, "(being made on another thread)", refs});
        } else if (LedgerPin(o)) {
          pinned.push_back(o);
        }
      });
    });
  }
  out.reserve(out.size() + pinned.size());
  for (VOKBaseUnknown* o : pinned) {
    out.push_back({o, o->IsA(), o->GetRefCount() - 1});
    o->Release();
  }
  std::sort(out.begin(), out.end(), [](const LiveObject& x, const LiveObject& y) {
    return x.className < y.className || (x.className == y.className && x.address < y.address);
  });
  return out;
}

std::size_t LiveCount() {
  std::size_t n = 0;
  AllShards locked;
  locked.ForEach([&](Shard& s) { s.live.ForEach([&](const Entry& e) { n += e.probe; }); });
  return n;
}

std::string DescribeLiveObjects() {
  std::map<std::string, std::vector<unsigned long>> byClass;
  for (const auto& o : LiveObjects()) byClass[o.className].push_back(o.refs);
  std::ostringstream s;
  const char* sep = "";
  for (const auto& [name, refs] : byClass) {
    s << sep << refs.size() << ' ' << name << " (refs";
    for (std::size_t i = 0; i < refs.size(); ++i) s << (i ? ", " : " ") << refs[i];
    s << ')';
    sep = "; ";
  }
  return s.str();
}

}  // namespace VOKProbe
