// VOKBaseUnknown_var and typed handles: every operation's exact effect on
// reference counts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "RuntimeTestObjects.h"
#include "VOKRef.h"

using vok::test::Counting;
using vok::test::TestExtension;

namespace vok::test {
namespace {

// A fresh object whose only reference the test owns; released at the end.
class BaseHandle : public testing::Test {
 protected:
  void SetUp() override {
    destroyed0_ = Counting::destroyed;
    a_ = new Counting;
    b_ = new Counting;
    ASSERT_TRUE(a_ && b_);
  }
  void TearDown() override {
    for (Counting* o : {a_, b_}) {
      if (o) {
        EXPECT_EQ(o->Release(), 0u);
      }
    }
  }
  int Destroyed() const { return Counting::destroyed - destroyed0_; }

  Counting* a_ = nullptr;
  Counting* b_ = nullptr;

 private:
  int destroyed0_ = 0;
};

TEST_F(BaseHandle, ConstructionCopyAndMoveCount) {
  {
    VOKBaseUnknown_var h(a_);
    EXPECT_EQ(a_->GetRefCount(), 2u);
    EXPECT_EQ(h.get(), a_);
    VOKBaseUnknown_var copy(h);
    EXPECT_EQ(a_->GetRefCount(), 3u);
    EXPECT_EQ(copy.get(), a_);
    VOKBaseUnknown_var moved(std::move(copy));
    EXPECT_EQ(a_->GetRefCount(), 3u);
    EXPECT_EQ(moved.get(), a_);
    EXPECT_EQ(copy.get(), nullptr);  // NOLINT(bugprone-use-after-move): moved-from is null
    EXPECT_TRUE(!copy);
  }
  EXPECT_EQ(a_->GetRefCount(), 1u);
  VOKBaseUnknown_var none(static_cast<VOKBaseUnknown*>(nullptr));
  EXPECT_TRUE(!none);
  EXPECT_FALSE(static_cast<bool>(none));
}

TEST_F(BaseHandle, AssignmentDropsTheOldAndTakesTheNew) {
  VOKBaseUnknown_var h(a_);
  h = b_;
  EXPECT_EQ(a_->GetRefCount(), 1u);
  EXPECT_EQ(b_->GetRefCount(), 2u);
  EXPECT_EQ(h.get(), b_);

  VOKBaseUnknown_var other(a_);
  h = other;
  EXPECT_EQ(a_->GetRefCount(), 3u);
  EXPECT_EQ(b_->GetRefCount(), 1u);

  VOKBaseUnknown_var third(b_);
  h = std::move(third);
  EXPECT_EQ(a_->GetRefCount(), 2u);
  EXPECT_EQ(b_->GetRefCount(), 2u);
  EXPECT_EQ(third.get(), nullptr);  // NOLINT(bugprone-use-after-move)

  h = static_cast<VOKBaseUnknown*>(nullptr);
  EXPECT_EQ(b_->GetRefCount(), 1u);
  EXPECT_TRUE(!h);
}

TEST_F(BaseHandle, SelfAssignmentChangesNothing) {
  VOKBaseUnknown_var h(a_);
  VOKBaseUnknown_var& alias = h;
  h = alias;
  EXPECT_EQ(a_->GetRefCount(), 2u);
  h = std::move(alias);
  EXPECT_EQ(a_->GetRefCount(), 2u);
  EXPECT_EQ(h.get(), a_);
  h = h.get();
  EXPECT_EQ(a_->GetRefCount(), 2u);
  EXPECT_EQ(Destroyed(), 0);
}

// The new object may be kept alive only by the old one: assigning it must
// reference it before letting go of the old.
TEST_F(BaseHandle, AssigningWhatOnlyTheOldContentKeepsAlive) {
  auto* owner = new VOKObject("VOKRtHandleOwner", nullptr);
  auto* extension = new TestExtension(owner, 1);
  owner->Release();  // the extension's reference is the owner's only one
  ASSERT_EQ(owner->GetRefCount(), 1u);
  const int destroyed0 = TestExtension::destroyed;
  VOKBaseUnknown_var h;
  h.Attach(extension);
  h = owner;
  EXPECT_EQ(TestExtension::destroyed - destroyed0, 1);
  EXPECT_EQ(owner->GetRefCount(), 1u);
  EXPECT_EQ(h.get(), owner);
}

TEST_F(BaseHandle, NullHandleUseThrows) {
  VOKBaseUnknown_var h;
  EXPECT_EQ(!h, 1);
  EXPECT_THROW(h->AddRef(), VOKNullHandleError);
  h = a_;
  EXPECT_EQ(!h, 0);
  EXPECT_EQ(h->GetRefCount(), 2u);
}

TEST_F(BaseHandle, DetachAndAttachMoveOwnershipWithoutCounting) {
  VOKBaseUnknown_var h(a_);
  VOKBaseUnknown* detached = h.Detach();
  EXPECT_EQ(detached, a_);
  EXPECT_TRUE(!h);
  EXPECT_EQ(a_->GetRefCount(), 2u);  // the handle's reference is now ours
  h.Attach(detached);
  EXPECT_EQ(a_->GetRefCount(), 2u);
  b_->AddRef();
  h.Attach(b_);  // drops a_'s reference, takes over the one just made
  EXPECT_EQ(a_->GetRefCount(), 1u);
  EXPECT_EQ(b_->GetRefCount(), 2u);
  EXPECT_EQ(h.get(), b_);
}

// --- Typed handles ------------------------------------------------------------

constexpr const char* kLateType = "VOKRtHandleLateType";
int g_answer = 42;

class TypedHandle : public testing::Test {
 protected:
  void SetUp() override { VOKExtensions::Register(kLateType, IID_IVOKRtTestItf, vok::test::MakeTestExtension, &g_answer); }
  void TearDown() override { VOKExtensions::RemoveAll(kLateType); }
};

struct CastCase {
  const char* name;
  VOKBaseUnknown* (*make)();
  bool offers;
  int answer;
  int extensionsMade;  // by the two queries of the test
};

const CastCase kCastCases[] = {
    {"Direct", [] { return static_cast<VOKBaseUnknown*>(new vok::test::Direct); }, true, 7, 0},
    {"Extension", [] { return static_cast<VOKBaseUnknown*>(new VOKObject(kLateType, nullptr)); }, true, 42, 2},
    {"Without", [] { return static_cast<VOKBaseUnknown*>(new Counting); }, false, 0, 0},
};

void PrintTo(const CastCase& c, std::ostream* os) { *os << c.name; }

class TypedHandleCast : public TypedHandle, public testing::WithParamInterface<CastCase> {};

TEST_P(TypedHandleCast, HoldsTheInterfaceOrNull) {
  const CastCase& c = GetParam();
  VOKBaseUnknown* object = c.make();
  ASSERT_NE(object, nullptr);
  const int made0 = TestExtension::made;
  {
    IVOKRtTestItf_var h(object);
    EXPECT_EQ(!h, c.offers ? 0 : 1);
    // Either the object itself or its extension holds one more reference on it.
    EXPECT_EQ(object->GetRefCount(), c.offers ? 2u : 1u);
    if (c.offers) {
      EXPECT_EQ(h->Answer(), c.answer);
      IVOKRtTestItf* itf = h;
      EXPECT_EQ(itf->GetRefCount(), object == itf ? 2u : 1u);
    } else {
      EXPECT_THROW(h->Answer(), VOKNullHandleError);
    }
    // From an untyped handle: the same query again.
    VOKBaseUnknown_var untyped(object);
    IVOKRtTestItf_var fromUntyped(untyped);
    EXPECT_EQ(!fromUntyped, c.offers ? 0 : 1);
  }
  EXPECT_EQ(object->GetRefCount(), 1u);
  EXPECT_EQ(TestExtension::made - made0, c.extensionsMade);
  object->Release();
}

INSTANTIATE_TEST_SUITE_P(Sources, TypedHandleCast, testing::ValuesIn(kCastCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TypedHandle, NullSourceGivesNull) {
  IVOKRtTestItf_var h(static_cast<VOKBaseUnknown*>(nullptr));
  EXPECT_TRUE(!h);
  EXPECT_THROW(h->Answer(), VOKNullHandleError);
  VOKBaseUnknown_var none;
  IVOKRtTestItf_var fromNone(none);
  EXPECT_TRUE(!fromNone);
}

TEST_F(TypedHandle, CopyAndMoveDoNotQueryAgain) {
  auto* owner = new VOKObject(kLateType, nullptr);
  const int made0 = TestExtension::made;
  IVOKRtTestItf_var h(owner);
  ASSERT_FALSE(!h);
  IVOKRtTestItf* extension = h;
  EXPECT_EQ(TestExtension::made - made0, 1);
  const int queries0 = TestExtension::queries;
  {
    IVOKRtTestItf_var copy(h);
    EXPECT_EQ(static_cast<IVOKRtTestItf*>(copy), extension);
    EXPECT_EQ(extension->GetRefCount(), 2u);
    IVOKRtTestItf_var assigned;
    assigned = h;
    EXPECT_EQ(extension->GetRefCount(), 3u);
    IVOKRtTestItf_var moved(std::move(copy));
    EXPECT_EQ(extension->GetRefCount(), 3u);
    EXPECT_TRUE(!copy);  // NOLINT(bugprone-use-after-move)
  }
  EXPECT_EQ(TestExtension::made - made0, 1);
  EXPECT_EQ(TestExtension::queries - queries0, 0);
  EXPECT_EQ(extension->GetRefCount(), 1u);
  EXPECT_EQ(owner->GetRefCount(), 2u);

  // Reassigning from an object without the interface drops the extension.
  auto* plain = new Counting;
  const int destroyed0 = TestExtension::destroyed;
  h = plain;
  EXPECT_TRUE(!h);
  EXPECT_EQ(TestExtension::destroyed - destroyed0, 1);
  EXPECT_EQ(owner->GetRefCount(), 1u);
  EXPECT_EQ(plain->GetRefCount(), 1u);
  plain->Release();
  owner->Release();
}

}  // namespace

// --- VOKRef: the holder of a concrete class --------------------------------------

namespace {

// Each member's effect on the count of the object it is given and of the one
// it held, as its comment promises.
struct RefCase {
  const char* label;
  void (*apply)(VOKRef<Counting>& holder, Counting* other);
  unsigned long heldAfter;   // references on the object held before (it starts with 2: maker + holder)
  unsigned long otherAfter;  // references on `other` (it starts with 1: the maker's)
  enum Holds { kNothing, kHeld, kOther } holds;
};
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.label; }

class RefMembers : public testing::TestWithParam<RefCase> {};

TEST_P(RefMembers, TakeExactlyTheReferencesTheySay) {
  auto* held = new Counting;
  auto* other = new Counting;
  {
    VOKRef<Counting> holder(held);
    ASSERT_EQ(held->GetRefCount(), 2u);
    GetParam().apply(holder, other);
    EXPECT_EQ(held->GetRefCount(), GetParam().heldAfter);
    EXPECT_EQ(other->GetRefCount(), GetParam().otherAfter);
    Counting* const expected[] = {nullptr, held, other};
    EXPECT_EQ(holder.get(), expected[GetParam().holds]);
  }
  // The holder's own reference, whatever it held, went with it: the makers'
  // references are the last.
  EXPECT_EQ(held->Release(), 0u);
  EXPECT_EQ(other->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Members, RefMembers,
    testing::Values(
        RefCase{"AssignTakesOne", [](VOKRef<Counting>& h, Counting* o) { h = o; }, 1, 2, RefCase::kOther},
        RefCase{"AttachAdopts",
                [](VOKRef<Counting>& h, Counting* o) {
                  o->AddRef();  // the reference handed over
                  h.Attach(o);
                },
                1, 2, RefCase::kOther},
        RefCase{"DetachGivesItsReference",
                [](VOKRef<Counting>& h, Counting*) { h.Detach()->Release(); }, 1, 1, RefCase::kNothing},
        RefCase{"ResetDrops", [](VOKRef<Counting>& h, Counting*) { h.Reset(); }, 1, 1, RefCase::kNothing},
        RefCase{"PutDropsThenReceives",
                [](VOKRef<Counting>& h, Counting* o) {
                  Counting** out = h.put();
                  EXPECT_EQ(*out, nullptr);
                  o->AddRef();  // what an out-parameter delivers
                  *out = o;
                },
                1, 2, RefCase::kOther},
        RefCase{"MoveAssignTransfers",
                [](VOKRef<Counting>& h, Counting* o) { h = VOKRef<Counting>(o); }, 1, 2, RefCase::kOther},
        RefCase{"SelfAssignKeeps",
                [](VOKRef<Counting>& h, Counting*) {
                  VOKRef<Counting>& same = h;
                  h = same;
                },
                2, 1, RefCase::kHeld}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RefHolder, AssigningWhatOnlyTheOldObjectKeepsAlive) {
  // The new object is referenced before the old one (its last holder) goes.
  struct Keeper : Counting {
    VOKRef<Counting> kept;
  };
  auto* inner = new Counting;
  auto* keeper = new Keeper;
  keeper->kept = inner;
  inner->Release();  // held by the keeper alone
  VOKRef<Counting> holder = VOKRef<Counting>::Adopt(keeper);
  holder = keeper->kept.get();
  EXPECT_EQ(holder.get(), inner);
  EXPECT_EQ(inner->GetRefCount(), 1u);
}

}  // namespace
}  // namespace vok::test
