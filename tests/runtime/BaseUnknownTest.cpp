// VOKBaseUnknown: reference counting, identity queries, class-level storage
// and the virtual table layout other modules are compiled against.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"
#include "VOKMetaClass.h"

using vok::test::Counting;
using vok::test::Delta;

namespace vok::test {
namespace {

// Counting keeps its tallies in static members that run on across tests in one process, so the
// fixture notes their values in SetUp and the tests look only at the growth since then.
class BaseUnknown : public testing::Test {
 protected:
  void SetUp() override {
    constructed0_ = Counting::constructed;
    destroyed0_ = Counting::destroyed;
  }
  int Constructed() const { return Counting::constructed - constructed0_; }
  int Destroyed() const { return Counting::destroyed - destroyed0_; }

 private:
  int constructed0_ = 0;
  int destroyed0_ = 0;
};

// A new object starts with the one reference its creator holds. The count goes 1, 2, 3 and back,
// and the object must still be alive at 1; only the Release that returns 0 destroys it.
TEST_F(BaseUnknown, CountsReferencesAndLastReleaseDestroys) {
  auto* o = new Counting;
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetRefCount(), 1u);
  EXPECT_EQ(Constructed(), 1);
  EXPECT_EQ(o->AddRef(), 2u);
  EXPECT_EQ(o->AddRef(), 3u);
  EXPECT_EQ(o->GetRefCount(), 3u);
  EXPECT_EQ(o->Release(), 2u);
  EXPECT_EQ(o->Release(), 1u);
  EXPECT_EQ(Destroyed(), 0);
  EXPECT_EQ(o->Release(), 0u);
  EXPECT_EQ(Destroyed(), 1);
}

// The source holds three references when it is copied, so a count copied along with the other
// members would show as 3 instead of 1. The copy's end must also leave the source's count alone.
TEST_F(BaseUnknown, CopyIsANewObjectWithOneReference) {
  auto* source = new Counting;
  source->AddRef();
  source->AddRef();
  auto* copy = new Counting(*source);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->GetRefCount(), 1u);
  EXPECT_EQ(source->GetRefCount(), 3u);
  // Two, because copy construction is tallied like any other construction.
  EXPECT_EQ(Constructed(), 2);
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(Destroyed(), 1);
  EXPECT_EQ(source->GetRefCount(), 3u);
  source->Release();
  source->Release();
  source->Release();
  EXPECT_EQ(Destroyed(), 2);
}

// The count belongs to the object's holders, not to its value. Had assignment carried the source's
// 3 over the target's 2, the two Releases below would leave the target alive with one reference.
TEST_F(BaseUnknown, CopyAssignmentKeepsTheTargetsCount) {
  auto* source = new Counting;
  auto* target = new Counting;
  source->AddRef();
  source->AddRef();  // source 3
  target->AddRef();  // target 2
  *target = *source;
  EXPECT_EQ(target->GetRefCount(), 2u);
  EXPECT_EQ(source->GetRefCount(), 3u);
  target->Release();
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(Destroyed(), 1);
  source->Release();
  source->Release();
  source->Release();
  EXPECT_EQ(Destroyed(), 2);
}

struct Identity {
  const char* name;
  const IID* iid;
};
// googletest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Identity& c, std::ostream* os) { *os << c.name; }

class IdentityQuery : public testing::TestWithParam<Identity> {};

