#pragma once
// Runtime-internal services shared by its translation units.
#include "VOKBaseUnknown.h"

namespace VOKRuntime::detail {

// Looks up and makes the extension answering `iid` for `owner` of `lateType`.
long queryExtension(VOKBaseUnknown* owner, const char* lateType, const GUID& iid, void** ppv);

// Forgets everything that points into [lo, hi): the image of an unloaded library.
void purgeDictionary(const void* lo, const void* hi);
void purgeExtensions(const void* lo, const void* hi);
void purgeModules(const void* lo, const void* hi);

inline bool inRange(const void* p, const void* lo, const void* hi) noexcept {
  return p >= lo && p < hi;
}

}  // namespace VOKRuntime::detail
