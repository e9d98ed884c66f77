#include "VOKRuntimeProbe.h"

#include <mutex>

#include "VOKProcessSingleton.h"
#include "internal/VOKProbeInternal.h"
#include "internal/VOKLiveObjects.h"

namespace vok::runtime {

// Never destroyed: objects may be made during static destruction.
AtomicCounters& counters() noexcept { return VOKProcessSingleton<AtomicCounters>(); }

namespace {
std::atomic<int> g_faults[static_cast<int>(Fault::Count)];
const char* const kFaultNames[] = {"meta-class construction", "AddDictionary", "SetFWname",
                                   "Register", "component construction"};

std::mutex& allocMutex() { return VOKProcessSingleton<std::mutex>(); }
long g_allocSkip = 0;
long g_allocFail = 0;
std::atomic<bool> g_allocArmed{false};

std::atomic<bool> g_probeOn{false};

void updateHook() noexcept {
  // relaxed: a switch; the slow path takes the locks that order the rest.
  g_allocationHooked.store(g_allocArmed.load() || g_probeOn.load(), std::memory_order_relaxed);
}
}  // namespace

std::atomic<bool> g_allocationHooked{false};
std::atomic<bool> g_countingOn{false};
std::atomic<VOKProbe::LastReleaseHook> g_lastReleaseHook{nullptr};

void maybeThrow(Fault kind) {
  auto& armed = g_faults[static_cast<int>(kind)];
  int n = armed.load(std::memory_order_relaxed);
  while (n > 0) {
    if (armed.compare_exchange_weak(n, n - 1)) throw VOKInjectedFault{kFaultNames[static_cast<int>(kind)]};
  }
}

bool allocationShouldFail() noexcept {
  if (g_probeOn.load(std::memory_order_relaxed)) bump(counters().objectAllocations);
  if (!g_allocArmed.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(allocMutex());
  if (g_allocSkip > 0) {
    --g_allocSkip;
    return false;
  }
  if (g_allocFail > 0) {
    if (--g_allocFail == 0) {
      g_allocArmed = false;
      updateHook();
    }
    bump(counters().failedAllocations);
    return true;
  }
  return false;
}

}  // namespace vok::runtime

namespace VOKProbe {

using namespace vok::runtime;

Counters Snapshot() {
  auto& c = counters();
  Counters s;
  s.metaClassConstructions = c.metaClassConstructions.load();
  s.addDictionary = c.addDictionary.load();
  s.setFWname = c.setFWname.load();
  s.registerById = c.registerById.load();
  s.registerByName = c.registerByName.load();
  s.guardAcquisitions = c.guardAcquisitions.load();
  s.retrieveMetaObject = c.retrieveMetaObject.load();
  s.objectAllocations = c.objectAllocations.load();
  s.failedAllocations = c.failedAllocations.load();
  return s;
}

void CountCalls(bool on) { g_countingOn.store(on, std::memory_order_relaxed); }

void Reset() {
  auto& c = counters();
  for (auto* a : {&c.metaClassConstructions, &c.addDictionary, &c.setFWname, &c.registerById,
                  &c.registerByName, &c.guardAcquisitions, &c.retrieveMetaObject,
                  &c.objectAllocations, &c.failedAllocations})
    a->store(0);
}

void FailAllocations(long skip, long count) {
  {
    std::lock_guard<std::mutex> lock(allocMutex());
    g_allocSkip = skip;
    g_allocFail = count;
    g_allocArmed = count > 0;
  }
  updateHook();
}

static void arm(Fault kind, int count) { g_faults[static_cast<int>(kind)].store(count); }
void ThrowOnMetaClassConstruction(int count) { arm(Fault::MetaClassConstruction, count); }
void ThrowOnAddDictionary(int count) { arm(Fault::AddDictionary, count); }
void ThrowOnSetFWname(int count) { arm(Fault::SetFWname, count); }
void ThrowOnRegister(int count) { arm(Fault::Register, count); }
void ThrowOnComponentConstruction(int count) { arm(Fault::ComponentConstruction, count); }

void ClearFaults() {
  for (auto& f : g_faults) f.store(0);
  FailAllocations(0, 0);
}



void EnableLedger(bool on) {
  recordForProbe(on);
  g_probeOn.store(on);
  updateHook();
}

void OnLastRelease(LastReleaseHook hook) { g_lastReleaseHook.store(hook); }



}  // namespace VOKProbe
