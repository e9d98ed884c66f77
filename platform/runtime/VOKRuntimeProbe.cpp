#include "VOKRuntimeProbe.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "VOKBaseUnknown.h"
#include "VOKProbeInternal.h"

namespace VOKProbe {
namespace detail {

AtomicCounters& counters() noexcept {
  static AtomicCounters c;
  return c;
}

namespace {
std::atomic<int> g_faults[static_cast<int>(Fault::Count)];
const char* const kFaultNames[] = {"meta-class construction", "AddDictionary", "SetFWname",
                                   "Register", "component construction"};

std::mutex& allocMutex() {
  static auto* m = new std::mutex;
  return *m;
}
long g_allocSkip = 0;
long g_allocFail = 0;
std::atomic<bool> g_allocArmed{false};

struct Ledger {
  std::mutex mutex;
  std::unordered_set<const void*> live;
};
// Never destroyed: objects may die during static destruction.
Ledger& ledger() {
  static auto* l = new Ledger;
  return *l;
}

void updateHook() noexcept {
  g_allocationHooked.store(g_allocArmed.load() || g_ledgerOn.load(), std::memory_order_relaxed);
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
  if (g_ledgerOn.load(std::memory_order_relaxed)) bump(counters().objectAllocations);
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
  l.live.insert(object);
}
void ledgerRemove(const void* object) noexcept {
  auto& l = ledger();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.live.erase(object);
}

}  // namespace detail

using namespace detail;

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
  g_ledgerOn.store(on);
  updateHook();
  if (!on) {
    // Objects destroyed while off are not removed: forget them all now
    // rather than report (and read) dead addresses once on again.
    auto& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.live.clear();
  }
}

std::vector<LiveObject> LiveObjects() {
  std::vector<const void*> addresses;
  {
    auto& l = ledger();
    std::lock_guard<std::mutex> lock(l.mutex);
    addresses.assign(l.live.begin(), l.live.end());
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
  return l.live.size();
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
