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
// Construction never allocates here when the object's storage came from the
// class-level operator new: that operator reserves the object's slot first
// and answers null when it cannot, so that running out of memory makes a
// new-expression yield null instead of ending the process. Other objects
// (members, automatic and static ones) grow the table if needed and throw
// std::bad_alloc from their construction when that fails.
//
// The unload scan never reads an object another thread may be constructing
// or destroying (its table pointer and late type change under construction
// and destruction): each entry carries a snapshot of both, taken by the
// object's own thread, and the object's destruction through Release takes
// its entry out into a record on the destroying thread's stack that keeps
// the snapshot until operator delete has returned.
struct Entry {
  const void* object = nullptr;  // null: free slot; kTombstone: erased
  const void* table = nullptr;   // snapshot of the table pointer
  const char* lateType = nullptr;  // snapshot of the late type
  std::uint32_t owner = 0;       // the constructing thread
  bool probe = false;            // recorded while the probe was on
  bool young = false;            // its thread may still be constructing it
};
static_assert(sizeof(Entry) <= 4 * sizeof(void*));
const char kTombstoneByte = 0;
constexpr const void* kTombstone = &kTombstoneByte;  // an erased slot

// An object being destroyed by its last Release, until operator delete has
// returned: lives on the destroying thread's stack, linked under the lock.
struct Destroying {
  const void* table = nullptr;
  const char* lateType = nullptr;
  Destroying* next = nullptr;
};

