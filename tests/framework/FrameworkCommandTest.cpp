// Commands: delayed destruction, callbacks and subscriptions, state, copies.
#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <vector>

#include "FrameworkTestSupport.h"
#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKIWorkbench.h"
#include "VOKRuntimeProbe.h"

using vok::test::MakeObject;
using vok::test::TraceLog;

namespace vok::test {
namespace {

// Reports its destruction and its LogicalDeath calls; may request another
// command's destruction from its destructor.
class ProbeCommand : public VOKCommand {
 public:
  // Both pointers refer to locals of the test, so these must outlive the command; either may be
  // null, and then nothing is reported.
  ProbeCommand(bool* destroyed, int* deaths = nullptr) : VOKCommand("Probe"), destroyed_(destroyed), deaths_(deaths) {}
  // Runs inside Drain when the queue gives up the last reference. Queuing `chained` from here
  // therefore adds to the queue while it is being drained.
  ~ProbeCommand() override {
    if (destroyed_) *destroyed_ = true;
    if (chained) chained->RequestDelayedDestruction();
  }
  // Counts every call before passing it on, so a test can tell one death from several, which
  // IsLogicallyDead alone could not show.
  void LogicalDeath() override {
    if (deaths_) ++*deaths_;
    VOKCommand::LogicalDeath();
  }
  VOKCommand* chained = nullptr;  // its reference is handed over on destruction

