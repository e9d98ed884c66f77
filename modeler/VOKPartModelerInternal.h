#pragma once
// Shared between the modeler's own sources; not installed, not exported.
#include "VOKBaseUnknown.h"

class VOKMetaClass;

namespace vok::modeler {
// The extension maker of the services component: a new services instance of
// the interface asked for, with one reference for the caller, or null.
IUnknown* MakeServices(VOKBaseUnknown* component, const GUID& iid, void* cookie);
// The meta-class of VOKIPrtElementFacts (made at first need, entered in the
// dictionary) and the identifier it is registered under.
VOKMetaClass* ElementFactsMetaObject();
const IID& ElementFactsId();
// The same of VOKIPrtElementTopology, whose base is the facts' meta-class.
VOKMetaClass* ElementTopologyMetaObject();
const IID& ElementTopologyId();
}  // namespace vok::modeler
