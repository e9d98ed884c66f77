#pragma once
// The meta-class of an implementation class of this module: obtained from the
// runtime at first need and cached for the life of the process (module-internal).
#include <atomic>

#include "VOKMetaClass.h"
#include "VOKOMGuard.h"

namespace vok::detail {

inline constexpr const char kModuleName[] = "VOKMecModUIUseItf";

// Under the runtime lock, unless another thread got there first: the runtime
// makes the meta-class from the class's name, its base's meta-class (fetched
// under the lock, which it may take again) and its instance size; the result
// is published in `cache`. An exception leaves `cache` null for a next try.
// Out of line and cold so that the read below stays a load and a test.
[[gnu::cold, gnu::noinline]] inline VOKMetaClass* CreateImplementationMeta(
    std::atomic<VOKMetaClass*>& cache, const char* className, VOKMetaClass* (*baseMeta)(),
    unsigned __int64 instanceSize) {
  qel::internal::om_guard guard;
  if (VOKMetaClass* meta = cache.load(std::memory_order_relaxed)) return meta;
  VOKMetaClass* meta = qel::internal::fct_RetrieveMetaObject(
      className, VOKClassKindImplementation, baseMeta(), "VOKNull", kModuleName, instanceSize);
  cache.store(meta, std::memory_order_release);
  return meta;
}

inline VOKMetaClass* RetrieveImplementationMeta(std::atomic<VOKMetaClass*>& cache,
                                                const char* className,
                                                VOKMetaClass* (*baseMeta)(),
                                                unsigned __int64 instanceSize) {
  if (VOKMetaClass* meta = cache.load(std::memory_order_acquire)) [[likely]]
    return meta;
  return CreateImplementationMeta(cache, className, baseMeta, instanceSize);
}

// The meta-class of implementation class `Class` whose base's meta-class is
// `Base::MetaObject()`; one cache per class.
template <class Class, class Base>
struct ImplementationMeta {
  static constinit inline std::atomic<VOKMetaClass*> cache{nullptr};

  static VOKMetaClass* Get(const char* className) {
    return RetrieveImplementationMeta(cache, className, &Base::MetaObject, sizeof(Class));
  }
};

}  // namespace vok::detail
