#pragma once
// Heap allocations made by the current thread, counted by the replacement
// global operator new of the benchmark executables (every form). Shared
// libraries' allocations are counted too: their references to operator new
// bind to the executable's definition.
#include <cstdint>

namespace vok::bench {

// Allocations made by the calling thread since it started.
std::uint64_t ThreadAllocations() noexcept;

// Allocations of the calling thread while a scope of this kind is open are
// also counted in ThreadAttributedAllocations(): a way to tell apart the
// allocations of one known operation.
void SetAttribution(bool on) noexcept;
std::uint64_t ThreadAttributedAllocations() noexcept;

// Aborts with a message unless an allocation made inside a shared library is
// seen by the counter.
void CheckAllocationCounting();

}  // namespace vok::bench
