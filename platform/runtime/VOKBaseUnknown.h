#pragma once
// The base object of the model: counted references, interface queries, meta-class.
#include <atomic>
#include <cstddef>

#include "VOKTypes.h"

class VOKMetaClass;

// Every object of the model. The virtual table holds exactly sixteen
// operations, in this order (the destructor counting once); modules compiled
// elsewhere depend on the order, so it never changes.
//
// A new object holds one reference, its maker's; the last Release destroys it.
// Instances live on the class-level heap below, whose operator new may return
// null: new-expressions then yield null without running a constructor.
class ExportedByVOKObjectRuntime VOKBaseUnknown : public IUnknown {
 public:
  VOKBaseUnknown();
  // A copy is a new object: it starts with its own single reference.
  VOKBaseUnknown(const VOKBaseUnknown& other);
  // Assignment keeps the target's own reference count and late type.
  VOKBaseUnknown& operator=(const VOKBaseUnknown& other);

  // 1-3. Answers IID_IUnknown and IID_VOKBaseUnknown with the object itself;
  // any other identifier is looked up among the extensions of the object's
  // late type. On failure *ppv is null and the code tells which look-up failed.
  long QueryInterface(const GUID& iid, void** ppv) override;
  unsigned long AddRef() override;
  unsigned long Release() override;

  // 4-7. Automation entry points: not implemented by this runtime.
  virtual long GetTypeInfoCount(unsigned int* count);
  virtual long GetTypeInfo(unsigned int index, unsigned long locale, void** info);
  virtual long GetIDsOfNames(const GUID& riid, char** names, unsigned int count,
                             unsigned long locale, long* ids);
  virtual long Invoke(long id, const GUID& riid, unsigned long locale, unsigned short flags,
                      void* params, void* result, void* exception, unsigned int* argError);
  // 8. Query by interface name: the name is resolved through the dictionary.
  virtual long QueryInterface(const char* interfaceName, void** ppv);
  // 9 (two slots).
  virtual ~VOKBaseUnknown();
  // 10-12. Run-time class description.
  virtual VOKMetaClass* GetMetaObject() const;
  virtual const char* IsA() const;
  virtual int IsAKindOf(const char* className) const;
  // 13-16.
  virtual VOKBaseUnknown* GetImpl(int level = 0) const;
  virtual int IsNull() const;
  virtual int IsEqual(const VOKBaseUnknown* other) const;
  virtual long ChangeComponentState(int fromState, int toState, const void* data = nullptr);

  static const GUID& ClassId();
  static const char* ClassName();
  static VOKMetaClass* MetaObject();

  // Class-level storage. A null result means "no storage"; the noexcept
  // declaration makes a new-expression test it and skip the constructor.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Current number of references (diagnostics and tests).
  unsigned long GetRefCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

 protected:
  // The late type under which QueryInterface looks for extensions; null means
  // the class name (IsA()).
  void SetLateType(const char* lateType) noexcept { lateType_ = lateType; }
  const char* LateType() const noexcept { return lateType_; }

 private:
  std::atomic<unsigned long> refs_{1};
  const char* lateType_ = nullptr;
};
