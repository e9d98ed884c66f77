#pragma once
// Symbols of the object-model runtime library that other modules may use.
#define ExportedByVOKObjectRuntime __attribute__((visibility("default")))
