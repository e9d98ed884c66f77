// The meta-class of VOKIPrtElementFacts, entered in the dictionary when the
// modeler is loaded (the interface itself is header-only).
#include <atomic>

#include "VOKIPrtElementFacts.h"
#include "VOKMetaClass.h"
#include "VOKOMGuard.h"
#include "VOKPartModelerInternal.h"

namespace {
std::atomic<VOKMetaClass*> g_meta{nullptr};
IID g_iid = IID_VOKIPrtElementFacts;  // the dictionary keeps its address
}  // namespace

VOKMetaClass* vok::modeler::ElementFactsMetaObject() {
  if (VOKMetaClass* m = g_meta.load(std::memory_order_acquire)) return m;
  return qel::internal::MakeInterfaceMeta(g_meta, &g_iid, "VOKIPrtElementFacts", &VOKBaseUnknown::MetaObject,
                                          "VOKPartModeler");
}

const IID& vok::modeler::ElementFactsId() { return g_iid; }
