#include "VOKBaseUnknown.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "VOKDictionary.h"
#include "VOKMetaClass.h"
#include "VOKOMGuard.h"
#include "internal/VOKLiveObjects.h"
#include "internal/VOKProbeInternal.h"
#include "internal/VOKRuntimeInternal.h"
#include "internal/VOKRefCount.h"

extern "C" {
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_VOKBaseUnknown = {0x6A1F0C52, 0x2B7E, 0x4C19, {0x9D, 0x11, 0x5E, 0x0B, 0x7A, 0x33, 0xC4, 0x01}};
}

namespace ledger = vok::runtime;

VOKBaseUnknown::VOKBaseUnknown() {
  // relaxed: the switch orders nothing; the ledger has its own lock.
  if (ledger::g_ledgerOn.load(std::memory_order_relaxed)) ledger::ledgerAdd(this);
}

VOKBaseUnknown::VOKBaseUnknown(const VOKBaseUnknown& other) : IUnknown(other), lateType_(other.lateType_) {
  if (ledger::g_ledgerOn.load(std::memory_order_relaxed)) ledger::ledgerAdd(this);
}


VOKBaseUnknown::~VOKBaseUnknown() {
#ifndef NDEBUG
  // A reference dropped during the destruction that was not taken during it:
  // somebody released a reference it did not own.
  if (vok::runtime::BelowZero(refs_.load(std::memory_order_relaxed)))
    vok::runtime::ReportBelowZero(IsA(), "destruction");
#endif
  // relaxed: a switch; the ledger has its own lock. An object destroyed by
  // its last Release left the ledger's table before its destruction began.
  if (ledger::g_ledgerOn.load(std::memory_order_relaxed) && !ledger::LedgerAccess::Destroying(this))
    ledger::ledgerRemove(this);
}

long VOKBaseUnknown::QueryInterface(const GUID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_IUnknown || iid == IID_VOKBaseUnknown) {
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  return vok::runtime::queryExtension(this, lateType_ ? lateType_ : IsA(), iid, ppv);
}

// relaxed: taking a reference needs no ordering; whoever passed the pointer
// here already holds one, so the object cannot go away meanwhile.
unsigned long VOKBaseUnknown::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

namespace {

// Release's cold path: the last reference went (left == 0), or the count left
// its live range. Out of line and never inlined, so that the common Release
// carries no frame for it.
[[gnu::cold, gnu::noinline]] unsigned long DestroyOrReport(VOKBaseUnknown* self,
                                                             std::atomic<unsigned long>& refs,
                                                             unsigned long left) {
  if (left != 0) {
#ifndef NDEBUG
    if (vok::runtime::BelowZero(left)) vok::runtime::ReportBelowZero(self->IsA(), "Release");
#endif
    return left;  // references taken and dropped during a destruction
  }
  // Stabilise the count before destroying: the destructor (or what it calls,
  // e.g. services releasing a context that points back here) may take a
  // temporary reference and drop it again. Without this the count would go
  // 0 -> 1 -> 0 and destroy the object a second time from inside its own
  // destruction. relaxed: the acq_rel decrement that brought the count to 0
  // already ordered every other thread's use before us, and no other thread
  // holds a reference any more.
  // relaxed: a test hook, null in production.
  const VOKProbe::LastReleaseHook hook = ledger::g_lastReleaseHook.load(std::memory_order_relaxed);
  if (hook) [[unlikely]] hook(self);
  refs.store(vok::runtime::kDestroying, std::memory_order_relaxed);
  if (hook) [[unlikely]] hook(self);
  // Out of the ledger's table before the destruction rewrites the object's
  // table pointer, into a record that keeps the object's module counted
  // until operator delete has returned: an unload meanwhile would unmap the
  // destructor's code. relaxed: a switch.
  ledger::LedgerDestroying record;
  const bool recorded = ledger::g_ledgerOn.load(std::memory_order_relaxed) &&
                        ledger::ledgerBeginDestroy(self, record);
  delete self;
  if (recorded) ledger::ledgerEndDestroy(record);
  return 0;
}

}  // namespace

