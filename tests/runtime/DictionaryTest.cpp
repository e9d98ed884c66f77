// The dictionary: AddDictionary entries, meta-classes by identifier and
// factories by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"
#include "VOKTextFormat.h"

namespace fs = std::filesystem;
using vok::test::Delta;

namespace vok::test {
namespace {

// Exercises three stores that live as long as the process: entries added by AddDictionary,
// meta-classes found by identifier and factories found by name. Adding an entry registers nothing
// in the other two, so each test compares counter snapshots to see which store a call reached.
// What one test registers stays for the next, so identifiers and names that must start unknown go
// through Fresh. kClassId and kTypeId serve as plain entry data and must never be registered
// successfully, because later checks expect Find to return null for them.
constexpr GUID kClassId = {0xB1000001, 0x1001, 0x4101, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}};
constexpr GUID kTypeId = {0xB1000002, 0x1002, 0x4102, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}};
constexpr GUID kMetaIdBase = {0xB1000003, 0x1003, 0x4103, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}};

TEST(Dictionary, AddDictionaryKeepsEveryArgumentInOrder) {
  // Static, because the entry keeps these addresses instead of copying the text, and it can still
  // be looked up after the test returns.
  static const char className[] = "VOKRtDictClass";
  static const char accessName[] = "VOKRtAccess";
  static const char text5[] = "five";
  static const char text7[] = "seven";
  static const char text12[] = "twelve";
  int object = 0, pointer8 = 0;
  const auto before = VOKProbe::Snapshot();
  // Every argument differs from its neighbours, and the integers follow their positions (9, -10,
  // 11), so two swapped parameters of the same type would show in the checks below.
  const info_dic* e = AddDictionary(&kClassId, &kTypeId, className, accessName, text5, &object,
                                    text7, &pointer8, 9, -10, 11, text12);
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.addDictionary, 1);
  EXPECT_EQ(d.registerById + d.registerByName + d.metaClassConstructions, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->classId, &kClassId);
  EXPECT_EQ(e->typeId, &kTypeId);
  // EXPECT_EQ on character pointers compares addresses, not text: a copied string would fail here.
  EXPECT_EQ(e->className, className);
  EXPECT_EQ(e->accessName, accessName);
  EXPECT_EQ(e->text5, text5);
  EXPECT_EQ(e->object, &object);
  EXPECT_EQ(e->text7, text7);
  EXPECT_EQ(e->pointer8, &pointer8);
  EXPECT_EQ(e->int9, 9);
  EXPECT_EQ(e->int10, -10);
  EXPECT_EQ(e->int11, 11);
  EXPECT_EQ(e->text12, text12);
  EXPECT_EQ(VOKFindDictionaryEntry("VOKRtDictClass"), e);
}

TEST(Dictionary, FindsByNameTheLatestEntry) {
  // The ninth argument marks the entry: 1 for the first, 2 for the second.
  const info_dic* first = AddDictionary(&kClassId, nullptr, "VOKRtDictTwice", nullptr, nullptr,
                                        nullptr, nullptr, nullptr, 1, 0, 0, nullptr);
  EXPECT_EQ(VOKFindDictionaryEntry("VOKRtDictTwice"), first);
  // Entries keep their addresses while others are added.
  for (int i = 0; i < 64; ++i)
    AddDictionary(nullptr, nullptr, "VOKRtDictFiller", nullptr, nullptr, nullptr, nullptr, nullptr,
                  i, 0, 0, nullptr);
  // Reads through the pointer obtained before the 64 fillers. Storage that moved its elements
  // while growing would leave it dangling.
  EXPECT_EQ(first->int9, 1);
  const info_dic* second = AddDictionary(&kTypeId, nullptr, "VOKRtDictTwice", nullptr, nullptr,
                                         nullptr, nullptr, nullptr, 2, 0, 0, nullptr);
  // A repeated name adds an entry and does not overwrite the old one, so holders of the first
  // pointer are unaffected.
  ASSERT_NE(second, first);
  // Looked up by text, not by the address of the name.
  const std::string name = "VOKRtDictTwice";
  const info_dic* found = VOKFindDictionaryEntry(name.c_str());
  ASSERT_EQ(found, second);
  EXPECT_EQ(found->int9, 2);
  // An unknown name and a null name both give null.
  EXPECT_EQ(VOKFindDictionaryEntry("VOKRtDictNever"), nullptr);
  EXPECT_EQ(VOKFindDictionaryEntry(nullptr), nullptr);
}

