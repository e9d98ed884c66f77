#include "VOKBaseUnknown.h"

#include <atomic>
#include <new>

#include "VOKDictionary.h"
#include "VOKMetaClass.h"
#include "VOKOMGuard.h"
#include "VOKProbeInternal.h"
#include "VOKRuntimeInternal.h"

extern "C" {
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_VOKBaseUnknown = {0x6A1F0C52, 0x2B7E, 0x4C19, {0x9D, 0x11, 0x5E, 0x0B, 0x7A, 0x33, 0xC4, 0x01}};
}

namespace ledger = VOKProbe::detail;

VOKBaseUnknown::VOKBaseUnknown() {
  if (ledger::g_ledgerOn.load(std::memory_order_relaxed)) ledger::ledgerAdd(this);
}

VOKBaseUnknown::VOKBaseUnknown(const VOKBaseUnknown& other) : IUnknown(other), lateType_(other.lateType_) {
  if (ledger::g_ledgerOn.load(std::memory_order_relaxed)) ledger::ledgerAdd(this);
}

VOKBaseUnknown& VOKBaseUnknown::operator=(const VOKBaseUnknown&) { return *this; }

VOKBaseUnknown::~VOKBaseUnknown() {
  if (ledger::g_ledgerOn.load(std::memory_order_relaxed)) ledger::ledgerRemove(this);
}

long VOKBaseUnknown::QueryInterface(const GUID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IID_IUnknown || iid == IID_VOKBaseUnknown) {
    AddRef();
    *ppv = static_cast<IUnknown*>(this);
    return S_OK;
  }
  return VOKRuntime::detail::queryExtension(this, lateType_ ? lateType_ : IsA(), iid, ppv);
}

unsigned long VOKBaseUnknown::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

unsigned long VOKBaseUnknown::Release() {
  unsigned long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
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
  static std::atomic<VOKMetaClass*> cached{nullptr};
  if (VOKMetaClass* m = cached.load(std::memory_order_acquire)) return m;
  qel::internal::om_guard guard;
  if (VOKMetaClass* m = cached.load(std::memory_order_relaxed)) return m;
  auto* m = new VOKMetaClass(&IID_VOKBaseUnknown, "VOKBaseUnknown", nullptr, nullptr,
                             VOKClassKindInterface);
  try {
    AddDictionary(&IID_VOKBaseUnknown, &CLSID_VOKMetaClass, "VOKBaseUnknown", "MetaObject", nullptr,
                  m, nullptr, nullptr, 1, 0, 2, nullptr);
  } catch (...) {
    delete m;  // nothing refers to it yet
    throw;
  }
  m->SetFWname("VOKObjectRuntime");
  cached.store(m, std::memory_order_release);
  return m;
}

void* VOKBaseUnknown::operator new(std::size_t size) noexcept {
  if (ledger::g_allocationHooked.load(std::memory_order_relaxed) && ledger::allocationShouldFail())
    return nullptr;
  return ::operator new(size, std::nothrow);
}

void VOKBaseUnknown::operator delete(void* p) noexcept { ::operator delete(p); }
