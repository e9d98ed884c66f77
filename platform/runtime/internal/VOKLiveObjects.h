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
// What it costs while on: each object takes the ledger's lock four times
// (its storage's slot in operator new, its record in the constructor, and
// the two steps of a destruction by its last Release). benchmarks/
// LedgerBench.cpp measures new + Release of a VOKPathElement after a load
// against before one (docs/performance.md gives the figures).
//
// Running out of memory: operator new reserves the object's slot first and
// yields null when it cannot; an object in other storage (a member, an
// automatic or a static object) has its construction throw std::bad_alloc.
#include <atomic>
#include <cstddef>

class VOKBaseUnknown;

namespace vok::runtime {

extern std::atomic<bool> g_ledgerOn;
// Reserves the ledger slot of an object about to be constructed in storage
// from the class-level operator new; false when the room cannot be had.
bool ledgerReserve() noexcept;
// Records a constructed object, in a reserved slot when this thread has one;
// otherwise may throw std::bad_alloc.
void ledgerAdd(const void* object);
void ledgerRemove(const void* object) noexcept;

// Room on the destroying thread's stack for the ledger's record of an object
// destroyed by its last Release.
struct LedgerDestroying {
  alignas(void*) unsigned char storage[3 * sizeof(void*)];
};
// Moves the object's entry into `record`, which keeps it counted for its
// module until ledgerEndDestroy; false (and nothing to end) when the object
// is not recorded.
bool ledgerBeginDestroy(const void* object, LedgerDestroying& record) noexcept;
void ledgerEndDestroy(LedgerDestroying& record) noexcept;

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
