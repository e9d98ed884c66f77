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

namespace {

struct AtomicCounts {
  std::atomic<long> copyConstructions{0};
  std::atomic<long> moveConstructions{0};
  std::atomic<long> copyAssignments{0};
  std::atomic<long> moveAssignments{0};

  VOKWorkbenchProbe::Counts Read() const {
    VOKWorkbenchProbe::Counts c;
    c.copyConstructions = copyConstructions.load(std::memory_order_relaxed);
    c.moveConstructions = moveConstructions.load(std::memory_order_relaxed);
    c.copyAssignments = copyAssignments.load(std::memory_order_relaxed);
    c.moveAssignments = moveAssignments.load(std::memory_order_relaxed);
    return c;
  }
  void Reset() {
    copyConstructions.store(0, std::memory_order_relaxed);
    moveConstructions.store(0, std::memory_order_relaxed);
    copyAssignments.store(0, std::memory_order_relaxed);
    moveAssignments.store(0, std::memory_order_relaxed);
  }
};

AtomicCounts g_addin;
AtomicCounts g_workbench;

void Bump(std::atomic<long>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

VOKWorkbenchProbe::Counts VOKWorkbenchProbe::Addin() { return g_addin.Read(); }
VOKWorkbenchProbe::Counts VOKWorkbenchProbe::Workbench() { return g_workbench.Read(); }
void VOKWorkbenchProbe::Reset() {
  g_addin.Reset();
  g_workbench.Reset();
}

// The base has no move: a moved-to object is a new object of the model with
// its own single reference, exactly like a copy.
VOKIWorkbenchAddin::VOKIWorkbenchAddin() = default;
VOKIWorkbenchAddin::~VOKIWorkbenchAddin() = default;
VOKIWorkbenchAddin::VOKIWorkbenchAddin(const VOKIWorkbenchAddin& other) : VOKBaseUnknown(other) {
  Bump(g_addin.copyConstructions);
}
VOKIWorkbenchAddin::VOKIWorkbenchAddin(VOKIWorkbenchAddin&& other) noexcept : VOKBaseUnknown(other) {
  Bump(g_addin.moveConstructions);
}
VOKIWorkbenchAddin& VOKIWorkbenchAddin::operator=(const VOKIWorkbenchAddin& other) {
  VOKBaseUnknown::operator=(other);
  Bump(g_addin.copyAssignments);
  return *this;
}
VOKIWorkbenchAddin& VOKIWorkbenchAddin::operator=(VOKIWorkbenchAddin&& other) noexcept {
  VOKBaseUnknown::operator=(other);
  Bump(g_addin.moveAssignments);
  return *this;
}

VOKIWorkbench::VOKIWorkbench() = default;
VOKIWorkbench::~VOKIWorkbench() = default;
VOKIWorkbench::VOKIWorkbench(const VOKIWorkbench& other) : VOKBaseUnknown(other) {
  Bump(g_workbench.copyConstructions);
}
VOKIWorkbench::VOKIWorkbench(VOKIWorkbench&& other) noexcept : VOKBaseUnknown(other) {
  Bump(g_workbench.moveConstructions);
}
VOKIWorkbench& VOKIWorkbench::operator=(const VOKIWorkbench& other) {
  VOKBaseUnknown::operator=(other);
  Bump(g_workbench.copyAssignments);
  return *this;
}
VOKIWorkbench& VOKIWorkbench::operator=(VOKIWorkbench&& other) noexcept {
  VOKBaseUnknown::operator=(other);
  Bump(g_workbench.moveAssignments);
  return *this;
}
