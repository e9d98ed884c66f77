// The update command: what reaches the update services, in which order, and
// who releases which context, for every way of making, copying and ending one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VOKCommandManager.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPrtUpdateCom.h"
#include "VOKServicesRecorder.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

using Op = VOKServicesRecorder::Op;

using Log = std::vector<std::string>;

// The recorder's calls with the instance that received each ("svc1: ...";
// framework events as "fw: ...").
Log CallsByInstance(const VOKServicesRecorder& services) {
  // The prefix is what tells two services instances apart when a test has more than one command.
  // The call text alone does not name the receiver.
  Log out;
  for (const auto& c : services.Calls()) out.push_back(c.instance + ": " + c.text);
  return out;
}

class UpdateCommand : public testing::Test {
 protected:
  // The queue of pending commands is shared by the whole process, so one left over from an earlier
  // test would falsify the counts that Drain returns.
  void SetUp() override { ASSERT_EQ(VOKCommandManager::Pending(), 0); }
  // The queue is emptied first, since a command still waiting in it holds its context and its
  // services and would be reported as a leak.
  void TearDown() override {
    VOKCommandManager::Drain();
    EXPECT_EQ(services.LiveContexts(), 0) << "a context was never released";
    EXPECT_EQ(services.ContextErrors(), 0) << "a context was released twice (or was not ours)";
    EXPECT_EQ(services.LiveInstances(), 0) << "a reference to the services was kept";
  }

  // As a member it exists before the test body makes a command and is still there for the checks
  // in TearDown.
  VOKServicesRecorder services;
};

// --- Construction, activation and destruction ----------------------------------

struct LifeCase {
  const char* name;
  // Makes the command; `target` is an object the full constructor may be given.
  std::function<VOKPrtUpdateCom*(VOKServicesRecorder&, VOKBaseUnknown* target)> make;
  VOKCommandMode mode;
  Log log;  // construction, one Activate, Drain
};

// GoogleTest finds this by the type of the parameter. Without it, a failure would print the raw
// bytes of the row.
void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.name; }

// `name` is either null or the address of a VOKString, passed through an untyped pointer.
VOKPrtUpdateCom* ByFactory(void* name) {
  return static_cast<VOKPrtUpdateCom*>(fctCreateVOKPrtUpdateCom(name));
}

// Each log reads from creation to the end. With the full constructor, 11, 22 and 44 reach the
// context, and 22 and 44 reach RunUpdate. The 2 between them is the shared mode, where the
// exclusive row shows 1. Commands made by name or by default run with 0 and 1.
const LifeCase kLifeCases[] = {
    {"FactoryWithNull",
     [](VOKServicesRecorder&, VOKBaseUnknown*) { return ByFactory(nullptr); },
     VOKCommandModeOneShot,
     {"CreateUpdateContextFromName(cmd1, null, null)", "RunUpdate(ctx1, 0, 1)",
      "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(ctx1)"}},
    {"FactoryWithAName",
     [](VOKServicesRecorder&, VOKBaseUnknown*) {
       // Static, so the string outlives the call that makes the command and its address stays
       // valid.
       static VOKString name("SomeOtherName");
       return ByFactory(&name);
     },
     VOKCommandModeOneShot,
     {"CreateUpdateContextFromName(cmd1, \"SomeOtherName\", null)", "RunUpdate(ctx1, 0, 1)",
      "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(ctx1)"}},
    {"DefaultConstructor",
     [](VOKServicesRecorder&, VOKBaseUnknown*) { return new VOKPrtUpdateCom(); },
     VOKCommandModeOneShot,
     {"CreateUpdateContextFromName(cmd1, null, null)", "RunUpdate(ctx1, 0, 1)",
      "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(ctx1)"}},
    {"FullConstructor",
     [](VOKServicesRecorder&, VOKBaseUnknown* target) {
       return new VOKPrtUpdateCom(target, 11, 22, 33, VOKCommandModeShared, 44);
     },
     VOKCommandModeShared,
     {"CreateUpdateContext(cmd1, T, 11, 22, 2, null, 44)", "RunUpdate(ctx1, 22, 44)",
      "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(ctx1)"}},
    // The third integer reaches nothing: the same log as above.
    {"FullConstructorAnotherThirdInteger",
     [](VOKServicesRecorder&, VOKBaseUnknown* target) {
       return new VOKPrtUpdateCom(target, 11, 22, -7, VOKCommandModeShared, 44);
     },
     VOKCommandModeShared,
     {"CreateUpdateContext(cmd1, T, 11, 22, 2, null, 44)", "RunUpdate(ctx1, 22, 44)",
      "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(ctx1)"}},
    {"FullConstructorNullTarget",
     [](VOKServicesRecorder&, VOKBaseUnknown*) {
       // A null target is passed on as null and does not stop the command: it runs with -1 and 9
       // like any other.
       return new VOKPrtUpdateCom(VOKBaseUnknown_var(), 0, -1, 0, VOKCommandModeExclusive, 9);
     },
     VOKCommandModeExclusive,
     {"CreateUpdateContext(cmd1, null, 0, -1, 1, null, 9)", "RunUpdate(ctx1, -1, 9)",
      "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(ctx1)"}},
    {"ServicesMakeNoContext",
     [](VOKServicesRecorder& s, VOKBaseUnknown*) {
       // A command that got no context still runs and still makes its release call, both with
       // null. Having services decides whether the calls are made, not having a context.
       s.On(Op::CreateUpdateContextFromName).makesContext = false;
       return ByFactory(nullptr);
     },
     VOKCommandModeOneShot,
     {"CreateUpdateContextFromName(cmd1, null, null)", "RunUpdate(null, 0, 1)",
      "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(null)"}},
};

