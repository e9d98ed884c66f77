// The baseline of the load benchmark: a module shaped like the real one (the
// same libraries below it, a module object built by the one static
// initializer) whose registration table holds nothing to call.
#include "VOKOMModule.h"

namespace {

const VOKOMRegistrationFunction kRegistrationTable[2] = {nullptr, nullptr};

VOKOMModule g_module(VOKOMModuleInfo{&kRegistrationTable[0], &kRegistrationTable[1]});

}  // namespace

extern "C" __attribute__((visibility("default"))) int VOKBenchEmptyModuleMarker() { return 1; }
