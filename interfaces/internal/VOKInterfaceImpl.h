#pragma once
// Definitions behind VOK_DECLARE_INTERFACE (module-internal).
#include <atomic>
#include <type_traits>

#include "VOKInterfaceDecl.h"

namespace vok::detail {

// Creates an interface's meta-class under the runtime lock, enters it in the
// dictionary, names its framework and publishes it in `cache`, last. Kept out
// of line and cold so that the read path stays a load and a test.
[[gnu::cold, gnu::noinline]] VOKMetaClass* CreateInterfaceMeta(std::atomic<VOKMetaClass*>& cache,
                                                              const GUID* iid, const char* name,
                                                              VOKMetaClass* (*baseMeta)());

// The read path of every meta-class cache of the module: one acquire load and
// a test; `create` (cold, out of line) runs only while the cache is null and
// publishes what it makes in the cache itself.
template <class... Args>
inline VOKMetaClass* RetrieveMeta(std::atomic<VOKMetaClass*>& cache,
                                  VOKMetaClass* (*create)(std::atomic<VOKMetaClass*>&, Args...),
                                  std::type_identity_t<Args>... args) {
  if (VOKMetaClass* meta = cache.load(std::memory_order_acquire)) [[likely]]
    return meta;
  return create(cache, args...);
}

}  // namespace vok::detail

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
    return vok::detail::RetrieveMeta(vok_meta_##Itf, &vok::detail::CreateInterfaceMeta,          \
                                     &IID_##Itf, #Itf, &Base::MetaObject);                        \
  }                                                                                              \
  const char* Itf::ClassName() { return MetaObject()->GetClassName(); }
