#pragma once
// The first steps of every construction that keeps services (module-internal):
// obtain them through VOKMmiUIUseServicesAccess and let the object's services
// handle take its own reference.
#include "VOKBaseUnknown_var.h"
#include "VOKRef.h"

namespace vok::detail {

// Calls `create` (one of VOKMmiUIUseServicesAccess's functions) with a null
// local pointer; `kept` takes a reference of its own on what came back (null
// leaves it null). The status is not read: the pointer alone counts. The
// local reference is the result's, released when it goes, so that the caller
// can still use the services to create its context.
template <class Itf>
VOKRef<Itf> ObtainServices(long (*create)(Itf**), VOKBaseUnknown_var& kept) {
  VOKRef<Itf> local;
  create(local.put());
  kept = local.get();
  return local;
}

}  // namespace vok::detail
