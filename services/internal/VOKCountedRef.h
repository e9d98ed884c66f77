#pragma once
// The module's one holder of a counted reference (module-internal). It owns
// at most one reference to an object with AddRef/Release and gives it back on
// every way out of its scope. Each member says whether it takes a reference
// (AddRef), takes over one the caller owns (no count change), gives one back
// (Release) or hands one on. AddRef and Release are the objects' own and may
// in principle throw (a destructor run by the last Release): only the members
// that touch no count are noexcept. Written without std::exchange or
// std::swap: instantiated on the module's exported types, such templates take
// their visibility and would be exported with them.
#include <cstddef>
#include <utility>

namespace vok::detail {

template <class T>
class CountedRef {
 public:
  // Null; no reference.
  CountedRef() noexcept = default;
  CountedRef(std::nullptr_t) noexcept {}
  // Copies `object`: takes a reference of its own (AddRef when not null). The
  // caller keeps whatever reference it had.
  explicit CountedRef(T* object) : ptr_(object) {
    if (ptr_) ptr_->AddRef();
  }
  // Takes over the caller's reference on `object`: no AddRef, and the caller
  // must not release it any more.
  [[nodiscard]] static CountedRef Adopt(T* object) noexcept {
    CountedRef held;
    held.ptr_ = object;
    return held;
  }
  // Takes a reference of its own on the other's object (AddRef).
  CountedRef(const CountedRef& other) : CountedRef(other.ptr_) {}
  // Takes over the other's reference; the other becomes null. No count change.
  CountedRef(CountedRef&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  // Gives its reference back (Release), if any.
  ~CountedRef() { Reset(); }

  // AddRef on the new object first, then Release on the old one, so that
  // assigning an object to itself (or one it keeps alive) is safe.
  CountedRef& operator=(const CountedRef& other) {
    CountedRef(other).Swap(*this);
    return *this;
  }
  // Releases the old object, takes over the other's reference; the other
  // becomes null.
  CountedRef& operator=(CountedRef&& other) {
    CountedRef(std::move(other)).Swap(*this);
    return *this;
  }

  // The object, or null; no reference for the caller.
  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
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
  void Attach(T* object) { CountedRef::Adopt(object).Swap(*this); }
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
  void Swap(CountedRef& other) noexcept {
    T* object = ptr_;
    ptr_ = other.ptr_;
    other.ptr_ = object;
  }
  friend void swap(CountedRef& a, CountedRef& b) noexcept { a.Swap(b); }

 private:
  T* ptr_ = nullptr;
};

// Puts `object` in the raw slot `slot`, which owns one reference: AddRef on
// `object` first, then Release on what the slot held (in case both are the
// same). For members whose type the public headers fix as a plain pointer.
template <class T>
void ReplaceCounted(T*& slot, T* object) {
  CountedRef<T> previous = CountedRef<T>::Adopt(slot);
  slot = CountedRef<T>(object).Detach();
}

}  // namespace vok::detail