// Open addressing with linear probing; sized to a power of two, at most
// three quarters used (live entries and tombstones), including the slots
// reserved by operator new.
class Table {
 public:
  std::size_t size() const noexcept { return size_; }
  // Room for `extra` more insertions without allocating; false when the
  // storage for it cannot be had.
  bool Ensure(std::size_t extra) noexcept {
    if ((used_ + extra) * 4 <= capacity_ * 3) return true;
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
  void Clear() noexcept {
    for (std::size_t i = 0; i < capacity_; ++i) slots_[i] = Entry{};
    used_ = size_ = 0;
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

struct Ledger {
  std::mutex mutex;
  Table live;
  std::size_t reserved = 0;  // slots operator new reserved and no constructor took yet
  Destroying* destroying = nullptr;
  bool probeOn = false;
  bool tracking = false;
};
// Never destroyed: objects may die during static destruction.
Ledger& ledger() { return VOKProcessSingleton<Ledger>(); }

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
// thread at that thread's next kYoungSpan uses of the ledger before its
// snapshot is trusted by other threads.
constexpr int kYoungSpan = 4;
std::atomic<std::uint32_t> g_threadIds{0};

struct ThreadLedger {
  std::uint32_t id = g_threadIds.fetch_add(1, std::memory_order_relaxed) + 1;
  const void* young[kYoungSpan] = {};
  int age[kYoungSpan] = {};
  int count = 0;
  long reservations = 0;  // made by this thread's operator new, not yet taken

  // Takes fresh snapshots of this thread's young objects; those seen
  // kYoungSpan times are settled. Under the ledger's lock.
  void Refresh(Ledger& l, bool settleAll) noexcept {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      Entry* e = l.live.Find(young[i]);
      if (!e || e->owner != id || !e->young) continue;  // gone (its address may be reused)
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
    count = kept;
  }
  void Add(Ledger& l, const void* object) noexcept {
    if (count == kYoungSpan) {  // the oldest settles now
      if (Entry* e = l.live.Find(young[0]); e && e->owner == id && e->young) e->young = false;
      for (int i = 1; i < count; ++i) young[i - 1] = young[i], age[i - 1] = age[i];
      --count;
    }
    young[count] = object;
    age[count] = 0;
    ++count;
  }
  ~ThreadLedger() {
    auto& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    Refresh(l, true);
  }
};
ThreadLedger& thisThread() noexcept {
  thread_local ThreadLedger t;
  return t;
}


}  // namespace

std::atomic<bool> g_ledgerOn{false};

bool ledgerReserve() noexcept {
  auto& l = ledger();
  ThreadLedger& t = thisThread();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (!l.live.Ensure(l.reserved + 1)) return false;
  ++l.reserved;
  ++t.reservations;
  return true;
}

void ledgerAdd(const void* object) {
  auto& l = ledger();
  ThreadLedger& t = thisThread();
  std::lock_guard<std::mutex> lock(l.mutex);
  t.Refresh(l, false);
  if (t.reservations > 0 && l.reserved > 0) {
    --t.reservations;
    --l.reserved;
  } else if (!l.live.Ensure(l.reserved + 1)) {
    throw std::bad_alloc();
  }
  Entry& e = l.live.Insert(object);
  e.probe = l.probeOn;
  e.owner = t.id;
  e.young = true;
  e.table = TableOf(object);
  e.lateType = nullptr;
  t.Add(l, object);
}

void ledgerRemove(const void* object) noexcept {
  auto& l = ledger();
  ThreadLedger& t = thisThread();
  std::lock_guard<std::mutex> lock(l.mutex);
  t.Refresh(l, false);
  if (Entry* e = l.live.Find(object)) l.live.Erase(*e);
}

bool ledgerBeginDestroy(const void* object, LedgerDestroying& record) noexcept {
  static_assert(sizeof(LedgerDestroying) >= sizeof(Destroying) &&
                alignof(LedgerDestroying) >= alignof(Destroying));
  auto& l = ledger();
  ThreadLedger& t = thisThread();
  std::lock_guard<std::mutex> lock(l.mutex);
  t.Refresh(l, false);
  Entry* e = l.live.Find(object);
  if (!e) return false;
  // The last reference went on this thread: every use of the object by
  // others happened before, so its table pointer and late type are this
  // thread's to read.
  auto* d = new (record.storage) Destroying{TableOf(object), LateTypeOfObject(object), l.destroying};
  l.destroying = d;
  l.live.Erase(*e);
  return true;
}

void ledgerEndDestroy(LedgerDestroying& record) noexcept {
  auto& l = ledger();
  auto* d = std::launder(reinterpret_cast<Destroying*>(record.storage));
  std::lock_guard<std::mutex> lock(l.mutex);
  for (Destroying** link = &l.destroying; *link; link = &(*link)->next)
    if (*link == d) {
      *link = d->next;
      break;
    }
}


void recordForProbe(bool on) {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.probeOn = on;
  if (!on) {
    // Objects destroyed while recording is off are not removed: forget them
    // all now rather than report (and read) dead addresses once on again.
    // While the loader tracks, recording goes on, hidden from the probe.
    if (l.tracking)
      l.live.ForEach([](Entry& e) { e.probe = false; });
    else
      l.live.Clear();
  }
  g_ledgerOn.store(on || l.tracking);
}

void trackObjects() {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.tracking = true;
  g_ledgerOn.store(true);
}

LiveInImage liveObjectsIn(const void* lo, const void* hi) {
  auto& l = ledger();
  ThreadLedger& t = thisThread();
  std::lock_guard<std::mutex> lock(l.mutex);
  t.Refresh(l, false);
  LiveInImage n;
  auto in = [&](const void* table, const char* lateType) {
    return inRange(table, lo, hi) || inRange(lateType, lo, hi);
  };
  l.live.ForEach([&](const Entry& e) {
    if (e.owner == t.id) {
      // This thread's own objects: none of them is being constructed now.
      if (in(TableOf(e.object), LateTypeOfObject(e.object))) ++n.alive;
    } else if (e.young) {
      ++n.unsettled;  // its thread may be constructing it: not read
    } else if (in(e.table, e.lateType)) {
      ++n.alive;
    }
  });
  for (const Destroying* d = l.destroying; d; d = d->next)
    if (in(d->table, d->lateType)) ++n.alive;
  return n;
}

}  // namespace vok::runtime

namespace VOKProbe {

using namespace vok::runtime;

std::vector<LiveObject> LiveObjects() {
  // Each object is pinned with a reference of ours, under the lock, unless
  // its count says that its destruction has begun (0, or the destroying
  // range): its class is then read while nobody can destroy it.
  // An object another thread may still be constructing is listed without
  // being read: its class is not known yet.
  std::vector<VOKBaseUnknown*> pinned;
  std::vector<LiveObject> out;
  {
    auto& l = ledger();
    ThreadLedger& t = thisThread();
    std::lock_guard<std::mutex> lock(l.mutex);
    t.Refresh(l, false);
    pinned.reserve(l.live.size());
    l.live.ForEach([&](Entry& e) {
      if (!e.probe) return;
      auto* o = static_cast<VOKBaseUnknown*>(const_cast<void*>(e.object));
      if (e.young && e.owner != t.id) {
        const unsigned long refs = o->GetRefCount();
        if (refs != 0 && refs <= kMaxRefs) out.push_back({o, "(being made on another thread)", refs});
      } else if (LedgerPin(o)) {
        pinned.push_back(o);
      }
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
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  std::size_t n = 0;
  l.live.ForEach([&](const Entry& e) { n += e.probe; });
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
