#pragma once
// The base object of the model: counted references, interface queries, meta-class.
#include <atomic>
#include <cstddef>

#include "VOKTypes.h"

class VOKMetaClass;
namespace vok::runtime {
struct LedgerAccess;
}

// Every object of the model. The virtual table holds exactly sixteen
// operations, in this order (the destructor counting once); modules compiled
// elsewhere depend on the order, so it never changes.
//
// A new object holds one reference, its maker's; the last Release destroys it.
// The count is stabilised during that destruction: a reference taken and
// dropped again while the object is being destroyed does not destroy it a
// second time. In a debug build (NDEBUG not defined) a count driven below zero
// stops the process with a message naming the class.
// Instances live on the class-level heap below, whose operator new may return
// null: new-expressions then yield null without running a constructor.
class ExportedByVOKObjectRuntime VOKBaseUnknown : public IUnknown {
 public:
  VOKBaseUnknown();
  // A copy is a new object: it starts with its own single reference.
  VOKBaseUnknown(const VOKBaseUnknown& other);
  // Assignment keeps the target's own reference count and late type (inline:
  // every interface's assignment calls it, and it does nothing).
  VOKBaseUnknown& operator=(const VOKBaseUnknown&) { return *this; }

  // 1-3. Answers IID_IUnknown and IID_VOKBaseUnknown with the object itself;
  // any other identifier is looked up among the extensions of the object's
  // late type. On failure *ppv is null and the code tells which look-up failed.
  long QueryInterface(const GUID& iid, void** ppv) override;
  // One more reference; the new count.
  unsigned long AddRef() override;
  // One reference less; the last one destroys the object. The count left.
  unsigned long Release() override;

  // 4-7. Automation entry points: not implemented by this runtime.
  virtual long GetTypeInfoCount(unsigned int* count);
  // E_NOTIMPL, as the three below.
  virtual long GetTypeInfo(unsigned int index, unsigned long locale, void** info);
  // E_NOTIMPL.
  virtual long GetIDsOfNames(const GUID& riid, char** names, unsigned int count,
                             unsigned long locale, long* ids);
  // E_NOTIMPL.
  virtual long Invoke(long id, const GUID& riid, unsigned long locale, unsigned short flags,
                      void* params, void* result, void* exception, unsigned int* argError);
  // 8. Query by interface name: the name is resolved through the dictionary.
  virtual long QueryInterface(const char* interfaceName, void** ppv);
  // 9 (two slots).
  virtual ~VOKBaseUnknown();
  // 10-12. Run-time class description.
  virtual VOKMetaClass* GetMetaObject() const;
  // The name of the object's class, from its meta-class.
  virtual const char* IsA() const;
  // 1 when the object's class or one of its bases is named `className`, else 0.
  virtual int IsAKindOf(const char* className) const;
  // 13-16.
  virtual VOKBaseUnknown* GetImpl(int level = 0) const;
  // 0: a live object is never the null object.
  virtual int IsNull() const;
  // 1 when `other` has the same implementation (GetImpl()), else 0 (also for null).
  virtual int IsEqual(const VOKBaseUnknown* other) const;
  // E_NOTIMPL.
  virtual long ChangeComponentState(int fromState, int toState, const void* data = nullptr);

  // IID_VOKBaseUnknown.
  static const GUID& ClassId();
  // "VOKBaseUnknown".
  static const char* ClassName();
  // The base meta-class of every class of the model, made at first need.
  static VOKMetaClass* MetaObject();

  // Class-level storage. A null result means "no storage"; the noexcept
  // declaration makes a new-expression test it and skip the constructor.
  static void* operator new(std::size_t size) noexcept;
  // Gives storage from operator new back.
  static void operator delete(void* p) noexcept;

  // Current number of references (diagnostics and tests). relaxed: a snapshot
  // that orders nothing; other threads may change it right after.
  unsigned long GetRefCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

 protected:
  // The late type under which QueryInterface looks for extensions; null means
  // the class name (IsA()).
  void SetLateType(const char* lateType) noexcept { lateType_ = lateType; }
  // The late type set by SetLateType, or null.
  const char* LateType() const noexcept { return lateType_; }

 private:
  friend struct vok::runtime::LedgerAccess;
  std::atomic<unsigned long> refs_{1};
  const char* lateType_ = nullptr;
};
