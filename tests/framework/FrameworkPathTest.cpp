// Paths: building, sub-paths by interface, walks, copies and assignment.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <vector>

#include "FrameworkTestSupport.h"
#include "VOKPathElement.h"
#include "VOKRuntimeProbe.h"

using vok::test::MakeObject;
using vok::test::RefCounts;
using vok::test::ReleaseAll;

namespace vok::test {
namespace {

// A path over `objects`, root first; one reference for the caller.
VOKPathElement* MakePath(const std::vector<VOKBaseUnknown*>& objects) {
  // The new path starts with one reference, which passes to the caller. AddChildElement takes a
  // reference of its own on each object, so the caller's references stay the caller's to release.
  auto* path = new VOKPathElement();
  for (VOKBaseUnknown* o : objects) path->AddChildElement(o);
  return path;
}

// The pointers come back without added references, so the result is good only while the path or
// someone else still holds the elements.
std::vector<VOKBaseUnknown*> Elements(const VOKPathElement& path) {
  std::vector<VOKBaseUnknown*> out;
  for (int i = 0; i < path.GetSize(); ++i) out.push_back(path[i]);
  return out;
}

TEST(FrameworkPathBuild, EachElementIsHeldOnceAndReleasedWithThePath) {
  std::vector<VOKBaseUnknown*> objects{MakeObject(), MakeObject(), MakeObject()};
  auto* path = new VOKPathElement(objects[0]);
  EXPECT_EQ(path->AddChildElement(objects[1]), 1);
  // A null child is refused with 0 and leaves no gap: the next object lands at index 2, which the
  // size of 3 below confirms.
  EXPECT_EQ(path->AddChildElement(nullptr), 0);
  EXPECT_EQ(path->AddChildElement(objects[2]), 1);

  ASSERT_EQ(path->GetSize(), 3);
  EXPECT_EQ(Elements(*path), objects);
  EXPECT_EQ(path->At(1), objects[1]);
  EXPECT_EQ(path->GetRoot(), objects[0]);
  EXPECT_EQ(path->GetLeaf(), objects[2]);
  // An index off either end, here -1 and one past the last, gives null.
  EXPECT_EQ(path->At(-1), nullptr);
  EXPECT_EQ(path->At(3), nullptr);
  // Each count of 2 is one reference from MakeObject plus one from the path.
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{2, 2, 2}));
  EXPECT_EQ(path->GetRefCount(), 1u);

  // This drops the path's only reference, so the path goes away and gives back its hold on each
  // element, taking the counts from 2 to 1.
  path->Release();
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{1, 1, 1}));
  ReleaseAll(objects);
}

TEST(FrameworkPathBuild, NullObjectMakesAnEmptyPath) {
  // The null is not entered as an element. The size therefore stays 0, and with nothing to point
  // at, both ends are null.
  auto* path = new VOKPathElement(nullptr);
  EXPECT_EQ(path->GetSize(), 0);
  EXPECT_EQ(path->GetLeaf(), nullptr);
  EXPECT_EQ(path->GetRoot(), nullptr);
  EXPECT_STREQ(path->IsA(), "VOKPathElement");
  path->Release();
}

// --- GetSubPath ---------------------------------------------------------------

struct SubPathCase {
  // The label also becomes the suffix of the test's name, so it must be unique within the suite
  // and hold only letters, digits and underscores.
  const char* label;
  std::vector<bool> offers;  // per element, root first: offers VOKISpecImportManager
  const char* interfaceName;
  int expectedSize;  // 0: no sub-path
};
// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const SubPathCase& c, std::ostream* os) { *os << c.label; }

class FrameworkPathSubPath : public testing::TestWithParam<SubPathCase> {
 protected:
  // The fixture is built before the test body and destroyed after it, so the extension stays
  // registered for as long as the paths are searched.
  vok::test::ImportableType importable_;
};