class UpdateCommandLife : public UpdateCommand, public testing::WithParamInterface<LifeCase> {};

TEST_P(UpdateCommandLife, RunsOnceThenIsDestroyedAtDrainReleasingItsContextLast) {
  const LifeCase& c = GetParam();
  VOKBaseUnknown* target = new VOKObject("UpdateTarget", nullptr);
  // Named before the command is made, so the creating call is logged with T. An object without a
  // name shows up under a numbered one such as obj1.
  services.Name(target, "T");

  VOKPrtUpdateCom* command = c.make(services, target);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetRefCount(), 1u);
  EXPECT_EQ(target->GetRefCount(), 1u) << "the command keeps no reference to its target";
  EXPECT_EQ(command->GetName(), "VOKPrtUpdateCom");
  EXPECT_EQ(command->GetMode(), c.mode);
  EXPECT_EQ(services.LiveInstances(), 1) << "one services instance, held by the command alone";

  EXPECT_EQ(command->Activate(nullptr, nullptr), VOKStatusChangeRCCompleted);
  // Activation only queues the command. It is still alive here, which is why its reference count
  // can be read on the next lines.
  EXPECT_TRUE(VOKCommandManager::IsPending(command));
  EXPECT_EQ(command->GetRefCount(), 1u) << "the queue holds the maker's reference";
  // Taken between activation and drain, so that the one entry added later can only be the release
  // of the context.
  const std::size_t beforeDrain = services.Log().size();
  EXPECT_EQ(VOKCommandManager::Drain(), 1);

  EXPECT_EQ(services.Log(), c.log);
  EXPECT_EQ(services.Log().size(), beforeDrain + 1) << "the destruction happens at the drain";
  // Framework events are recorded under the instance "fw" and are skipped. The rest must come from
  // the one services instance that made the context.
  for (const auto& call : services.Calls()) {
    if (call.instance == "fw") continue;
    EXPECT_EQ(call.instance, "svc1") << call.text;
  }
  EXPECT_EQ(target->GetRefCount(), 1u);
  // The command never owned the target, so the test gives up the reference it got from making it.
  target->Release();
}

INSTANTIATE_TEST_SUITE_P(All, UpdateCommandLife, testing::ValuesIn(kLifeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second activation runs the update again on the same context, and its different first argument
// changes nothing in the log. The second request does not queue the command twice: one is pending,
// one is drained and the context is released once.
TEST_F(UpdateCommand, EachActivationRunsTheUpdateAndRequestsTheDestructionAgain) {
  VOKPrtUpdateCom* command = ByFactory(nullptr);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Activate(nullptr, nullptr), VOKStatusChangeRCCompleted);
  EXPECT_EQ(command->Activate(command, nullptr), VOKStatusChangeRCCompleted);
  EXPECT_EQ(VOKCommandManager::Pending(), 1);
  EXPECT_EQ(VOKCommandManager::Drain(), 1);
  EXPECT_EQ(services.Log(),
            (Log{"CreateUpdateContextFromName(cmd1, null, null)", "RunUpdate(ctx1, 0, 1)",
                 "fw.RequestDelayedDestruction(cmd1)", "RunUpdate(ctx1, 0, 1)",
                 "fw.RequestDelayedDestruction(cmd1)", "ReleaseUpdateContext(ctx1)"}));
}

// --- Without services --------------------------------------------------------------

struct NoServicesCase {
  const char* name;
  // Called after the recorder exists and before the command is made, so it takes away what the
  // recorder had provided.
  void (*withhold)();
};

void PrintTo(const NoServicesCase& c, std::ostream* os) { *os << c.name; }

class UpdateCommandWithoutServices : public UpdateCommand,
                                     public testing::WithParamInterface<NoServicesCase> {};

// Failing to get services is not an error for the command. It is made, reports completion and is
// destroyed through the queue as usual, and the only entry in the log is the framework's own
// request.
TEST_P(UpdateCommandWithoutServices, ActivatesAndIsDestroyedWithoutAnyServicesCall) {
  GetParam().withhold();
  VOKPrtUpdateCom* command = ByFactory(nullptr);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetName(), "VOKPrtUpdateCom");
  EXPECT_EQ(command->Activate(nullptr, nullptr), VOKStatusChangeRCCompleted);
  EXPECT_TRUE(VOKCommandManager::IsPending(command));
  EXPECT_EQ(VOKCommandManager::Drain(), 1);
  EXPECT_EQ(services.Log(), (Log{"fw.RequestDelayedDestruction(cmd1)"}));
}