 private:
  bool* destroyed_;
  int* deaths_;
};

// The parameter is the number of destruction requests. The two TEST_F tests on this fixture run
// without a parameter and must not call GetParam.
class FrameworkCommandDelayed : public testing::TestWithParam<int> {
 protected:
  // The queue is shared by the whole process, so a command left by an earlier test would spoil the
  // counts below. A failure here skips the test body, but TearDown still runs and empties the
  // queue for the next test.
  void SetUp() override { ASSERT_EQ(VOKCommandManager::Pending(), 0) << "queue not empty at start"; }
  void TearDown() override { VOKCommandManager::Drain(); }
};

// Repeated requests act as one. With 3 requests the log has 3 entries, but there is 1 pending
// command, 1 call of LogicalDeath and 1 reference to release.
TEST_P(FrameworkCommandDelayed, QueuedOnceAndDestroyedAtDrainNotBefore) {
  const int requests = GetParam();
  bool destroyed = false;
  int deaths = 0;
  auto* command = new ProbeCommand(&destroyed, &deaths);

  TraceLog log;
  // The first request hands the reference from `new` to the queue, which is why the test never
  // calls Release itself.
  for (int i = 0; i < requests; ++i) command->RequestDelayedDestruction();

  EXPECT_EQ(VOKCommandManager::Pending(), 1);
  EXPECT_TRUE(VOKCommandManager::IsPending(command));
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(command->GetRefCount(), 1u) << "the queue took over the maker's reference";
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(command->IsLogicallyDead());
  // The expected vector repeats one entry `requests` times: calls that find the command already
  // queued are traced as well.
  EXPECT_EQ(log.Entries(), std::vector<TraceLog::Entry>(static_cast<std::size_t>(requests),
                                                        {"RequestDelayedDestruction", command}));

  EXPECT_EQ(VOKCommandManager::Drain(), 1);
  // The command is gone after the drain, so from here on only the local flag may be read, not the
  // pointer.
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(VOKCommandManager::Pending(), 0);
  EXPECT_EQ(VOKCommandManager::Drain(), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, FrameworkCommandDelayed, testing::Values(1, 2, 3));

// Only the first command is queued by hand. Its destructor queues the second, whose destructor
// queues the third, so one Drain must go on until the queue stays empty and report 3.
TEST_F(FrameworkCommandDelayed, CommandsQueuedWhileDrainingAreDrainedToo) {
  bool firstGone = false, secondGone = false, thirdGone = false;
  auto* first = new ProbeCommand(&firstGone);
  auto* second = new ProbeCommand(&secondGone);
  auto* third = new ProbeCommand(&thirdGone);
  // Each link passes on the maker's reference, so the test releases neither the second nor the
  // third command.
  first->chained = second;
  second->chained = third;

  first->RequestDelayedDestruction();
  EXPECT_EQ(VOKCommandManager::Pending(), 1);
  EXPECT_EQ(VOKCommandManager::Drain(), 3);
  EXPECT_TRUE(firstGone && secondGone && thirdGone);
  EXPECT_EQ(VOKCommandManager::Pending(), 0);
}

// Drain gives up one reference per queued command and does not force destruction. The count goes
// from 2 to 1 in the first drain and to 0 in the second.
TEST_F(FrameworkCommandDelayed, SurvivorOfADrainCanBeQueuedAgain) {
  bool destroyed = false;
  auto* command = new ProbeCommand(&destroyed);
  command->AddRef();  // someone else's reference
  command->RequestDelayedDestruction();

  // The result counts commands taken from the queue, not commands destroyed: it is 1 although this
  // one survives.
  EXPECT_EQ(VOKCommandManager::Drain(), 1);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(command->GetRefCount(), 1u);
  EXPECT_FALSE(VOKCommandManager::IsPending(command));

  // Hands over the remaining reference. The command is logically dead since the first request, and
  // that must not keep it from being queued again.
  command->RequestDelayedDestruction();
  EXPECT_EQ(VOKCommandManager::Pending(), 1);
  EXPECT_EQ(VOKCommandManager::Drain(), 1);
  EXPECT_TRUE(destroyed);
}

// The queue owns the reference it was handed: releasing it as well is a count
// below zero. A debug build stops naming the class; a release build takes the
// destroyed command out of the queue, so that Drain releases no freed memory.
class DoubleReleased : public ProbeCommand {
 public:
  using ProbeCommand::ProbeCommand;
  // The death test looks for this name in the message, which shows that the report uses the class
  // of the object and not that of its base.
  const char* IsA() const override { return "DoubleReleased"; }
};

TEST(FrameworkCommandDelayedDeathTest, ReleasingTheQueuedReferenceIsACountBelowZero) {
  bool destroyed = false;
  // Shared by both builds: the debug build runs it in a child process that is expected to die, the
  // release build runs it in place and looks at the queue afterwards.
  auto releaseTheQueuedReference = [&] {
    auto* command = new DoubleReleased(&destroyed);
    command->RequestDelayedDestruction();
    command->Release();  // the queue's reference, not ours any more
  };
#ifndef NDEBUG
  // The threadsafe style starts the test binary anew for the child instead of only forking, so the
  // child does not depend on threads or locks of the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(releaseTheQueuedReference(), "reference count of a DoubleReleased went below zero");
#else
  releaseTheQueuedReference();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(VOKCommandManager::Pending(), 0);
  EXPECT_EQ(VOKCommandManager::Drain(), 0);
#endif
}

// --- Callbacks and subscriptions ---------------------------------------------

// Tags of the records made by the fixture.
enum Tag { OnP1Changed, OnP1Deleted, OnP2Changed, OnP1Any, WbSwitchedById, WbClosedByName, ImportedById, TagCount };

// Travels as the event data of a dispatch: each callback that is reached adds its tag, so one
// object collects a whole round of events.
struct Delivery {
  std::vector<int> tags;
  VOKEventSubscriber* subscriber = nullptr;
};

// The client data is the tag itself, stored in the pointer's value and never dereferenced. Tests
// that register Hit without a tag do not dispatch to it.
void Hit(VOKEventSubscriber* subscriber, VOKBaseUnknown*, const char*, void* eventData, void* clientData) {
  auto* d = static_cast<Delivery*>(eventData);
  d->tags.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(clientData)));
  d->subscriber = subscriber;
}

// The first tag is 0 and so becomes a null pointer; Hit turns it back into 0, so null is a valid
// tag here and not a missing one.
void* TagData(Tag t) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(t)); }

// One way of removing records and what must be gone afterwards. `remove` is a plain function
// pointer, so the lambdas in the table cannot capture and get all they need as arguments.
struct RemovalCase {
  const char* label;
  int (*remove)(VOKCommand& s, VOKBaseUnknown* p1, const std::vector<VOKCallbackId>& ids);
  // Counts records, not calls: the "any event" record on p1 is one record but is called twice per
  // round.
  int expectedRemoved;
  std::set<int> removedTags;
};
// GoogleTest finds this overload by argument lookup and prints the label when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.label; }

