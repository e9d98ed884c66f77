// The meta-classes of VOKIPrtElementFacts and of VOKIPrtElementTopology
// (which extends it), entered in the dictionary when the modeler is loaded
// (the interfaces themselves are header-only).
#include <atomic>

#include "VOKIPrtElementTopology.h"
#include "VOKMetaClass.h"
#include "VOKOMGuard.h"
#include "VOKPartModelerInternal.h"

namespace {
std::atomic<VOKMetaClass*> g_meta{nullptr};
IID g_iid = IID_VOKIPrtElementFacts;  // the dictionary keeps its address
std::atomic<VOKMetaClass*> g_topologyMeta{nullptr};
IID g_topologyIid = IID_VOKIPrtElementTopology;
}  // namespace

VOKMetaClass* vok::modeler::ElementFactsMetaObject() {
  if (VOKMetaClass* m = g_meta.load(std::memory_order_acquire)) return m;
  return qel::internal::MakeInterfaceMeta(g_meta, &g_iid, "VOKIPrtElementFacts", &VOKBaseUnknown::MetaObject,
                                          "VOKPartModeler");
}

const IID& vok::modeler::ElementFactsId() { return g_iid; }

VOKMetaClass* vok::modeler::ElementTopologyMetaObject() {
  if (VOKMetaClass* m = g_topologyMeta.load(std::memory_order_acquire)) return m;
  return qel::internal::MakeInterfaceMeta(g_topologyMeta, &g_topologyIid, "VOKIPrtElementTopology",
                                          &vok::modeler::ElementFactsMetaObject, "VOKPartModeler");
}

const IID& vok::modeler::ElementTopologyId() { return g_topologyIid; }
