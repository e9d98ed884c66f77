// VOKMetaClass, the runtime lock on one thread, and the implementation-class
// meta-class service.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "FreshProcess.h"
#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"
#include "VOKMetaClass.h"
#include "VOKOMGuard.h"

using vok::test::Delta;

namespace vok::test {
namespace {

// The identifiers have static storage, so their addresses stay good for as long as a meta-class
// built on them; KeepsWhatItIsGiven compares those addresses, not the values behind them.
constexpr GUID kGrandId = {0xA0000001, 0x0001, 0x4001, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kParentId = {0xA0000002, 0x0002, 0x4002, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kChildId = {0xA0000003, 0x0003, 0x4003, {3, 3, 3, 3, 3, 3, 3, 3}};

TEST(MetaClass, KeepsWhatItIsGiven) {
  static const char name[] = "VOKRtKept";
  VOKMetaClass second(&kParentId, "VOKRtSecond", nullptr, nullptr, VOKClassKindImplementation);
  VOKMetaClass base(&kGrandId, "VOKRtBase", nullptr, nullptr, VOKClassKindInterface);
  // Base and second are separate objects of different kinds, so swapped constructor arguments
  // would show in the pointer checks below.
  VOKMetaClass meta(&kChildId, name, &base, &second, VOKClassKindImplementation);
  // The meta-class hands back the caller's own GUID rather than a copy, so an identifier passed to
  // the constructor has to outlive it.
  EXPECT_EQ(meta.GetClassIdAddress(), &kChildId);
  EXPECT_EQ(&meta.GetClassId(), &kChildId);
  EXPECT_EQ(meta.GetClassName(), name);  // the same text, not a copy
  EXPECT_EQ(meta.GetBaseMetaClass(), &base);
  EXPECT_EQ(meta.GetSecondMetaClass(), &second);
  EXPECT_EQ(meta.GetTypeOfClass(), VOKClassKindImplementation);
  // The framework name is no constructor argument: it stays null until SetFWname, which keeps the
  // pointer it is given. That is why the text below is static.
  EXPECT_EQ(meta.GetFWname(), nullptr);

  static const char framework[] = "VOKRtFramework";
  const auto before = VOKProbe::Snapshot();
  meta.SetFWname(framework);
  EXPECT_EQ(meta.GetFWname(), framework);
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).setFWname, 1);
}

TEST(MetaClass, ConstructionIsCounted) {
  // The probe's counters run on through the whole process, so the checks take the difference of
  // two snapshots instead of absolute values.
  const auto before = VOKProbe::Snapshot();
  auto* meta = new VOKMetaClass(&kChildId, "VOKRtCounted", nullptr, nullptr, VOKClassKindUnknown);
  VOKMetaClass onStack(&kChildId, "VOKRtCounted", nullptr, nullptr, VOKClassKindUnknown);
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.metaClassConstructions, 2);
  EXPECT_EQ(d.addDictionary, 0);  // a meta-class does not enter itself anywhere
  EXPECT_EQ(d.registerById, 0);
  delete meta;
}

struct KindOfCase {
  int level;  // 0 grand, 1 parent, 2 child
  const char* name;
  int expected;
};

// Each row reads: start level, name asked for, expected answer. {1, "VOKRtChild", 0} starts at the
// parent, whose chain is parent, grand, so the child is not found below it. "VOKRtChil" and
// "VOKRtChildX" would pass a prefix comparison, and "vokrtchild" one that ignores case.
constexpr KindOfCase kKindOf[] = {
    {2, "VOKRtChild", 1}, {2, "VOKRtParent", 1}, {2, "VOKRtGrand", 1}, {1, "VOKRtChild", 0},
    {1, "VOKRtParent", 1}, {1, "VOKRtGrand", 1}, {0, "VOKRtParent", 0}, {0, "VOKRtGrand", 1},
    {2, "VOKRtChil", 0},  {2, "VOKRtChildX", 0}, {2, "vokrtchild", 0},  {2, "", 0},
    {2, nullptr, 0},      {0, nullptr, 0},
};

constexpr const char* kLevelNames[] = {"grand", "parent", "child"};
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of KindOfCase; otherwise a failing case shows as raw bytes.
void PrintTo(const KindOfCase& c, std::ostream* os) {
  *os << kLevelNames[c.level] << " IsAKindOf ";
  // Streaming a null char pointer is undefined, hence the separate branch for the null rows.
  if (c.name)
    *os << '"' << c.name << '"';
  else
    *os << "null";
  *os << " = " << c.expected;
}

class MetaClassKindOf : public testing::TestWithParam<KindOfCase> {};

TEST_P(MetaClassKindOf, FollowsTheBaseChainByName) {
  VOKMetaClass grand(&kGrandId, "VOKRtGrand", nullptr, nullptr, VOKClassKindInterface);
  VOKMetaClass parent(&kParentId, "VOKRtParent", &grand, nullptr, VOKClassKindInterface);
  // The grand is the child's second meta-class but is also reached through the parent, so no row
  // depends on whether the second pointer is followed.
  VOKMetaClass child(&kChildId, "VOKRtChild", &parent, &grand, VOKClassKindImplementation);
  const VOKMetaClass* levels[] = {&grand, &parent, &child};
  const auto& c = GetParam();
  // Names are compared as text: pass a copy at another address.
  std::string copy = c.name ? c.name : "";
  // Null is passed on as null and not as the empty copy, which keeps the "" and nullptr rows two
  // different cases.
  EXPECT_EQ(levels[c.level]->IsAKindOf(c.name ? copy.c_str() : nullptr), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Chain, MetaClassKindOf, testing::ValuesIn(kKindOf));

TEST(MetaClass, InjectedConstructionFaultThrowsOnceAndCountsNothing) {
  for (int armed : {1, 2}) {
    SCOPED_TRACE(armed);
    // The number is how many coming constructions fail. With 2, the first two throw and the third
    // succeeds.
    VOKProbe::ThrowOnMetaClassConstruction(armed);
    const auto before = VOKProbe::Snapshot();
    // A new expression frees its storage when the constructor throws, so there is nothing to
    // delete in this loop.
    for (int i = 0; i < armed; ++i)
      EXPECT_THROW(new VOKMetaClass(&kChildId, "VOKRtFaulty", nullptr, nullptr, VOKClassKindUnknown),
                   VOKInjectedFault);
    EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).metaClassConstructions, 0);
    auto* meta = new VOKMetaClass(&kChildId, "VOKRtFaulty", nullptr, nullptr, VOKClassKindUnknown);
    // Measured from the same snapshot as the check above: after two faults and one success the
    // count is 1, not 3.
    EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).metaClassConstructions, 1);
    delete meta;
  }
}

