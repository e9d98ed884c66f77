#pragma once
// Shared between the modeler's own sources; not installed, not exported.
#include "VOKBaseUnknown.h"

namespace vok::modeler {
// The extension maker of the services component: a new services instance of
// the interface asked for, with one reference for the caller, or null.
IUnknown* MakeServices(VOKBaseUnknown* component, const GUID& iid, void* cookie);
}  // namespace vok::modeler
