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
#include "internal/VOKProbeInternal.h"
#include "internal/VOKRefCount.h"
#include "internal/VOKRuntimeInternal.h"

namespace vok::runtime {

namespace {

// Every object constructed while recording is on, until destroyed. Two
// clients: the probe (what tests see) and the module loader, which records
// every object from the first load on to tell whether objects of a module
// are alive when it is unloaded.
//
// The ledger is split in shards, one per thread: an object is recorded in
// the shard of the thread that constructs it, and only that thread inserts
// into a shard. A shard outlives its thread: it goes back to a pool with
// what it holds, for the next thread to take.
//
// The shard's own thread records and erases without any lock or atomic
// read-modify-write: each change is a section between two stores of the
// shard's version (odd while it runs), and every store into the table is a
// release store, read with acquire loads. Everything else is rare and takes
// the shard's lock: another thread's erase (the last Release may run
// anywhere), a table's growth, and the scans (an unload, the probe). A scan
// holds every shard's lock, asks the owners to take their locks too (they
// look at g_ownersLock before each change) and reads until a pass saw no
// version change: what it reads is one moment of the whole ledger. While
// the probe records, every change takes the lock: the probe pins the objects
// it lists, which a change without the lock could free meanwhile.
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
constexpr std::uint8_t kProbe = 1;  // recorded while the probe was on
constexpr std::uint8_t kYoung = 2;  // its thread may still be constructing it

struct Entry {
  std::atomic<const void*> object{nullptr};    // null: free slot; kTombstone: erased
  std::atomic<const void*> table{nullptr};     // snapshot of the table pointer
  std::atomic<const char*> lateType{nullptr};  // snapshot of the late type
  std::atomic<std::uint8_t> flags{0};

  const void* Object() const noexcept { return object.load(std::memory_order_acquire); }
  std::uint8_t Flags() const noexcept { return flags.load(std::memory_order_acquire); }
  const void* Table() const noexcept { return table.load(std::memory_order_acquire); }
  const char* LateType() const noexcept { return lateType.load(std::memory_order_acquire); }
  void SetFlags(std::uint8_t f) noexcept { flags.store(f, std::memory_order_release); }
  void SetSnapshot(const void* t, const char* l) noexcept {
    table.store(t, std::memory_order_release);
    lateType.store(l, std::memory_order_release);
  }
};
static_assert(sizeof(Entry) <= 4 * sizeof(void*));
const char kTombstoneByte = 0;
constexpr const void* kTombstone = &kTombstoneByte;  // an erased slot
bool IsLive(const void* o) noexcept { return o && o != kTombstone; }

// Open addressing with linear probing; sized to a power of two, at most
// three quarters used (live entries and tombstones), including the slots
// reserved by operator new.
//
// `slots_` and `capacity_` change only when the shard's own thread grows the
// table under the shard's lock; `used_` is that thread's alone. Erasing, from
// any thread, leaves a tombstone and keeps `used_`.
class Table {
 public:
  // Whether `extra` more insertions fit without allocating (no lock needed
  // on the shard's own thread).
  bool Fits(std::size_t extra) const noexcept { return (used_ + extra) * 4 <= capacity_ * 3; }
  // Room for `extra` more insertions without allocating; false when the
  // storage for it cannot be had. Under the shard's lock, on its thread.
  bool Ensure(std::size_t extra) noexcept {
    if (Fits(extra)) return true;
    std::size_t live = 0;
    ForEach([&](Entry&, const void*) { ++live; });
    std::size_t want = 16;
    while ((live + extra) * 8 > want * 3) want *= 2;  // half full or less after
    auto* fresh = new (std::nothrow) Entry[want];
    // Without room for a larger table, the current one is filled further
    // (probes get longer) before an insertion is refused.
    if (!fresh) return (used_ + extra) * 16 <= capacity_ * 15;
    Entry* old = slots_;
    const std::size_t oldCapacity = capacity_;
    ++growth_;
    slots_ = fresh;
    capacity_ = want;
    used_ = 0;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
      const void* o = old[i].Object();
      if (!IsLive(o)) continue;
      Entry& e = Insert(o);
      e.SetSnapshot(old[i].Table(), old[i].LateType());
      e.SetFlags(old[i].Flags());
    }
    delete[] old;
    return true;
  }
  // Inserts `object`, whose snapshot and flags the caller sets in the same
  // change (a scan reads none of them before the change has ended). Room
  // must have been ensured. On the shard's thread.
  Entry& Insert(const void* object) noexcept {
    Entry* slot = Slot(object);
    const void* was = slot->Object();
    if (was != object) {
      if (!was) ++used_;
      slot->object.store(object, std::memory_order_release);
    }
    return *slot;
  }
  // Changes whenever entries move (growth): an Entry* kept from before is stale.
  std::uint64_t Growth() const noexcept { return growth_; }
  Entry* Find(const void* object) noexcept {
    if (!capacity_) return nullptr;
    for (std::size_t i = Hash(object);; i = (i + 1) & (capacity_ - 1)) {
      Entry& e = slots_[i];
      const void* o = e.Object();
      if (o == object) return &e;
      if (!o) return nullptr;
    }
  }
  static void Erase(Entry& e) noexcept { e.object.store(kTombstone, std::memory_order_release); }
  // Erases on the shard's own thread: a tombstone that ends a probe chain
  // (the next slot free) is freed, with the tombstones before it, so that
  // a table whose objects come and go keeps short chains without rehashing.
  void EraseOwn(Entry& e) noexcept {
    Erase(e);
    const std::size_t mask = capacity_ - 1;
    std::size_t i = static_cast<std::size_t>(&e - slots_);
    if (slots_[(i + 1) & mask].Object()) return;
    while (slots_[i].Object() == kTombstone) {
      slots_[i].object.store(nullptr, std::memory_order_release);
      --used_;
      i = (i - 1) & mask;
    }
  }
  // f(entry, object) for every live entry.
  template <class F>
  void ForEach(F&& f) {
    for (std::size_t i = 0; i < capacity_; ++i)
      if (const void* o = slots_[i].Object(); IsLive(o)) f(slots_[i], o);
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
      const void* o = e.Object();
      if (o == object) return &e;
      if (o == kTombstone) {
        if (!tomb) tomb = &e;
      } else if (!o) {
        return tomb ? tomb : &e;
      }
    }
  }

