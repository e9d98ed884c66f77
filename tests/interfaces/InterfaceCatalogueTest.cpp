// Identifiers, meta-classes and handles of the module's interfaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "InterfaceCases.h"
#include "VOKDictionary.h"
#include "VOKObject.h"
#include "VOKRuntimeProbe.h"
#include "VOKTextFormat.h"
#include "VOKWorkbenchProbe.h"
#include "VirtualSlot.h"

namespace vok::test {
namespace {

// Checks every row of AllInterfaces() for its identifier, meta-class, dictionary entry and call
// cost, then uses small implementations for what the table cannot express: reference counts
// through handles, and copy and move members. The parameterized tests call the static functions
// through the row's pointers and compare the answers with the row's own values. Meta-classes and
// dictionary entries are shared by the whole process, so a test that looks up an entry or compares
// counters calls metaObject() first and does not depend on which tests ran before it.
class EachInterface : public testing::TestWithParam<InterfaceCase> {};

TEST_P(EachInterface, IdentifierHasTheCatalogueBytes) {
  EXPECT_EQ(VOKGuidText(*GetParam().global), GetParam().registryForm);
}

// Compares addresses, not bytes: an equal copy of the identifier would fail. The second comparison
// shows that asking for the meta-class does not change which object ClassId returns.
TEST_P(EachInterface, ClassIdIsTheGlobalItself) {
  EXPECT_EQ(&GetParam().classId(), GetParam().global);
  GetParam().metaObject();
  EXPECT_EQ(&GetParam().classId(), GetParam().global);
}

TEST_P(EachInterface, MetaClassDescribesTheInterface) {
  const auto& c = GetParam();
  VOKMetaClass* meta = c.metaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta, c.metaObject());
  EXPECT_EQ(meta->GetClassIdAddress(), c.global);
  EXPECT_STREQ(meta->GetClassName(), c.name);
  EXPECT_STREQ(c.className(), c.name);
  EXPECT_EQ(meta->GetBaseMetaClass(), c.baseMetaObject());
  EXPECT_EQ(meta->GetSecondMetaClass(), nullptr);
  EXPECT_EQ(meta->GetTypeOfClass(), 8);
  EXPECT_STREQ(meta->GetFWname(), "VOKMecModUIUseItf");
  EXPECT_TRUE(meta->IsAKindOf("VOKBaseUnknown"));
}

// The entry is looked up by name only after metaObject() has run. Identifiers and the object are
// compared by address, texts by content.
TEST_P(EachInterface, DictionaryEntryCarriesTheTwelveArguments) {
  const auto& c = GetParam();
  VOKMetaClass* meta = c.metaObject();
  const info_dic* e = VOKFindDictionaryEntry(c.name);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->classId, c.global);
  EXPECT_EQ(e->typeId, &CLSID_VOKMetaClass);
  EXPECT_STREQ(e->className, c.name);
  EXPECT_STREQ(e->accessName, "MetaObject");
  EXPECT_EQ(e->text5, nullptr);
  EXPECT_EQ(e->object, meta);
  EXPECT_EQ(e->text7, nullptr);
  EXPECT_EQ(e->pointer8, nullptr);
  EXPECT_EQ(e->int9, 1);
  EXPECT_EQ(e->int10, 0);
  EXPECT_EQ(e->int11, 2);
  EXPECT_EQ(e->text12, nullptr);
}

// The call before the first snapshot keeps one-time creation out of the counts. After it, 300
// calls must leave all four counters unchanged, so a single guard acquisition for a function's
// static variable is enough to fail.
TEST_P(EachInterface, HotCallsMakeNoRuntimeCall) {
  const auto& c = GetParam();
  c.metaObject();
  const auto before = VOKProbe::Snapshot();
  for (int i = 0; i < 100; ++i) {
    c.metaObject();
    c.className();
    c.classId();
  }
  const auto after = VOKProbe::Snapshot();
  EXPECT_EQ(after.guardAcquisitions, before.guardAcquisitions);
  EXPECT_EQ(after.metaClassConstructions, before.metaClassConstructions);
  EXPECT_EQ(after.addDictionary, before.addDictionary);
  EXPECT_EQ(after.setFWname, before.setFWname);
}

// Seven rows times five tests give 35 tests, each ending in its interface's name. The names must
// therefore stay unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Catalogue, EachInterface, testing::ValuesIn(AllInterfaces()), CaseName);