// The two rows fail at different places: one before there is a component to ask, the other when
// the component's late type has no one to answer for it.
INSTANTIATE_TEST_SUITE_P(
    All, UpdateCommandWithoutServices,
    testing::Values(
        // The command's own allocation succeeds, the services component's fails.
        NoServicesCase{"NoStorageForTheComponent", [] { VOKProbe::FailAllocations(1, 1); }},
        NoServicesCase{"NothingAnswersForTheLateType",
                       [] { VOKExtensions::RemoveAll(VOKMmrUIUseServicesLateType); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the command's own allocation fails, the first one made. The factory answers null instead of
// throwing, and it has not yet touched the services.
TEST_F(UpdateCommand, FactoryAnswersNullWhenTheCommandGetsNoStorage) {
  const std::size_t liveBefore = VOKProbe::LiveCount();
  VOKProbe::FailAllocations(0, 1);
  EXPECT_EQ(fctCreateVOKPrtUpdateCom(nullptr), nullptr);
  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore);
  EXPECT_TRUE(services.Log().empty());
}

// --- Exceptions ----------------------------------------------------------------------

struct ThrowCase {
  const char* name;
  Op operation;  // the creating call that throws
  VOKPrtUpdateCom* (*make)(VOKBaseUnknown* target);
  // The call that throws is itself recorded, so it is the one entry expected.
  const char* logged;
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

const ThrowCase kThrowCases[] = {
    {"ByName", Op::CreateUpdateContextFromName, [](VOKBaseUnknown*) { return ByFactory(nullptr); },
     "CreateUpdateContextFromName(cmd1, null, null)"},
    {"Full", Op::CreateUpdateContext,
     [](VOKBaseUnknown* target) {
       return new VOKPrtUpdateCom(target, 1, 2, 3, VOKCommandModeShared, 4);
     },
     "CreateUpdateContext(cmd1, obj1, 1, 2, 2, null, 4)"},
};

class UpdateCommandThrowing : public UpdateCommand,
                              public testing::WithParamInterface<ThrowCase> {};

// The exception comes out of a constructor, so no destructor of the command runs. The services
// reference it had already taken must be given back during unwinding, and no release call is made
// because no context was handed over.
TEST_P(UpdateCommandThrowing, ExceptionFromTheCreatingCallPassesWithNothingLeft) {
  const ThrowCase& c = GetParam();
  VOKBaseUnknown* target = new VOKObject("UpdateTarget", nullptr);
  // Counted after the target is made, so the target belongs to the baseline and is not taken for a
  // leak.
  const std::size_t liveBefore = VOKProbe::LiveCount();
  services.On(c.operation).throws = true;
  EXPECT_THROW(c.make(target), VOKServicesRecorder::Thrown);
  EXPECT_EQ(VOKProbe::LiveCount(), liveBefore) << VOKProbe::DescribeLiveObjects();
  EXPECT_EQ(target->GetRefCount(), 1u);
  EXPECT_EQ(services.Log(), (Log{c.logged}));
  EXPECT_EQ(VOKCommandManager::Pending(), 0);
  target->Release();
  // TearDown: the services instance is gone (local pointer and handle released).
}

INSTANTIATE_TEST_SUITE_P(All, UpdateCommandThrowing, testing::ValuesIn(kThrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// RunUpdate comes before the request for destruction, so a throw there leaves the command out of
// the queue. The caller still owns it and has to release it, and that release gives back the
// context as well.
TEST_F(UpdateCommand, ExceptionFromTheUpdatePassesBeforeAnyDestructionRequest) {
  VOKPrtUpdateCom* command = ByFactory(nullptr);
  ASSERT_NE(command, nullptr);
  services.On(Op::RunUpdate).throws = true;
  EXPECT_THROW(command->Activate(nullptr, nullptr), VOKServicesRecorder::Thrown);
  EXPECT_FALSE(VOKCommandManager::IsPending(command)) << "the caller keeps its reference";
  EXPECT_EQ(command->GetRefCount(), 1u);
  command->Release();
  EXPECT_EQ(services.Log(), (Log{"CreateUpdateContextFromName(cmd1, null, null)",
                                 "RunUpdate(ctx1, 0, 1)", "ReleaseUpdateContext(ctx1)"}));
}

// A plain TEST without the fixture, so it looks for leftover instances and contexts itself. The
// throw comes from the release call, which the command makes while it is being destroyed.
TEST(UpdateCommandDestruction, FailingReleaseStillEndsTheCommand) {
  VOKServicesRecorder services;
  VOKPrtUpdateCom* command = ByFactory(nullptr);
  ASSERT_NE(command, nullptr);
  VOKServicesRecorder::Script throwing;
  throwing.throws = true;
  // Queued for a single call, so only the release of this command's context throws.
  services.Next(Op::ReleaseUpdateContext, throwing);
  command->Release();  // must neither end the process nor keep the services
  EXPECT_EQ(services.Log(),
            (Log{"CreateUpdateContextFromName(cmd1, null, null)", "ReleaseUpdateContext(ctx1)"}));
  EXPECT_EQ(services.LiveInstances(), 0);
  EXPECT_EQ(services.LiveContexts(), 0) << "the recorder releases a context before it throws";
}

// --- Copies and assignment -------------------------------------------------------

struct CopyCase {
  const char* name;
  void (*run)(VOKServicesRecorder&);
  Log log;  // with the instance receiving each call
};

// The two makers leave different values behind: this one runs with 0 and 1, the other with 22 and
// 44. The log therefore shows whose values a copied or assigned command uses.
VOKPrtUpdateCom* ByName() { return ByFactory(nullptr); }
VOKPrtUpdateCom* Full() {
  return new VOKPrtUpdateCom(VOKBaseUnknown_var(), 1, 22, 3, VOKCommandModeShared, 44);
}

// One rule runs through the rows: a copy or an assignment takes over the mode, the values and the
// services, but never the context. The receiving command calls with null, and the context stays
// with the command that made it.
const CopyCase kCopyCases[] = {
    {"CopyEndsFirst",
     [](VOKServicesRecorder&) {
       VOKPrtUpdateCom* a = ByName();
       // The copy has svc1 but no context. Ending it logs a release of null, and ctx1 remains for
       // `a` to release.
       auto* copy = new VOKPrtUpdateCom(*a);
       copy->Release();
       a->Release();
     },
     {"svc1: CreateUpdateContextFromName(cmd1, null, null)", "svc1: ReleaseUpdateContext(null)",
      "svc1: ReleaseUpdateContext(ctx1)"}},
    {"SourceEndsFirstCopyRunsWithItsValuesAndNoContext",
     [](VOKServicesRecorder&) {
       VOKPrtUpdateCom* a = Full();
       auto* copy = new VOKPrtUpdateCom(*a);
       EXPECT_EQ(copy->GetMode(), VOKCommandModeShared);
       EXPECT_EQ(copy->GetName(), "VOKPrtUpdateCom");
       // The source goes first and takes ctx1 with it. The copy holds its own reference to svc1,
       // so it can still run with 22 and 44 afterwards.
       a->Release();
       copy->Activate(nullptr, nullptr);
       VOKCommandManager::Drain();
     },
     {"svc1: CreateUpdateContext(cmd1, null, 1, 22, 2, null, 44)",
      "svc1: ReleaseUpdateContext(ctx1)", "svc1: RunUpdate(null, 22, 44)",
      "fw: fw.RequestDelayedDestruction(cmd2)", "svc1: ReleaseUpdateContext(null)"}},
    {"AssignmentReleasesTheTargetsContextThroughItsOwnServices",
     [](VOKServicesRecorder&) {
       VOKPrtUpdateCom* a = ByName();
       VOKPrtUpdateCom* b = Full();
       // Before this, `b` holds ctx2 from svc2. That context has to be released through svc2
       // before the services are replaced by svc1, as a release made afterwards would reach an
       // instance that did not make it. From then on `b` runs with the values 0 and 1 of `a`.
       EXPECT_EQ(&(*b = *a), b);
       EXPECT_EQ(b->GetMode(), VOKCommandModeOneShot);
       b->Activate(nullptr, nullptr);
       VOKCommandManager::Drain();
       a->Release();
     },
     {"svc1: CreateUpdateContextFromName(cmd1, null, null)",
      "svc2: CreateUpdateContext(cmd2, null, 1, 22, 2, null, 44)",
      "svc2: ReleaseUpdateContext(ctx2)", "svc1: RunUpdate(null, 0, 1)",
      "fw: fw.RequestDelayedDestruction(cmd2)", "svc1: ReleaseUpdateContext(null)",
      "svc1: ReleaseUpdateContext(ctx1)"}},
    {"SelfAssignmentChangesNothing",
     [](VOKServicesRecorder&) {
       VOKPrtUpdateCom* a = Full();
       VOKPrtUpdateCom& alias = *a;
       // Handled like an ordinary assignment, this would release ctx1 and leave the command
       // without a context. The run below still shows ctx1, and the context is released once, at
       // the end.
       EXPECT_EQ(&(*a = alias), a);
       a->Activate(nullptr, nullptr);
       VOKCommandManager::Drain();
     },
     {"svc1: CreateUpdateContext(cmd1, null, 1, 22, 2, null, 44)", "svc1: RunUpdate(ctx1, 22, 44)",
      "fw: fw.RequestDelayedDestruction(cmd1)", "svc1: ReleaseUpdateContext(ctx1)"}},
    {"AssignmentFromACommandWithoutServices",
     [](VOKServicesRecorder&) {
       // The first allocation, the command itself, goes through and the second, its services
       // component, fails. Only one failure is asked for, so `b` is made with services as usual.
       VOKProbe::FailAllocations(1, 1);
       VOKPrtUpdateCom* none = ByName();
       VOKPrtUpdateCom* b = ByName();
       *b = *none;  // b can no longer reach services: its context goes now
       // With no services left, neither RunUpdate nor a release is logged, only the request for
       // destruction. Commands are numbered as they first appear in the log, so `b` is cmd1
       // although it was made second.
       b->Activate(nullptr, nullptr);
       VOKCommandManager::Drain();
       none->Release();
     },
     {"svc1: CreateUpdateContextFromName(cmd1, null, null)", "svc1: ReleaseUpdateContext(ctx1)",
      "fw: fw.RequestDelayedDestruction(cmd1)"}},
    {"AssignmentToACommandWithoutServices",
     [](VOKServicesRecorder&) {
       VOKProbe::FailAllocations(1, 1);
       VOKPrtUpdateCom* none = ByName();
       VOKPrtUpdateCom* b = Full();
       *none = *b;
       // The command gains svc1 and the values 22 and 44 by the assignment, but no context. It
       // first appears in the log with its request for destruction and so is cmd2.
       none->Activate(nullptr, nullptr);
       VOKCommandManager::Drain();
       b->Release();
     },
     {"svc1: CreateUpdateContext(cmd1, null, 1, 22, 2, null, 44)", "svc1: RunUpdate(null, 22, 44)",
      "fw: fw.RequestDelayedDestruction(cmd2)", "svc1: ReleaseUpdateContext(null)",
      "svc1: ReleaseUpdateContext(ctx1)"}},
    {"CopyOfACopy",
     [](VOKServicesRecorder&) {
       // Three commands share one services instance, and just one of them has a context. Three
       // release calls follow, one for ctx1 and two for null, and the instance must live until the
       // last of them.
       VOKPrtUpdateCom* a = ByName();
       auto* b = new VOKPrtUpdateCom(*a);
       auto* c = new VOKPrtUpdateCom(*b);
       a->Release();
       b->Release();
       c->Release();
     },
     {"svc1: CreateUpdateContextFromName(cmd1, null, null)", "svc1: ReleaseUpdateContext(ctx1)",
      "svc1: ReleaseUpdateContext(null)", "svc1: ReleaseUpdateContext(null)"}},
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class UpdateCommandCopies : public UpdateCommand, public testing::WithParamInterface<CopyCase> {};

TEST_P(UpdateCommandCopies, EachContextIsReleasedOnceThroughTheServicesThatMadeIt) {
  GetParam().run(services);
  // The instances are part of the comparison. A context released through the wrong services would
  // give the same call text and differ only in the prefix.
  EXPECT_EQ(CallsByInstance(services), GetParam().log);
  // TearDown checks: no context left, none released twice, no services kept.
}

INSTANTIATE_TEST_SUITE_P(All, UpdateCommandCopies, testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
