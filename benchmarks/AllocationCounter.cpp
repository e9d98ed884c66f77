// Replacement global allocation functions that count per thread. Built with
// -fno-allocation-dce so that the compiler keeps every new/delete pair of the
// benchmark code itself.
#include "AllocationCounter.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "VOKPathElement.h"

// Routes the program's heap requests through two helpers that bump per-thread counters and then
// take memory from the C heap. Benchmarks read a running total, or a second total that grows only
// while attribution is switched on, and compare readings taken on the same thread before and after
// the measured work. Nothing resets either total, and frees are not counted.
// CheckAllocationCounting aborts the run if allocations made inside the libraries escape the
// count.
#define VOK_BENCH_EXPORTED __attribute__((visibility("default")))

namespace {

thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_attributed = 0;
thread_local bool t_attributing = false;

void Count() noexcept {
  ++t_allocations;
  if (t_attributing) ++t_attributed;
}

// Counts the request before trying it, so a failed allocation is counted too. malloc(0) may return
// null, which OrThrow would turn into bad_alloc, so an empty request asks for one byte.
void* Allocate(std::size_t size) noexcept {
  Count();
  return std::malloc(size ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) noexcept {
  Count();
  std::size_t a = static_cast<std::size_t>(align);
  if (a < sizeof(void*)) a = sizeof(void*);
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = (size + a - 1) / a * a;
  // Size 100 with alignment 64 gives 163 / 64 * 64 = 128; size 0 rounds to 0 and takes one whole
  // alignment unit instead.
  return std::aligned_alloc(a, rounded ? rounded : a);
}

// For the throwing forms of new, which must not return null; the nothrow forms pass the null on.
void* OrThrow(void* p) {
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace vok::bench {

std::uint64_t ThreadAllocations() noexcept { return t_allocations; }
// A plain on/off switch for the calling thread: it does not nest, and the attributed total is kept
// when it goes off.
void SetAttribution(bool on) noexcept { t_attributing = on; }
std::uint64_t ThreadAttributedAllocations() noexcept { return t_attributed; }

void CheckAllocationCounting() {
  // VOKPathElement's constructor (in the framework library) stores its
  // element in a std::vector: one allocation made inside that library.
  VOKPathElement* probe = new VOKPathElement(nullptr);
  std::uint64_t before = t_allocations;
  VOKPathElement* copy = new VOKPathElement(*probe);
  copy->AddChildElement(probe);
  // Taken before the releases and after the probe was built, so it covers just the copy and the
  // added child. The new expression above accounts for one at most; a second must come from the
  // library.
  std::uint64_t seen = t_allocations - before;
  copy->Release();
  probe->Release();
  if (seen < 2) {
    std::fprintf(stderr, "allocation counting does not see the libraries' allocations (%llu)\n",
                 static_cast<unsigned long long>(seen));
    std::abort();
  }
}

}  // namespace vok::bench

VOK_BENCH_EXPORTED void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
VOK_BENCH_EXPORTED void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
VOK_BENCH_EXPORTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
VOK_BENCH_EXPORTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
VOK_BENCH_EXPORTED void* operator new(std::size_t size, std::align_val_t align) {
  return OrThrow(AllocateAligned(size, align));
}
VOK_BENCH_EXPORTED void* operator new[](std::size_t size, std::align_val_t align) {
  return OrThrow(AllocateAligned(size, align));
}
VOK_BENCH_EXPORTED void* operator new(std::size_t size, std::align_val_t align,
                                      const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}
VOK_BENCH_EXPORTED void* operator new[](std::size_t size, std::align_val_t align,
                                        const std::nothrow_t&) noexcept {
  return AllocateAligned(size, align);
}

// Every form can use free, because malloc and aligned_alloc memory are both returned that way;
// size and alignment are not needed.
VOK_BENCH_EXPORTED void operator delete(void* p) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete[](void* p) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete(void* p, std::size_t) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
VOK_BENCH_EXPORTED void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
VOK_BENCH_EXPORTED void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
VOK_BENCH_EXPORTED void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
VOK_BENCH_EXPORTED void operator delete[](void* p, std::align_val_t,
                                          const std::nothrow_t&) noexcept {
  std::free(p);
}
