#pragma once
// Counts of the copy and move members of the workbench interfaces, for tests.
#include "VOKFrameworkExport.h"

class ExportedByVOKInteractiveFramework VOKWorkbenchProbe {
 public:
  struct Counts {
    long copyConstructions = 0;
    long moveConstructions = 0;
    long copyAssignments = 0;
    long moveAssignments = 0;
  };
  // Since the last Reset(), for VOKIWorkbenchAddin and VOKIWorkbench.
  static Counts Addin();
  static Counts Workbench();
  static void Reset();

  VOKWorkbenchProbe() = delete;
};
