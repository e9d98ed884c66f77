// The holder of a counted reference (VOKRef): which members take, adopt,
// release or hand on a reference, checked on the objects' own counts.
#include <gtest/gtest.h>

#include <utility>

#include "VOKBaseUnknown.h"
#include "VOKRef.h"

namespace vok::test {
namespace {



// Notes its destruction, so that a release too many shows at once.
class Counted : public VOKBaseUnknown {
 public:
  explicit Counted(bool* gone) : gone_(gone) {}
  ~Counted() override { *gone_ = true; }

 private:
  bool* gone_;
};

class RefHolderMembers : public testing::Test {
 protected:
  // A new object with its maker's one reference (the test's).
  Counted* Make(bool& gone) { return new Counted(&gone); }
  bool aGone = false, bGone = false;
};

TEST_F(RefHolderMembers, CopiesTakeAReferenceAdoptionAndMovesDoNot) {
  Counted* a = Make(aGone);
  {
    VOKRef<Counted> copied(a);
    EXPECT_EQ(a->GetRefCount(), 2u);
    VOKRef<Counted> second(copied);
    EXPECT_EQ(a->GetRefCount(), 3u);
    VOKRef<Counted> moved(std::move(second));
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 3u);
    copied = std::move(moved);  // releases copied's own reference, takes moved's
    EXPECT_EQ(moved.get(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 2u);
  }
  EXPECT_EQ(a->GetRefCount(), 1u);
  { auto adopted = VOKRef<Counted>::Adopt(a); }  // the test's reference goes with it
  EXPECT_TRUE(aGone);
}

TEST_F(RefHolderMembers, DetachHandsTheReferenceOnAndAttachTakesOneOver) {
  Counted* a = Make(aGone);
  Counted* b = Make(bGone);
  auto held = VOKRef<Counted>::Adopt(a);
  Counted* out = held.Detach();
  EXPECT_EQ(out, a);
  EXPECT_EQ(held.get(), nullptr);
  EXPECT_EQ(a->GetRefCount(), 1u);
  held.Attach(out);  // back in, no count change
  EXPECT_EQ(a->GetRefCount(), 1u);
  held.Attach(b);    // a released, b adopted
  EXPECT_TRUE(aGone);
  EXPECT_EQ(b->GetRefCount(), 1u);
  held.Reset();
  EXPECT_TRUE(bGone);
  held.Reset();  // a second reset of a null holder releases nothing
  EXPECT_EQ(held.get(), nullptr);
}

TEST_F(RefHolderMembers, PutReleasesTheHeldObjectAndAdoptsWhatIsWritten) {
  Counted* a = Make(aGone);
  Counted* b = Make(bGone);
  auto held = VOKRef<Counted>::Adopt(a);
  Counted** slot = held.put();
  EXPECT_TRUE(aGone);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, nullptr);  // an out parameter starts null
  *slot = b;                  // as a creating function writes its result
  EXPECT_EQ(held.get(), b);
  EXPECT_EQ(b->GetRefCount(), 1u);
  held.Reset();
  EXPECT_TRUE(bGone);
}

TEST_F(RefHolderMembers, AssigningWhatIsAlreadyHeldKeepsItAlive) {
  // The holder's reference is the object's only one: a release before the
  // new reference is taken would destroy it.
  auto held = VOKRef<Counted>::Adopt(Make(aGone));
  VOKRef<Counted>& alias = held;
  held = alias;
  EXPECT_FALSE(aGone);
  EXPECT_EQ(held->GetRefCount(), 1u);

  Counted* slot = held.Detach();
  VOKReplaceCounted(slot, slot);
  EXPECT_FALSE(aGone);
  EXPECT_EQ(slot->GetRefCount(), 1u);

  Counted* other = Make(bGone);
  VOKReplaceCounted(slot, other);  // the slot's reference moves over
  EXPECT_TRUE(aGone);
  EXPECT_EQ(other->GetRefCount(), 2u);
  other->Release();
  VOKReplaceCounted(slot, static_cast<Counted*>(nullptr));
  EXPECT_TRUE(bGone);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(RefHolderMembers, SwapExchangesWithoutCounting) {
  auto a = VOKRef<Counted>::Adopt(Make(aGone));
  VOKRef<Counted> b;
  Counted* object = a.get();
  swap(a, b);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), object);
  EXPECT_EQ(object->GetRefCount(), 1u);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
}

}  // namespace
}  // namespace vok::test
