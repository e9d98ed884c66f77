/*
 * Supplies the member definitions of an interface class and a meta-class that is made on first
 * request. The macro expands to a file-local atomic pointer, the copy and move members and the
 * identity methods. MetaObject hands that pointer to the inline reader, which returns the cached
 * meta-class or calls the creator; ClassName goes through MetaObject too, so asking for the name
 * can also trigger the creation.
 */
#pragma once
// Definitions behind VOK_DECLARE_INTERFACE (module-internal).
#include <atomic>

#include "VOKInterfaceDecl.h"

namespace vok::detail {

// Creates an interface's meta-class under the runtime lock, enters it in the
// dictionary, names its framework and publishes it in `cache`, last. Kept out
// of line and cold so that the read path stays a load and a test.
[[gnu::cold, gnu::noinline]] VOKMetaClass* CreateInterfaceMeta(std::atomic<VOKMetaClass*>& cache,
                                                              const GUID* iid, const char* name,
                                                              VOKMetaClass* (*baseMeta)());

// The base is passed as a function, not as a meta-class, so the fast path never has to ask for it.
inline VOKMetaClass* RetrieveInterfaceMeta(std::atomic<VOKMetaClass*>& cache, const GUID* iid,
                                           const char* name, VOKMetaClass* (*baseMeta)()) {
  // Acquire pairs with the release store in CreateInterfaceMeta: a thread that sees the pointer
  // also sees the finished meta-class behind it.
  if (VOKMetaClass* meta = cache.load(std::memory_order_acquire)) [[likely]]
    return meta;
  // Several threads can arrive here for one interface; the creator reads the cache again under its
  // lock, so latecomers get the first one's meta-class.
  return CreateInterfaceMeta(cache, iid, name, baseMeta);
}

}  // namespace vok::detail

// Copies and moves forward to Base alone, so a data member added to Itf would not be carried
// along. The cache is constant-initialized to null, so MetaObject can be called from static
// initializers of other files.
#define VOK_IMPLEMENT_INTERFACE(Itf, Base)                                                      \
  namespace {                                                                                    \
  std::atomic<VOKMetaClass*> vok_meta_##Itf{nullptr};                                            \
  }                                                                                              \
  Itf::Itf() : Base() {}                                                                         \
  Itf::Itf(const Itf& other) : Base(other) {}                                                    \
  Itf::Itf(Itf&& other) : Base(static_cast<Base&&>(other)) {}                                    \
  Itf::~Itf() = default;                                                                         \
  Itf& Itf::operator=(const Itf& other) {                                                        \
    Base::operator=(other);                                                                      \
    return *this;                                                                                \
  }                                                                                              \
  Itf& Itf::operator=(Itf&& other) {                                                             \
    Base::operator=(static_cast<Base&&>(other));                                                 \
    return *this;                                                                                \
  }                                                                                              \
  const GUID& Itf::ClassId() { return IID_##Itf; }                                               \
  VOKMetaClass* Itf::MetaObject() {                                                              \
    return vok::detail::RetrieveInterfaceMeta(vok_meta_##Itf, &IID_##Itf, #Itf, &Base::MetaObject); \
  }                                                                                              \
  const char* Itf::ClassName() { return MetaObject()->GetClassName(); }