  Entry* slots_ = nullptr;
  std::uint64_t growth_ = 0;  // how many times the slots moved
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;  // live entries and tombstones
};

// A shard's lock: taken by other threads and scans, and by its own thread
// when it must (growth, the probe on, a scan waiting).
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
// returned: filled by the destroying thread (in a section of its shard)
// before the object's entry goes, so that a scan sees the entry or the record.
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

// Reaches the protected late type of any object.
struct LateTypeOf : VOKBaseUnknown {
  static constexpr auto kRead = &LateTypeOf::LateType;
};
const void* TableOf(const void* object) noexcept {
  const void* table;
  std::memcpy(&table, object, sizeof table);
  return table;
}
const char* LateTypeOfObject(const void* object) noexcept {
  return (static_cast<const VOKBaseUnknown*>(object)->*LateTypeOf::kRead)();
}

// What one thread knows of the objects it recorded last: their construction
// may still be running when the thread records the next one (a member, a
// temporary made by a constructor), so each is looked at again by its own
// thread at that thread's next kYoungSpan uses of its shard before its
// snapshot is trusted by other threads.
constexpr int kYoungSpan = 4;
constexpr int kDestroyingDepth = 8;

// Owners take their shard's lock while this is nonzero: kProbeRecording
// while the probe records, plus one for each scan running. relaxed: a
// switch; the version and the lock order the rest.
constexpr int kProbeRecording = 1 << 20;
std::atomic<int> g_ownersLock{0};
bool probeOn() noexcept { return g_ownersLock.load(std::memory_order_relaxed) >= kProbeRecording; }

struct Shard {
  SpinLock lock;
  // Even between the owner's changes; written by the owner only.
  std::atomic<std::uint32_t> version{0};
  Table live;
  // Only the owning thread touches these.
  std::size_t reserved = 0;  // slots its operator new reserved and no constructor took yet
  struct Young {
    const void* object;
    Entry* entry;  // where it was put, while the table has not grown since
    std::uint64_t growth;
    int age;
  };
  Young young[kYoungSpan] = {};
  int youngCount = 0;
  int depth = 0;  // records in use below
  DestroyingRecord destroying[kDestroyingDepth];
  Shard* next = nullptr;          // in the list of every shard (never unlinked)
  std::atomic<bool> owned{true};  // by a running thread

