// VOKFeatureAgent's class description and virtual table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "FreshProcess.h"
#include "VOKFeatureAgent.h"
#include "VOKMetaClass.h"
#include "VOKPathElementAgent.h"
#include "VOKRuntimeProbe.h"
#include "VirtualSlot.h"

namespace vok::test {
namespace {

VOKFeatureAgent* MakeAgent() {
  return new VOKFeatureAgent("Agent", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
}

// --- Meta-class -------------------------------------------------------------------

VOK_FRESH_PROCESS_TEST(FeatureAgentMetaFirstUse, CreateItselfMakesNothing) {
  // Each test of this suite needs a process of its own: once anything has made the meta class, a
  // first use can't be seen any more. The reset comes before the first call, so the zeros below
  // cover both calls.
  VOKProbe::Reset();
  EXPECT_EQ(VOKFeatureAgent::CreateItself(), nullptr);
  EXPECT_EQ(VOKFeatureAgent::CreateItself(), nullptr);
  const auto counters = VOKProbe::Snapshot();
  EXPECT_EQ(counters.retrieveMetaObject, 0);
  EXPECT_EQ(counters.metaClassConstructions, 0);
  EXPECT_EQ(counters.guardAcquisitions, 0);
  EXPECT_EQ(counters.objectAllocations, 0);
  // The null second argument asks whether the class was retrieved, without a copy of the record.
  EXPECT_FALSE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", nullptr));
}

VOK_FRESH_PROCESS_TEST(FeatureAgentMetaFirstUse, ConcurrentFirstCallsRetrieveOnce) {
  VOKPathElementAgent::MetaObject();  // the base's, made beforehand
  // Making the base's meta class must not make this one too, or the threads below would find it
  // ready and the test would prove nothing about first calls.
  ASSERT_FALSE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", nullptr));
  // Reset after the base's meta class is made, so that its retrieval isn't added to the count of 1
  // expected below.
  VOKProbe::Reset();
  constexpr int kThreads = 8;
  // A start gate: each thread takes one off the 8 and then spins until the count is 0, so the
  // calls to MetaObject begin as close together as possible. The yield lets late threads run when
  // there are fewer cores than threads.
  std::atomic<int> waiting{kThreads};
  std::vector<VOKMetaClass*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      // Each thread writes its own element of a vector sized beforehand, so no lock is needed. The
      // main thread reads the elements after the joins, which order these writes before its reads.
      seen[i] = VOKFeatureAgent::MetaObject();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(VOKProbe::Snapshot().retrieveMetaObject, 1);
  for (VOKMetaClass* m : seen) EXPECT_EQ(m, seen[0]);
  // The loop above would also pass if all eight threads had got null, so that is ruled out here,
  // before the pointer is used.
  ASSERT_NE(seen[0], nullptr);
  EXPECT_STREQ(seen[0]->GetClassName(), "VOKFeatureAgent");
  // Made alone (not inside the import agent's creation): under its own hold.
  VOKProbe::RetrievedClass retrieved;
  ASSERT_TRUE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", &retrieved));
  EXPECT_EQ(retrieved.callerGuardDepth, 1);
}

TEST(FeatureAgentMeta, IsRetrievedFromTheRuntimeWithTheClassesDescription) {
  VOKMetaClass* meta = VOKFeatureAgent::MetaObject();
  ASSERT_NE(meta, nullptr);
  VOKProbe::RetrievedClass retrieved;
  // The record shows what was handed to the runtime at retrieval. MetaObject() above makes sure
  // there is one, whichever tests ran earlier in the process.
  ASSERT_TRUE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", &retrieved));
  EXPECT_EQ(retrieved.className, "VOKFeatureAgent");
  EXPECT_EQ(retrieved.kind, 1);
  EXPECT_EQ(retrieved.baseMetaClass, VOKPathElementAgent::MetaObject());
  EXPECT_EQ(retrieved.extensionOf, "VOKNull");
  EXPECT_EQ(retrieved.frameworkName, "VOKMecModUIUseItf");
  // Tied to sizeof, not to a number, so the expectation follows when the class gains or loses a
  // field.
  EXPECT_EQ(retrieved.instanceSize, sizeof(VOKFeatureAgent));
  EXPECT_EQ(meta->GetBaseMetaClass(), VOKPathElementAgent::MetaObject());
  EXPECT_STREQ(meta->GetFWname(), "VOKMecModUIUseItf");
}

TEST(FeatureAgentMeta, AnswersFromItsOwnMetaClassWithoutFurtherRuntimeCalls) {
  VOKFeatureAgent* agent = MakeAgent();
  // The meta class and the class id are fetched before the reset. Any work done at first use is
  // then over, and the zero counts at the end speak for repeated calls alone.
  VOKMetaClass* meta = VOKFeatureAgent::MetaObject();
  const GUID* id = &VOKFeatureAgent::ClassId();
  VOKProbe::Reset();

  EXPECT_EQ(VOKFeatureAgent::MetaObject(), meta);
  EXPECT_EQ(agent->GetMetaObject(), meta);
  EXPECT_STREQ(agent->IsA(), "VOKFeatureAgent");
  EXPECT_STREQ(VOKFeatureAgent::ClassName(), "VOKFeatureAgent");
  // EXPECT_EQ on two C strings compares addresses: both must be the very same string, where the
  // line above asks just for equal text.
  EXPECT_EQ(VOKFeatureAgent::ClassName(), meta->GetClassName());
  EXPECT_EQ(&VOKFeatureAgent::ClassId(), id);
  EXPECT_EQ(VOKFeatureAgent::ClassId(), meta->GetClassId());
  // Through the base as well: the overrides are in force.
  const VOKBaseUnknown* base = agent;
  EXPECT_STREQ(base->IsA(), "VOKFeatureAgent");
  EXPECT_EQ(base->GetMetaObject(), meta);

  const auto counters = VOKProbe::Snapshot();
  EXPECT_EQ(counters.guardAcquisitions, 0);
  EXPECT_EQ(counters.retrieveMetaObject, 0);
  agent->Release();
}

TEST(FeatureAgentMeta, IsAKindOfIsTheMetaClassesAnswer) {
  struct Case {
    const char* name;
    int expected;
  };
  // The answers are the ints 1 and 0. A name that merely begins with the class's own, as
  // "VOKFeatureAgentX" does, must give 0, and so must an empty name and null.
  const Case cases[] = {{"VOKFeatureAgent", 1},      {"VOKPathElementAgent", 1}, {"VOKCommand", 1},
                        {"VOKBaseUnknown", 1},       {"VOKFeatureImportAgent", 0}, {"VOKPathElement", 0},
                        {"VOKFeatureAgentX", 0},     {"", 0},                    {nullptr, 0}};
  VOKFeatureAgent* agent = MakeAgent();
  for (const Case& c : cases) {
    // Null gets a printable label in the trace; IsAKindOf below still receives the null itself.
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(agent->IsAKindOf(c.name), c.expected);
    EXPECT_EQ(agent->IsAKindOf(c.name), VOKFeatureAgent::MetaObject()->IsAKindOf(c.name));
  }
  agent->Release();
}

// --- Virtual table ----------------------------------------------------------------------

using vok::test::SlotFunction;
using vok::test::VirtualSlot;

// Reach the protected DecodePath's slots.
struct BaseSlots : VOKPathElementAgent {
  // C++ lets a derived class form a pointer to a protected member only when it names the member
  // through itself, hence &BaseSlots::DecodePath. The struct overrides nothing, so this is still
  // the slot of VOKPathElementAgent.
  static std::ptrdiff_t DecodePathSlot() { return VirtualSlot(&BaseSlots::DecodePath); }
};
struct AgentSlots : VOKFeatureAgent {
  static std::ptrdiff_t DecodePathSlot() { return VirtualSlot(&AgentSlots::DecodePath); }
};

using AgentGetElementValue = VOKBaseUnknown* (VOKFeatureAgent::*)();
using AgentGetElementValueOf = VOKBaseUnknown* (VOKFeatureAgent::*)(VOKPathElement*);

TEST(FeatureAgentSlots, NewOperationsFollowTheBasesInOrder) {
  const std::ptrdiff_t baseSlots[] = {
      VOK_SLOT(VOKPathElementAgent, DecodeNotification), VOK_SLOT(VOKPathElementAgent, StoreValue),
      VOK_SLOT(VOKPathElementAgent, GetValue),           VOK_SLOT(VOKPathElementAgent, SetValue),
      VOK_SLOT(VOKPathElementAgent, SetListOfValues),    VOK_SLOT(VOKPathElementAgent, GetListOfValues),
      VOK_SLOT(VOKPathElementAgent, GetElementValue),    VOK_SLOT(VOKPathElementAgent, PrecheckPath),
      VOK_SLOT(VOKPathElementAgent, CheckPath),          VOK_SLOT(VOKPathElementAgent, ProcessPath),
      BaseSlots::DecodePathSlot()};
  // The highest slot is searched for, so the order of the list doesn't matter. If DecodePath were
  // in slot 40, the agent's new operations would have to fill 41 to 44. A virtual function added
  // to the base behind DecodePath would shift them and fail this test.
  const std::ptrdiff_t last = *std::max_element(std::begin(baseSlots), std::end(baseSlots));
  EXPECT_EQ(last, BaseSlots::DecodePathSlot());

  // The cast picks the overload that takes a path. It shares its name with a base operation but
  // has another signature, so it gets a slot of its own and overrides nothing.
  EXPECT_EQ(VirtualSlot(static_cast<AgentGetElementValueOf>(&VOKFeatureAgent::GetElementValue)), last + 1);
  EXPECT_EQ(VOK_SLOT(VOKFeatureAgent, ElementInContext), last + 2);
  EXPECT_EQ(VOK_SLOT(VOKFeatureAgent, FeaturizedElement), last + 3);
  EXPECT_EQ(VOK_SLOT(VOKFeatureAgent, AgentError), last + 4);
}

TEST(FeatureAgentSlots, OverridesSitInTheBasesSlots) {
  struct Case {
    const char* name;
    std::ptrdiff_t agent, base;
  };
  const Case cases[] = {
      {"GetMetaObject", VOK_SLOT(VOKFeatureAgent, GetMetaObject), VOK_SLOT(VOKBaseUnknown, GetMetaObject)},
      {"IsA", VOK_SLOT(VOKFeatureAgent, IsA), VOK_SLOT(VOKBaseUnknown, IsA)},
      {"IsAKindOf", VOK_SLOT(VOKFeatureAgent, IsAKindOf), VOK_SLOT(VOKBaseUnknown, IsAKindOf)},
      {"DecodeNotification", VOK_SLOT(VOKFeatureAgent, DecodeNotification),
       VOK_SLOT(VOKPathElementAgent, DecodeNotification)},
      {"StoreValue", VOK_SLOT(VOKFeatureAgent, StoreValue), VOK_SLOT(VOKPathElementAgent, StoreValue)},
      {"GetElementValue", VirtualSlot(static_cast<AgentGetElementValue>(&VOKFeatureAgent::GetElementValue)),
       VOK_SLOT(VOKPathElementAgent, GetElementValue)},
      {"PrecheckPath", VOK_SLOT(VOKFeatureAgent, PrecheckPath), VOK_SLOT(VOKPathElementAgent, PrecheckPath)},
      {"CheckPath", VOK_SLOT(VOKFeatureAgent, CheckPath), VOK_SLOT(VOKPathElementAgent, CheckPath)},
      {"ProcessPath", VOK_SLOT(VOKFeatureAgent, ProcessPath), VOK_SLOT(VOKPathElementAgent, ProcessPath)},
      {"DecodePath", AgentSlots::DecodePathSlot(), BaseSlots::DecodePathSlot()},
      // The destructor's two slots come right before GetMetaObject's.
      {"~complete", VOK_SLOT(VOKBaseUnknown, GetMetaObject) - 2, VOK_SLOT(VOKBaseUnknown, GetMetaObject) - 2},
      {"~deleting", VOK_SLOT(VOKBaseUnknown, GetMetaObject) - 1, VOK_SLOT(VOKBaseUnknown, GetMetaObject) - 1},
  };
  VOKFeatureAgent* agent = MakeAgent();
  // A plain base object supplies the table to compare with: the same slot number is looked up in
  // both objects.
  VOKPathElementAgent* plain = new VOKPathElementAgent("Plain");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.agent, c.base);
    // The number is used as an index into the tables next, so a negative one has to stop the test
    // here.
    ASSERT_GE(c.agent, 0);
    // An equal slot with a different function is what makes an override. In the two destructor
    // rows both numbers come from the same expression, so there this comparison is the one that
    // tells something.
    EXPECT_NE(SlotFunction(agent, c.agent), SlotFunction(plain, c.base));
  }
  // Operations the agent does not override stay the base's.
  for (std::ptrdiff_t slot : {VOK_SLOT(VOKPathElementAgent, GetValue), VOK_SLOT(VOKPathElementAgent, SetValue),
                              VOK_SLOT(VOKPathElementAgent, SetListOfValues)})
    EXPECT_EQ(SlotFunction(agent, slot), SlotFunction(plain, slot));
  plain->Release();
  agent->Release();
}

}  // namespace
}  // namespace vok::test