TEST(InterfaceCatalogue, IdentifiersNamesAndMetaClassesAreDistinct) {
  std::set<std::string> ids, names;
  std::set<VOKMetaClass*> metas;
  for (const auto& c : AllInterfaces()) {
    // The length is passed explicitly because an identifier may hold zero bytes, as the one with
    // "0000" groups does; read as a C string, it would be cut at the first.
    ids.insert(std::string(reinterpret_cast<const char*>(c.global), sizeof(GUID)));
    names.insert(c.className());
    metas.insert(c.metaObject());
  }
  // A set drops duplicates, so two rows sharing a value would leave it smaller than the table.
  EXPECT_EQ(ids.size(), AllInterfaces().size());
  EXPECT_EQ(names.size(), AllInterfaces().size());
  EXPECT_EQ(metas.size(), AllInterfaces().size());
  // Siblings share their base's meta-class.
  EXPECT_EQ(VOKIPrtWksAddin::MetaObject()->GetBaseMetaClass(),
            VOKIVOKMmrLgcl3DShpWksAddin::MetaObject()->GetBaseMetaClass());
  EXPECT_EQ(VOKIPrtWksConfiguration::MetaObject()->GetBaseMetaClass(),
            VOKIVOKMmrLgcl3DShpWksConfiguration::MetaObject()->GetBaseMetaClass());
  EXPECT_EQ(VOKIPrtWksConfiguration::MetaObject()->GetBaseMetaClass(), VOKIWorkbench::MetaObject());
}

// The configuration interfaces have no handle; the other five do.
TEST(InterfaceCatalogue, HandlesExistExactlyForFive) {
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_TRUE((std::is_base_of_v<VOKBaseUnknown_var, VOKIPrtWksAddin_var>));
  EXPECT_TRUE((std::is_base_of_v<VOKBaseUnknown_var, VOKIVOKMmrLgcl3DShpWksAddin_var>));
  EXPECT_TRUE((std::is_base_of_v<VOKBaseUnknown_var, VOKIMmiTemporaryVisProperties_var>));
  EXPECT_TRUE((std::is_base_of_v<VOKBaseUnknown_var, VOKIMmiUseFeatureAgentServices_var>));
  EXPECT_TRUE((std::is_base_of_v<VOKBaseUnknown_var, VOKIMmiUseUpdateComServices_var>));
}

// --- Handles -------------------------------------------------------------

// An object that offers the temporary visualization interface itself.
class VisProperties : public VOKIMmiTemporaryVisProperties {
 public:
  // Answers for its own interface and leaves other identifiers to the base. The reference is added
  // before the pointer is handed out, and the caller must release it.
  long QueryInterface(const GUID& iid, void** ppv) override {
    if (iid == IID_VOKIMmiTemporaryVisProperties) {
      AddRef();
      *ppv = static_cast<VOKIMmiTemporaryVisProperties*>(this);
      return S_OK;
    }
    return VOKBaseUnknown::QueryInterface(iid, ppv);
  }
  long SetTemporaryVisProperties(VOKBaseUnknown*, unsigned int rgb) override {
    // Kept so that a test can see that a call made through a handle reached this very object.
    colour = rgb;
    return S_OK;
  }
  long ResetTemporaryVisProperties(VOKBaseUnknown*) override { return S_OK; }
  unsigned int colour = 0;
};

// The count starts at 1 with the creator's reference and rises to 2, 3 and 4 with the three
// handles. Leaving the block takes it back to 1, and the last Release gives up the creator's own.
TEST(InterfaceHandle, CastFromObjectWithTheInterfaceReferencesIt) {
  auto* object = new VisProperties;
  {
    VOKBaseUnknown_var plain(object);
    ASSERT_EQ(object->GetRefCount(), 2u);
    VOKIMmiTemporaryVisProperties_var vis(plain);
    EXPECT_FALSE(!vis);
    EXPECT_EQ(object->GetRefCount(), 3u);
    vis->SetTemporaryVisProperties(nullptr, 0xFF0000);
    EXPECT_EQ(object->colour, 0xFF0000u);
    VOKIMmiTemporaryVisProperties_var copy(vis);  // a copy, not a new query
    EXPECT_EQ(object->GetRefCount(), 4u);
  }
  EXPECT_EQ(object->GetRefCount(), 1u);
  object->Release();
}

TEST(InterfaceHandle, CastFromObjectWithoutItOrFromNullIsNull) {
  auto* object = new VisProperties;
  {
    VOKIPrtWksAddin_var none(object);
    EXPECT_TRUE(!none);
    // A failed query must not leave a reference behind.
    EXPECT_EQ(object->GetRefCount(), 1u);
    VOKIMmiUseUpdateComServices_var fromNull(static_cast<VOKBaseUnknown*>(nullptr));
    EXPECT_TRUE(!fromNull);
    // Reassigning a held handle from an object without the interface drops it.
    VOKIMmiTemporaryVisProperties_var vis(object);
    EXPECT_EQ(object->GetRefCount(), 2u);
    auto* plain = new VOKObject("NothingAnswersForThis", nullptr);
    // The assignment must release the old object even though the new one gives nothing to hold:
    // the count goes from 2 to 1.
    vis = plain;
    EXPECT_TRUE(!vis);
    EXPECT_EQ(object->GetRefCount(), 1u);
    plain->Release();
  }
  object->Release();
}

