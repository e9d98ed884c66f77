// The live-object ledger when memory runs out: a new-expression of a model
// object yields null, an object made in other storage has its construction
// throw std::bad_alloc, and the process goes on with nothing lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "VOKBaseUnknown.h"
#include "VOKObject.h"
#include "VOKRuntimeProbe.h"

namespace {

// While armed on this thread, every allocation but the nothrow single-object
// one (the class-level operator new's own storage) fails: the ledger can get
// no room for an entry.
thread_local bool t_armed = false;

// The storage blocks the class-level operator new had from the nothrow
// single-object form, while watched on this thread, and which were given back.
thread_local bool t_watched = false;
struct Blocks {
  void* taken[16] = {};
  bool given[16] = {};
  int count = 0;
};
thread_local Blocks t_blocks;

void* Allocate(std::size_t n) { return std::malloc(n ? n : 1); }
// Out of line: the compiler must not pair a free with a new-expression.
[[gnu::noinline]] void Free(void* p) noexcept {
  for (int i = 0; i < t_blocks.count; ++i)
    if (t_blocks.taken[i] == p) t_blocks.given[i] = true;
  std::free(p);
}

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
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = Allocate(n);
  if (t_watched && p && t_blocks.count < 16) t_blocks.taken[t_blocks.count++] = p;
  return p;
}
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

// A new-expression whose construction throws gives the object's storage
// block back (through the class-level operator delete) and leaves nothing
// recorded; the next one is made and recorded as ever.
TEST(LedgerOutOfMemory, AThrowingConstructionGivesItsStorageBack) {
  const std::size_t live0 = VOKProbe::LiveCount();
  (new VOKObject("LedgerOutOfMemory.Warm", nullptr))->Release();  // first-use state, unwatched
  t_blocks = Blocks{};
  t_watched = true;
  VOKProbe::ThrowOnComponentConstruction(1);
  bool threw = false;
  try {
    new VOKObject("LedgerOutOfMemory.Thrown", nullptr);
  } catch (const VOKInjectedFault&) {
    threw = true;
  }
  t_watched = false;
  VOKProbe::ClearFaults();
  ASSERT_TRUE(threw);
  ASSERT_EQ(t_blocks.count, 1) << "one storage block for the object";
  EXPECT_TRUE(t_blocks.given[0]) << "the storage of a construction that threw was kept";
  EXPECT_EQ(VOKProbe::LiveCount(), live0);

  auto* made = new VOKObject("LedgerOutOfMemory.After", nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(VOKProbe::LiveCount(), live0 + 1);
  EXPECT_EQ(made->Release(), 0u);
  EXPECT_EQ(VOKProbe::LiveCount(), live0);
}

}  // namespace