TEST(Dictionary, MetaClassesByIdentifier) {
  // The test ends with a meta-class still registered under this identifier, so a fixed value would
  // break the first Find when the tests are repeated in one process.
  const GUID kMetaId = vok::test::Fresh(kMetaIdBase);
  VOKMetaClass first(&kMetaId, "VOKRtDictMeta", nullptr, nullptr, VOKClassKindInterface);
  VOKMetaClass replacement(&kMetaId, "VOKRtDictMeta2", nullptr, nullptr, VOKClassKindInterface);
  // Constructing a meta-class with an identifier does not register it; only Register does.
  EXPECT_EQ(VOKFillDictionary::Find(kMetaId), nullptr);
  const auto before = VOKProbe::Snapshot();
  EXPECT_TRUE(VOKFillDictionary::Register(kMetaId, &first));
  auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.registerById, 1);
  EXPECT_EQ(d.registerByName, 0);
  EXPECT_EQ(VOKFillDictionary::Find(kMetaId), &first);
  const GUID sameValue = kMetaId;  // found by value, not by address
  EXPECT_EQ(VOKFillDictionary::Find(sameValue), &first);

  // The same file (this program, by the meta-class's name) may replace its own.
  EXPECT_TRUE(VOKFillDictionary::Register(kMetaId, &replacement));
  EXPECT_EQ(VOKFillDictionary::Find(kMetaId), &replacement);
  EXPECT_TRUE(VOKFillDictionary::Register(kMetaId, &replacement)) << "the same again is accepted";
  EXPECT_EQ(VOKFillDictionary::Find(kClassId), nullptr);
  EXPECT_FALSE(VOKFillDictionary::Register(kClassId, nullptr));
  EXPECT_EQ(VOKFillDictionary::Find(kClassId), nullptr);
  // Another file's meta-class (the runtime's) takes nothing over, and the
  // refusal is on record.
  VOKFillDictionary::TakeRefused();
  // The record was emptied just before, so the single refusal expected below can only come from
  // this call.
  EXPECT_FALSE(VOKFillDictionary::Register(kMetaId, VOKBaseUnknown::MetaObject()));
  EXPECT_EQ(VOKFillDictionary::Find(kMetaId), &replacement);
  const std::vector<VOKRefusedRegistration> refused = VOKFillDictionary::TakeRefused();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].kind, "meta-class");
  // The name describes the registration that stays: the identifier, then the class name of the
  // current holder, not that of the refused meta-class.
  EXPECT_EQ(refused[0].name, VOKGuidText(kMetaId) + " (VOKRtDictMeta2)");
  // Files are reported without their folder, hence filename() on the resolved program path.
  EXPECT_EQ(refused[0].holder, fs::path(fs::canonical("/proc/self/exe")).filename().string());
  EXPECT_EQ(refused[0].refused, "libVOKObjectRuntime.so.1");
  EXPECT_TRUE(VOKFillDictionary::TakeRefused().empty()) << "taken once";
  // Nothing may keep pointing at the meta-classes on the stack.
  static VOKMetaClass parked(&kMetaId, "VOKRtDictParked", nullptr, nullptr, VOKClassKindInterface);
  EXPECT_TRUE(VOKFillDictionary::Register(kMetaId, &parked));
}

// A factory is a plain function pointer and can carry no state, so its calls are recorded in
// globals. They are not reset between tests; compare differences, not totals.
int g_factoryCalls = 0;
void* g_factoryArgument = nullptr;
int g_made = 0;
void* MakeSomething(void* argument) {
  ++g_factoryCalls;
  g_factoryArgument = argument;
  return &g_made;
}
int g_other = 0;
// Returns a different address from MakeSomething, so the result alone tells which factory ran.
void* MakeOther(void*) { return &g_other; }

TEST(Dictionary, FactoriesByName) {
  const std::string fresh = vok::test::Fresh("VOKRtFactory");
  // Points into the buffer of fresh, which must therefore stay unmodified; the overwriting below
  // is done on a separate string.
  const char* const factory = fresh.c_str();
  EXPECT_EQ(VOKFillDictionary::FindFactory(factory), nullptr);
  EXPECT_EQ(VOKFillDictionary::CreateByName(factory), nullptr);
  const auto before = VOKProbe::Snapshot();
  std::string name = fresh;
  EXPECT_TRUE(VOKFillDictionary::Register(name.c_str(), MakeSomething));
  // Assigning the same length reuses the buffer, so a registry that had kept the pointer would now
  // read only '#' characters and the lookup below would fail.
  name.assign(name.size(), '#');  // the name is copied
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.registerByName, 1);
  EXPECT_EQ(d.registerById, 0);
  EXPECT_EQ(VOKFillDictionary::FindFactory(factory), &MakeSomething);

  const int calls0 = g_factoryCalls;
  int argument = 0;
  EXPECT_EQ(VOKFillDictionary::CreateByName(factory, &argument), &g_made);
  EXPECT_EQ(g_factoryArgument, &argument);
  // Without a second argument the factory receives null, which replaces the address recorded by
  // the call before.
  EXPECT_EQ(VOKFillDictionary::CreateByName(factory), &g_made);
  EXPECT_EQ(g_factoryArgument, nullptr);
  EXPECT_EQ(g_factoryCalls - calls0, 2);

  EXPECT_TRUE(VOKFillDictionary::Register(factory, MakeOther)) << "this program replaces its own";
  EXPECT_EQ(VOKFillDictionary::CreateByName(factory), &g_other);
  EXPECT_TRUE(VOKFillDictionary::Register(factory, MakeOther)) << "the same again is accepted";
  // Replacing and repeating leave no refusal on record. This also relies on earlier tests having
  // taken theirs.
  EXPECT_TRUE(VOKFillDictionary::TakeRefused().empty());
  EXPECT_EQ(VOKFillDictionary::FindFactory("VOKRtFactory"), nullptr);  // names match whole
  EXPECT_EQ(VOKFillDictionary::FindFactory((fresh + "x").c_str()), nullptr);
  EXPECT_EQ(VOKFillDictionary::FindFactory(nullptr), nullptr);
  EXPECT_EQ(VOKFillDictionary::CreateByName(nullptr), nullptr);
}

TEST(Dictionary, NullArgumentsAreRefused) {
  EXPECT_FALSE(VOKFillDictionary::Register(static_cast<const char*>(nullptr), MakeSomething));
  EXPECT_FALSE(VOKFillDictionary::Register("VOKRtNullFactory", nullptr));
  // A refused registration leaves no empty entry behind under the name.
  EXPECT_EQ(VOKFillDictionary::FindFactory("VOKRtNullFactory"), nullptr);
  EXPECT_FALSE(VOKFillDictionary::Register(kTypeId, nullptr));
  // kTypeId already appears as the class identifier of an AddDictionary entry, yet is not found
  // here: lookup by identifier sees registrations only.
  EXPECT_EQ(VOKFillDictionary::Find(kTypeId), nullptr);
}

}  // namespace
}  // namespace vok::test
