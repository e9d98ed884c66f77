// Virtual tables of the module's two derived classes: callers compiled
// elsewhere call them by slot, so the order, the overrides and the size are
// fixed.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <set>

#include "VOKCommandManager.h"
#include "VOKFeatureImportAgent.h"
#include "VOKPrtUpdateCom.h"
#include "VirtualSlot.h"

namespace vok::test {
namespace {

using vok::test::SlotFunction;

// Number of slots in the exported virtual table `symbol` (the table starts
// with the offset to top and the type information).
std::ptrdiff_t SlotCount(const char* symbol) {
  void* table = dlsym(RTLD_DEFAULT, symbol);
  if (!table) return -1;
  Dl_info info;
  void* entry = nullptr;
  if (!dladdr1(table, &info, &entry, RTLD_DL_SYMENT) || !entry) return -1;
  const auto* sym = static_cast<const ElfW(Sym)*>(entry);
  return static_cast<std::ptrdiff_t>(sym->st_size / sizeof(void*)) - 2;
}

// Slots of `a`'s and `b`'s tables, up to `count`, whose functions differ.
std::set<std::ptrdiff_t> DifferingSlots(const void* a, const void* b, std::ptrdiff_t count) {
  std::set<std::ptrdiff_t> out;
  for (std::ptrdiff_t i = 0; i < count; ++i)
    if (SlotFunction(a, i) != SlotFunction(b, i)) out.insert(i);
  return out;
}

const std::ptrdiff_t kDestructor = VOK_SLOT(VOKBaseUnknown, GetMetaObject) - 2;  // two slots

TEST(ClassLayout, ImportAgentOverridesOnlyItsMetaOperationsAndAddsNothing) {
  const std::ptrdiff_t count = VOK_SLOT(VOKFeatureAgent, AgentError) + 1;
  EXPECT_EQ(SlotCount("_ZTV15VOKFeatureAgent"), count) << "AgentError is the agent's last slot";
  EXPECT_EQ(SlotCount("_ZTV21VOKFeatureImportAgent"), count);
  EXPECT_EQ(VOK_SLOT(VOKFeatureImportAgent, AgentError), count - 1);
  EXPECT_EQ(VOK_SLOT(VOKFeatureImportAgent, GetMetaObject),
            VOK_SLOT(VOKBaseUnknown, GetMetaObject));
  EXPECT_EQ(VOK_SLOT(VOKFeatureImportAgent, IsAKindOf), VOK_SLOT(VOKBaseUnknown, IsAKindOf));

  // No services here: both agents are built without any.
  auto* agent = new VOKFeatureAgent("A", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  auto* import = new VOKFeatureImportAgent("I", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  // The import agent's path hooks are the agent's: a valuation of either
  // calls the same DecodePath and ProcessPath.
  EXPECT_EQ(DifferingSlots(agent, import, count),
            (std::set<std::ptrdiff_t>{
                kDestructor, kDestructor + 1, VOK_SLOT(VOKBaseUnknown, GetMetaObject),
                VOK_SLOT(VOKBaseUnknown, IsA), VOK_SLOT(VOKBaseUnknown, IsAKindOf)}));
  import->Release();
  agent->Release();
}

TEST(ClassLayout, UpdateCommandFollowsTheCommandTableAndOverridesOnlyActivate) {
  using C = VOKPrtUpdateCom;
  using S = VOKEventSubscriber;
  using vok::test::VirtualSlot;
  using Callback = VOKEventCallback;
  const std::ptrdiff_t order[] = {
      VOK_SLOT(C, AddCallback),
      VOK_SLOT(C, RemoveCallback),
      VOK_SLOT(C, RemoveCallbacksOn),
      VOK_SLOT(C, RemoveSubscriberCallbacks),
      VOK_SLOT(C, GetCallbackManager),
      // Each twice: the form taking an identifier, then the form taking a name.
      VirtualSlot<VOKCallbackId (S::*)(const GUID&, const char*, Callback, void*)>(
          &S::AddSubscription),
      VirtualSlot<VOKCallbackId (S::*)(const char*, const char*, Callback, void*)>(
          &S::AddSubscription),
      VirtualSlot<int (S::*)(const GUID&, const char*)>(&S::RemoveSubscriptionsOn),
      VirtualSlot<int (S::*)(const char*, const char*)>(&S::RemoveSubscriptionsOn),
      VirtualSlot<int (S::*)(const GUID&)>(&S::RemoveInterfaceSubscriptions),
      VirtualSlot<int (S::*)(const char*)>(&S::RemoveInterfaceSubscriptions),
      VOK_SLOT(C, RequestDelayedDestruction),
      VOK_SLOT(C, LogicalDeath),
      VOK_SLOT(C, GetName),
      VOK_SLOT(C, SetName),
      VOK_SLOT(C, Activate),
      VOK_SLOT(C, Desactivate),
      VOK_SLOT(C, Cancel),
      VOK_SLOT(C, AnalyseNotification),
      VOK_SLOT(C, SendCommandSpecificObject),
      VOK_SLOT(C, SetPrompt),
      VOK_SLOT(C, GetPrompt),
      VOK_SLOT(C, GetStatusPrompt),
      VOK_SLOT(C, BeginCommand),
      VOK_SLOT(C, EndCommand),
      VOK_SLOT(C, Reset),
      VOK_SLOT(C, UndoCommand),
      VOK_SLOT(C, GetGlobalUndo),
      VOK_SLOT(C, SaveState),
      VOK_SLOT(C, RestoreState),
  };
  const std::ptrdiff_t first = vok::test::kBaseUnknownSlots;
  for (std::size_t i = 0; i < std::size(order); ++i)
    EXPECT_EQ(order[i], first + static_cast<std::ptrdiff_t>(i)) << "operation " << i;
  const std::ptrdiff_t count = first + static_cast<std::ptrdiff_t>(std::size(order));
  EXPECT_EQ(SlotCount("_ZTV15VOKPrtUpdateCom"), count) << "no new virtual operation";
  EXPECT_EQ(SlotCount("_ZTV10VOKCommand"), count);

  // No services here either.
  auto* command = new VOKPrtUpdateCom();
  auto* plain = new VOKCommand("Plain");
  EXPECT_EQ(DifferingSlots(command, plain, count),
            (std::set<std::ptrdiff_t>{kDestructor, kDestructor + 1, VOK_SLOT(C, Activate)}));
  plain->Release();
  command->Release();
}

}  // namespace
}  // namespace vok::test
