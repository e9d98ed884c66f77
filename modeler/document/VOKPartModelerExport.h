#pragma once
// What the part modeler module offers to other modules (the scenario commands,
// tests); everything else stays hidden.
#define ExportedByVOKPartModeler __attribute__((visibility("default")))