// --- The runtime lock on one thread ---------------------------------------------

TEST(OmGuard, IsReentrantOnOneThread) {
  // The depths below are absolute, so a guard still held on this thread would shift all of them.
  ASSERT_EQ(VOKProbe::GuardDepthOnThisThread(), 0);
  const auto before = VOKProbe::Snapshot();
  {
    qel::internal::om_guard outer;
    EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 1);
    {
      qel::internal::om_guard middle;
      EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 2);
      {
        qel::internal::om_guard inner;
        EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 3);
        // The runtime's own services take the lock again inside.
        EXPECT_NE(qel::internal::fct_RetrieveMetaObject("VOKRtUnderGuard", VOKClassKindImplementation,
                                                        nullptr, nullptr, nullptr, 8),
                  nullptr);
        // Back at 3 after the call: the service released exactly what it took, and the caller's
        // three holds are untouched.
        EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 3);
      }
      EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 2);
    }
    EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 1);
  }
  EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 0);
  // Three guards in this test plus the one taken inside fct_RetrieveMetaObject make four; nested
  // acquisitions count like the outermost one.
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).guardAcquisitions, 4);
}

// --- Implementation-class meta-classes ---------------------------------------------

using qel::internal::fct_RetrieveMetaObject;

TEST(RetrieveMetaObject, MakesOneMetaClassPerName) {
  // The counts of 1 below hold only if no earlier test in the process has retrieved this name,
  // since a known name constructs nothing.
  const std::string name = vok::test::Fresh("VOKRtImplOnce");
  const auto before = VOKProbe::Snapshot();
  VOKMetaClass* first =
      fct_RetrieveMetaObject(name.c_str(), VOKClassKindImplementation, nullptr, nullptr, "FwA", 16);
  ASSERT_NE(first, nullptr);
  auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.retrieveMetaObject, 1);
  EXPECT_EQ(d.metaClassConstructions, 1);
  EXPECT_EQ(d.setFWname, 1);
  // A copy by value, so that a later change of the identifier in place would be noticed.
  const GUID id = first->GetClassId();

  // Later calls return it whatever else they say, and make nothing.
  const auto again = VOKProbe::Snapshot();
  // Everything but the name differs from the first call. Passing the class as its own base would
  // even close its base chain into a loop if the argument were taken over.
  VOKMetaClass* second =
      fct_RetrieveMetaObject(name.c_str(), VOKClassKindInterface, first, "Other", "FwB", 99);
  EXPECT_EQ(second, first);
  d = Delta(again, VOKProbe::Snapshot());
  EXPECT_EQ(d.retrieveMetaObject, 1);
  EXPECT_EQ(d.metaClassConstructions, 0);
  EXPECT_EQ(d.setFWname, 0);
  EXPECT_TRUE(second->GetClassId() == id);
  EXPECT_EQ(second->GetClassIdAddress(), first->GetClassIdAddress());
  EXPECT_STREQ(second->GetFWname(), "FwA");
  EXPECT_EQ(second->GetTypeOfClass(), VOKClassKindImplementation);
}