TEST_P(IdentityQuery, AnswersWithItselfAndOneMoreReference) {
  auto* o = new Counting;
  // A non-null marker, so that the check on out proves the query wrote to it.
  void* out = reinterpret_cast<void*>(0x1);
  ASSERT_EQ(o->QueryInterface(*GetParam().iid, &out), S_OK);
  EXPECT_EQ(out, static_cast<IUnknown*>(o));
  EXPECT_EQ(o->GetRefCount(), 2u);
  // Gives back the reference the query added, 2 to 1, so that the Release below is the last one.
  vok::test::As<VOKBaseUnknown>(out)->Release();
  EXPECT_EQ(o->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, IdentityQuery,
                         testing::Values(Identity{"IUnknown", &IID_IUnknown},
                                         Identity{"VOKBaseUnknown", &IID_VOKBaseUnknown}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed query must overwrite the caller's pointer with null and take no reference. A caller
// that ignored the result would otherwise use a stale pointer, or the object would never be
// destroyed.
TEST_F(BaseUnknown, QueryFailuresLeaveNullAndCountUnchanged) {
  auto* o = new Counting;
  EXPECT_EQ(o->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  void* out = reinterpret_cast<void*>(0x1);
  // Nothing is registered for the late type of a plain object.
  EXPECT_EQ(o->QueryInterface(IID_IVOKRtAbsent, &out), VOK_E_NOLATETYPE);
  EXPECT_EQ(out, nullptr);
  // Set again before each query, since the previous one left null there and the next check would
  // pass without any write.
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(o->QueryInterface("VOKRtNoSuchInterfaceName", &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(0x1);
  // A null name gets the same answer as an unknown one.
  EXPECT_EQ(o->QueryInterface(static_cast<const char*>(nullptr), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Still the creator's single reference after all four failed queries.
  EXPECT_EQ(o->GetRefCount(), 1u);
  o->Release();
}

TEST_F(BaseUnknown, AutomationOperationsAreNotImplemented) {
  auto* o = new Counting;
  unsigned int count = 5, argError = 0;
  void* info = nullptr;
  long id = 0;
  char* names[] = {nullptr};
  EXPECT_EQ(o->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(o->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(o->GetIDsOfNames(IID_IUnknown, names, 1, 0, &id), E_NOTIMPL);
  EXPECT_EQ(o->Invoke(0, IID_IUnknown, 0, 0, nullptr, nullptr, nullptr, &argError), E_NOTIMPL);
  EXPECT_EQ(o->ChangeComponentState(0, 1), E_NOTIMPL);
  EXPECT_EQ(o->GetRefCount(), 1u);
  o->Release();
}

TEST_F(BaseUnknown, DescribesItselfThroughItsMetaClass) {
  auto* a = new Counting;
  auto* b = new Counting;
  EXPECT_STREQ(a->IsA(), "VOKBaseUnknown");
  EXPECT_EQ(a->GetMetaObject(), VOKBaseUnknown::MetaObject());
  // Addresses are compared, not values: the meta-class must refer to the global identifier itself,
  // not to an equal copy.
  EXPECT_EQ(&VOKBaseUnknown::MetaObject()->GetClassId(), &IID_VOKBaseUnknown);
  EXPECT_EQ(&VOKBaseUnknown::ClassId(), &IID_VOKBaseUnknown);
  EXPECT_STREQ(VOKBaseUnknown::ClassName(), "VOKBaseUnknown");
  EXPECT_STREQ(VOKBaseUnknown::MetaObject()->GetFWname(), "VOKObjectRuntime");
  EXPECT_EQ(a->IsAKindOf("VOKBaseUnknown"), 1);
  EXPECT_EQ(a->IsAKindOf("VOKObject"), 0);
  EXPECT_EQ(a->IsNull(), 0);
  EXPECT_EQ(a->GetImpl(), a);
  EXPECT_EQ(a->IsEqual(a), 1);
  EXPECT_EQ(a->IsEqual(b), 0);
  // Null is a valid argument and equals no object.
  EXPECT_EQ(a->IsEqual(nullptr), 0);
  a->Release();
  b->Release();
}

// The first use of the base meta-class makes it once, enters it in the
// dictionary and names its framework; later uses make nothing.
VOK_FRESH_PROCESS_TEST(BaseUnknownFresh, MetaObjectIsMadeOnceOnFirstUse) {
  // Holds only in a process where nothing has used the meta-class yet, since an entry made by an
  // earlier test would still be there.
  ASSERT_EQ(VOKFindDictionaryEntry("VOKBaseUnknown"), nullptr);
  const auto before = VOKProbe::Snapshot();
  VOKMetaClass* meta = VOKBaseUnknown::MetaObject();
  auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.metaClassConstructions, 1);
  EXPECT_EQ(d.addDictionary, 1);
  EXPECT_EQ(d.setFWname, 1);
  const info_dic* entry = VOKFindDictionaryEntry("VOKBaseUnknown");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->classId, &IID_VOKBaseUnknown);
  EXPECT_EQ(entry->typeId, &CLSID_VOKMetaClass);
  EXPECT_EQ(entry->object, meta);

  // A second snapshot, so that the creation counted above does not enter the second difference.
  const auto again = VOKProbe::Snapshot();
  EXPECT_EQ(VOKBaseUnknown::MetaObject(), meta);
  d = Delta(again, VOKProbe::Snapshot());
  EXPECT_EQ(d.metaClassConstructions, 0);
  EXPECT_EQ(d.addDictionary, 0);
}

// A fault while entering the first meta-class leaves nothing behind (the
// ASan build checks for a leak) and the next use succeeds.
VOK_FRESH_PROCESS_TEST(BaseUnknownFresh, MetaObjectSurvivesAFaultOnFirstUse) {
  // Arms the fault for one dictionary entry, which the first call uses up; the retry below then
  // runs undisturbed.
  VOKProbe::ThrowOnAddDictionary(1);
  EXPECT_THROW(VOKBaseUnknown::MetaObject(), VOKInjectedFault);
  // Taken after the throw, so the one construction counted below belongs to the retry. It shows
  // that the meta-class of the failed attempt is not reused.
  const auto before = VOKProbe::Snapshot();
  VOKMetaClass* meta = VOKBaseUnknown::MetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).metaClassConstructions, 1);
  const info_dic* entry = VOKFindDictionaryEntry("VOKBaseUnknown");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->object, meta);
}

// --- Class-level storage ------------------------------------------------------

TEST_F(BaseUnknown, FailedStorageYieldsNullWithoutConstructing) {
  // Skip none, fail one: the very next object allocation fails.
  VOKProbe::FailAllocations(0, 1);
  const auto before = VOKProbe::Snapshot();
  auto* o = new Counting;
  // When a non-throwing class operator new returns null, the language skips the constructor and
  // the new expression yields null. Callers therefore have to test the pointer; no exception tells
  // them.
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(Constructed(), 0);
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).failedAllocations, 1);
  auto* next = new Counting;  // the fault was used up
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(Constructed(), 1);
  next->Release();
}

// The first skip allocations succeed, the next count fail, and later ones succeed again.
struct AllocationFault {
  long skip;
  long count;
};
void PrintTo(const AllocationFault& f, std::ostream* os) {
  *os << "skip " << f.skip << ", fail " << f.count;
}

class FailAllocations : public testing::TestWithParam<AllocationFault> {};

TEST_P(FailAllocations, FailsExactlyTheArmedAllocations) {
  const auto [skip, count] = GetParam();
  // This suite does not derive from the BaseUnknown fixture, so it takes its own starting value.
  const int constructed0 = Counting::constructed;
  VOKProbe::FailAllocations(skip, count);
  const auto before = VOKProbe::Snapshot();
  // Two allocations more than the fault covers, to see that it ends. With skip 2 and count 2 there
  // are six: numbers 2 and 3 fail, and four objects are constructed.
  const long total = skip + count + 2;
  std::vector<Counting*> made;
  for (long i = 0; i < total; ++i) made.push_back(new Counting);
  const auto d = Delta(before, VOKProbe::Snapshot());
  for (long i = 0; i < total; ++i) {
    const bool shouldFail = i >= skip && i < skip + count;
    EXPECT_EQ(made[i] == nullptr, shouldFail) << "allocation " << i;
  }
  EXPECT_EQ(Counting::constructed - constructed0, total - count);
  EXPECT_EQ(d.failedAllocations, count);
  // Failed attempts are counted too, hence total and not total - count. The vector's own storage
  // does not pass through the class's operator new and adds nothing.
  EXPECT_EQ(d.objectAllocations, total);  // the ledger is on in tests
  for (Counting* o : made)
    if (o) o->Release();
}

INSTANTIATE_TEST_SUITE_P(Faults, FailAllocations,
                         testing::Values(AllocationFault{0, 1}, AllocationFault{1, 1},
                                         AllocationFault{3, 1}, AllocationFault{2, 2}));

// --- Virtual table --------------------------------------------------------------

// Itanium ABI: a pointer to a virtual member function is {1 + byte offset of
// its slot, this-adjustment}.
template <class Pmf>
std::size_t SlotOf(Pmf pmf) {
  // The two words described above; a pointer of another size could not be read this way.
  static_assert(sizeof(Pmf) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &pmf, sizeof words);
  EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual function";
  EXPECT_EQ(words[1], 0u) << "unexpected this-adjustment";
  // Release, for example, is stored as 17 with 8-byte pointers: (17 - 1) / 8 gives slot 2.
  return (words[0] - 1) / sizeof(void*);
}

// The table pointer is the first word of the object and points at slot 0. Copying the bytes reads
// it without accessing the object through an unrelated type.
void* const* VtableOf(const VOKBaseUnknown* o) {
  void* const* table;
  std::memcpy(&table, static_cast<const void*>(o), sizeof table);
  return table;
}

using B = VOKBaseUnknown;

// Modules already compiled call these operations by slot number, so adding, removing or reordering
// a virtual function shifts the later slots and breaks them. No member pointer to a destructor can
// be formed; slots 8 and 9 show only as the gap between 7 and 10.
TEST(BaseUnknownLayout, SixteenOperationsInTheirFixedSlots) {
  struct Row {
    const char* name;
    std::size_t slot;
    std::size_t expected;
  };
  const Row rows[] = {
      {"QueryInterface(iid)", SlotOf(static_cast<long (B::*)(const GUID&, void**)>(&B::QueryInterface)), 0},
      {"AddRef", SlotOf(&B::AddRef), 1},
      {"Release", SlotOf(&B::Release), 2},
      {"GetTypeInfoCount", SlotOf(&B::GetTypeInfoCount), 3},
      {"GetTypeInfo", SlotOf(&B::GetTypeInfo), 4},
      {"GetIDsOfNames", SlotOf(&B::GetIDsOfNames), 5},
      {"Invoke", SlotOf(&B::Invoke), 6},
      {"QueryInterface(name)", SlotOf(static_cast<long (B::*)(const char*, void**)>(&B::QueryInterface)), 7},
      // 8 and 9: the complete-object and deleting destructors.
      {"GetMetaObject", SlotOf(&B::GetMetaObject), 10},
      {"IsA", SlotOf(&B::IsA), 11},
      {"IsAKindOf", SlotOf(&B::IsAKindOf), 12},
      {"GetImpl", SlotOf(&B::GetImpl), 13},
      {"IsNull", SlotOf(&B::IsNull), 14},
      {"IsEqual", SlotOf(&B::IsEqual), 15},
      {"ChangeComponentState", SlotOf(&B::ChangeComponentState), 16},
  };
  for (const Row& r : rows) EXPECT_EQ(r.slot, r.expected) << r.name;
}

TEST_F(BaseUnknown, RawSlotsReachTheOperations) {
  auto* o = new Counting;
  void* const* table = VtableOf(o);
  using AddRefSlot = unsigned long (*)(VOKBaseUnknown*);
  using DeletingDestructorSlot = void (*)(VOKBaseUnknown*);
  // Under this ABI a member function can be called like a plain function that takes the object as
  // its first argument.
  auto addRef = reinterpret_cast<AddRefSlot>(table[SlotOf(&B::AddRef)]);
  EXPECT_EQ(addRef(o), 2u);
  EXPECT_EQ(o->GetRefCount(), 2u);
  EXPECT_EQ(o->Release(), 1u);
  // Slot 9, the deleting destructor, destroys and frees (ASan checks the free).
  auto destroy = reinterpret_cast<DeletingDestructorSlot>(table[9]);
  // Bypasses the count altogether, so no Release may follow.
  destroy(o);
  EXPECT_EQ(Destroyed(), 1);
}


// --- Destruction through the last Release ---------------------------------------

// An object whose destruction touches its own count, as services do when an
// agent has them release a context that refers back to the agent.
class SelfTouching : public Counting {
 public:
  enum class During { Nothing, HandlePair, AddRefRelease, ExtraRelease };
  explicit SelfTouching(During during) : during_(during) {}
  ~SelfTouching() override {
    switch (during_) {
      case During::Nothing:
        break;
      case During::HandlePair: {
        VOKBaseUnknown_var hold(this);  // a temporary handle on the dying object
        break;
      }
      case During::AddRefRelease:
        // The last Release here brings the count back to where destruction began. If that were
        // zero, it would look like the final reference and destroy the object a second time.
        AddRef();
        AddRef();
        Release();
        Release();
        break;
      case During::ExtraRelease:
        Release();  // drops a reference nobody took: below zero
        break;
    }
  }
  // Still in effect while the destructor body above runs, because the object is a SelfTouching
  // until that body ends. The death test relies on this for the name in the message.
  const char* IsA() const override { return "SelfTouching"; }

 private:
  During during_;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class StabilisedRelease : public BaseUnknown,
                          public testing::WithParamInterface<SelfTouching::During> {};

TEST_P(StabilisedRelease, ReferencesTakenDuringDestructionDestroyOnce) {
  auto* o = new SelfTouching(GetParam());
  o->AddRef();
  EXPECT_EQ(o->Release(), 1u);
  EXPECT_EQ(Destroyed(), 0);
  EXPECT_EQ(o->Release(), 0u);
  EXPECT_EQ(Destroyed(), 1);
}

// ExtraRelease is left out because it ends the process in debug builds; the death test below
// covers it.
INSTANTIATE_TEST_SUITE_P(Temporary, StabilisedRelease,
                         testing::Values(SelfTouching::During::Nothing,
                                         SelfTouching::During::HandlePair,
                                         SelfTouching::During::AddRefRelease));

TEST(BaseUnknownDeathTest, CountBelowZeroStopsNamingTheClass) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is part of debug builds only";
#else
  // Runs each death statement in a newly started copy of the test program instead of a bare fork,
  // which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* o = new SelfTouching(SelfTouching::During::ExtraRelease);
        o->Release();
      },
      "reference count of a SelfTouching went below zero");
  // Wrapped past zero on a live object: a class whose storage stays valid so
  // that the second Release is not a use of freed memory.
  EXPECT_DEATH(
      {
        alignas(Counting) static unsigned char storage[sizeof(Counting)];
        struct Kept : Counting {
          // The storage is a static array, so it must not go to the heap's delete. Doing nothing
          // here also keeps the bytes in place for the second Release.
          static void operator delete(void*) noexcept {}
          const char* IsA() const override { return "Kept"; }
        };
        auto* o = ::new (storage) Kept;
        o->Release();
        o->Release();
      },
      "went below zero");
#endif
}

}  // namespace
}  // namespace vok::test
