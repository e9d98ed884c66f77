/*
 * Moves a reference out of or into a handle without AddRef, and throws when a null handle is
 * dereferenced.
 */
#include "VOKBaseUnknown_var.h"

#include <utility>

VOKBaseUnknown* VOKBaseUnknown_var::operator->() const {
  if (!ptr_) ThrowErrorNullVar();
  return get();
}

VOKBaseUnknown* VOKBaseUnknown_var::Detach() noexcept {
  return static_cast<VOKBaseUnknown*>(std::exchange(ptr_, nullptr));
}

void VOKBaseUnknown_var::Attach(VOKBaseUnknown* object) noexcept {
  // The new pointer is stored before the old Release, whose destructor may read this handle.
  IUnknown* old = std::exchange(ptr_, object);
  if (old) old->Release();
}

void VOKBaseUnknown_var::ThrowErrorNullVar() { throw VOKNullHandleError{}; }
