#pragma once
// The ranges of a reference count, shared by VOKBaseUnknown's Release and its
// debug checks.
#include <climits>

namespace vok::runtime {

// Live objects hold 1 .. kMaxRefs references. While an object is destroyed by
// its last Release its count is kDestroying, so that temporary references
// taken and dropped during the destruction never bring it to 0 again.
inline constexpr unsigned long kMaxRefs = 1ul << 61;
inline constexpr unsigned long kDestroying = 1ul << 62;

// A count that only more releases than references can produce: below zero
// from a live count (it wrapped past 0), or below kDestroying during a
// destruction.
constexpr bool BelowZero(unsigned long count) noexcept {
  return count > kMaxRefs && (count < kDestroying || count >= 2 * kDestroying);
}

// Writes "<what>: the reference count of a <className> went below zero" to
// the standard error and stops the process.
[[noreturn]] void ReportBelowZero(const char* className, const char* what) noexcept;

}  // namespace vok::runtime
