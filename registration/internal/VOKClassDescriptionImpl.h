#pragma once
// Definitions behind VOK_DECLARE_CLASS_DESCRIPTION for the module's
// implementation classes (module-internal): each class's meta-class is made
// by the runtime at first need, under the runtime lock, and cached for the
// life of the process.
#include <atomic>

#include "VOKClassDescription.h"
#include "VOKInterfaceImpl.h"
#include "VOKOMGuard.h"
#include "VOKInt64Begin.h"  // "unsigned __int64" below; VOKInt64End.h at the end

namespace vok::detail {

inline constexpr const char kModuleName[] = "VOKMecModUIUseItf";

// Made by the runtime's routine (under its lock, unless another thread got
// there first): from the class's name, its base's meta-class and its instance
// size, published in `cache`; an exception leaves `cache` null for a next
// try. Out of line and cold so that the read (RetrieveMeta) stays a load and
// a test.
[[gnu::cold, gnu::noinline]] inline VOKMetaClass* CreateClassMeta(
    std::atomic<VOKMetaClass*>& cache, const char* className, VOKMetaClass* (*baseMeta)(),
    unsigned __int64 instanceSize) {
  return qel::internal::MakeClassMeta(cache, className, baseMeta, kModuleName, instanceSize);
}

}  // namespace vok::detail

// In the source of `Class`, whose base class is `Base`: defines the members
// that VOK_DECLARE_CLASS_DESCRIPTION(Class) declares. The meta-class is named
// `Class`, carries the module's name and the size of `Class`, and is never
// registered; ClassId, ClassName and IsA answer from it. The module makes no
// class by name: CreateItself answers null and makes no meta-class.
#define VOK_IMPLEMENT_CLASS_DESCRIPTION(Class, Base)                                        \
  namespace {                                                                               \
  constinit std::atomic<VOKMetaClass*> vok_class_meta_##Class{nullptr};                     \
  }                                                                                         \
  VOKMetaClass* Class::MetaObject() {                                                       \
    return ::vok::detail::RetrieveMeta(vok_class_meta_##Class, &::vok::detail::CreateClassMeta, \
                                       #Class, &Base::MetaObject, sizeof(Class));           \
  }                                                                                         \
  const GUID& Class::ClassId() { return MetaObject()->GetClassId(); }                       \
  const char* Class::ClassName() { return MetaObject()->GetClassName(); }                   \
  VOKMetaClass* Class::GetMetaObject() const { return MetaObject(); }                       \
  const char* Class::IsA() const { return ClassName(); }                                    \
  int Class::IsAKindOf(const char* className) const {                                       \
    return MetaObject()->IsAKindOf(className);                                              \
  }                                                                                         \
  VOKBaseUnknown* Class::CreateItself() { return nullptr; }

#include "VOKInt64End.h"
