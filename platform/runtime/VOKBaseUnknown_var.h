#pragma once
// Counted handle on an object of the model, base of every interface handle.
#include "VOKBaseUnknown.h"

// Holds one counted reference, or null. Copying takes a reference, moving
// transfers it, destruction and reassignment drop the old one.
//
// The counting members are inline: they are an AddRef or a Release through
// the object's virtual table, and a module that copies or assigns handles
// then binds no symbol of the runtime for it when it is loaded. They use no
// standard function templates: an unoptimised build would emit those in the
// module with default visibility, and so export them.
class ExportedByVOKObjectRuntime VOKBaseUnknown_var {
 public:
  VOKBaseUnknown_var() noexcept = default;
  // Takes its own reference on `object` (may be null).
  VOKBaseUnknown_var(VOKBaseUnknown* object) : ptr_(object) {
    if (ptr_) ptr_->AddRef();
  }
  // Takes its own reference on what `other` holds.
  VOKBaseUnknown_var(const VOKBaseUnknown_var& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  // Takes over `other`'s reference; `other` becomes null.
  VOKBaseUnknown_var(VOKBaseUnknown_var&& other) noexcept : ptr_(other.ptr_) {
    other.ptr_ = nullptr;
  }
  // Not virtual: handles are values, never deleted through a base pointer,
  // and every forwarding call makes and drops one.
  ~VOKBaseUnknown_var() {
    if (ptr_) ptr_->Release();
  }

  // Takes its own reference on `object` (may be null), then drops the old one.
  VOKBaseUnknown_var& operator=(VOKBaseUnknown* object) {
    // Reference the new object first: it may be kept alive only by the old one.
    if (object) object->AddRef();
    IUnknown* old = ptr_;
    ptr_ = object;
    if (old) old->Release();
    return *this;
  }
  // The same with what `other` holds.
  VOKBaseUnknown_var& operator=(const VOKBaseUnknown_var& other) { return *this = other.get(); }
  // Takes over `other`'s reference, drops the old one.
  VOKBaseUnknown_var& operator=(VOKBaseUnknown_var&& other) noexcept {
    if (this != &other) {
      IUnknown* old = ptr_;
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }

  // Non-zero when the handle is null.
  int operator!() const noexcept { return ptr_ == nullptr; }
  // Whether the handle holds an object.
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  // The object, no reference for the caller; null when none.
  operator VOKBaseUnknown*() const noexcept { return static_cast<VOKBaseUnknown*>(ptr_); }
  // The object; throws VOKNullHandleError when the handle is null.
  VOKBaseUnknown* operator->() const;
  // The object, no reference for the caller; null when none.
  VOKBaseUnknown* get() const noexcept { return static_cast<VOKBaseUnknown*>(ptr_); }

  // Gives up the held reference to the caller; the handle becomes null.
  VOKBaseUnknown* Detach() noexcept;
  // Takes over a reference the caller already owns (no AddRef).
  void Attach(VOKBaseUnknown* object) noexcept;

 protected:
  // Replaces the content by `object`'s interface `iid`, referenced, or by null
  // when `object` is null or does not offer it.
  void CastTo(IUnknown* object, const GUID& iid) {
    void* found = nullptr;
    if (object) object->QueryInterface(iid, &found);
    IUnknown* old = ptr_;
    ptr_ = static_cast<IUnknown*>(found);
    if (old) old->Release();
  }
  // Reports use of a null handle (throws VOKNullHandleError).
  [[noreturn]] static void ThrowErrorNullVar();

  // The held pointer as stored, no reference.
  IUnknown* raw() const noexcept { return ptr_; }

 private:
  IUnknown* ptr_ = nullptr;
};

// Thrown when a null handle is dereferenced.
struct ExportedByVOKObjectRuntime VOKNullHandleError {
  // "null handle used".
  const char* what() const noexcept { return "null handle used"; }
};

// Declares the handle `Itf_var` of interface `Itf`: a VOKBaseUnknown_var that
// holds the `Itf` interface of whatever it is given. Only `__CastTo` is defined
// out of line (VOK_IMPLEMENT_HANDLE), by the module that owns the interface.
#define VOK_DECLARE_HANDLE(Itf, Export)                                                  \
  class Export Itf##_var : public VOKBaseUnknown_var {                                   \
   public:                                                                               \
    Itf##_var() noexcept = default;                                                      \
    Itf##_var(VOKBaseUnknown* object) { __CastTo(object); }                              \
    Itf##_var(const VOKBaseUnknown_var& other) { __CastTo(other.get()); }                \
    Itf##_var(const Itf##_var&) = default;                                               \
    Itf##_var(Itf##_var&&) noexcept = default;                                           \
    ~Itf##_var() = default;                                                              \
    Itf##_var& operator=(const Itf##_var&) = default;                                    \
    Itf##_var& operator=(Itf##_var&&) noexcept = default;                                \
    Itf##_var& operator=(VOKBaseUnknown* object) {                                       \
      __CastTo(object);                                                                  \
      return *this;                                                                      \
    }                                                                                    \
    Itf##_var& operator=(const VOKBaseUnknown_var& other) {                              \
      __CastTo(other.get());                                                             \
      return *this;                                                                      \
    }                                                                                    \
    Itf* operator->() const {                                                            \
      if (!raw()) ThrowErrorNullVar();                                                   \
      return static_cast<Itf*>(raw());                                                   \
    }                                                                                    \
    operator Itf*() const noexcept { return static_cast<Itf*>(raw()); }                  \
                                                                                         \
   private:                                                                              \
    void __CastTo(IUnknown* object);                                                     \
  }

// Defines `Itf_var`'s cast, by `IID_Itf`, in the module that owns the interface.
#define VOK_IMPLEMENT_HANDLE(Itf) \
  void Itf##_var::__CastTo(IUnknown* object) { CastTo(object, IID_##Itf); }
