#pragma once
// Runtime-internal side of VOKRuntimeProbe: the counters and fault switches
// that the runtime's own code updates.
#include <atomic>

#include "VOKRuntimeProbe.h"

class VOKBaseUnknown;

namespace vok::runtime {

struct AtomicCounters {
  std::atomic<long> metaClassConstructions{0};
  std::atomic<long> addDictionary{0};
  std::atomic<long> setFWname{0};
  std::atomic<long> registerById{0};
  std::atomic<long> registerByName{0};
  std::atomic<long> guardAcquisitions{0};
  std::atomic<long> retrieveMetaObject{0};
  std::atomic<long> objectAllocations{0};
  std::atomic<long> failedAllocations{0};
};
AtomicCounters& counters() noexcept;

inline void bump(std::atomic<long>& c) noexcept { c.fetch_add(1, std::memory_order_relaxed); }

enum class Fault { MetaClassConstruction, AddDictionary, SetFWname, Register, ComponentConstruction, Count };
// Throws VOKInjectedFault when a fault of this kind is armed (and consumes it).
void maybeThrow(Fault kind);

// True while allocation faults are armed or the ledger is on: the allocation
// hook then takes its slow path.
extern std::atomic<bool> g_allocationHooked;
bool allocationShouldFail() noexcept;  // slow path

// VOKProbe::OnLastRelease's hook; null in production.
extern std::atomic<VOKProbe::LastReleaseHook> g_lastReleaseHook;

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

}  // namespace vok::runtime