// --- Copy and move members ---------------------------------------------------

// The three interfaces on VOKBaseUnknown copy for moves: a moved-from object
// keeps its own identity and the result is a fresh object with one reference.
TEST(InterfaceCopyMove, InterfacesOnBaseUnknownMoveAsTheyCopy) {
  VisProperties source;
  // With 2 on the source, a count copied along with the object would show as 2 where 1 is
  // expected.
  source.AddRef();  // count 2 on the source
  VisProperties copied(source);
  // std::move is only a cast, and these types copy when moved from, so the source can still be
  // read and assigned from below.
  VisProperties moved(std::move(source));
  EXPECT_EQ(copied.GetRefCount(), 1u);
  EXPECT_EQ(moved.GetRefCount(), 1u);
  EXPECT_EQ(source.GetRefCount(), 2u);
  copied = source;
  moved = std::move(source);
  EXPECT_EQ(copied.GetRefCount(), 1u);
  EXPECT_EQ(moved.GetRefCount(), 1u);
  EXPECT_EQ(source.GetRefCount(), 2u);
}

// The four workshop interfaces reach their base's separate copy and move members.
struct PartAddin : VOKIPrtWksAddin {
  void RegisterCommands() override {}
  void BuildMenus() override {}
};
struct ShapeAddin : VOKIVOKMmrLgcl3DShpWksAddin {
  void RegisterCommands() override {}
  void BuildMenus() override {}
};
// One template supplies the same overrides for both configuration interfaces.
template <class Itf>
struct Configuration : Itf {
  const char* GetWorkbenchName() override { return "w"; }
  void RegisterCommands() override {}
  void BuildMenus() override {}
  const char* GetAddinInterfaceName() override { return "a"; }
};

// Performs each of the four operations once on T, after resetting the shared counters. The counts
// are returned by value, so a later call's reset does not disturb them. If an interface declared
// copy members only, the move construction would fall back to a copy, giving 2 copy constructions
// and 0 moves.
template <class T>
VOKWorkbenchProbe::Counts CopyAndMoveOnce() {
  VOKWorkbenchProbe::Reset();
  T a;
  T copied(a);
  T moved(std::move(a));
  copied = moved;
  moved = std::move(copied);
  // The two add-in types read the add-in counters; both configurations read the workbench ones.
  return std::is_base_of_v<VOKIWorkbenchAddin, T> ? VOKWorkbenchProbe::Addin()
                                                   : VOKWorkbenchProbe::Workbench();
}

TEST(InterfaceCopyMove, WorkshopInterfacesReachTheBaseCopyAndMoveMembers) {
  const VOKWorkbenchProbe::Counts counts[] = {
      CopyAndMoveOnce<PartAddin>(), CopyAndMoveOnce<ShapeAddin>(),
      CopyAndMoveOnce<Configuration<VOKIPrtWksConfiguration>>(),
      CopyAndMoveOnce<Configuration<VOKIVOKMmrLgcl3DShpWksConfiguration>>()};
  for (const auto& c : counts) {
    EXPECT_EQ(c.copyConstructions, 1);
    EXPECT_EQ(c.moveConstructions, 1);
    EXPECT_EQ(c.copyAssignments, 1);
    EXPECT_EQ(c.moveAssignments, 1);
  }
}

// Interfaces supply only their destructor: the class-description operations
// in an implementation's table are still VOKBaseUnknown's.
TEST(InterfaceCopyMove, InterfacesOverrideNoClassDescription) {
  PartAddin addin;
  Configuration<VOKIPrtWksConfiguration> configuration;
  VisProperties vis;
  VOKBaseUnknown plain;
  // Slot positions are taken from VOKBaseUnknown and used on the derived objects, which works
  // because a derived class keeps its base's slots in place. An override anywhere between would
  // put a different function address there.
  for (std::ptrdiff_t slot : {VOK_SLOT(VOKBaseUnknown, GetMetaObject), VOK_SLOT(VOKBaseUnknown, IsA),
                              VOK_SLOT(VOKBaseUnknown, IsAKindOf)}) {
    void* base = vok::test::SlotFunction(&plain, slot);
    EXPECT_EQ(vok::test::SlotFunction(&addin, slot), base) << slot;
    EXPECT_EQ(vok::test::SlotFunction(&configuration, slot), base) << slot;
    EXPECT_EQ(vok::test::SlotFunction(&vis, slot), base) << slot;
  }
  // The visible result: the object reports the base's name, not its interface's.
  EXPECT_STREQ(vis.IsA(), "VOKBaseUnknown");
}

}  // namespace
}  // namespace vok::test
