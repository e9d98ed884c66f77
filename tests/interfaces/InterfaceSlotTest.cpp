// Virtual operation order of the interfaces: callers compiled elsewhere call
// them by slot, so the order is fixed.
#include <gtest/gtest.h>

#include "InterfaceCases.h"
#include "VirtualSlot.h"

namespace vok::test {
namespace {

using vok::test::kBaseUnknownSlots;

// The array gives the expected order and the loop ties entry i to slot kBaseUnknownSlots + i.
// StoreValue, for instance, is entry 3 and must sit at kBaseUnknownSlots + 3. Inserting or
// removing an operation shifts those declared after it.
TEST(InterfaceSlots, FeatureAgentServicesFollowTheBaseInDeclaredOrder) {
  using S = VOKIMmiUseFeatureAgentServices;
  const std::ptrdiff_t slots[] = {
      VOK_SLOT(S, CreateAgentContext),   VOK_SLOT(S, ReleaseAgentContext),
      VOK_SLOT(S, DecodeNotification),   VOK_SLOT(S, StoreValue),
      VOK_SLOT(S, PrecheckFunctionalPath), VOK_SLOT(S, CheckPath),
      VOK_SLOT(S, ProcessPath),          VOK_SLOT(S, InitValueToSelect),
      VOK_SLOT(S, DecodePath),           VOK_SLOT(S, GiveSelectedElement),
      VOK_SLOT(S, DisableTreeSelection), VOK_SLOT(S, EnableTreeSelection),
      VOK_SLOT(S, GetAgentBehavior),     VOK_SLOT(S, SetImportMode),
      VOK_SLOT(S, ElementInContext),     VOK_SLOT(S, FeaturizedElement),
      VOK_SLOT(S, SetImportApplicativeId), VOK_SLOT(S, HowManyElementsCreated),
  };
  // EXPECT lets the loop go on after a mismatch, so one run shows the index where a shift begins
  // and how far it reaches.
  for (std::size_t i = 0; i < std::size(slots); ++i)
    EXPECT_EQ(slots[i], kBaseUnknownSlots + static_cast<std::ptrdiff_t>(i)) << "operation " << i;
}

// Two operations that trade places fail here even though the number of slots stays the same.
TEST(InterfaceSlots, UpdateComServicesFollowTheBaseInDeclaredOrder) {
  using S = VOKIMmiUseUpdateComServices;
  EXPECT_EQ(VOK_SLOT(S, CreateUpdateContext), kBaseUnknownSlots + 0);
  EXPECT_EQ(VOK_SLOT(S, CreateUpdateContextFromName), kBaseUnknownSlots + 1);
  EXPECT_EQ(VOK_SLOT(S, RunUpdate), kBaseUnknownSlots + 2);
  EXPECT_EQ(VOK_SLOT(S, ReleaseUpdateContext), kBaseUnknownSlots + 3);
}

TEST(InterfaceSlots, TemporaryVisPropertiesFollowTheBase) {
  using S = VOKIMmiTemporaryVisProperties;
  EXPECT_EQ(VOK_SLOT(S, SetTemporaryVisProperties), kBaseUnknownSlots + 0);
  EXPECT_EQ(VOK_SLOT(S, ResetTemporaryVisProperties), kBaseUnknownSlots + 1);
}

// BuildMenus must have offset 1 in both add-in interfaces, so the second may not put an operation
// of its own before it. GetAddinInterfaceName at offset 3 leaves room for exactly three operations
// between the base and itself.
TEST(InterfaceSlots, WorkshopInterfacesAddNothingToTheirBase) {
  EXPECT_EQ(VOK_SLOT(VOKIPrtWksAddin, RegisterCommands), kBaseUnknownSlots + 0);
  EXPECT_EQ(VOK_SLOT(VOKIPrtWksAddin, BuildMenus), kBaseUnknownSlots + 1);
  EXPECT_EQ(VOK_SLOT(VOKIVOKMmrLgcl3DShpWksAddin, BuildMenus), kBaseUnknownSlots + 1);
  EXPECT_EQ(VOK_SLOT(VOKIPrtWksConfiguration, GetWorkbenchName), kBaseUnknownSlots + 0);
  EXPECT_EQ(VOK_SLOT(VOKIVOKMmrLgcl3DShpWksConfiguration, GetAddinInterfaceName), kBaseUnknownSlots + 3);
}

}  // namespace
}  // namespace vok::test
