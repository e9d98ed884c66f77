#pragma once
// What the part modeler module offers to other modules (the scenario commands,
// tests); everything else stays hidden.
#define ExportedByVOKPartModeler __attribute__((visibility("default")))
// A member of an exported class that stays inside the library (the
// modeler's own layers call it; no other module may).
#define HiddenInVOKPartModeler __attribute__((visibility("hidden")))
