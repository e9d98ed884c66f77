#pragma once
// Symbols of the interactive framework library that other modules may use.
#define ExportedByVOKInteractiveFramework __attribute__((visibility("default")))