TEST(RetrieveMetaObject, KeepsCopiesOfItsArguments) {
  VOKMetaClass* base =
      fct_RetrieveMetaObject("VOKRtImplBase", VOKClassKindImplementation, nullptr, nullptr, nullptr, 8);
  std::string name = "VOKRtImplKept", extends = "VOKRtExtended", framework = "VOKRtFw";
  VOKMetaClass* meta = fct_RetrieveMetaObject(name.c_str(), VOKClassKindInterface, base,
                                              extends.c_str(), framework.c_str(), 0x123456789ull);
  // The new text has the same length, so it overwrites the buffers whose addresses were passed.
  // Had the service kept a pointer, the class name would now read as thirteen '#'.
  name.assign(name.size(), '#');
  extends.assign(extends.size(), '#');
  framework.assign(framework.size(), '#');

  EXPECT_STREQ(meta->GetClassName(), "VOKRtImplKept");
  EXPECT_EQ(meta->GetBaseMetaClass(), base);
  EXPECT_EQ(meta->GetTypeOfClass(), VOKClassKindInterface);
  EXPECT_STREQ(meta->GetFWname(), "VOKRtFw");
  EXPECT_EQ(meta->IsAKindOf("VOKRtImplBase"), 1);

  // The extended name and the instance size are checked through the probe's record of the
  // retrieval, next to what the meta-class itself reports.
  VOKProbe::RetrievedClass r;
  ASSERT_TRUE(VOKProbe::FindRetrievedClass("VOKRtImplKept", &r));
  EXPECT_EQ(r.className, "VOKRtImplKept");
  EXPECT_EQ(r.kind, VOKClassKindInterface);
  EXPECT_EQ(r.baseMetaClass, base);
  EXPECT_EQ(r.extensionOf, "VOKRtExtended");
  EXPECT_EQ(r.frameworkName, "VOKRtFw");
  // The size needs more than 32 bits; cut to 32 it would come back as 0x23456789.
  EXPECT_EQ(r.instanceSize, 0x123456789ull);
  EXPECT_FALSE(VOKProbe::FindRetrievedClass("VOKRtImplNeverRetrieved", &r));
}