// The result must be the path from the root down to the deepest element that offers the interface.
// With {true, false, true, false} the deepest is index 2, so the sub-path holds indices 0 to 2 and
// its size is 3.
TEST_P(FrameworkPathSubPath, EndsAtDeepestElementOfferingTheInterface) {
  const SubPathCase& c = GetParam();
  std::vector<VOKBaseUnknown*> objects;
  for (bool offers : c.offers) objects.push_back(MakeObject(offers));
  VOKPathElement* path = MakePath(objects);
  // Taken after the objects and the path exist, so a later difference can only come from
  // GetSubPath.
  const std::size_t liveBefore = VOKProbe::LiveCount();

  VOKPathElement* sub = path->GetSubPath(c.interfaceName);

  if (c.expectedSize == 0) {
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(VOKProbe::LiveCount(), liveBefore) << VOKProbe::DescribeLiveObjects();
  } else {
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetRefCount(), 1u);
    // Every extension made by the search is gone again: only the sub-path is new.
    EXPECT_EQ(VOKProbe::LiveCount(), liveBefore + 1) << VOKProbe::DescribeLiveObjects();
    // The expected size counts elements from the root, so it must not exceed the length of
    // `offers`.
    std::vector<VOKBaseUnknown*> prefix(objects.begin(), objects.begin() + c.expectedSize);
    EXPECT_EQ(Elements(*sub), prefix);
    // Elements of the sub-path have three holders: the creator, the full path and the sub-path.
    // Those below it have only the first two.
    for (std::size_t i = 0; i < objects.size(); ++i)
      EXPECT_EQ(objects[i]->GetRefCount(), i < prefix.size() ? 3u : 2u) << "element " << i;
    sub->Release();
  }
  // Both branches must end at 2 per object. An extension left over from the search would show here
  // as well, because it holds a reference on its owner.
  EXPECT_EQ(RefCounts(objects), std::vector<unsigned long>(objects.size(), 2));
  EXPECT_EQ(path->GetRefCount(), 1u);
  path->Release();
  ReleaseAll(objects);
}

// In UnknownInterfaceName and NullName the elements do offer the import interface, so the null
// result there is due to the name asked for and not to the elements.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkPathSubPath,
    testing::Values(SubPathCase{"LeafOffers", {false, false, true}, "VOKISpecImportManager", 3},
                    SubPathCase{"DeepestOfSeveral", {true, false, true, false}, "VOKISpecImportManager", 3},
                    SubPathCase{"OnlyTheRoot", {true, false, false}, "VOKISpecImportManager", 1},
                    SubPathCase{"NoElementOffers", {false, false}, "VOKISpecImportManager", 0},
                    SubPathCase{"UnknownInterfaceName", {true, true}, "FwTestNoSuchInterface", 0},
                    SubPathCase{"NullName", {true}, nullptr, 0},
                    SubPathCase{"EmptyPath", {}, "VOKISpecImportManager", 0}),
    [](const testing::TestParamInfo<SubPathCase>& info) { return std::string(info.param.label); });

TEST(FrameworkPathSubPathStorage, NoStorageForTheResultLeavesNothingBehind) {
  vok::test::ImportableType importable;
  // Only the root offers the interface, so the search has to get past the leaf and succeed at the
  // root before it needs storage for a sub-path.
  std::vector<VOKBaseUnknown*> objects{MakeObject(true), MakeObject(false)};
  VOKPathElement* path = MakePath(objects);
  const std::size_t liveBefore = VOKProbe::LiveCount();

  // The search makes one extension (for the root), then the result fails.
  VOKProbe::FailAllocations(1, 1);
  EXPECT_EQ(path->GetSubPath("VOKISpecImportManager"), nullptr);
  // Cleared straight after the call under test, so that no armed fault can reach a later
  // allocation.
  VOKProbe::ClearFaults();

  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore) << VOKProbe::DescribeLiveObjects();
  // A count of 3 on the root would mean that the extension made for it is still alive.
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{2, 2}));
  path->Release();
  ReleaseAll(objects);
}

// --- Walk from the leaf -------------------------------------------------------

struct WalkCase {
  const char* label;
  // A pointer to member lets one test body run with either init function. Since C++17 noexcept is
  // part of this type, so a function without it would not convert.
  void (VOKPathElement::*init)() noexcept;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.label; }

class FrameworkPathWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(FrameworkPathWalk, GoesFromLeafToRootThenGivesNull) {
  std::vector<VOKBaseUnknown*> objects{MakeObject(), MakeObject(), MakeObject()};
  VOKPathElement* path = MakePath(objects);
  EXPECT_EQ(path->NextFatherElement(), nullptr) << "no walk started yet";

  // The second round starts from a finished walk and so shows that the init call really goes back
  // to the leaf.
  for (int round = 0; round < 2; ++round) {
    (path->*GetParam().init)();
    std::vector<VOKBaseUnknown*> seen;
    while (VOKBaseUnknown* e = path->NextFatherElement()) seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<VOKBaseUnknown*>{objects[2], objects[1], objects[0]})) << "round " << round;
    // The loop above has already used up one null. This further call shows that the walk stays at
    // its end and does not wrap round to the leaf.
    EXPECT_EQ(path->NextFatherElement(), nullptr);
  }
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{2, 2, 2})) << "walks take no references";

  // This path lives on the stack and ends with its scope, so unlike the others it gets no Release.
  VOKPathElement empty;
  (empty.*GetParam().init)();
  EXPECT_EQ(empty.NextFatherElement(), nullptr);
  path->Release();
  ReleaseAll(objects);
}

INSTANTIATE_TEST_SUITE_P(BothInits, FrameworkPathWalk,
                         testing::Values(WalkCase{"InitToLeafObject", &VOKPathElement::InitToLeafObject},
                                         WalkCase{"InitToLeafElement", &VOKPathElement::InitToLeafElement}),
                         [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.label); });

// --- Copy and assignment -----------------------------------------------------

struct AssignCase {
  const char* label;
  // Root first. Each index must lie within the four objects of the pool, and an index may repeat,
  // which enters the same object more than once.
  std::vector<int> source;  // indices into a pool of objects
  std::vector<int> target;
  // When set, the source path is assigned to itself and the `target` list is not used.
  bool self;
};
void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.label; }

class FrameworkPathAssign : public testing::TestWithParam<AssignCase> {};

TEST_P(FrameworkPathAssign, ReferencesNewElementsAndReleasesOldOnes) {
  const AssignCase& c = GetParam();
  std::vector<VOKBaseUnknown*> pool{MakeObject(), MakeObject(), MakeObject(), MakeObject()};
  // Turns indices into pool pointers. It takes no references, so the same list can be picked again
  // later for the comparison.
  auto pick = [&](const std::vector<int>& idx) {
    std::vector<VOKBaseUnknown*> out;
    for (int i : idx) out.push_back(pool[static_cast<std::size_t>(i)]);
    return out;
  };
  VOKPathElement* source = MakePath(pick(c.source));
  VOKPathElement* target = c.self ? source : MakePath(pick(c.target));
  // Starts a walk on the target. Without it NextFatherElement would give null in any case, and the
  // check that assignment ends the walk would prove nothing.
  target->InitToLeafElement();

  VOKPathElement& result = (*target = *source);

  EXPECT_EQ(&result, target);
  EXPECT_EQ(Elements(*target), pick(c.source));
  EXPECT_TRUE(target->IsSame(*source));
  EXPECT_EQ(target->NextFatherElement(), nullptr) << "assignment ends the walk";
  // Reference counts belong to each path and must not be carried over by the assignment.
  EXPECT_EQ(target->GetRefCount(), 1u);
  EXPECT_EQ(source->GetRefCount(), 1u);
  // In self-assignment one path holds the elements, otherwise both source and target do.
  const int holders = c.self ? 1 : 2;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    // Every entry counts, not every object. For SameObjectTwice object 3 has 2 uses and 2 holders,
    // so 1 + 2 * 2 = 5. In FilledOverFilled object 2 was only in the old target, has 0 uses, and
    // must be back at 1.
    auto uses = std::count(c.source.begin(), c.source.end(), static_cast<int>(i));
    EXPECT_EQ(pool[i]->GetRefCount(), 1u + static_cast<unsigned long>(uses * holders)) << "object " << i;
  }

  // In self-assignment both names mean the same path with a single reference, so it may be
  // released only once.
  if (!c.self) target->Release();
  source->Release();
  EXPECT_EQ(RefCounts(pool), std::vector<unsigned long>(pool.size(), 1));
  ReleaseAll(pool);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkPathAssign,
    testing::Values(AssignCase{"FilledOverFilled", {0, 1}, {2, 3, 2}, false},
                    AssignCase{"SharedElements", {1, 2}, {0, 1}, false},
                    AssignCase{"EmptyOverFilled", {}, {0, 1}, false},
                    AssignCase{"FilledOverEmpty", {0, 1, 2}, {}, false},
                    AssignCase{"SameObjectTwice", {3, 3}, {3}, false},
                    AssignCase{"SelfAssignment", {0, 1, 2}, {}, true}),
    [](const testing::TestParamInfo<AssignCase>& info) { return std::string(info.param.label); });

