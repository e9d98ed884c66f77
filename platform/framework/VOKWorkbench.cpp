// The workbench interfaces and their copy/move counters.
#include <atomic>

#include "internal/VOKFrameworkPrivate.h"
#include "VOKIWorkbench.h"
#include "VOKIWorkbenchAddin.h"
#include "VOKWorkbenchProbe.h"

extern "C" {
IID IID_VOKIWorkbenchAddin = {0x3D8E5A41, 0x7C02, 0x4F6B, {0xA1, 0x5E, 0x09, 0xC4, 0x72, 0xB8, 0x1D, 0x60}};
IID IID_VOKIWorkbench = {0x3D8E5A42, 0x7C02, 0x4F6B, {0xA1, 0x5E, 0x09, 0xC4, 0x72, 0xB8, 0x1D, 0x60}};
}

VOK_FW_IMPLEMENT_INTERFACE(VOKIWorkbenchAddin)
VOK_FW_IMPLEMENT_INTERFACE(VOKIWorkbench)

namespace vok::framework {
// One set of counters per interface, picked by kAddinCounters or kWorkbenchCounters, so both must
// be valid indexes below 2. The array is global because the inline members in the interface
// headers count in it directly.
WorkbenchCounters g_workbenchCounters[2];
}

namespace {

// Each counter is loaded separately, so while other threads copy or move objects the four numbers
// may belong to slightly different moments.
VOKWorkbenchProbe::Counts Read(const vok::framework::WorkbenchCounters& counters) {
  // relaxed: see BumpWorkbenchCounter.
  VOKWorkbenchProbe::Counts c;
  c.copyConstructions = counters.copyConstructions.load(std::memory_order_relaxed);
  c.moveConstructions = counters.moveConstructions.load(std::memory_order_relaxed);
  c.copyAssignments = counters.copyAssignments.load(std::memory_order_relaxed);
  c.moveAssignments = counters.moveAssignments.load(std::memory_order_relaxed);
  return c;
}

}  // namespace

VOKWorkbenchProbe::Counts VOKWorkbenchProbe::Addin() {
  return Read(vok::framework::g_workbenchCounters[vok::framework::kAddinCounters]);
}
VOKWorkbenchProbe::Counts VOKWorkbenchProbe::Workbench() {
  return Read(vok::framework::g_workbenchCounters[vok::framework::kWorkbenchCounters]);
}
void VOKWorkbenchProbe::Reset() {
  // The counters are cleared one by one, not as a single step; a copy made meanwhile in another
  // thread may be counted before or after its counter is cleared.
  for (auto& counters : vok::framework::g_workbenchCounters) {
    counters.copyConstructions.store(0, std::memory_order_relaxed);
    counters.moveConstructions.store(0, std::memory_order_relaxed);
    counters.copyAssignments.store(0, std::memory_order_relaxed);
    counters.moveAssignments.store(0, std::memory_order_relaxed);
  }
}

// The interfaces' destructors are their key functions: their tables and type
// information are made here, once.
VOKIWorkbenchAddin::~VOKIWorkbenchAddin() = default;
// The other virtual functions this class declares are pure, so an inline destructor would leave it
// without a key function and its table would be emitted in every module that needs it.
VOKIWorkbench::~VOKIWorkbench() = default;
