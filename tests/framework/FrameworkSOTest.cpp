// Sets of objects: entries, iteration, references, storage failure.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "FrameworkTestSupport.h"
#include "VOKRuntimeProbe.h"
#include "VOKSO.h"

using vok::test::MakeObject;
using vok::test::RefCounts;
using vok::test::ReleaseAll;

namespace vok::test {
namespace {

// The position of the iteration is kept in the set itself, so a second iteration of the same set
// restarts the first. Null can serve as the end mark because AddElement refuses null objects.
std::vector<VOKBaseUnknown*> Iterate(VOKSO& set) {
  std::vector<VOKBaseUnknown*> seen;
  set.InitElementList();
  while (VOKBaseUnknown* e = set.NextElement()) seen.push_back(e);
  return seen;
}

TEST(FrameworkSO, HoldsOneReferencePerEntryAndIteratesInOrder) {
  std::vector<VOKBaseUnknown*> objects{MakeObject(), MakeObject()};
  auto* set = new VOKSO(4);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->AddElement(objects[0]), 1);
  EXPECT_EQ(set->AddElement(objects[1]), 1);
  EXPECT_EQ(set->AddElement(objects[0]), 1) << "duplicates are allowed by default";

  EXPECT_EQ(set->GetSize(), 3);
  // References follow entries, not distinct objects: the first object is in twice, so 1 + 2 = 3,
  // and the second once, so 1 + 1 = 2.
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{3, 2}));
  const std::vector<VOKBaseUnknown*> expected{objects[0], objects[1], objects[0]};
  EXPECT_EQ(Iterate(*set), expected);
  EXPECT_EQ(set->NextElement(), nullptr) << "stays at the end";
  EXPECT_EQ(Iterate(*set), expected) << "InitElementList restarts";
  EXPECT_EQ(set->GetElement(1), objects[1]);
  // Index 3 is one past the last of the three entries and gives null.
  EXPECT_EQ(set->GetElement(3), nullptr);
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{3, 2})) << "iteration takes no references";

  set->Release();
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{1, 1}));
  ReleaseAll(objects);
}

struct AddCase {
  const char* label;
  bool nullObject;
  // Enters the object once before the call under test, which makes that call a duplicate.
  bool alreadyIn;
  int allowDuplicates;
  int expected;  // result, also the growth of size and of the object's count
};
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.label; }

class FrameworkSOAdd : public testing::TestWithParam<AddCase> {};

TEST_P(FrameworkSOAdd, EntersOrRefusesAndReportsEveryCall) {
  const AddCase& c = GetParam();
  VOKBaseUnknown* object = MakeObject();
  auto* set = new VOKSO();
  if (c.alreadyIn) set->AddElement(object);
  // Size and count are read after the optional first entry, so the differences below belong to the
  // tested call alone.
  const int sizeBefore = set->GetSize();
  const unsigned long refsBefore = object->GetRefCount();

  // Recording starts only now, so the AddElement of the setup does not appear in the log.
  vok::test::TraceLog log;
  EXPECT_EQ(set->AddElement(c.nullObject ? nullptr : object, c.allowDuplicates), c.expected);

  EXPECT_EQ(set->GetSize(), sizeBefore + c.expected);
  EXPECT_EQ(object->GetRefCount(), refsBefore + static_cast<unsigned long>(c.expected));
  // Exactly one entry is expected in every case, also when the object is null or a refused
  // duplicate: the trace reports the call, not its success.
  EXPECT_EQ(log.Entries(), (std::vector<vok::test::TraceLog::Entry>{{"SO::AddElement", set}}));
  set->Release();
  EXPECT_EQ(object->GetRefCount(), 1u);
  object->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameworkSOAdd,
                         testing::Values(AddCase{"New", false, false, 1, 1},
                                         AddCase{"NewWithoutDuplicates", false, false, 0, 1},
                                         AddCase{"DuplicateAllowed", false, true, 1, 1},
                                         AddCase{"DuplicateRefused", false, true, 0, 0},
                                         AddCase{"NullObject", true, false, 1, 0}),
                         [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.label); });

TEST(FrameworkSO, CopyAndAssignmentReferenceTheirOwnEntries) {
  std::vector<VOKBaseUnknown*> objects{MakeObject(), MakeObject()};
  auto* a = new VOKSO();
  a->AddElement(objects[0]);
  auto* b = new VOKSO(*a);
  EXPECT_EQ(b->GetRefCount(), 1u);
  // The first object is held by its creator, by `a` and by the copy, which makes 3. The second is
  // in no set yet.
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{3, 1}));

  b->AddElement(objects[1]);
  *a = *b;
  *a = *a;
  // After the assignment `a` has the two entries of `b`, and the self-assignment that follows must
  // leave them as they are.
  EXPECT_EQ(Iterate(*a), (std::vector<VOKBaseUnknown*>{objects[0], objects[1]}));
  // Each object now has three holders: its creator, `a` and `b`. A reference leaked or dropped by
  // either assignment would change these numbers.
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{3, 3}));
  EXPECT_EQ(a->GetRefCount(), 1u);

  a->Release();
  b->Release();
  EXPECT_EQ(RefCounts(objects), (std::vector<unsigned long>{1, 1}));
  ReleaseAll(objects);
}

TEST(FrameworkSO, NoStorageYieldsNullWithoutConstructing) {
  const std::size_t liveBefore = VOKProbe::LiveCount();
  // Lets no allocation through first and then fails a single one, so `failed` is hit and `next` is
  // not.
  VOKProbe::FailAllocations(0, 1);
  VOKSO* failed = new VOKSO(8);
  VOKSO* next = new VOKSO();
  VOKProbe::ClearFaults();

  EXPECT_EQ(failed, nullptr);
  ASSERT_NE(next, nullptr) << "only one allocation was to fail";
  // Only `next` adds a live object. When a non-throwing operator new returns null, the language
  // skips the constructor, so the failed one never counted as alive.
  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore + 1);
  next->Release();
}

}  // namespace
}  // namespace vok::test