class FrameworkCommandCallbacks : public testing::TestWithParam<RemovalCase> {
 protected:
  void SetUp() override {
    VOKIWorkbench::ClassName();  // dictionary entries, so that names resolve
    VOKISpecImportManager::ClassName();
    subscriber_ = new VOKCommand("Listening");
    p1_ = MakeObject();
    p2_ = MakeObject();
    // The order must match the Tag enumerators, because the cases use a tag as index into the ids,
    // as in ids[OnP1Deleted].
    ids_ = {subscriber_->AddCallback(p1_, "Changed", &Hit, TagData(OnP1Changed)),
            subscriber_->AddCallback(p1_, "Deleted", &Hit, TagData(OnP1Deleted)),
            subscriber_->AddCallback(p2_, "Changed", &Hit, TagData(OnP2Changed)),
            subscriber_->AddCallback(p1_, nullptr, &Hit, TagData(OnP1Any)),
            subscriber_->AddSubscription(IID_VOKIWorkbench, "Switched", &Hit, TagData(WbSwitchedById)),
            subscriber_->AddSubscription("VOKIWorkbench", "Closed", &Hit, TagData(WbClosedByName)),
            subscriber_->AddSubscription(IID_VOKISpecImportManager, "Imported", &Hit, TagData(ImportedById))};
  }
  // Records hold no reference on their publishers, so the subscriber goes first, while both
  // publishers still exist.
  void TearDown() override {
    subscriber_->Release();
    p1_->Release();
    p2_->Release();
  }
  // Fires one event meant for each record; the tags that were called.
  std::multiset<int> FireAll() {
    Delivery d;
    // The base's manager: still there once the command is dead.
    VOKCallbackManager* m = subscriber_->VOKEventSubscriber::GetCallbackManager();
    m->Dispatch(p1_, "Changed", &d);
    m->Dispatch(p1_, "Deleted", &d);
    m->Dispatch(p2_, "Changed", &d);
    // Interface subscriptions are not tied to a publisher: p2 is passed here although no
    // subscription names it.
    m->DispatchInterface(IID_VOKIWorkbench, p2_, "Switched", &d);
    m->DispatchInterface(IID_VOKIWorkbench, p2_, "Closed", &d);
    // The publisher is p1, yet the "any event" callback on p1 is not expected to hear this:
    // interface events reach subscriptions only.
    m->DispatchInterface(IID_VOKISpecImportManager, p1_, "Imported", &d);
    // After a removal of everything no callback runs and the subscriber stays null, so it is
    // compared only if something was called.
    if (!d.tags.empty()) {
      EXPECT_EQ(d.subscriber, subscriber_);
    }
    // A multiset drops the order of the calls but keeps repeats, which matter because OnP1Any
    // occurs twice.
    return {d.tags.begin(), d.tags.end()};
  }

  VOKCommand* subscriber_ = nullptr;
  VOKBaseUnknown* p1_ = nullptr;
  VOKBaseUnknown* p2_ = nullptr;
  std::vector<VOKCallbackId> ids_;
};