  // The entry of a young object, or null when it is gone (its address may
  // be reused).
  Entry* EntryOf(const Young& y) noexcept {
    Entry* e = y.growth == live.Growth() ? y.entry : live.Find(y.object);
    return e && e->Object() == y.object && (e->Flags() & kYoung) ? e : nullptr;
  }
  // Takes fresh snapshots of this thread's young objects; those seen
  // kYoungSpan times are settled. In a change, on the shard's thread.
  void Refresh(bool settleAll) noexcept {
    if (!youngCount) return;
    int kept = 0;
    for (int i = 0; i < youngCount; ++i) {
      Young& y = young[i];
      Entry* e = EntryOf(y);
      if (!e) continue;
      e->SetSnapshot(TableOf(y.object), LateTypeOfObject(y.object));
      if (settleAll || ++y.age >= kYoungSpan) {
        e->SetFlags(e->Flags() & ~kYoung);
        continue;
      }
      young[kept++] = y;
    }
    youngCount = kept;
  }
  // Forgets `object` as young (it is being erased); its entry when it was
  // young and still is in the table where it was put.
  Entry* DropYoung(const void* object) noexcept {
    for (int i = 0; i < youngCount; ++i)
      if (young[i].object == object) {
        Entry* e = EntryOf(young[i]);
        for (int j = i + 1; j < youngCount; ++j) young[j - 1] = young[j];
        --youngCount;
        return e;
      }
    return nullptr;
  }
  void AddYoung(const void* object, Entry& entry) noexcept {
    if (youngCount == kYoungSpan) {  // the oldest settles now
      if (Entry* e = EntryOf(young[0])) e->SetFlags(e->Flags() & ~kYoung);
      for (int i = 1; i < youngCount; ++i) young[i - 1] = young[i];
      --youngCount;
    }
    young[youngCount++] = Young{object, &entry, live.Growth(), 0};
  }
};

// One change of a shard by its own thread: under the shard's lock when a
// scan waits or the probe records, otherwise without; between two version
// stores either way.
class Change {
 public:
  explicit Change(Shard& s) noexcept
      : s_(s),
        locked_(g_ownersLock.load(std::memory_order_relaxed) != 0) {
    if (locked_) s_.lock.lock();
    v_ = s_.version.load(std::memory_order_relaxed);
    s_.version.store(v_ + 1, std::memory_order_relaxed);
  }
  ~Change() {
    // release: a scan that reads this version has seen the change whole.
    s_.version.store(v_ + 2, std::memory_order_release);
    if (locked_) s_.lock.unlock();
  }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

 private:
  Shard& s_;
  bool locked_;
  std::uint32_t v_ = 0;
};

// Every shard ever made, newest first; never destroyed (objects may die
// during static destruction, and a shard outlives its thread).
struct Shards {
  std::mutex mutex;  // adding a shard; the scans
  std::atomic<Shard*> first{nullptr};
  bool tracking = false;  // under mutex
};
Shards& shards() { return VOKProcessSingleton<Shards>(); }

