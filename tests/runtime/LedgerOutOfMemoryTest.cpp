// The live-object ledger when memory runs out: a new-expression of a model
// object yields null, an object made in other storage has its construction
// throw std::bad_alloc, and the process goes on with nothing lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "VOKBaseUnknown.h"
#include "VOKRuntimeProbe.h"

namespace {

// While armed on this thread, every allocation but the nothrow single-object
// one (the class-level operator new's own storage) fails: the ledger can get
// no room for an entry.
thread_local bool t_armed = false;

void* Allocate(std::size_t n) { return std::malloc(n ? n : 1); }
// Out of line: the compiler must not pair a free with a new-expression.
[[gnu::noinline]] void Free(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t n) {
  if (t_armed) throw std::bad_alloc();
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (t_armed) throw std::bad_alloc();
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return t_armed ? nullptr : Allocate(n);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

class Plain : public VOKBaseUnknown {};

class Armed {
 public:
  Armed() { t_armed = true; }
  ~Armed() { t_armed = false; }
};

TEST(LedgerOutOfMemory, NewYieldsNullAndAnAutomaticObjectThrows) {
  ASSERT_EQ(VOKProbe::LiveCount(), 0u);
  (new Plain)->Release();  // the runtime's own first-use state, made unarmed
  std::vector<Plain*> made;
  made.reserve(1 << 17);
  Plain* refused = reinterpret_cast<Plain*>(&made);  // anything but null
  // The ledger's room runs out at some point as objects are added; from
  // there on the next one is refused.
  for (int i = 0; i < (1 << 17) && refused; ++i) {
    {
      Armed armed;
      refused = new Plain;
    }
    if (refused) made.push_back(refused);
  }
  ASSERT_EQ(refused, nullptr) << "the ledger never needed room in " << made.size() << " objects";
  EXPECT_EQ(VOKProbe::LiveCount(), made.size()) << "every object made is recorded";

  // At the same point, an object that is not made by the class-level
  // operator new has no reserved room: its construction throws.
  bool threw = false;
  {
    Armed armed;
    try {
      Plain automatic;
    } catch (const std::bad_alloc&) {
      threw = true;
    }
  }
  EXPECT_TRUE(threw);
  EXPECT_EQ(VOKProbe::LiveCount(), made.size());

  // With memory back, both kinds are made and recorded again.
  {
    Plain automatic;
    Plain* more = new Plain;
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(VOKProbe::LiveCount(), made.size() + 2);
    EXPECT_EQ(more->Release(), 0u);
  }
  for (Plain* p : made) EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(VOKProbe::LiveCount(), 0u);
}

}  // namespace
