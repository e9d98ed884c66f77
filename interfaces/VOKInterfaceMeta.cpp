#include <new>

#include "VOKDictionary.h"
#include "internal/VOKInterfaceImpl.h"
#include "VOKOMGuard.h"

namespace vok::detail {

VOKMetaClass* CreateInterfaceMeta(std::atomic<VOKMetaClass*>& cache, const GUID* iid,
                                  const char* name, VOKMetaClass* (*baseMeta)()) {
  qel::internal::om_guard guard;
  if (VOKMetaClass* meta = cache.load(std::memory_order_relaxed)) return meta;

  void* storage = VOKMetaClass::operator new(sizeof(VOKMetaClass));
  VOKMetaClass* meta;
  try {
    meta = ::new (storage) VOKMetaClass(iid, name, baseMeta(), nullptr, VOKClassKindInterface);
  } catch (...) {
    VOKMetaClass::operator delete(storage);
    throw;
  }
  try {
    AddDictionary(iid, &CLSID_VOKMetaClass, name, "MetaObject", nullptr, meta, nullptr, nullptr, 1,
                  0, 2, nullptr);
  } catch (...) {
    // Nothing refers to the meta-class yet: free it rather than leak it.
    delete meta;
    throw;
  }
  // From here the dictionary refers to it: if naming throws it stays there,
  // and the next retrieval makes a new one (the latest entry wins).
  meta->SetFWname("VOKMecModUIUseItf");
  cache.store(meta, std::memory_order_release);
  return meta;
}

}  // namespace vok::detail
