#pragma once
// The runtime's ledger of live objects: every VOKBaseUnknown constructed is
// recorded until it is destroyed, so that a module's unload can tell whether
// objects of the module (their virtual table or late type in its image) are
// alive, and so that VOKProbe can list them for tests.
//
// When it is on: from the first VOKModuleLoader::Load of the process (and
// for good: an unload needs every object made since), and while a test has
// VOKProbe::EnableLedger(true). Before that, every hook below is one relaxed
// load of g_ledgerOn.
//
// How: one shard per thread (VOKLiveObjects.cpp). An object is recorded in
// the shard of the thread that constructs it; that thread's record and
// erase take no lock and make no atomic read-modify-write (a version store
// before and after each change). Another thread's erase of it (the last
// Release ran elsewhere), a table's growth and the scans (an unload, the
// probe) take the shard's lock; a scan holds every shard's lock at once and
// reads until no owner changed its shard meanwhile. While the probe records
// every change takes its lock (tests; the probe pins what it lists).
//
// What it costs while on (release build, new + Release of a VOKPathElement,
// benchmarks/LedgerBench.cpp, docs/performance.md): about 8 ns per object
// on one thread (about 24 ns against 16 ns before any load, 1.5x), and on
// four threads about 1.5x too, since no thread waits for another's lock.
// Memory: 32 bytes per entry in tables at most three quarters full; shards
// are never freed (a thread's goes back to a pool for the next thread).
//
// Running out of memory: operator new reserves the object's slot first and
// yields null when it cannot; an object in other storage (a member, an
// automatic or a static object) has its construction throw std::bad_alloc.
#include <atomic>
#include <cstddef>

class VOKBaseUnknown;

namespace vok::runtime {

extern std::atomic<bool> g_ledgerOn;
// Records a constructed object, in a reserved slot when this thread has one;
// otherwise may throw std::bad_alloc.
void ledgerAdd(const void* object);
void ledgerRemove(const void* object) noexcept;

// The destroying thread's record of an object destroyed by its last Release
// (on its stack; what it points to belongs to the ledger).
struct LedgerDestroying {
  // The record's table snapshot in the destroying thread's shard (null: not
  // in use), and that shard's count of records in use.
  std::atomic<const void*>* slot = nullptr;
  int* depth = nullptr;
  void* node = nullptr;  // or one in `storage`, for destructions nested deeply
  alignas(void*) unsigned char storage[3 * sizeof(void*)];
};
// Takes the object's entry out into `record`, which keeps it counted for its
// module until ledgerEndDestroy; false (and nothing to end) when the object
// is not recorded.
bool ledgerBeginDestroy(const void* object, LedgerDestroying& record) noexcept;
void ledgerEndDestroyDeep(LedgerDestroying& record) noexcept;
inline void ledgerEndDestroy(LedgerDestroying& record) noexcept {
  if (record.slot) [[likely]] {
    // Outside a change of the shard: a scan that still sees the record only
    // counts the object a moment longer. release: the destruction happened
    // before a scan that sees the record free.
    record.slot->store(nullptr, std::memory_order_release);
    --*record.depth;
    return;
  }
  ledgerEndDestroyDeep(record);
}

// What the runtime reaches inside every object.
struct LedgerAccess {
  // Takes a reference on `object` unless its destruction has begun (a count
  // of 0 or the destroying range); whether it took one.
  static bool Pin(::VOKBaseUnknown* object) noexcept;
  // Whether the object is being destroyed by its last Release.
  static bool Destroying(const ::VOKBaseUnknown* object) noexcept;
};
inline bool LedgerPin(::VOKBaseUnknown* object) noexcept { return LedgerAccess::Pin(object); }

// The probe's recording on or off (VOKProbe::EnableLedger): off forgets what
// it recorded; the loader's tracking goes on regardless.
void recordForProbe(bool on);

// Live objects whose class (virtual table) or late type lies in [lo, hi),
// those being destroyed included until their operator delete has returned;
// and the objects another thread may still be constructing, which are not
// looked at.
struct LiveInImage {
  std::size_t alive = 0;
  std::size_t unsettled = 0;
};
LiveInImage liveObjectsIn(const void* lo, const void* hi);
// From the first load of a module on, every object is recorded in the ledger,
// so that an unload can tell whether objects of the module are alive.
void trackObjects();

}  // namespace vok::runtime
