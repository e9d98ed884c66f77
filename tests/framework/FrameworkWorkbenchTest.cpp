// Workbench interfaces: copy and move members, meta-classes, the import handle.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <tuple>
#include <utility>

#include "FrameworkTestSupport.h"
#include "VOKDictionary.h"
#include "VOKISpecImportManager_var.h"
#include "VOKIWorkbench.h"
#include "VOKIWorkbenchAddin.h"
#include "VOKMetaClass.h"
#include "VOKRuntimeProbe.h"
#include "VOKWorkbenchProbe.h"

namespace vok::test {
namespace {

// Declares no copy or move members, so the implicit ones call those of VOKIWorkbenchAddin, which
// is where the counting happens. Declaring one here could suppress others and change what the test
// measures.
class TestAddin : public VOKIWorkbenchAddin {
 public:
  void RegisterCommands() override {}
  void BuildMenus() override {}
};

// Plays the same part for VOKIWorkbench: the overrides only make the class concrete, and copying
// and moving are left to the implicit members.
class TestWorkbench : public VOKIWorkbench {
 public:
  const char* GetWorkbenchName() override { return "Test"; }
  void RegisterCommands() override {}
  void BuildMenus() override {}
  const char* GetAddinInterfaceName() override { return "VOKIWorkbenchAddin"; }
};

enum class Op { CopyConstruct, MoveConstruct, CopyAssign, MoveAssign };

// These strings become part of the generated test names, so they must stay unique and free of
// spaces and punctuation.
const char* OpName(Op op) {
  switch (op) {
    case Op::CopyConstruct: return "CopyConstruct";
    case Op::MoveConstruct: return "MoveConstruct";
    case Op::CopyAssign: return "CopyAssign";
    case Op::MoveAssign: return "MoveAssign";
  }
  // Reached only for a value that is none of the enumerators.
  return "?";
}

void PrintTo(Op op, std::ostream* os) { *os << OpName(op); }

long CountOf(const VOKWorkbenchProbe::Counts& c, Op op) {
  switch (op) {
    case Op::CopyConstruct: return c.copyConstructions;
    case Op::MoveConstruct: return c.moveConstructions;
    case Op::CopyAssign: return c.copyAssignments;
    case Op::MoveAssign: return c.moveAssignments;
  }
  // Matches neither of the expected counts 0 and 1, so an operation without a counter fails the
  // test instead of passing unnoticed.
  return -1;
}

// Runs `op` with T's derived (implicit) members, which go through the interface's.
template <class T>
void RunOp(Op op) {
  auto* source = new T();
  auto* target = new T();
  // Gives the target a count of 2 while the source has 1, so an assignment that copied the count
  // would be seen.
  target->AddRef();
  T* made = nullptr;
  switch (op) {
    case Op::CopyConstruct: made = new T(*source); break;
    case Op::MoveConstruct: made = new T(std::move(*source)); break;
    case Op::CopyAssign: *target = *source; break;
    case Op::MoveAssign: *target = std::move(*source); break;
  }
  // Only the two constructing operations set `made`; for the assignments it is still null and
  // there is nothing to release.
  if (made) {
    EXPECT_EQ(made->GetRefCount(), 1u) << "a copy or move is a new object with one reference";
    made->Release();
  }
  // Holds after a move too: the moved-from source is still an object with its own reference, and
  // it is released below like the rest.
  EXPECT_EQ(source->GetRefCount(), 1u);
  EXPECT_EQ(target->GetRefCount(), 2u) << "assignment keeps the target's count";
  target->Release();
  target->Release();
  source->Release();
}

using WorkbenchCase = std::tuple<bool /*addin*/, Op>;

class FrameworkWorkbenchMembers : public testing::TestWithParam<WorkbenchCase> {};

TEST_P(FrameworkWorkbenchMembers, EachMemberReachesItsOwnCounter) {
  const auto [addin, op] = GetParam();
  // The counters outlive a single test, so they are set back before the operation runs.
  VOKWorkbenchProbe::Reset();
  if (addin) {
    RunOp<TestAddin>(op);
  } else {
    RunOp<TestWorkbench>(op);
  }
  const VOKWorkbenchProbe::Counts mine = addin ? VOKWorkbenchProbe::Addin() : VOKWorkbenchProbe::Workbench();
  const VOKWorkbenchProbe::Counts other = addin ? VOKWorkbenchProbe::Workbench() : VOKWorkbenchProbe::Addin();
  // All eight counters are checked, not just the expected one. For MoveAssign on TestAddin the
  // add-in's moveAssignments must be 1 and the other seven 0, so a move that fell back to a copy,
  // or reached the other interface's counter, would fail.
  for (Op each : {Op::CopyConstruct, Op::MoveConstruct, Op::CopyAssign, Op::MoveAssign}) {
    EXPECT_EQ(CountOf(mine, each), each == op ? 1 : 0) << OpName(each);
    EXPECT_EQ(CountOf(other, each), 0) << OpName(each);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllMembers, FrameworkWorkbenchMembers,
    testing::Combine(testing::Bool(),
                     testing::Values(Op::CopyConstruct, Op::MoveConstruct, Op::CopyAssign, Op::MoveAssign)),
    [](const testing::TestParamInfo<WorkbenchCase>& info) {
      // Joins both parameters into names such as AddinCopyConstruct, which gives each of the 2 * 4
      // = 8 combinations its own name.
      return std::string(std::get<0>(info.param) ? "Addin" : "Workbench") + OpName(std::get<1>(info.param));
    });

// --- Interface meta-classes ---------------------------------------------------

struct InterfaceCase {
  const char* name;
  // Kept as a pointer because the test compares addresses: an equal copy of the identifier would
  // not be enough.
  const IID* iid;
  VOKMetaClass* (*meta)();
  const char* (*className)();
  const GUID& (*classId)();
};
void PrintTo(const InterfaceCase& c, std::ostream* os) { *os << c.name; }

class FrameworkInterfaceMeta : public testing::TestWithParam<InterfaceCase> {};

TEST_P(FrameworkInterfaceMeta, MadeOnceAndEnteredInTheDictionary) {
  const InterfaceCase& c = GetParam();
  EXPECT_STREQ(c.className(), c.name);
  EXPECT_EQ(&c.classId(), c.iid) << "ClassId is the identifier global itself";
  // This first call may be the one that makes the meta-class, so it has to come before the probe
  // is reset.
  VOKMetaClass* meta = c.meta();
  ASSERT_NE(meta, nullptr);

  // From here the probe sees only the second call, which must return the same pointer without
  // another dictionary entry or construction.
  VOKProbe::Reset();
  EXPECT_EQ(c.meta(), meta);
  EXPECT_EQ(VOKProbe::Snapshot().addDictionary, 0) << "made once";
  EXPECT_EQ(VOKProbe::Snapshot().metaClassConstructions, 0);

  EXPECT_EQ(meta->GetClassIdAddress(), c.iid);
  EXPECT_STREQ(meta->GetClassName(), c.name);
  EXPECT_EQ(meta->GetTypeOfClass(), VOKClassKindInterface);
  EXPECT_EQ(meta->GetBaseMetaClass(), VOKBaseUnknown::MetaObject());
  EXPECT_STREQ(meta->GetFWname(), "VOKInteractiveFramework");

  // Looks the interface up by its name alone, then checks that the entry leads back to the same
  // identifier address and the same meta-class.
  const info_dic* entry = VOKFindDictionaryEntry(c.name);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->classId, c.iid);
  EXPECT_EQ(entry->typeId, &CLSID_VOKMetaClass);
  EXPECT_STREQ(entry->accessName, "MetaObject");
  EXPECT_EQ(entry->object, meta);
  EXPECT_EQ(entry->text5, nullptr);
  EXPECT_EQ(std::make_tuple(entry->int9, entry->int10, entry->int11), std::make_tuple(1, 0, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, FrameworkInterfaceMeta,
    testing::Values(InterfaceCase{"VOKIWorkbenchAddin", &IID_VOKIWorkbenchAddin, &VOKIWorkbenchAddin::MetaObject,
                                  &VOKIWorkbenchAddin::ClassName, &VOKIWorkbenchAddin::ClassId},
                    InterfaceCase{"VOKIWorkbench", &IID_VOKIWorkbench, &VOKIWorkbench::MetaObject,
                                  &VOKIWorkbench::ClassName, &VOKIWorkbench::ClassId},
                    InterfaceCase{"VOKISpecImportManager", &IID_VOKISpecImportManager,
                                  &VOKISpecImportManager::MetaObject, &VOKISpecImportManager::ClassName,
                                  &VOKISpecImportManager::ClassId}),
    [](const testing::TestParamInfo<InterfaceCase>& info) { return std::string(info.param.name); });

TEST(FrameworkInterfaceIds, IdentifiersAreDistinct) {
  EXPECT_FALSE(IID_VOKIWorkbenchAddin == IID_VOKIWorkbench);
  EXPECT_FALSE(IID_VOKIWorkbench == IID_VOKISpecImportManager);
  EXPECT_FALSE(IID_VOKIWorkbenchAddin == IID_VOKISpecImportManager);
  EXPECT_FALSE(IID_VOKISpecImportManager == IID_VOKBaseUnknown);
}

// --- The import-manager handle -------------------------------------------------

struct HandleCase {
  const char* label;
  bool importable;
};
void PrintTo(const HandleCase& c, std::ostream* os) { *os << c.label; }

class FrameworkImportHandle : public testing::TestWithParam<HandleCase> {
 protected:
  // Registered in both cases, so when the interface is not offered, the reason is the type of the
  // object and not a missing registration.
  vok::test::ImportableType importable_;
};

TEST_P(FrameworkImportHandle, HoldsTheInterfaceWhileAlive) {
  VOKBaseUnknown* object = vok::test::MakeObject(GetParam().importable);
  {
    // The inner block ends the handle's life before the object's count is checked for the last
    // time.
    VOKISpecImportManager_var handle(object);
    // The handle's operator! gives 1 when it holds no interface, the opposite of `importable`.
    EXPECT_EQ(!handle, GetParam().importable ? 0 : 1);
    if (GetParam().importable) {
      EXPECT_EQ(handle->CanImport("known"), 1);
      EXPECT_EQ(handle->CanImport("other"), 0);
      // The two references are the caller's and the one the extension took on its owner. The
      // handle holds the extension, not the object itself.
      EXPECT_EQ(object->GetRefCount(), 2u) << "the extension keeps its owner";
      VOKISpecImportManager_var copy(handle);
      EXPECT_EQ(static_cast<VOKISpecImportManager*>(copy), static_cast<VOKISpecImportManager*>(handle));
      // Both handles share one extension and hold one reference each. The object's own count is
      // not affected by the copy.
      EXPECT_EQ(handle->GetRefCount(), 2u);
    } else {
      // Going through an empty handle throws instead of calling through a null pointer.
      EXPECT_THROW(handle->CanImport("known"), VOKNullHandleError);
      EXPECT_EQ(object->GetRefCount(), 1u);
    }
  }
  // With the last handle gone the extension is destroyed and its destructor releases the owner,
  // which leaves only the caller's reference.
  EXPECT_EQ(object->GetRefCount(), 1u);
  object->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameworkImportHandle,
                         testing::Values(HandleCase{"Offered", true}, HandleCase{"NotOffered", false}),
                         [](const testing::TestParamInfo<HandleCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vok::test
