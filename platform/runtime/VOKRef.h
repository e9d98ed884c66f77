#pragma once
// One counted reference on an object of a known class, held for a scope or a
// member's lifetime: the platform's own holder for its concrete classes
// (VOKBaseUnknown_var holds interfaces; this one keeps the static type).
#include <utility>

// Holds one counted reference on a `T` (any class with AddRef and Release),
// or null. Each member says whether it takes a reference of its own:
// - VOKRef(T*)          takes one (AddRef).
// - Adopt(T*)           takes none: it adopts the caller's reference.
// - copy                takes one; move takes none (it transfers).
// - operator=(T*)       takes one on the new object before dropping the old
//                       (safe when the old one keeps the new one alive).
// - Attach(T*)          takes none: adopts the caller's reference, drops the old.
// - Detach()            gives the held reference to the caller; null after.
// - Reset()             drops the held reference; null after.
// - put()               drops the held reference and hands out the address of
//                       the pointer, for an out-parameter that delivers one
//                       reference ("T** out").
// - get(), operator->   take none.
template <class T>
class VOKRef {
 public:
  VOKRef() noexcept = default;
  // Holds `object` and takes a reference of its own on it (none for null).
  explicit VOKRef(T* object) noexcept : ptr_(object) {
    if (ptr_) ptr_->AddRef();
  }
  // Holds what `other` holds, with a reference of its own.
  VOKRef(const VOKRef& other) noexcept : VOKRef(other.ptr_) {}
  // Takes over `other`'s reference; `other` is null after. Takes none.
  VOKRef(VOKRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ~VOKRef() { Reset(); }

  // A holder of a reference the caller already owns.
  [[nodiscard]] static VOKRef Adopt(T* object) noexcept {
    VOKRef r;
    r.ptr_ = object;
    return r;
  }

  // Takes a reference on `object` first, then drops the old one.
  VOKRef& operator=(T* object) noexcept {
    if (object) object->AddRef();
    Attach(object);
    return *this;
  }
  // Holds what `other` holds, with a reference of its own; drops the old one.
  VOKRef& operator=(const VOKRef& other) noexcept { return *this = other.ptr_; }
  // Takes over `other`'s reference (no new one) and drops the old one.
  VOKRef& operator=(VOKRef&& other) noexcept {
    if (this != &other) Attach(std::exchange(other.ptr_, nullptr));
    return *this;
  }

  // Adopts the caller's reference on `object` (takes none) and drops the old one.
  void Attach(T* object) noexcept {
    if (T* old = std::exchange(ptr_, object)) old->Release();
  }
  // Hands the held reference to the caller; the holder is null after.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(ptr_, nullptr); }
  // Drops the held reference; the holder is null after.
  void Reset() noexcept { Attach(nullptr); }
  // Drops the held reference and gives the address of the (now null) pointer,
  // for an out-parameter that delivers one reference.
  [[nodiscard]] T** put() noexcept {
    Reset();
    return &ptr_;
  }

  // The held object, or null; the caller gets no reference.
  T* get() const noexcept { return ptr_; }
  // The held object, for a member call; no reference taken.
  T* operator->() const noexcept { return ptr_; }
  // Whether an object is held.
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};
