#include "VOKRuntimeProbe.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "VOKBaseUnknown.h"
#include "VOKProcessSingleton.h"
#include "internal/VOKProbeInternal.h"
#include "internal/VOKRuntimeInternal.h"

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

// Every object constructed while recording is on, until destroyed. Two
// clients: the probe (what tests see, flag true) and the module loader, which
// records every object from the first load on to tell whether objects of a
// module are alive when it is unloaded.
struct Ledger {
  std::mutex mutex;
  std::unordered_map<const void*, bool> live;  // object -> recorded while the probe was on
  bool probeOn = false;
  bool tracking = false;
};
// Never destroyed: objects may die during static destruction.
Ledger& ledger() { return VOKProcessSingleton<Ledger>(); }

std::atomic<bool> g_probeOn{false};

void updateHook() noexcept {
  // relaxed: a switch; the slow path takes the locks that order the rest.
  g_allocationHooked.store(g_allocArmed.load() || g_probeOn.load(), std::memory_order_relaxed);
}
}  // namespace

std::atomic<bool> g_allocationHooked{false};
std::atomic<bool> g_ledgerOn{false};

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

void ledgerAdd(const void* object) noexcept {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.live[object] = l.probeOn;
}
void ledgerRemove(const void* object) noexcept {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.live.erase(object);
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
  auto& l = ledger();
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    l.probeOn = on;
    if (!on) {
      // Objects destroyed while recording is off are not removed: forget them
      // all now rather than report (and read) dead addresses once on again.
      // While the loader tracks, recording goes on, hidden from the probe.
      if (l.tracking)
        for (auto& [object, seen] : l.live) seen = false;
      else
        l.live.clear();
    }
    g_probeOn.store(on);
    g_ledgerOn.store(on || l.tracking);
  }
  updateHook();
}

std::vector<LiveObject> LiveObjects() {
  std::vector<const void*> addresses;
  {
    auto& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    for (const auto& [object, seen] : l.live)
      if (seen) addresses.push_back(object);
  }
  std::vector<LiveObject> out;
  out.reserve(addresses.size());
  for (const void* a : addresses) {
    auto* o = static_cast<const VOKBaseUnknown*>(a);
    out.push_back({a, o->IsA(), o->GetRefCount()});
  }
  std::sort(out.begin(), out.end(), [](const LiveObject& x, const LiveObject& y) {
    return x.className < y.className || (x.className == y.className && x.address < y.address);
  });
  return out;
}

std::size_t LiveCount() {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  return static_cast<std::size_t>(
      std::count_if(l.live.begin(), l.live.end(), [](const auto& e) { return e.second; }));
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

namespace vok::runtime {

namespace {
// Reaches the protected late type of any object.
struct LateTypeOf : VOKBaseUnknown {
  static constexpr auto kRead = &LateTypeOf::LateType;
};
}  // namespace

void trackObjects() {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.tracking = true;
  g_ledgerOn.store(true);
}

std::size_t liveObjectsIn(const void* lo, const void* hi) {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  std::size_t n = 0;
  for (const auto& [address, seen] : l.live) {
    auto* o = static_cast<const VOKBaseUnknown*>(address);
    // The object's virtual table pointer: its class's code lies where the
    // table does. Objects destroyed through Release leave the ledger before
    // their destruction begins, so no table is read while it changes.
    const void* table = *static_cast<const void* const*>(address);
    if (inRange(table, lo, hi) || inRange((o->*LateTypeOf::kRead)(), lo, hi)) ++n;
  }
  return n;
}

}  // namespace vok::runtime