TEST(RetrieveMetaObject, IdentifiersAreStableAndDistinct) {
  // "VOKRtIdAB" and "VOKRtIdBA" hold the same letters in another order, so an identifier that
  // ignores order would collide here.
  const char* const names[] = {"VOKRtIdA", "VOKRtIdB", "VOKRtIdAB", "VOKRtIdBA", "a", "b", ""};
  // The identifier's fields go into a tuple because a set needs an ordering; equal identifiers
  // collapse into one element.
  std::set<std::tuple<std::uint32_t, std::uint16_t, std::uint16_t, std::string>> seen;
  for (const char* n : names) {
    SCOPED_TRACE(n);
    VOKMetaClass* m = fct_RetrieveMetaObject(n, VOKClassKindImplementation, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(m, nullptr);
    const GUID id = m->GetClassId();
    const GUID again =
        fct_RetrieveMetaObject(n, VOKClassKindImplementation, nullptr, nullptr, nullptr, 0)->GetClassId();
    EXPECT_TRUE(id == again);
    EXPECT_FALSE(id == GUID{});
    // Data4 may contain zero bytes, so the string is built with an explicit length.
    seen.emplace(id.Data1, id.Data2, id.Data3,
                 std::string(reinterpret_cast<const char*>(id.Data4), sizeof id.Data4));
  }
  // Seven names must leave seven elements; one collision would leave six.
  EXPECT_EQ(seen.size(), std::size(names));
}

TEST(RetrieveMetaObject, NullNameStillGivesAMetaClass) {
  // A null name is a stable key like any other: asking again gives the same object, whose name
  // reads as empty text instead of null.
  VOKMetaClass* m = fct_RetrieveMetaObject(nullptr, VOKClassKindUnknown, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(fct_RetrieveMetaObject(nullptr, VOKClassKindUnknown, nullptr, nullptr, nullptr, 0), m);
  EXPECT_STREQ(m->GetClassName(), "");
}

}  // namespace
}  // namespace vok::test

namespace vok::test {
namespace {

// The base class's meta-class, made by the runtime itself at first need,
// with each step failing in turn: nothing is left behind (no dictionary
// entry) and the next call makes it and enters it.
struct BaseFault {
  const char* name;
  void (*arm)(int);
};
class BaseMetaFault : public testing::TestWithParam<BaseFault> {};

TEST_P(BaseMetaFault, LeavesNoEntryAndTheNextCallMakesIt) {
  VOK_RUN_IN_FRESH_PROCESS();
  ASSERT_EQ(VOKFindDictionaryEntry("VOKBaseUnknown"), nullptr);
  GetParam().arm(1);
  EXPECT_THROW(VOKBaseUnknown::MetaObject(), VOKInjectedFault);
  VOKProbe::ClearFaults();
  EXPECT_EQ(VOKFindDictionaryEntry("VOKBaseUnknown"), nullptr);
  EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 0);

  VOKMetaClass* meta = VOKBaseUnknown::MetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->GetFWname(), "VOKObjectRuntime");
  const info_dic* entry = VOKFindDictionaryEntry("VOKBaseUnknown");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->object, meta);
  EXPECT_EQ(VOKBaseUnknown::MetaObject(), meta);
}

INSTANTIATE_TEST_SUITE_P(Faults, BaseMetaFault,
                         testing::Values(BaseFault{"MetaClassConstruction", &VOKProbe::ThrowOnMetaClassConstruction},
                                         BaseFault{"AddDictionary", &VOKProbe::ThrowOnAddDictionary},
                                         BaseFault{"SetFWname", &VOKProbe::ThrowOnSetFWname}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