// A scan: every shard's lock, taken in list order (the only place that holds
// more than one), and the overflow records' mutex; the owners asked to take
// their locks meanwhile. Read(f) runs f until a pass saw no change.
class AllShards {
 public:
  AllShards() : all_(shards().mutex), overflow_(overflow().mutex) {
    g_ownersLock.fetch_add(1);
    for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) s->lock.lock();
  }
  ~AllShards() {
    for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) s->lock.unlock();
    g_ownersLock.fetch_sub(1);
  }
  AllShards(const AllShards&) = delete;
  AllShards& operator=(const AllShards&) = delete;
  template <class F>
  void ForEach(F&& f) {
    for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) f(*s);
  }
  // Runs `pass` (which starts afresh each time) until the shards' versions
  // were even before it and unchanged after it: a change begun before the
  // owners saw g_ownersLock may still be running.
  template <class F>
  void Read(F&& pass) {
    std::vector<std::uint32_t> before;
    for (int attempt = 0;; ++attempt) {
      if (attempt) std::this_thread::yield();
      before.clear();
      bool settled = true;
      ForEach([&](Shard& s) {
        const std::uint32_t v = s.version.load(std::memory_order_acquire);
        settled = settled && v % 2 == 0;
        before.push_back(v);
      });
      if (!settled) continue;
      pass();
      std::size_t i = 0;
      bool same = true;
      ForEach([&](Shard& s) { same = same && s.version.load(std::memory_order_acquire) == before[i++]; });
      if (same) return;
    }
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
  // A new shard's lock is taken while added: a scan that holds every lock
  // takes the list's mutex first, so it cannot run now.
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
      Change change(*s);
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

// Takes `object`'s entry out of another thread's shard; false when none holds it.
bool eraseElsewhere(const void* object, const Shard* own) noexcept {
  for (Shard* s = shards().first.load(std::memory_order_acquire); s; s = s->next) {
    if (s == own) continue;
    std::lock_guard<SpinLock> lock(s->lock);
    if (Entry* e = s->live.Find(object)) {
      Table::Erase(*e);
      return true;
    }
  }
  return false;
}
// Takes `object`'s entry out of the thread's own shard, in `change`.
[[gnu::always_inline]] inline bool eraseOwn(Shard& own, const void* object) noexcept {
  Entry* e = nullptr;
  if (own.youngCount) {
    e = own.DropYoung(object);  // no snapshot of it is needed any more
    own.Refresh(false);
  }
  if (!e) e = own.live.Find(object);
  if (!e) return false;
  own.live.EraseOwn(*e);
  return true;
}

}  // namespace

std::atomic<bool> g_ledgerOn{false};

namespace {
[[gnu::noinline]] bool reserveGrowing(Shard* s) noexcept {
  if (!s) return false;
  std::lock_guard<SpinLock> lock(s->lock);
  if (!s->live.Ensure(s->reserved + 1)) return false;
  ++s->reserved;
  return true;
}
}  // namespace

// Reserves the ledger slot of an object about to be constructed in storage
// from the class-level operator new; false when the room cannot be had.
inline bool ledgerReserve() noexcept {
  Shard* s = thisShard();
  // Only this thread inserts into its shard: the room is read without the lock.
  if (s && s->live.Fits(s->reserved + 1)) [[likely]] {
    ++s->reserved;
    return true;
  }
  return reserveGrowing(s);
}

void ledgerAdd(const void* object) {
  Shard* s = thisShard();
  if (!s) throw std::bad_alloc();
  if (s->reserved > 0) {
    --s->reserved;
  } else if (!s->live.Fits(1)) {
    std::lock_guard<SpinLock> lock(s->lock);
    if (!s->live.Ensure(1)) throw std::bad_alloc();
  }
  Change change(*s);
  s->Refresh(false);
  Entry& e = s->live.Insert(object);
  e.SetSnapshot(TableOf(object), nullptr);
  e.SetFlags(kYoung | (probeOn() ? kProbe : 0));
  s->AddYoung(object, e);
}

void ledgerRemove(const void* object) noexcept {
  Shard* own = thisShard();
  if (own) {
    Change change(*own);
    if (eraseOwn(*own, object)) return;
  }
  eraseElsewhere(object, own);
}

bool ledgerBeginDestroy(const void* object, LedgerDestroying& record) noexcept {
  // The last reference went on this thread: every use of the object by
  // others happened before, so its table pointer and late type are this
  // thread's to read. The record is filled before the entry goes (a scan
  // meanwhile may count the object twice, never zero times).
  const void* table = TableOf(object);
  const char* lateType = LateTypeOfObject(object);
  Shard* own = thisShard();
  record.slot = nullptr;
  record.depth = nullptr;
  record.node = nullptr;
  if (own && own->depth < kDestroyingDepth) {
    Change change(*own);
    DestroyingRecord& d = own->destroying[own->depth++];
    d.lateType.store(lateType, std::memory_order_release);
    d.table.store(table, std::memory_order_release);
    record.slot = &d.table;
    record.depth = &own->depth;
    if (eraseOwn(*own, object)) return true;
  } else {
    auto* node = new (record.storage) Overflow::Node{table, lateType, nullptr};
    auto& o = overflow();
    {
      std::lock_guard<std::mutex> lock(o.mutex);
      node->next = o.first;
      o.first = node;
    }
    record.node = node;
    if (own) {
      Change change(*own);
      if (eraseOwn(*own, object)) return true;
    }
  }
  if (eraseElsewhere(object, own)) return true;
  ledgerEndDestroy(record);
  return false;
}

