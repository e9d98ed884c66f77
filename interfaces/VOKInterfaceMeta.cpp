#include "internal/VOKInterfaceImpl.h"
#include "VOKOMGuard.h"

namespace vok::detail {

// The runtime's routine makes it: a failure at any step leaves nothing behind
// and the next retrieval tries again.
VOKMetaClass* CreateInterfaceMeta(std::atomic<VOKMetaClass*>& cache, const GUID* iid,
                                  const char* name, VOKMetaClass* (*baseMeta)()) {
  return qel::internal::MakeInterfaceMeta(cache, iid, name, baseMeta, "VOKMecModUIUseItf");
}

}  // namespace vok::detail
