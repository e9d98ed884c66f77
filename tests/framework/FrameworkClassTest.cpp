// Implementation meta-classes, virtual slot order, trace hook, values.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FrameworkTestSupport.h"
#include "VOKCommand.h"
#include "VOKEventSubscriber.h"
#include "VOKFrmEditor.h"
#include "VOKISpecImportManager.h"
#include "VOKIWorkbench.h"
#include "VOKIWorkbenchAddin.h"
#include "VOKMathTransformation.h"
#include "VOKMetaClass.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKNotification.h"
#include "VOKPathElement.h"
#include "VOKPathElementAgent.h"
#include "VOKPickNotification.h"
#include "VOKSO.h"

namespace vok::test {
namespace {

// --- Implementation meta-classes ----------------------------------------------

struct ClassCase {
  // The name is compared with the class name at run time and also becomes the test name, so it
  // must be a valid identifier.
  const char* name;
  const char* base;
  VOKMetaClass* (*meta)();
  // Returns a new object whose single reference belongs to the test.
  VOKBaseUnknown* (*make)();
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class FrameworkClassMeta : public testing::TestWithParam<ClassCase> {};

// Checks that the object, the static MetaObject function and the names agree on one meta-class,
// whose base link leads to the expected parent.
TEST_P(FrameworkClassMeta, DescribesTheClassAndItsBases) {
  const ClassCase& c = GetParam();
  VOKBaseUnknown* object = c.make();
  ASSERT_NE(object, nullptr);
  VOKMetaClass* meta = c.meta();
  // The virtual call on a base pointer has to reach the most derived class. A class without its
  // own override would answer its parent's meta-class here.
  EXPECT_EQ(object->GetMetaObject(), meta);
  EXPECT_STREQ(object->IsA(), c.name);
  EXPECT_STREQ(meta->GetClassName(), c.name);
  EXPECT_EQ(meta->GetTypeOfClass(), VOKClassKindImplementation);
  EXPECT_STREQ(meta->GetFWname(), "VOKInteractiveFramework");
  ASSERT_NE(meta->GetBaseMetaClass(), nullptr);
  EXPECT_STREQ(meta->GetBaseMetaClass()->GetClassName(), c.base);
  EXPECT_EQ(c.meta(), meta) << "cached";

  EXPECT_EQ(object->IsAKindOf(c.name), 1);
  // For classes two or more levels deep, such as VOKCommand, this and the next check ask about
  // different ancestors, so the search has to climb past the direct base.
  EXPECT_EQ(object->IsAKindOf(c.base), 1);
  EXPECT_EQ(object->IsAKindOf("VOKBaseUnknown"), 1);
  // An interface that none of these classes derives from, and then a null name, must both answer
  // 0.
  EXPECT_EQ(object->IsAKindOf("VOKIWorkbench"), 0);
  EXPECT_EQ(object->IsAKindOf(nullptr), 0);
  // Asking for the meta-class and the kind must leave no reference behind.
  EXPECT_EQ(object->GetRefCount(), 1u);
  object->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Classes, FrameworkClassMeta,
    testing::Values(
        ClassCase{"VOKEventSubscriber", "VOKBaseUnknown", &VOKEventSubscriber::MetaObject,
                  []() -> VOKBaseUnknown* { return new VOKEventSubscriber(); }},
        ClassCase{"VOKCommand", "VOKEventSubscriber", &VOKCommand::MetaObject,
                  []() -> VOKBaseUnknown* { return new VOKCommand("c"); }},
        ClassCase{"VOKPathElementAgent", "VOKCommand", &VOKPathElementAgent::MetaObject,
                  []() -> VOKBaseUnknown* { return new VOKPathElementAgent("a", nullptr, 0); }},
        ClassCase{"VOKNotification", "VOKBaseUnknown", &VOKNotification::MetaObject,
                  []() -> VOKBaseUnknown* { return new VOKNotification(); }},
        ClassCase{"VOKPickNotification", "VOKNotification", &VOKPickNotification::MetaObject,
                  []() -> VOKBaseUnknown* { return new VOKPickNotification(nullptr); }},
        ClassCase{"VOKPathElement", "VOKBaseUnknown", &VOKPathElement::MetaObject,
                  []() -> VOKBaseUnknown* { return new VOKPathElement(); }},
        ClassCase{"VOKSO", "VOKBaseUnknown", &VOKSO::MetaObject, []() -> VOKBaseUnknown* { return new VOKSO(); }},
        ClassCase{"VOKFrmEditor", "VOKBaseUnknown", &VOKFrmEditor::MetaObject,
                  []() -> VOKBaseUnknown* { return new VOKFrmEditor(); }}),
    [](const testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.name); });

// --- Virtual slot order -------------------------------------------------------

// Slot of a virtual member function: on the Itanium ABI its pointer is
// {1 + byte offset in the table, this-adjustment}.
template <class M>
long SlotOf(M member) {
  // The copy below reads exactly two words, so a member pointer of another size must stop the
  // build.
  static_assert(sizeof(M) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  // The low bit marks a virtual function, whose first word is an offset and not an address. The -1
  // matches no expected slot, so such a member fails its check.
  if ((words[0] & 1u) == 0 || words[1] != 0) return -1;  // not virtual, or adjusted
  // With 8-byte pointers, slot 7 is stored as 1 + 7 * 8 = 57, and (57 - 1) / 8 gives 7 again.
  return static_cast<long>((words[0] - 1) / sizeof(void*));
}

struct Slot {
  const char* member;
  long actual;
  long expected;
};

// Uses EXPECT, so one run lists all members that moved: an inserted virtual function shifts those
// declared after it.
void ExpectSlots(const std::vector<Slot>& slots) {
  for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << s.member;
}

// Exposes the protected member's address.
struct AgentPeek : VOKPathElementAgent {
  // C++ grants access to a protected member's address only when it is named through the derived
  // class, hence AgentPeek and not VOKPathElementAgent.
  static long DecodePathSlot() { return SlotOf(&AgentPeek::DecodePath); }
};

// The text of the expression becomes the failure label. The preprocessor splits arguments at
// commas outside parentheses, so the commas in the casts below are harmless, but a bare template
// argument list would not be.
#define VOK_SLOT(expr, expected) Slot{#expr, SlotOf(expr), expected}

// VOKBaseUnknown: sixteen operations over slots 0..16 (two for the destructor).
TEST(FrameworkSlots, BaseAndOverridesKeepTheirSlots) {
  // An override reuses the slot of the function it replaces, so members named through VOKCommand
  // or the agent must still report the base's positions. GetCallbackManager stays at 21, where the
  // subscriber test finds it.
  ExpectSlots({
      VOK_SLOT(static_cast<long (VOKBaseUnknown::*)(const char*, void**)>(&VOKBaseUnknown::QueryInterface), 7),
      VOK_SLOT(&VOKCommand::GetMetaObject, 10),
      VOK_SLOT(&VOKCommand::IsA, 11),
      VOK_SLOT(&VOKCommand::IsAKindOf, 12),
      VOK_SLOT(&VOKPathElementAgent::IsAKindOf, 12),
      VOK_SLOT(&VOKCommand::ChangeComponentState, 16),
      VOK_SLOT(&VOKCommand::GetCallbackManager, 21),
  });
}

// The base ends at slot 16, so the eleven operations here take 17 to 27. The overloads need a
// static_cast, since the address of an overloaded name does not tell the template which one is
// meant.
TEST(FrameworkSlots, EventSubscriberOperationsFollowTheBase) {
  using S = VOKEventSubscriber;
  ExpectSlots({
      VOK_SLOT(&S::AddCallback, 17),
      VOK_SLOT(&S::RemoveCallback, 18),
      VOK_SLOT(&S::RemoveCallbacksOn, 19),
      VOK_SLOT(&S::RemoveSubscriberCallbacks, 20),
      VOK_SLOT(&S::GetCallbackManager, 21),
      VOK_SLOT(static_cast<VOKCallbackId (S::*)(const GUID&, const char*, VOKEventCallback, void*)>(&S::AddSubscription), 22),
      VOK_SLOT(static_cast<VOKCallbackId (S::*)(const char*, const char*, VOKEventCallback, void*)>(&S::AddSubscription), 23),
      VOK_SLOT(static_cast<int (S::*)(const GUID&, const char*)>(&S::RemoveSubscriptionsOn), 24),
      VOK_SLOT(static_cast<int (S::*)(const char*, const char*)>(&S::RemoveSubscriptionsOn), 25),
      VOK_SLOT(static_cast<int (S::*)(const GUID&)>(&S::RemoveInterfaceSubscriptions), 26),
      VOK_SLOT(static_cast<int (S::*)(const char*)>(&S::RemoveInterfaceSubscriptions), 27),
  });
}

// The subscriber ends at 27, so the nineteen operations take 28 to 46. A virtual function added to
// the subscriber would move all of them and the agent's as well.
TEST(FrameworkSlots, CommandOperationsFollowTheSubscriber) {
  using C = VOKCommand;
  ExpectSlots({
      VOK_SLOT(&C::RequestDelayedDestruction, 28), VOK_SLOT(&C::LogicalDeath, 29),
      VOK_SLOT(&C::GetName, 30),                   VOK_SLOT(&C::SetName, 31),
      VOK_SLOT(&C::Activate, 32),                  VOK_SLOT(&C::Desactivate, 33),
      VOK_SLOT(&C::Cancel, 34),                    VOK_SLOT(&C::AnalyseNotification, 35),
      VOK_SLOT(&C::SendCommandSpecificObject, 36), VOK_SLOT(&C::SetPrompt, 37),
      VOK_SLOT(&C::GetPrompt, 38),                 VOK_SLOT(&C::GetStatusPrompt, 39),
      VOK_SLOT(&C::BeginCommand, 40),              VOK_SLOT(&C::EndCommand, 41),
      VOK_SLOT(&C::Reset, 42),                     VOK_SLOT(&C::UndoCommand, 43),
      VOK_SLOT(&C::GetGlobalUndo, 44),             VOK_SLOT(&C::SaveState, 45),
      VOK_SLOT(&C::RestoreState, 46),
  });
}

// RestoreState, the last command operation, anchors the start at 46; the agent's own eleven follow
// as 47 to 57.
TEST(FrameworkSlots, AgentOperationsFollowTheCommand) {
  using A = VOKPathElementAgent;
  ExpectSlots({
      VOK_SLOT(&A::RestoreState, 46),
      VOK_SLOT(&A::DecodeNotification, 47), VOK_SLOT(&A::StoreValue, 48),
      VOK_SLOT(&A::GetValue, 49),           VOK_SLOT(&A::SetValue, 50),
      VOK_SLOT(&A::SetListOfValues, 51),    VOK_SLOT(&A::GetListOfValues, 52),
      VOK_SLOT(&A::GetElementValue, 53),    VOK_SLOT(&A::PrecheckPath, 54),
      VOK_SLOT(&A::CheckPath, 55),          VOK_SLOT(&A::ProcessPath, 56),
      Slot{"DecodePath", AgentPeek::DecodePathSlot(), 57},
  });
}

// These classes share no slots beyond the base's 0 to 16, so the first operation of each one is at
// 17.
TEST(FrameworkSlots, OtherClassesAndInterfacesStartAfterTheBase) {
  ExpectSlots({
      VOK_SLOT(&VOKSO::AddElement, 17),
      VOK_SLOT(&VOKFrmEditor::GetActivePath, 17),
      VOK_SLOT(&VOKFrmEditor::SetActivePath, 18),
      VOK_SLOT(&VOKIWorkbenchAddin::RegisterCommands, 17),
      VOK_SLOT(&VOKIWorkbenchAddin::BuildMenus, 18),
      VOK_SLOT(&VOKIWorkbench::GetWorkbenchName, 17),
      VOK_SLOT(&VOKIWorkbench::RegisterCommands, 18),
      VOK_SLOT(&VOKIWorkbench::BuildMenus, 19),
      VOK_SLOT(&VOKIWorkbench::GetAddinInterfaceName, 20),
      VOK_SLOT(&VOKISpecImportManager::CanImport, 17),
      VOK_SLOT(&VOKISpecImportManager::Import, 18),
  });
}

// --- Trace hook --------------------------------------------------------------

TEST(FrameworkTrace, ReportsOnlyWhileInstalledToTheLatestCookie) {
  auto* set = new VOKSO();
  std::vector<vok::test::TraceLog::Entry> early;
  {
    // A log receives events from its construction to its destruction, so the scopes decide which
    // of the three AddElement calls is seen.
    vok::test::TraceLog first;
    EXPECT_TRUE(VOKFrameworkTrace::IsInstalled());
    set->AddElement(nullptr);
    {
      vok::test::TraceLog second;  // replaces the first
      set->AddElement(nullptr);
      // The inner log takes over completely: this event reaches it and not the outer one.
      EXPECT_EQ(second.Entries().size(), 1u);
    }
    // Destroying the inner log removes the hook and does not bring the outer log back, so the next
    // call goes unrecorded although first still exists.
    EXPECT_FALSE(VOKFrameworkTrace::IsInstalled());
    set->AddElement(nullptr);
    // Copied out because the log ends with this scope.
    early = first.Entries();
  }
  // Of three calls the outer log holds the one made before it was replaced. The event is reported
  // even though the added element is null.
  EXPECT_EQ(early, (std::vector<vok::test::TraceLog::Entry>{{"SO::AddElement", set}}));
  set->Release();
}

// --- Values ------------------------------------------------------------------

struct TransformCase {
  const char* label;
  // Twelve coefficients in three rows of four, the fourth column being the translation: index 3
  // shifts x, 7 shifts y and 11 shifts z.
  double first[12];   // applied second
  double second[12];  // applied first
  double point[3];
  double expected[3];
};
void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.label; }

class FrameworkMathTransformation : public testing::TestWithParam<TransformCase> {};

// Checks that a * b applies b first and then a, both as one product and in two steps.
TEST_P(FrameworkMathTransformation, ComposesRightToLeft) {
  const TransformCase& c = GetParam();
  const VOKMathTransformation a(c.first), b(c.second);
  double viaProduct[3], viaSteps[3];
  (a * b).Apply(c.point, viaProduct);
  b.Apply(c.point, viaSteps);
  // Input and output are the same array, so Apply must read all coordinates before writing. In
  // TranslateThenRotate the point is (6, 0, 0) here; writing x = 0 first would lose the 6 that
  // belongs in y.
  a.Apply(viaSteps, viaSteps);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(viaProduct[i], c.expected[i]) << i;
    EXPECT_DOUBLE_EQ(viaSteps[i], c.expected[i]) << i;
  }
  // The identity must be neutral on both sides, which exercises the product with a
  // default-constructed operand.
  EXPECT_EQ(VOKMathTransformation() * a, a);
  EXPECT_EQ(a * VOKMathTransformation(), a);
}

// The first two cases use the same pair in opposite order, so a reversed product fails. (1, 0, 0)
// shifts to (6, 0, 0) and turns to (0, 6, 0), or turns to (0, 1, 0) and shifts to (5, 1, 0). In
// ScaleAndShift, (1, 2, 3) becomes (1, 2, 0) and then (3, 5, 1).
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkMathTransformation,
    testing::Values(
        TransformCase{"TranslateThenRotate",
                      {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},  // quarter turn about z
                      {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0},   // +5 along x
                      {1, 0, 0},
                      {0, 6, 0}},
        TransformCase{"RotateThenTranslate",
                      {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0},
                      {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
                      {1, 0, 0},
                      {5, 1, 0}},
        TransformCase{"ScaleAndShift",
                      {2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1},
                      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -3},
                      {1, 2, 3},
                      {3, 5, 1}}),
    [](const testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.label); });

TEST(FrameworkMathTransformationDefault, IsTheIdentity) {
  VOKMathTransformation identity;
  EXPECT_TRUE(identity.IsIdentity());
  double c[12];
  identity.GetCoef(c);
  const double expected[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // A bytewise comparison, stricter than ==: a negative zero among the coefficients would fail it.
  EXPECT_EQ(std::memcmp(c, expected, sizeof c), 0);
  // Index 3 is row 0, column 3, which the last check reads back through Coef(0, 3).
  c[3] = 1;
  identity.SetCoef(c);
  EXPECT_FALSE(identity.IsIdentity());
  EXPECT_DOUBLE_EQ(identity.Coef(0, 3), 1.0);
}

TEST(FrameworkFeatureBits, FunctionalFeaturizationIsOneBit) {
  // Needed beside the next check, which zero would pass as well.
  EXPECT_NE(MfFunctionalFeaturization, 0ul);
  // Subtracting 1 and masking clears the lowest set bit, so the result is zero for a single bit: 8
  // & 7 is 0, while 12 & 11 leaves 8.
  EXPECT_EQ(MfFunctionalFeaturization & (MfFunctionalFeaturization - 1), 0ul);
}

}  // namespace
}  // namespace vok::test