void ledgerEndDestroyDeep(LedgerDestroying& record) noexcept {
  static_assert(sizeof(LedgerDestroying::storage) >= sizeof(Overflow::Node) &&
                alignof(LedgerDestroying) >= alignof(Overflow::Node));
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
  AllShards locked;
  const bool was = probeOn();
  if (on && !was) g_ownersLock.fetch_add(kProbeRecording);
  // Waits out the changes that began without the lock.
  locked.Read([] {});
  if (!on) {
    // Objects destroyed while recording is off are not removed: forget them
    // all now rather than report (and read) dead addresses once on again.
    // While the loader tracks, recording goes on, hidden from the probe.
    locked.ForEach([&](Shard& s) {
      s.live.ForEach([&](Entry& e, const void*) {
        if (all.tracking)
          e.SetFlags(e.Flags() & ~kProbe);
        else
          Table::Erase(e);
      });
    });
    if (was) g_ownersLock.fetch_sub(kProbeRecording);
  }
  g_ledgerOn.store(on || all.tracking);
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
  if (own) {
    Change change(*own);
    own->Refresh(false);
  }
  AllShards locked;
  locked.Read([&] {
    n = LiveInImage{};
    locked.ForEach([&](Shard& s) {
      s.live.ForEach([&](const Entry& e, const void* o) {
        const std::uint8_t flags = e.Flags();
        if (&s == own) {
          // This thread's own objects: none of them is being constructed now.
          if (in(TableOf(o), LateTypeOfObject(o))) ++n.alive;
        } else if (flags & kYoung) {
          ++n.unsettled;  // its thread may be constructing it: not read
        } else if (in(e.Table(), e.LateType())) {
          ++n.alive;
        }
      });
      for (const DestroyingRecord& d : s.destroying) {
        const void* table = d.table.load(std::memory_order_acquire);
        if (table && in(table, d.lateType.load(std::memory_order_acquire))) ++n.alive;
      }
    });
  });
  for (const Overflow::Node* d = overflow().first; d; d = d->next)
    if (in(d->table, d->lateType)) ++n.alive;
  return n;
}

}  // namespace vok::runtime

void* VOKBaseUnknown::operator new(std::size_t size) noexcept {
  namespace ledger = vok::runtime;
  if (ledger::g_allocationHooked.load(std::memory_order_relaxed) && ledger::allocationShouldFail())
    return nullptr;
  void* p = ::operator new(size, std::nothrow);
  // The object's ledger slot is had here, where "no room" can still be
  // answered with null; its constructor then records it without allocating.
  // relaxed: a switch.
  if (p && ledger::g_ledgerOn.load(std::memory_order_relaxed) && !ledger::ledgerReserve()) {
    ::operator delete(p);
    return nullptr;
  }
  return p;
}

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
    if (own) {
      Change change(*own);
      own->Refresh(false);
    }
    struct Seen {
      VOKBaseUnknown* object;
      bool young;
    };
    std::vector<Seen> seen;
    AllShards locked;
    locked.Read([&] {
      seen.clear();
      locked.ForEach([&](Shard& s) {
        s.live.ForEach([&](const Entry& e, const void* o) {
          const std::uint8_t flags = e.Flags();
          if (!(flags & kProbe)) return;
          seen.push_back({static_cast<VOKBaseUnknown*>(const_cast<void*>(o)), (flags & kYoung) && &s != own});
        });
      });
    });
    // While the probe records, entries go only under the locks held here.
    for (const Seen& e : seen) {
      if (e.young) {
        const unsigned long refs = e.object->GetRefCount();
        if (refs != 0 && refs <= kMaxRefs) out.push_back({e.object, "(being made on another thread)", refs});
      } else if (LedgerPin(e.object)) {
        pinned.push_back(e.object);
      }
    }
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
  locked.Read([&] {
    n = 0;
    locked.ForEach([&](Shard& s) {
      s.live.ForEach([&](const Entry& e, const void*) { n += (e.Flags() & kProbe) != 0; });
    });
  });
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
