// The module's load-time registration: its module object walks a table of
// registration functions when the library is loaded; the one entry here
// registers the command's factory by name.
#include "VOKDictionary.h"
#include "VOKExmCopyFeatureCom.h"
#include "VOKOMModule.h"

#include <iterator>

namespace {

// The factory: the argument is the part's name (a VOKString*) or null; the
// command comes with one reference for the caller.
void* MakeCopyFeatureCom(void* argument) {
  return static_cast<VOKBaseUnknown*>(new VOKExmCopyFeatureCom(static_cast<const VOKString*>(argument)));
}

VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactories() {
  VOKFillDictionary::Register(VOKExmCopyFeatureCom::kFactory, &MakeCopyFeatureCom);
  return ModuleObject();
}

const VOKOMRegistrationFunction kTable[] = {&RegisterFactories};
VOKOMModule g_module(VOKOMModuleInfo{std::begin(kTable), std::end(kTable)});
VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace
