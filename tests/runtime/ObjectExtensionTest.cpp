// VOKObject and the late-type extension registry.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"

using vok::test::As;
using vok::test::TestExtension;

namespace vok::test {
namespace {

constexpr const char* kType = "VOKRtExtendedType";
// The registry holds this variable's address as the cookie, and MakeTestExtension reads through it
// at each query, so it needs storage that outlasts the registration.
int g_answer = 42;

class Extensions : public testing::Test {
 protected:
  void SetUp() override {
    VOKExtensions::Register(kType, IID_IVOKRtTestItf, vok::test::MakeTestExtension, &g_answer);
    // The baseline lets Live() count just what the test body creates, whatever was alive before
    // it.
    live0_ = VOKProbe::LiveCount();
  }
  void TearDown() override { VOKExtensions::RemoveAll(kType); }
  // The subtraction is unsigned: dropping below the baseline gives a huge number, not a negative
  // one, and so still fails an equality check.
  std::size_t Live() const { return VOKProbe::LiveCount() - live0_; }

 private:
  std::size_t live0_ = 0;
};

// IsA() names the class, as its header says, not the late type the
// component answers for.
TEST_F(Extensions, IsANamesTheClassWhateverTheLateType) {
  for (const char* lateType : {kType, "VOKMmrUIUseServices", ""}) {
    auto* component = new VOKObject(lateType, nullptr);
    ASSERT_NE(component, nullptr);
    EXPECT_STREQ(component->IsA(), "VOKObject") << "late type " << lateType;
    component->Release();
  }
}

TEST_F(Extensions, QueryMakesAnExtensionThatKeepsTheOwnerAlive) {
  auto* owner = new VOKObject(kType, nullptr);
  ASSERT_NE(owner, nullptr);
  EXPECT_STREQ(owner->IsA(), "VOKObject");
  void* out = nullptr;
  ASSERT_EQ(owner->QueryInterface(IID_IVOKRtTestItf, &out), S_OK);
  auto* itf = As<IVOKRtTestItf>(out);
  // The new extension starts with one reference, the caller's. Its constructor called AddRef on
  // the owner, which makes the owner's count 1 + 1 = 2.
  EXPECT_EQ(itf->GetRefCount(), 1u);
  EXPECT_EQ(owner->GetRefCount(), 2u);
  EXPECT_EQ(itf->Answer(), 42);
  EXPECT_EQ(static_cast<TestExtension*>(itf)->Owner(), owner);
  EXPECT_EQ(Live(), 2u);

  EXPECT_EQ(owner->Release(), 1u);  // the maker's reference
  EXPECT_EQ(Live(), 2u);
  EXPECT_EQ(owner->GetRefCount(), 1u);
  // The last Release runs the extension's destructor, which gives back the only reference left on
  // the owner. One call therefore destroys both objects and Live() goes from 1 + 1 to 0.
  EXPECT_EQ(itf->Release(), 0u);
  EXPECT_EQ(Live(), 0u);
}

TEST_F(Extensions, EachQueryMakesItsOwnExtension) {
  auto* owner = new VOKObject(kType, nullptr);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(owner->QueryInterface(IID_IVOKRtTestItf, &first), S_OK);
  ASSERT_EQ(owner->QueryInterface(IID_IVOKRtTestItf, &second), S_OK);
  EXPECT_NE(first, second);
  // One reference from new plus one held by each of the two extensions.
  EXPECT_EQ(owner->GetRefCount(), 3u);
  As<IVOKRtTestItf>(first)->Release();
  As<IVOKRtTestItf>(second)->Release();
  // Destroying the two extensions took the owner from 3 back to 1, so this Release is the final
  // one. Extensions are not cached on the owner, or a reference would remain here.
  EXPECT_EQ(owner->Release(), 0u);
  EXPECT_EQ(Live(), 0u);
}

struct QueryFailure {
  const char* name;
  const char* lateType;
  const IID* iid;
  long expected;  // 0: any failure
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const QueryFailure& c, std::ostream* os) { *os << c.name; }

class ExtensionQueryFailure : public Extensions, public testing::WithParamInterface<QueryFailure> {};

TEST_P(ExtensionQueryFailure, LeavesNullAndNothingAlive) {
  const QueryFailure& c = GetParam();
  // Registered for every case, though one case uses it. TearDown clears kType alone, so the body
  // has to remove this type itself.
  VOKExtensions::Register("VOKRtNullMakerType", IID_IVOKRtTestItf, vok::test::MakeNothing);
  auto* owner = new VOKObject(c.lateType, nullptr);
  // A non-null start value proves that the failing query writes null. Had it started as null, the
  // check below would pass even if the query never touched it.
  void* out = reinterpret_cast<void*>(0x1);
  const long hr = owner->QueryInterface(*c.iid, &out);
  // Zero is S_OK, which no case here can expect, so it is free to mean that the exact code does
  // not matter.
  if (c.expected)
    EXPECT_EQ(hr, c.expected);
  else
    EXPECT_TRUE(FAILED(hr)) << hr;
  EXPECT_EQ(out, nullptr);
  // One reference and one live object mean the failed query left neither an extra reference on the
  // owner nor an extension behind.
  EXPECT_EQ(owner->GetRefCount(), 1u);
  EXPECT_EQ(Live(), 1u);
  owner->Release();
  VOKExtensions::RemoveAll("VOKRtNullMakerType");
}

// The code depends on how far the lookup gets: a late type without registrations gives
// VOK_E_NOLATETYPE, while a registered type lacking the interface gives E_NOINTERFACE.
const QueryFailure kQueryFailures[] = {
    {"UnknownLateType", "VOKRtNobodyKnowsThisType", &IID_IVOKRtTestItf, VOK_E_NOLATETYPE},
    {"KnownTypeWithoutTheInterface", kType, &IID_IVOKRtAbsent, E_NOINTERFACE},
    {"MakerReturnsNull", "VOKRtNullMakerType", &IID_IVOKRtTestItf, 0},
};

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ExtensionQueryFailure, testing::ValuesIn(kQueryFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Extensions, RegisterRemoveAndKnownTypes) {
  constexpr const char* type = "VOKRtRegistryType";
  EXPECT_FALSE(VOKExtensions::IsKnown(type));
  // The registry keeps its own copy of the type name.
  std::string name = type;
  VOKExtensions::Register(name.c_str(), IID_IVOKRtTestItf, vok::test::MakeTestExtension);
  VOKExtensions::Register(type, IID_IVOKRtAbsent, vok::test::MakeNothing);
  // Overwrites the caller's buffer at the same length. If the registry had kept the pointer, its
  // entry would now be named with x's and the Remove by the real name would miss it.
  name.assign(name.size(), 'x');
  EXPECT_TRUE(VOKExtensions::IsKnown(type));

  auto* owner = new VOKObject(type, nullptr);
  void* out = nullptr;
  EXPECT_TRUE(VOKExtensions::Remove(type, IID_IVOKRtTestItf));
  // The first Remove took the entry away, so a second one finds nothing and reports false.
  EXPECT_FALSE(VOKExtensions::Remove(type, IID_IVOKRtTestItf));
  EXPECT_TRUE(VOKExtensions::IsKnown(type));  // the other interface remains
  EXPECT_EQ(owner->QueryInterface(IID_IVOKRtTestItf, &out), E_NOINTERFACE);

  // The return value is the number of entries removed: two were registered, Remove took one, so 1
  // is left and the next call returns 0.
  EXPECT_EQ(VOKExtensions::RemoveAll(type), 1);
  EXPECT_FALSE(VOKExtensions::IsKnown(type));
  EXPECT_EQ(VOKExtensions::RemoveAll(type), 0);
  // The owner was created while the type was known, yet its answer follows each change: the
  // registry is consulted at the time of the query, not at construction.
  EXPECT_EQ(owner->QueryInterface(IID_IVOKRtTestItf, &out), VOK_E_NOLATETYPE);
  EXPECT_EQ(out, nullptr);
  owner->Release();

  // Null arguments are refused.
  VOKExtensions::Register(nullptr, IID_IVOKRtTestItf, vok::test::MakeTestExtension);
  VOKExtensions::Register("VOKRtNoMakerType", IID_IVOKRtTestItf, nullptr);
  EXPECT_FALSE(VOKExtensions::IsKnown("VOKRtNoMakerType"));
  EXPECT_FALSE(VOKExtensions::IsKnown(nullptr));
  EXPECT_FALSE(VOKExtensions::Remove(nullptr, IID_IVOKRtTestItf));
  EXPECT_EQ(VOKExtensions::RemoveAll(nullptr), 0);
}

TEST_F(Extensions, RegisteringAgainReplacesTheMaker) {
  int other = 9;
  // Same type and same interface as in SetUp, so this takes the place of that entry. The answer
  // read below is 9 instead of 42.
  VOKExtensions::Register(kType, IID_IVOKRtTestItf, vok::test::MakeTestExtension, &other);
  auto* owner = new VOKObject(kType, nullptr);
  IVOKRtTestItf_var h(owner);
  // Asserted, not expected, because the next line dereferences the handle.
  ASSERT_FALSE(!h);
  EXPECT_EQ(h->Answer(), 9);
  h = static_cast<VOKBaseUnknown*>(nullptr);
  owner->Release();
}

// Copies answer for the late type they were copied from; assignment keeps
// the target's own.
TEST_F(Extensions, CopiesKeepTheirLateType) {
  // Nothing is registered for this type, so whether a query succeeds shows which late type an
  // object carries.
  constexpr const char* otherType = "VOKRtOtherType";
  auto* a = new VOKObject(kType, nullptr);
  auto* b = new VOKObject(otherType, nullptr);
  auto* copy = new VOKObject(*a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRefCount(), 1u);
  void* out = nullptr;
  ASSERT_EQ(copy->QueryInterface(IID_IVOKRtTestItf, &out), S_OK);
  // The extension belongs to the object that was asked, not to the one it was copied from.
  EXPECT_EQ(static_cast<TestExtension*>(As<IVOKRtTestItf>(out))->Owner(), copy);
  As<IVOKRtTestItf>(out)->Release();

  *b = *a;
  // Had the assignment carried the late type over, b would now answer like a and return S_OK.
  EXPECT_EQ(b->QueryInterface(IID_IVOKRtTestItf, &out), VOK_E_NOLATETYPE);
  *a = *b;
  // The opposite direction: a still finds its extension after being assigned from an object of an
  // unregistered type.
  EXPECT_EQ(a->QueryInterface(IID_IVOKRtTestItf, &out), S_OK);
  As<IVOKRtTestItf>(out)->Release();
  // Assignment leaves the reference count alone too; the extension's reference has already been
  // returned.
  EXPECT_EQ(a->GetRefCount(), 1u);
  copy->Release();
  b->Release();
  a->Release();
  EXPECT_EQ(Live(), 0u);
}

// Querying by name resolves the name through the dictionary entry's identifier.
TEST_F(Extensions, QueryByInterfaceName) {
  // The first entry links the name to the identifier the extension is registered under. The second
  // has a name but a null identifier, so finding it still gives nothing to query for.
  AddDictionary(&IID_IVOKRtTestItf, nullptr, "VOKRtTestItfByName", nullptr, nullptr, nullptr,
                nullptr, nullptr, 0, 0, 0, nullptr);
  AddDictionary(nullptr, nullptr, "VOKRtNameWithoutIdentifier", nullptr, nullptr, nullptr, nullptr,
                nullptr, 0, 0, 0, nullptr);
  auto* owner = new VOKObject(kType, nullptr);
  void* out = nullptr;
  ASSERT_EQ(owner->QueryInterface("VOKRtTestItfByName", &out), S_OK);
  EXPECT_EQ(As<IVOKRtTestItf>(out)->Answer(), 42);
  EXPECT_EQ(owner->GetRefCount(), 2u);
  As<IVOKRtTestItf>(out)->Release();

  // A name without an identifier and a name that is not in the dictionary fail alike, and both
  // must overwrite the stale pointer with null.
  for (const char* name : {"VOKRtNameWithoutIdentifier", "VOKRtUnregisteredName"}) {
    out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(owner->QueryInterface(name, &out), E_NOINTERFACE) << name;
    EXPECT_EQ(out, nullptr);
  }
  // The name is valid here, so the error can come only from the null output pointer. The count
  // checked next shows that no extension was left holding the owner.
  EXPECT_EQ(owner->QueryInterface("VOKRtTestItfByName", nullptr), E_POINTER);
  EXPECT_EQ(owner->GetRefCount(), 1u);
  owner->Release();
}

}  // namespace
}  // namespace vok::test
