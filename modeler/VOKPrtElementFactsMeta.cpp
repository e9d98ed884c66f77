// The meta-class of VOKIPrtElementFacts, entered in the dictionary when the
// modeler is loaded (the interface itself is header-only).
#include <atomic>

#include "VOKDictionary.h"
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
  qel::internal::om_guard guard;
  if (VOKMetaClass* m = g_meta.load(std::memory_order_relaxed)) return m;
  auto* m = new VOKMetaClass(&g_iid, "VOKIPrtElementFacts", VOKBaseUnknown::MetaObject(), nullptr,
                             VOKClassKindInterface);
  AddDictionary(&g_iid, &CLSID_VOKMetaClass, "VOKIPrtElementFacts", "MetaObject", nullptr, m, nullptr, nullptr, 1, 0, 2,
                nullptr);
  m->SetFWname("VOKPartModeler");
  g_meta.store(m, std::memory_order_release);
  return m;
}

const IID& vok::modeler::ElementFactsId() { return g_iid; }