TEST(FrameworkPathAssignSole, SelfAssignmentKeepsElementsThePathAloneHolds) {
  auto* path = new VOKPathElement(MakeObject());
  // From here on, dropping the old elements before referencing the new ones would destroy the
  // element in the middle of the assignment.
  path->GetLeaf()->Release();  // the path's reference is now the only one
  const std::size_t live = VOKProbe::LiveCount();
  VOKPathElement& alias = *path;
  *path = alias;
  EXPECT_EQ(VOKProbe::LiveCount(), live) << "the element was destroyed";
  ASSERT_EQ(path->GetSize(), 1);
  // Exactly 1 shows that self-assignment neither lost the path's reference nor added a second one.
  EXPECT_EQ(path->GetLeaf()->GetRefCount(), 1u);
  path->Release();
}

TEST(FrameworkPathCopy, CopyIsANewPathHoldingItsOwnReferences) {
  std::vector<VOKBaseUnknown*> objects{MakeObject(), MakeObject()};
  VOKPathElement* path = MakePath(objects);
  // The extra reference makes the original's count 2, so a copy that took the count over along
  // with the elements would be noticed.
  path->AddRef();
  auto* copy = new VOKPathElement(*path);

  EXPECT_EQ(copy->GetRefCount(), 1u) << "a copy starts with its own single reference";
  EXPECT_EQ(path->GetRefCount(), 2u);
  EXPECT_TRUE(copy->IsSame(*path));
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{3, 3}));

  copy->Release();
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{2, 2}));
  // Two releases are needed, one for the reference from MakePath and one for the AddRef above.
  path->Release();
  path->Release();
  ReleaseAll(objects);
}

struct SameCase {
  const char* label;
  std::vector<int> a, b;
  int expected;
};
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.label; }

class FrameworkPathIsSame : public testing::TestWithParam<SameCase> {};

// Both directions are checked because the answer must not depend on which path is asked.
TEST_P(FrameworkPathIsSame, ComparesObjectsInOrder) {
  std::vector<VOKBaseUnknown*> pool{MakeObject(), MakeObject(), MakeObject()};
  auto make = [&](const std::vector<int>& idx) {
    auto* p = new VOKPathElement();
    for (int i : idx) p->AddChildElement(pool[static_cast<std::size_t>(i)]);
    return p;
  };
  VOKPathElement* a = make(GetParam().a);
  VOKPathElement* b = make(GetParam().b);
  EXPECT_EQ(a->IsSame(*b), GetParam().expected);
  EXPECT_EQ(b->IsSame(*a), GetParam().expected);
  a->Release();
  b->Release();
  ReleaseAll(pool);
}

// Prefix guards the length check: a comparison that ran only over the elements of {0, 1} would
// find no difference from {0, 1, 2} and answer 1.
INSTANTIATE_TEST_SUITE_P(Cases, FrameworkPathIsSame,
                         testing::Values(SameCase{"Equal", {0, 1, 2}, {0, 1, 2}, 1},
                                         SameCase{"BothEmpty", {}, {}, 1},
                                         SameCase{"OtherOrder", {0, 1}, {1, 0}, 0},
                                         SameCase{"Prefix", {0, 1}, {0, 1, 2}, 0},
                                         SameCase{"OtherLeaf", {0, 1}, {0, 2}, 0}),
                         [](const testing::TestParamInfo<SameCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vok::test