namespace vok::runtime {

bool LedgerAccess::Pin(VOKBaseUnknown* object) noexcept {
  unsigned long n = object->refs_.load(std::memory_order_relaxed);
  while (n != 0 && n <= kMaxRefs)
    if (object->refs_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
  return false;
}

bool LedgerAccess::Destroying(const VOKBaseUnknown* object) noexcept {
  return object->refs_.load(std::memory_order_relaxed) > kMaxRefs;
}

void ReportBelowZero(const char* className, const char* what) noexcept {
  std::fprintf(stderr, "%s: the reference count of a %s went below zero (released more often than referenced)\n",
               what, className ? className : "(unnamed class)");
  std::fflush(stderr);
  std::abort();
}

}  // namespace vok::runtime

// The common Release is a locked decrement, a test and a return; destruction
// and the debug checks live out of line in DestroyOrReport.
unsigned long VOKBaseUnknown::Release() {
  // acq_rel: release so that this thread's writes to the object happen before
  // whichever thread destroys it; acquire so that the destroying thread sees
  // every other thread's writes before it runs the destructor.
  const unsigned long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
#ifdef NDEBUG
  if (left != 0) [[likely]] return left;
#else
  // Also sends the counts below zero and those of a destruction to the cold path.
  if (left - 1 < vok::runtime::kMaxRefs) [[likely]] return left;
#endif
  return DestroyOrReport(this, refs_, left);
}

long VOKBaseUnknown::GetTypeInfoCount(unsigned int*) { return E_NOTIMPL; }
long VOKBaseUnknown::GetTypeInfo(unsigned int, unsigned long, void**) { return E_NOTIMPL; }
long VOKBaseUnknown::GetIDsOfNames(const GUID&, char**, unsigned int, unsigned long, long*) {
  return E_NOTIMPL;
}
long VOKBaseUnknown::Invoke(long, const GUID&, unsigned long, unsigned short, void*, void*, void*,
                            unsigned int*) {
  return E_NOTIMPL;
}

long VOKBaseUnknown::QueryInterface(const char* interfaceName, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const info_dic* entry = interfaceName ? VOKFindDictionaryEntry(interfaceName) : nullptr;
  if (!entry || !entry->classId) return E_NOINTERFACE;
  return QueryInterface(*entry->classId, ppv);
}

VOKMetaClass* VOKBaseUnknown::GetMetaObject() const { return MetaObject(); }
const char* VOKBaseUnknown::IsA() const { return GetMetaObject()->GetClassName(); }
int VOKBaseUnknown::IsAKindOf(const char* className) const {
  return GetMetaObject()->IsAKindOf(className);
}
VOKBaseUnknown* VOKBaseUnknown::GetImpl(int) const { return const_cast<VOKBaseUnknown*>(this); }
int VOKBaseUnknown::IsNull() const { return 0; }
int VOKBaseUnknown::IsEqual(const VOKBaseUnknown* other) const {
  return other && other->GetImpl() == GetImpl();
}
long VOKBaseUnknown::ChangeComponentState(int, int, const void*) { return E_NOTIMPL; }

const GUID& VOKBaseUnknown::ClassId() { return IID_VOKBaseUnknown; }
const char* VOKBaseUnknown::ClassName() { return MetaObject()->GetClassName(); }

VOKMetaClass* VOKBaseUnknown::MetaObject() {
  static constinit std::atomic<VOKMetaClass*> cached{nullptr};
  if (VOKMetaClass* m = cached.load(std::memory_order_acquire)) [[likely]]
    return m;
  return qel::internal::MakeInterfaceMeta(cached, &IID_VOKBaseUnknown, "VOKBaseUnknown", nullptr,
                                          "VOKObjectRuntime");
}

// operator new is defined beside the ledger (VOKLiveObjects.cpp), whose
// reservation it makes inline.

void VOKBaseUnknown::operator delete(void* p) noexcept { ::operator delete(p); }
