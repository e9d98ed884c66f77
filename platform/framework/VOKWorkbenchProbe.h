#pragma once
// Counts of the copy and move members of the workbench interfaces, for tests.
#include <atomic>

#include "VOKFrameworkExport.h"

class ExportedByVOKInteractiveFramework VOKWorkbenchProbe {
 public:
  // Calls of the copy and move members counted since the last Reset().
  struct Counts {
    // Copy constructions.
    long copyConstructions = 0;
    // Move constructions.
    long moveConstructions = 0;
    // Copy assignments.
    long copyAssignments = 0;
    // Move assignments.
    long moveAssignments = 0;
  };
  // Since the last Reset(), for VOKIWorkbenchAddin and VOKIWorkbench.
  static Counts Addin();
  // The counts for VOKIWorkbench.
  static Counts Workbench();
  // Sets both counts to zero.
  static void Reset();

  VOKWorkbenchProbe() = delete;
};

namespace vok::framework {

// The counters behind VOKWorkbenchProbe. The interfaces' copy and move members
// are inline and bump these, so that a module deriving from the interfaces
// binds one symbol of the framework for them when it is loaded instead of
// eight functions (and calls none).
struct WorkbenchCounters {
  // Copy constructions.
  std::atomic<long> copyConstructions{0};
  // Move constructions.
  std::atomic<long> moveConstructions{0};
  // Copy assignments.
  std::atomic<long> copyAssignments{0};
  // Move assignments.
  std::atomic<long> moveAssignments{0};
};

// Which interface an entry of g_workbenchCounters counts.
enum WorkbenchCounted {
  // VOKIWorkbenchAddin's members.
  kAddinCounters = 0,
  // VOKIWorkbench's members.
  kWorkbenchCounters = 1
};
// One set of counters per interface, indexed by WorkbenchCounted.
extern ExportedByVOKInteractiveFramework WorkbenchCounters g_workbenchCounters[2];

// relaxed: a count orders nothing; tests read it after the calls they made.
inline void BumpWorkbenchCounter(std::atomic<long>& counter) noexcept {
  counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vok::framework
