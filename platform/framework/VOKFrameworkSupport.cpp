// Trace hook and the interface meta-class service.
#include "internal/VOKFrameworkPrivate.h"
#include "VOKPathElement.h"

namespace vok::framework {

std::atomic<VOKFrameworkTrace::Hook> g_traceHook{nullptr};
namespace {
std::atomic<void*> g_traceCookie{nullptr};
}

void TraceSlow(const char* event, const void* object) {
  // The acquire load pairs with Install's release store: the cookie read
  // after it is the one installed with this hook.
  VOKFrameworkTrace::Hook hook = g_traceHook.load(std::memory_order_acquire);
  if (hook) hook(g_traceCookie.load(std::memory_order_relaxed), event, object);
}

VOKMetaClass* InterfaceMeta(std::atomic<VOKMetaClass*>& cache, const IID& iid, const char* name) {
  if (VOKMetaClass* m = cache.load(std::memory_order_acquire)) return m;
  return qel::internal::MakeInterfaceMeta(cache, &iid, name, &VOKBaseUnknown::MetaObject, kFrameworkName);
}

}  // namespace vok::framework

void VOKFrameworkTrace::Install(Hook hook, void* cookie) {
  using namespace vok::framework;
  // Unhook first so that no report pairs the old hook with the new cookie.
  g_traceHook.store(nullptr, std::memory_order_relaxed);
  g_traceCookie.store(cookie, std::memory_order_relaxed);
  g_traceHook.store(hook, std::memory_order_release);
}

void VOKFrameworkTrace::Uninstall() { vok::framework::g_traceHook.store(nullptr, std::memory_order_release); }

bool VOKFrameworkTrace::IsInstalled() {
  return vok::framework::g_traceHook.load(std::memory_order_relaxed) != nullptr;
}

std::atomic<VOKPathHookCheck::Checker> VOKPathHookCheck::checker_{nullptr};
namespace {
std::atomic<void*> g_hookCookie{nullptr};
}  // namespace

void VOKPathHookCheck::Install(Checker checker, void* cookie) {
  // As for the trace: no report pairs the old checker with the new cookie.
  checker_.store(nullptr, std::memory_order_relaxed);
  g_hookCookie.store(cookie, std::memory_order_relaxed);
  checker_.store(checker, std::memory_order_release);
}

void VOKPathHookCheck::Uninstall() { checker_.store(nullptr, std::memory_order_release); }

unsigned long VOKPathHookCheck::RefsOf(const VOKPathElement* path) noexcept { return path->GetRefCount(); }

void VOKPathHookCheck::Report(const Call& call) {
  // The acquire load pairs with Install's release store (the cookie is the checker's).
  Checker checker = checker_.load(std::memory_order_acquire);
  if (checker) checker(g_hookCookie.load(std::memory_order_relaxed), call);
}