// Fires all events before and after the removal, so a case fails both when a record survives and
// when an unrelated one is lost.
TEST_P(FrameworkCommandCallbacks, RemovesExactlyTheMatchingRecords) {
  const RemovalCase& c = GetParam();
  ASSERT_EQ(std::set<VOKCallbackId>(ids_.begin(), ids_.end()).size(), ids_.size()) << "ids are distinct";
  // 0 is what AddCallback and AddSubscription return when they refuse a record, so no real record
  // may have it.
  ASSERT_EQ(ids_.end(), std::find(ids_.begin(), ids_.end(), VOKCallbackId{0}));
  EXPECT_EQ(p1_->GetRefCount(), 1u) << "publishers are not referenced";
  // The "any event" callback on p1 hears both p1 events.
  EXPECT_EQ(FireAll(), (std::multiset<int>{OnP1Changed, OnP1Any, OnP1Deleted, OnP1Any, OnP2Changed,
                                          WbSwitchedById, WbClosedByName, ImportedById}));

  EXPECT_EQ(c.remove(*subscriber_, p1_, ids_), c.expectedRemoved);

  std::multiset<int> expected;
  // Goes through the same eight calls and leaves out the removed tags. For AllOnPublisher 3
  // records go but 4 calls disappear, leaving OnP2Changed and the three subscriptions.
  for (int t : {OnP1Changed, OnP1Any, OnP1Deleted, OnP1Any, OnP2Changed, WbSwitchedById, WbClosedByName,
                ImportedById})
    if (!c.removedTags.count(t)) expected.insert(t);
  EXPECT_EQ(FireAll(), expected);
  // Asks the base class for the manager, because a dead command's own GetCallbackManager returns
  // null. AllOnPublisher leaves 7 - 3 = 4 records.
  EXPECT_EQ(subscriber_->VOKEventSubscriber::GetCallbackManager()->GetCount(), TagCount - c.expectedRemoved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkCommandCallbacks,
    testing::Values(
        RemovalCase{"OneById", [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>& ids) {
                      return s.RemoveCallback(ids[OnP1Deleted]);
                    }, 1, {OnP1Deleted}},
        RemovalCase{"UnknownId", [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>& ids) {
                      // An id that belongs to none of the fixture's records: the call reports 0
                      // and all eight calls must still arrive.
                      return s.RemoveCallback(ids.back() + 100);
                    }, 0, {}},
        RemovalCase{"AllOnPublisher", [](VOKCommand& s, VOKBaseUnknown* p1, const std::vector<VOKCallbackId>&) {
                      return s.RemoveCallbacksOn(p1);
                    }, 3, {OnP1Changed, OnP1Deleted, OnP1Any}},
        RemovalCase{"OneEventOnPublisher",
                    [](VOKCommand& s, VOKBaseUnknown* p1, const std::vector<VOKCallbackId>&) {
                      // Matches the event name a record was made with, not the events it hears:
                      // OnP1Any was registered without a name and still receives "Changed".
                      return s.RemoveCallbacksOn(p1, "Changed");
                    }, 1, {OnP1Changed}},
        RemovalCase{"Everything", [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>&) {
                      return s.RemoveSubscriberCallbacks();
                    }, TagCount, {OnP1Changed, OnP1Deleted, OnP2Changed, OnP1Any, WbSwitchedById,
                                  WbClosedByName, ImportedById}},
        RemovalCase{"SubscriptionById", [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>&) {
                      return s.RemoveSubscriptionsOn(IID_VOKIWorkbench, "Switched");
                    }, 1, {WbSwitchedById}},
        RemovalCase{"SubscriptionByNameMatchesId",
                    [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>&) {
                      // The record was made with the IID and is removed by name; both forms must
                      // lead to the same interface.
                      return s.RemoveSubscriptionsOn("VOKIWorkbench", "Switched");
                    }, 1, {WbSwitchedById}},
        RemovalCase{"InterfaceById", [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>&) {
                      // The opposite direction: the IID also removes the "Closed" record, which
                      // was subscribed by name.
                      return s.RemoveInterfaceSubscriptions(IID_VOKIWorkbench);
                    }, 2, {WbSwitchedById, WbClosedByName}},
        RemovalCase{"InterfaceByName", [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>&) {
                      return s.RemoveInterfaceSubscriptions("VOKISpecImportManager");
                    }, 1, {ImportedById}},
        RemovalCase{"LogicalDeath", [](VOKCommand& s, VOKBaseUnknown*, const std::vector<VOKCallbackId>&) {
                      // LogicalDeath gives no count, so the case reports TagCount itself once the
                      // command is dead; -1 would fail the comparison.
                      s.LogicalDeath();
                      return s.IsLogicallyDead() ? static_cast<int>(TagCount) : -1;
                    }, TagCount, {OnP1Changed, OnP1Deleted, OnP2Changed, OnP1Any, WbSwitchedById,
                                  WbClosedByName, ImportedById}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.label); });

// A dead command refuses quietly: registration returns the id 0 and removal reports 0 records, so
// callers need not check for death first.
TEST(FrameworkCommandCallbacksDeath, DeadCommandTakesNoRecords) {
  auto* command = new VOKCommand("Dying");
  VOKBaseUnknown* publisher = MakeObject();
  command->LogicalDeath();
  EXPECT_EQ(command->GetCallbackManager(), nullptr);
  EXPECT_EQ(command->AddCallback(publisher, "Changed", &Hit), 0u);
  EXPECT_EQ(command->AddSubscription(IID_VOKIWorkbench, "Switched", &Hit), 0u);
  EXPECT_EQ(command->RemoveSubscriberCallbacks(), 0);
  publisher->Release();
  command->Release();
}

// Removes the record whose id is in clientData, then counts itself.
struct Remover {
  // Not referenced: the test keeps the subscriber alive for the whole dispatch.
  VOKEventSubscriber* subscriber;
  VOKCallbackId victim;
  int calls = 0;
};
void RemoveOther(VOKEventSubscriber*, VOKBaseUnknown*, const char*, void* eventData, void*) {
  // The victim comes from the event data, so it can be filled in after both records exist; the
  // client data is not used.
  auto* r = static_cast<Remover*>(eventData);
  ++r->calls;
  r->subscriber->RemoveCallback(r->victim);
}

// Both records answer the same event with the same function. The first one called removes the
// second, so Dispatch must skip a record that was still there when delivery began.
TEST(FrameworkCommandCallbacksDispatch, RecordRemovedDuringDeliveryIsNotCalled) {
  auto* subscriber = new VOKEventSubscriber();
  VOKBaseUnknown* publisher = MakeObject();
  subscriber->AddCallback(publisher, "Changed", &RemoveOther);
  // The victim is the later record, so the test relies on delivery in order of registration. Were
  // the second called first, it would remove itself and the first would still run, giving 2 calls.
  Remover r{subscriber, subscriber->AddCallback(publisher, "Changed", &RemoveOther)};
  EXPECT_EQ(subscriber->GetCallbackManager()->Dispatch(publisher, "Changed", &r), 1);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(subscriber->GetCallbackManager()->GetCount(), 1);
  publisher->Release();
  subscriber->Release();
}

// --- State and copies --------------------------------------------------------

struct ChangeCase {
  const char* label;
  // A pointer to member, so one test body can run each of the three transitions, which share this
  // signature.
  VOKStatusChangeRC (VOKCommand::*change)(VOKCommand*, VOKNotification*);
  VOKCommand::Phase phase;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }

class FrameworkCommandState : public testing::TestWithParam<ChangeCase> {};

// The state is saved in PhaseStarted with the prompt "first". Both phase and prompt change
// afterwards, so the restore has to bring back the two of them.
TEST_P(FrameworkCommandState, ChangeCompletesAndSaveRestoreUndoesIt) {
  auto* command = new VOKCommand("Stateful", VOKCommandModeOneShot);
  command->SetPrompt("first");
  command->BeginCommand();
  // Must come after BeginCommand: the phase expected after RestoreState is the one held at this
  // moment.
  command->SaveState();
  EXPECT_EQ((command->*GetParam().change)(nullptr, nullptr), VOKStatusChangeRCCompleted);
  EXPECT_EQ(command->GetPhase(), GetParam().phase);
  command->SetPrompt("second");

  command->RestoreState();
  EXPECT_EQ(command->GetPhase(), VOKCommand::PhaseStarted);
  EXPECT_EQ(command->GetPrompt(), "first");
  // Goes further back than RestoreState: to PhaseIdle, not to the started phase that was saved.
  command->Reset();
  EXPECT_EQ(command->GetPhase(), VOKCommand::PhaseIdle);
  EXPECT_EQ(command->GetMode(), VOKCommandModeOneShot) << "Reset keeps the mode";
  command->Release();
}

INSTANTIATE_TEST_SUITE_P(Changes, FrameworkCommandState,
                         testing::Values(ChangeCase{"Activate", &VOKCommand::Activate, VOKCommand::PhaseActive},
                                         ChangeCase{"Desactivate", &VOKCommand::Desactivate, VOKCommand::PhaseInactive},
                                         ChangeCase{"Cancel", &VOKCommand::Cancel, VOKCommand::PhaseCancelled}),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

TEST(FrameworkCommandBasics, NamePromptAndDefaults) {
  auto* command = new VOKCommand("Measure");
  EXPECT_EQ(command->GetName(), "Measure");
  EXPECT_EQ(command->GetMode(), VOKCommandModeDefault);
  EXPECT_EQ(command->GetStatusPrompt(), "Measure") << "the name stands in for a missing prompt";
  command->SetPrompt("Pick an edge");
  command->SetName("Measure2");
  EXPECT_EQ(command->GetStatusPrompt(), "Pick an edge");
  EXPECT_EQ(command->GetName(), "Measure2");
  // A plain command handles no notification and has nothing to undo; these are the base results
  // that a derived command may replace.
  EXPECT_EQ(command->AnalyseNotification(nullptr, nullptr), 0);
  EXPECT_EQ(command->UndoCommand(), 0);
  EXPECT_EQ(command->GetGlobalUndo(), nullptr);
  command->Release();
}

TEST(FrameworkCommandBasics, SpecificObjectIsTheCommandsOwnInterfaceWithAReference) {
  // SendCommandSpecificObject finds the interface by name, so its entry has to exist before the
  // lookup.
  VOKBaseUnknown::ClassName();  // the base interface's dictionary entry
  auto* command = new VOKCommand("Offering");
  VOKBaseUnknown* offered = command->SendCommandSpecificObject("VOKBaseUnknown", nullptr);
  EXPECT_EQ(offered, command);
  EXPECT_EQ(command->GetRefCount(), 2u);
  // The caller owns the reference it was given. The check keeps a failed lookup from turning into
  // a null call.
  if (offered) offered->Release();
  EXPECT_EQ(command->SendCommandSpecificObject("FwTestNoSuchInterface", nullptr), nullptr);
  EXPECT_EQ(command->SendCommandSpecificObject(nullptr, nullptr), nullptr);
  EXPECT_EQ(command->GetRefCount(), 1u);
  command->Release();
}

// Covers both copy construction and assignment. The original is given a prompt, a record, an
// active phase and a second reference first, so that anything copied by mistake shows up.
TEST(FrameworkCommandBasics, CopyTakesNameModePromptButNotRecordsOrDeath) {
  auto* original = new VOKCommand("Original", VOKCommandModeShared);
  VOKBaseUnknown* publisher = MakeObject();
  original->SetPrompt("prompt");
  original->AddCallback(publisher, "Changed", &Hit);
  original->Activate(nullptr, nullptr);
  // Raises the original's count to 2, so that a copied count would differ from the 1 expected of a
  // new object.
  original->AddRef();

  auto* copy = new VOKCommand(*original);
  EXPECT_EQ(copy->GetRefCount(), 1u);
  EXPECT_EQ(copy->GetName(), "Original");
  EXPECT_EQ(copy->GetMode(), VOKCommandModeShared);
  EXPECT_EQ(copy->GetPrompt(), "prompt");
  EXPECT_EQ(copy->GetPhase(), VOKCommand::PhaseIdle);
  EXPECT_EQ(copy->GetCallbackManager()->GetCount(), 0);

  auto* target = new VOKCommand("Target");
  // The target dies before the assignment while the original is alive, so the flag shows which
  // object's death survives.
  target->LogicalDeath();
  *target = *original;
  EXPECT_EQ(target->GetRefCount(), 1u) << "assignment keeps the target's count";
  EXPECT_EQ(target->GetName(), "Original");
  EXPECT_TRUE(target->IsLogicallyDead()) << "death is the target's own";
  EXPECT_EQ(original->GetRefCount(), 2u);

  target->Release();
  copy->Release();
  // Two releases for the original: one for `new` and one for the AddRef above.
  original->Release();
  original->Release();
  publisher->Release();
}

}  // namespace
}  // namespace vok::test
