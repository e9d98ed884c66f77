#pragma once
// Counts of the copy and move members of the workbench interfaces, for tests.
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
