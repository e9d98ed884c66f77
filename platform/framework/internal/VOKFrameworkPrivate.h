#pragma once
// Shared by the framework's own sources only; other modules do not include it.
#include <atomic>

#include "VOKBaseUnknown.h"
#include "VOKDictionary.h"
#include "VOKFrameworkTrace.h"
#include "VOKMetaClass.h"
#include "VOKOMGuard.h"

namespace vok::framework {

inline constexpr const char kFrameworkName[] = "VOKInteractiveFramework";

// --- Trace -------------------------------------------------------------------
extern std::atomic<VOKFrameworkTrace::Hook> g_traceHook;
void TraceSlow(const char* event, const void* object);

inline void Trace(const char* event, const void* object) {
  if (g_traceHook.load(std::memory_order_relaxed)) TraceSlow(event, object);
}

}  // namespace vok::framework

// --- Dialog agents -----------------------------------------------------------
class VOKPathElementAgent;
namespace vok::framework {
// Tells every command that made `agent` one of its dialog agents that the
// agent got a value: an event VOKAgentValuedEvent of publisher `agent`, with
// `value` (no reference) as its data, through each command's callback manager.
void NotifyValued(VOKPathElementAgent* agent, void* value);
}  // namespace vok::framework

// --- Editors ----------------------------------------------------------------
namespace vok::framework {
// Drops the references on the editors SetCurrentEditor replaced since the last
// call (VOKCommandManager::Drain's job); the number dropped.
int ReleaseReplacedEditors();
}  // namespace vok::framework

namespace vok::framework {

// --- Meta-classes -----------------------------------------------------------
// The meta-class of implementation class T, made by the runtime's routine at
// first need and cached.
template <class T>
VOKMetaClass* ImplementationMeta(const char* className, VOKMetaClass* (*baseMeta)()) {
  static std::atomic<VOKMetaClass*> cache{nullptr};
  if (VOKMetaClass* m = cache.load(std::memory_order_acquire)) return m;
  return qel::internal::MakeClassMeta(cache, className, baseMeta, kFrameworkName, sizeof(T));
}

inline int IsAKindOf(const VOKMetaClass* meta, const char* className) {
  return meta && className ? meta->IsAKindOf(className) : 0;
}

// The meta-class of an interface, made by the runtime's routine at first
// need and cached.
VOKMetaClass* InterfaceMeta(std::atomic<VOKMetaClass*>& cache, const IID& iid, const char* name);

}  // namespace vok::framework

// Defines the members that VOK_DECLARE_CLASS_DESCRIPTION(Class) declares, for
// an implementation class of the framework: the meta-class is the runtime's
// for the name `Class` on top of `Base`'s, cached without a lock of ours;
// ClassName and IsA answer the name without retrieving it. No framework class
// is made by name: CreateItself answers null.
#define VOK_FW_IMPLEMENT_CLASS(Class, Base)                                           \
  const char* Class::ClassName() { return #Class; }                                   \
  const GUID& Class::ClassId() { return MetaObject()->GetClassId(); }                 \
  VOKMetaClass* Class::MetaObject() {                                                 \
    return ::vok::framework::ImplementationMeta<Class>(#Class, &Base::MetaObject);            \
  }                                                                                   \
  VOKMetaClass* Class::GetMetaObject() const { return Class::MetaObject(); }         \
  const char* Class::IsA() const { return #Class; }                                   \
  int Class::IsAKindOf(const char* className) const {                                 \
    return ::vok::framework::IsAKindOf(GetMetaObject(), className);                           \
  }                                                                                   \
  VOKBaseUnknown* Class::CreateItself() { return nullptr; }

// Defines the static class-description members of an interface of the framework.
#define VOK_FW_IMPLEMENT_INTERFACE(Itf)                                               \
  const GUID& Itf::ClassId() { return IID_##Itf; }                                    \
  VOKMetaClass* Itf::MetaObject() {                                                   \
    static std::atomic<VOKMetaClass*> cache{nullptr};                                 \
    return ::vok::framework::InterfaceMeta(cache, IID_##Itf, #Itf);                           \
  }                                                                                   \
  const char* Itf::ClassName() { return MetaObject()->GetClassName(); }
