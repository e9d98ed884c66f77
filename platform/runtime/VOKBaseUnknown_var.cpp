#include "VOKBaseUnknown_var.h"

#include <utility>

VOKBaseUnknown_var::VOKBaseUnknown_var(VOKBaseUnknown* object) : ptr_(object) {
  if (ptr_) ptr_->AddRef();
}

VOKBaseUnknown_var::VOKBaseUnknown_var(const VOKBaseUnknown_var& other) : ptr_(other.ptr_) {
  if (ptr_) ptr_->AddRef();
}

VOKBaseUnknown_var::VOKBaseUnknown_var(VOKBaseUnknown_var&& other) noexcept
    : ptr_(std::exchange(other.ptr_, nullptr)) {}

VOKBaseUnknown_var& VOKBaseUnknown_var::operator=(VOKBaseUnknown* object) {
  // Reference the new object first: it may be kept alive only by the old one.
  if (object) object->AddRef();
  IUnknown* old = std::exchange(ptr_, object);
  if (old) old->Release();
  return *this;
}

VOKBaseUnknown_var& VOKBaseUnknown_var::operator=(const VOKBaseUnknown_var& other) {
  return *this = other.get();
}

VOKBaseUnknown_var& VOKBaseUnknown_var::operator=(VOKBaseUnknown_var&& other) noexcept {
  if (this != &other) {
    IUnknown* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
    if (old) old->Release();
  }
  return *this;
}

VOKBaseUnknown* VOKBaseUnknown_var::operator->() const {
  if (!ptr_) ThrowErrorNullVar();
  return get();
}

VOKBaseUnknown* VOKBaseUnknown_var::Detach() noexcept {
  return static_cast<VOKBaseUnknown*>(std::exchange(ptr_, nullptr));
}

void VOKBaseUnknown_var::Attach(VOKBaseUnknown* object) noexcept {
  IUnknown* old = std::exchange(ptr_, object);
  if (old) old->Release();
}

void VOKBaseUnknown_var::ThrowErrorNullVar() { throw VOKNullHandleError{}; }
