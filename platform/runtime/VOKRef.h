#pragma once
// The one holder of a counted reference, for the platform's own classes and
// for every library built on it: the module, the stand-ins, the host and the
// test kit. It owns at most one reference to an object with AddRef/Release
// (an interface or a concrete class, whose static type it keeps) and gives it
// back on every way out of its scope. Each member says whether it takes a
// reference (AddRef), takes over one the caller owns (no count change), gives
// one back (Release) or hands one on. AddRef and Release are the objects' own
// and may in principle throw (a destructor run by the last Release): only the
// members that touch no count are noexcept.
//
// Written with no standard function template (std::exchange, std::swap):
// instantiated on a library's exported class, such a template takes the
// class's visibility and would be exported with it.
#include <cstddef>

template <class T>
class VOKRef {
 public:
  // Null; no reference.
  VOKRef() noexcept = default;
  // Null, from a null pointer constant; no reference.
  VOKRef(std::nullptr_t) noexcept {}
  // Copies `object`: takes a reference of its own (AddRef when not null). The
  // caller keeps whatever reference it had.
  explicit VOKRef(T* object) : ptr_(object) {
    if (ptr_) ptr_->AddRef();
  }
  // Takes over the caller's reference on `object`: no AddRef, and the caller
  // must not release it any more.
  [[nodiscard]] static VOKRef Adopt(T* object) noexcept {
    VOKRef held;
    held.ptr_ = object;
    return held;
  }
  // Takes a reference of its own on the other's object (AddRef).
  VOKRef(const VOKRef& other) : VOKRef(other.ptr_) {}
  // Takes over the other's reference; the other becomes null. No count change.
  VOKRef(VOKRef&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  // Gives its reference back (Release), if any.
  ~VOKRef() { Reset(); }

  // AddRef on the new object first, then Release on the old one, so that
  // assigning an object to itself (or one it keeps alive) is safe.
  VOKRef& operator=(const VOKRef& other) {
    VOKRef(other).Swap(*this);
    return *this;
  }
  // AddRef on `object` first, then Release on the old one (safe when the old
  // one keeps the new one alive).
  VOKRef& operator=(T* object) {
    VOKRef(object).Swap(*this);
    return *this;
  }
  // Releases the old object, takes over the other's reference; the other
  // becomes null.
  VOKRef& operator=(VOKRef&& other) {
    VOKRef(static_cast<VOKRef&&>(other)).Swap(*this);
    return *this;
  }

  // The object, or null; no reference for the caller.
  T* get() const noexcept { return ptr_; }
  // The object, for a member call; no reference taken.
  T* operator->() const noexcept { return ptr_; }
  // Whether an object is held.
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // Hands the reference on to the caller, who must release it; the holder
  // becomes null. No count change.
  [[nodiscard]] T* Detach() noexcept {
    T* object = ptr_;
    ptr_ = nullptr;
    return object;
  }
  // Releases the current object, then takes over the caller's reference on
  // `object` (no AddRef).
  void Attach(T* object) { VOKRef::Adopt(object).Swap(*this); }
  // Releases the current object, if any; the holder becomes null.
  void Reset() {
    if (T* object = Detach()) object->Release();
  }
  // For an out parameter: releases the current object, then hands out the
  // address of the (now null) pointer. What the callee writes there is the
  // holder's reference from then on (no AddRef).
  [[nodiscard]] T** put() {
    Reset();
    return &ptr_;
  }
  // Exchanges the two objects; no count change.
  void Swap(VOKRef& other) noexcept {
    T* object = ptr_;
    ptr_ = other.ptr_;
    other.ptr_ = object;
  }
  friend void swap(VOKRef& a, VOKRef& b) noexcept { a.Swap(b); }

 private:
  T* ptr_ = nullptr;
};

// Puts `object` in the raw slot `slot`, which owns one reference: AddRef on
// `object` first, then Release on what the slot held (in case both are the
// same). For members whose type the public headers fix as a plain pointer.
template <class T>
void VOKReplaceCounted(T*& slot, T* object) {
  VOKRef<T> previous = VOKRef<T>::Adopt(slot);
  slot = VOKRef<T>(object).Detach();
}
