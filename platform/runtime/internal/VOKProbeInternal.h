#pragma once
// Runtime-internal side of VOKRuntimeProbe: the counters and fault switches
// that the runtime's own code updates.
#include <atomic>

#include "VOKRuntimeProbe.h"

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

// Whether the counters count (VOKProbe::CountCalls): off in production, so
// that a counted call (every runtime lock among them) pays one relaxed load
// and no shared write.
extern std::atomic<bool> g_countingOn;
inline void bump(std::atomic<long>& c) noexcept {
  // relaxed: a switch, and counts that order nothing.
  if (g_countingOn.load(std::memory_order_relaxed)) [[unlikely]]
    c.fetch_add(1, std::memory_order_relaxed);
}

enum class Fault { MetaClassConstruction, AddDictionary, SetFWname, Register, ComponentConstruction, Count };
// Throws VOKInjectedFault when a fault of this kind is armed (and consumes it).
void maybeThrow(Fault kind);

// True while allocation faults are armed or the probe records: the allocation
// hook then takes its slow path.
extern std::atomic<bool> g_allocationHooked;
bool allocationShouldFail() noexcept;  // slow path

// VOKProbe::OnLastRelease's hook; null in production.
extern std::atomic<VOKProbe::LastReleaseHook> g_lastReleaseHook;


}  // namespace vok::runtime
