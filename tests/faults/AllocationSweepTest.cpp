// Every allocation of a scenario failed in turn. A scenario is a run of
// phases, each making a known list of allocations (the counting run checks
// the list); the sweep runs it again with allocation k failing, for
// k = 0, 1, ... until a run completes with nothing left to fail. Each phase
// checks what that failure must give: no storage for the agent or the
// command gives null, for the services component or its instance an object
// built without services that answers every fallback, for the result set of
// a list valuation 0 with the flags word restored; a failure of the
// services' own storage shows as a refused path. Every run ends with no
// context alive or released twice, no services instance and no model object
// alive, and every reference count back where it began.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "VOKCommandManager.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKFeatureImportAgent.h"
#include "VOKFrmEditor.h"
#include "VOKISpecImportManager.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKPrtUpdateCom.h"
#include "VOKServicesRecorder.h"
#include "VOKRuntimeProbe.h"
#include "VOKSO.h"

namespace vok::test {
namespace {

using Rec = VOKServicesRecorder;
using Out = Rec::Out;
using Op = VOKServicesRecorder::Op;
using Access = VOKFeatureAgentAccess;
using Log = std::vector<std::string>;
using Label = std::optional<std::string>;

constexpr const char kPlainType[] = "SweepPlain";
constexpr const char kImportableType[] = "SweepImportable";
// {3E0F6A52-9B1D-4C27-8E44-5A6B7C8D9E0F}
const GUID kAppId = {0x3E0F6A52, 0x9B1D, 0x4C27, {0x8E, 0x44, 0x5A, 0x6B, 0x7C, 0x8D, 0x9E, 0x0F}};

class SweepImportManager : public VOKISpecImportManager {
 public:
  explicit SweepImportManager(VOKBaseUnknown* owner) : owner_(owner) { owner_->AddRef(); }
  ~SweepImportManager() override { owner_->Release(); }
  int CanImport(const VOKString&) override { return 1; }
  long Import(const VOKString&, VOKBaseUnknown*) override { return S_OK; }

 private:
  VOKBaseUnknown* owner_;
};

IUnknown* MakeImportManager(VOKBaseUnknown* owner, const GUID&, void*) {
  auto* made = new SweepImportManager(owner);
  return made ? static_cast<IUnknown*>(made) : nullptr;
}

long Allocations() { return VOKProbe::Snapshot().objectAllocations; }
long FailedAllocations() { return VOKProbe::Snapshot().failedAllocations; }

// One run of a scenario with allocation `failAt` failing (none when -1).
class Sweep {
 public:
  explicit Sweep(long failAt) : failAt_(failAt) {}

  // Starts counting from here and arms the fault.
  void Arm() {
    start_ = Allocations();
    if (failAt_ >= 0) VOKProbe::FailAllocations(failAt_, 1);
  }
  // Closes the phase before and enters the next, which makes `allocations`
  // in this order when none fails: answers the one that fails in it, if any.
  Label Phase(std::string name, std::vector<std::string> allocations) {
    Close();
    phase_ = std::move(name);
    allocations_ = std::move(allocations);
    phaseStart_ = Allocations() - start_;
    failedAtPhase_ = FailedAllocations();
    label_.reset();
    if (!fired_ && failAt_ >= phaseStart_ && failAt_ < phaseStart_ + static_cast<long>(allocations_.size()))
      label_ = allocations_[static_cast<std::size_t>(failAt_ - phaseStart_)];
    return label_;
  }
  // Closes the last phase and disarms.
  void Done() {
    Close();
    VOKProbe::ClearFaults();
  }
  bool Fired() const { return fired_; }
  long Made() const { return Allocations() - start_; }
  const std::string& FiredIn() const { return firedIn_; }

 private:
  void Close() {
    if (phase_.empty()) return;
    const bool firedHere = FailedAllocations() != failedAtPhase_;
    EXPECT_EQ(firedHere, label_.has_value()) << "phase " << phase_ << ": the failure fell elsewhere";
    if (!fired_ && !firedHere) {
      EXPECT_EQ(Allocations() - start_ - phaseStart_, static_cast<long>(allocations_.size()))
          << "phase " << phase_ << " allocates otherwise than listed";
    }
    if (firedHere) {
      fired_ = true;
      firedIn_ = phase_ + ": " + *label_;
    }
    phase_.clear();
  }

  long failAt_;
  long start_ = 0;
  long failedAtPhase_ = 0;
  long phaseStart_ = 0;
  std::string phase_;
  std::vector<std::string> allocations_;
  Label label_;
  bool fired_ = false;
  std::string firedIn_;
};

// The objects a scenario uses, named in its recorder's log: elements E1, E2,
// Pub (published), Imp (offers an import manager); paths P1 = E1,
// P2 = E1/Pub, P3 = Imp/E2, P4 = E2, D = E2; the set S = {P1, P2, P4}.
class World {
 public:
  World() {
    VOKISpecImportManager::ClassName();
    VOKExtensions::Register(kImportableType, IID_VOKISpecImportManager, &MakeImportManager);
    e1 = Own(new VOKObject(kPlainType, nullptr), "E1");
    e2 = Own(new VOKObject(kPlainType, nullptr), "E2");
    pub = Own(new vok::test::PublishedElement(), "Pub");
    imp = Own(new VOKObject(kImportableType, nullptr), "Imp");
    p1 = MakePath("P1", {e1});
    p2 = MakePath("P2", {e1, pub});
    p3 = MakePath("P3", {imp, e2});
    p4 = MakePath("P4", {e2});
    d = MakePath("D", {e2});
    set = Own(new VOKSO(), "S");
    for (VOKPathElement* p : {p1, p2, p4}) set->AddElement(p);
    owner = Own(new VOKCommand(VOKString("Owner")), "Owner");
    pick = Own(new VOKPickNotification(p4, 3), "K");
    for (VOKBaseUnknown* o : owned_) refs_.push_back(o->GetRefCount());
  }
  ~World() {
    VOKFrmEditor::SetCurrentEditor(nullptr);
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->Release();
    VOKExtensions::Remove(kImportableType, IID_VOKISpecImportManager);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Every count as it was once the world was made.
  std::vector<unsigned long> Refs() const {
    std::vector<unsigned long> now;
    for (VOKBaseUnknown* o : owned_) now.push_back(o->GetRefCount());
    return now;
  }
  const std::vector<unsigned long>& RefsAtStart() const { return refs_; }

  void Edit(VOKPathElement* path) {
    auto* editor = new VOKFrmEditor();
    editor->SetActivePath(*path);
    VOKFrmEditor::SetCurrentEditor(editor);
    editor->Release();
  }

  Rec rec{false};
  VOKBaseUnknown *e1, *e2, *pub, *imp;
  VOKPathElement *p1, *p2, *p3, *p4, *d;
  VOKSO* set;
  VOKCommand* owner;
  VOKPickNotification* pick;

 private:
  template <class T>
  T* Own(T* o, const char* name) {
    owned_.push_back(o);
    rec.Name(o, name);
    return o;
  }
  VOKPathElement* MakePath(const char* name, std::initializer_list<VOKBaseUnknown*> elements) {
    auto* p = Own(new VOKPathElement(), name);
    for (VOKBaseUnknown* e : elements) p->AddChildElement(e);
    return p;
  }
  std::vector<VOKBaseUnknown*> owned_;
  std::vector<unsigned long> refs_;
};

// The log since the last call.
Log Take(Rec& rec) {
  Log log = rec.Log();
  rec.ClearLog();
  return log;
}

// --- Scenarios -----------------------------------------------------------------

// A feature agent made while an editor is current, used and destroyed.
void FeatureAgentScenario(Sweep& sweep, World& w) {
  Rec& rec = w.rec;
  w.Edit(w.p3);
  rec.On(Op::DecodePath).path = Out::Path;
  rec.On(Op::DecodePath).fixedPath = w.d;
  rec.On(Op::CheckPath).path = Out::Given;
  rec.On(Op::ProcessPath).path = Out::New;
  sweep.Arm();

  const Label made = sweep.Phase("construction", {"agent", "services component", "services instance",
                                                  "import manager of the look-up", "active sub-path",
                                                  "import manager kept"});
  auto* agent = new VOKFeatureAgent("SweepAgent", nullptr, 0, 0, nullptr, 0);
  VOKFrmEditor::SetCurrentEditor(nullptr);
  if (made == "agent") {
    EXPECT_EQ(agent, nullptr);
    EXPECT_EQ(Take(rec), Log{});
    sweep.Done();
    return;
  }
  ASSERT_NE(agent, nullptr);
  const bool services = made != "services component" && made != "services instance";
  EXPECT_EQ(Access::Services(*agent).get() != nullptr, services);
  EXPECT_EQ(Take(rec), services ? (Log{"CreateAgentContext(agent1, null)", "SetImportMode(ctx1, 0)"}) : Log{});
  const std::string ctx = services ? "ctx1" : "null";
  EXPECT_EQ(rec.ContextName(Access::Context(*agent)), ctx);
  // The active object path: the part of the editor's path down to Imp, and
  // Imp's import manager; a look-up that finds no storage changes nothing.
  const bool found = made != "import manager of the look-up" && made != "active sub-path";
  EXPECT_EQ(Access::ActiveObjectPath(*agent).GetSize(), found ? 1 : 0);
  EXPECT_EQ(Access::ImportManager(*agent) != nullptr, found && made != "import manager kept");
  EXPECT_EQ(Access::AgentFlags(*agent), 0u);

  const Label checked = sweep.Phase("precheck of a published path", {"publication sub-path"});
  VOKPathElement* prechecked = agent->PrecheckPath(w.p2);
  if (services) {
    EXPECT_EQ(prechecked, w.p2);
    EXPECT_EQ(Take(rec), (Log{"GetAgentBehavior(" + ctx + ", null)"}));
    // Without storage for the publication look-up the path is not marked.
    EXPECT_EQ(Access::Decoding(*agent).contextWord, checked ? 0 : 0x400);
  } else {
    EXPECT_EQ(prechecked, nullptr);
  }
  if (prechecked) prechecked->Release();

  const Label selected = sweep.Phase("valuation from a path", {"services' processed path"});
  const int accepted = agent->SetValueToSelect(w.p1);
  if (services) {
    EXPECT_EQ(Take(rec), (Log{"InitValueToSelect(" + ctx + ")", "DecodePath(" + ctx + ", P1, \"\", -1, null)",
                             "ProcessPath(" + ctx + ", D, -1, null)"}));
    // The services found no storage for their path: they refuse.
    EXPECT_EQ(accepted, selected ? 0 : 1);
  } else {
    EXPECT_EQ(accepted, 0);
  }
  EXPECT_EQ(agent->GetValue() != nullptr, accepted == 1);

  const Label notified = sweep.Phase("notification", {"services' processed path"});
  void* decoded = agent->DecodeNotification(w.owner, w.pick);
  if (services) {
    const Log log = Take(rec);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "DecodeNotification(" + ctx + ", Owner, K)");
    EXPECT_EQ(log[1], "DecodePath(" + ctx + ", P4, \"\", 3, null)");
    EXPECT_EQ(log[2], "GetAgentBehavior(" + ctx + ", null)");
    EXPECT_EQ(log[3], "CheckPath(" + ctx + ", D, 3, null)");
    EXPECT_EQ(log[4], "ProcessPath(" + ctx + ", D, 3, null)");
    EXPECT_EQ(decoded == agent, !notified) << "the services refused the path they could not make";
  } else {
    EXPECT_EQ(decoded, nullptr);
  }
  EXPECT_EQ(agent->GetElementValue() != nullptr, agent->GetValue() != nullptr);

  sweep.Phase("destruction", {});
  agent->Release();
  EXPECT_EQ(Take(rec), services ? Log{"ReleaseAgentContext(ctx1)"} : Log{});
  sweep.Done();
}

// An import agent made, asked for its two operations of its own, changed and destroyed.
void ImportAgentScenario(Sweep& sweep, World& w) {
  Rec& rec = w.rec;
  rec.On(Op::SetImportApplicativeId).status = 7;
  rec.On(Op::HowManyElementsCreated).status = 2;
  sweep.Arm();

  const Label made = sweep.Phase("construction", {"agent", "services component", "services instance",
                                                  "second services component", "second services instance"});
  auto* agent = new VOKFeatureImportAgent("SweepImportAgent", "second", 0, 0, nullptr, 1);
  if (made == "agent") {
    EXPECT_EQ(agent, nullptr);
    EXPECT_EQ(Take(rec), Log{});
    sweep.Done();
    return;
  }
  ASSERT_NE(agent, nullptr);
  const bool services = made != "services component" && made != "services instance";
  const bool context = services && !made;
  // An agent that kept no services made no context: nothing could release it.
  EXPECT_EQ(Take(rec), context ? Log{"CreateAgentContext(agent1, null)"} : Log{});
  EXPECT_EQ(Access::Services(*agent).get() != nullptr, services);
  EXPECT_EQ(Access::Context(*agent) != nullptr, context);
  EXPECT_EQ(rec.LiveContexts(), context ? 1 : 0);
  EXPECT_EQ(Access::AgentFlags(*agent), 5u);
  const std::string ctx = context ? "ctx1" : "null";

  sweep.Phase("use", {});
  EXPECT_EQ(agent->SetImportApplicativeId(kAppId), services ? 7 : E_FAIL);
  EXPECT_EQ(agent->HowManyElementsCreated(w.p1), services ? 2 : static_cast<int>(E_FAIL));
  agent->SetAgentBehavior(0, nullptr, 0);
  EXPECT_EQ(Access::AgentFlags(*agent), 4u);
  EXPECT_EQ(Take(rec), services ? (Log{"SetImportApplicativeId(" + ctx + ", {3E0F6A52-9B1D-4C27-8E44-5A6B7C8D9E0F})",
                                       "HowManyElementsCreated(" + ctx + ", P1, 0)", "SetImportMode(" + ctx + ", 1)"})
                                : Log{});

  sweep.Phase("destruction", {});
  agent->Release();
  EXPECT_EQ(Take(rec), services ? Log{"ReleaseAgentContext(" + ctx + ")"} : Log{});
  sweep.Done();
}

// The update command made by name through its factory, activated and drained.
void UpdateCommandScenario(Sweep& sweep, World& w) {
  Rec& rec = w.rec;
  sweep.Arm();
  const Label made = sweep.Phase("construction by name", {"command", "services component", "services instance"});
  auto* command = static_cast<VOKPrtUpdateCom*>(fctCreateVOKPrtUpdateCom(nullptr));
  if (made == "command") {
    EXPECT_EQ(command, nullptr);
    EXPECT_EQ(Take(rec), Log{});
    sweep.Done();
    return;
  }
  ASSERT_NE(command, nullptr);
  const bool services = !made;
  EXPECT_EQ(Take(rec), services ? Log{"CreateUpdateContextFromName(cmd1, null, null)"} : Log{});
  EXPECT_EQ(command->GetName(), "VOKPrtUpdateCom");

  sweep.Phase("activation and drain", {});
  EXPECT_EQ(command->Activate(nullptr, nullptr), VOKStatusChangeRCCompleted);
  EXPECT_TRUE(VOKCommandManager::IsPending(command));
  EXPECT_EQ(VOKCommandManager::Drain(), 1);
  EXPECT_EQ(Take(rec), services ? (Log{"RunUpdate(ctx1, 0, 1)", "ReleaseUpdateContext(ctx1)"}) : Log{});
  sweep.Done();
}

// A list valuation whose services decode every path into a new one.
void ListValuationScenario(Sweep& sweep, World& w) {
  Rec& rec = w.rec;
  auto* agent = new VOKFeatureAgent("SweepAgent", nullptr, 0, 0, nullptr, 0x4);
  ASSERT_NE(agent, nullptr);
  rec.Name(agent, "A");
  rec.On(Op::DecodePath).path = Out::New;
  rec.On(Op::ProcessPath).path = Out::Given;
  rec.ClearLog();
  sweep.Arm();

  const Label failed = sweep.Phase("list valuation", {"result set", "services' decoded path 1",
                                                      "services' decoded path 2", "services' decoded path 3"});
  const int count = agent->SetListOfValuesToSelect(w.set);
  EXPECT_EQ(Access::AgentFlags(*agent), 0x4u) << "the flags word is restored";
  const Log log = Take(rec);
  if (failed == "result set") {
    // No storage for the result set: 0 and nothing decoded.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(log, Log{"InitValueToSelect(ctx1)"});
    EXPECT_EQ(agent->GetListOfValues(), nullptr);
  } else {
    // A path the services could not make is refused; the others are taken.
    EXPECT_EQ(count, failed ? 2 : 3);
    EXPECT_EQ(log.size(), failed ? 6u : 7u);
    ASSERT_NE(agent->GetListOfValues(), nullptr);
    EXPECT_EQ(agent->GetListOfValues()->GetSize(), count);
    for (const auto& call : rec.Calls()) {
      if (call.operation == Op::DecodePath || call.operation == Op::ProcessPath) {
        EXPECT_EQ(call.agentFlags, std::optional<unsigned long>(0x5)) << call.text;
      }
    }
  }
  sweep.Phase("destruction", {});
  agent->Release();
  sweep.Done();
}

struct Scenario {
  const char* name;
  void (*run)(Sweep&, World&);
};

const Scenario kScenarios[] = {
    {"FeatureAgentWithServices", &FeatureAgentScenario},
    {"ImportAgent", &ImportAgentScenario},
    {"UpdateCommandMadeByName", &UpdateCommandScenario},
    {"ListValuation", &ListValuationScenario},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class AllocationSweep : public testing::TestWithParam<Scenario> {};

// Runs the scenario with allocation `failAt` failing; true when the fault fired.
bool RunOnce(const Scenario& scenario, long failAt) {
  SCOPED_TRACE("allocation " + std::to_string(failAt) + " fails");
  const std::size_t live = VOKProbe::LiveCount();
  bool fired = false;
  {
    World w;
    Sweep sweep(failAt);
    scenario.run(sweep, w);
    VOKProbe::ClearFaults();
    VOKCommandManager::Drain();
    fired = sweep.Fired();
    const std::string where = fired ? "failed in " + sweep.FiredIn() : "nothing failed";
    EXPECT_EQ(w.rec.LiveContexts(), 0) << where << ": a context was not released";
    EXPECT_EQ(w.rec.ContextErrors(), 0) << where << ": a context was released twice";
    EXPECT_EQ(w.rec.LiveInstances(), 0) << where << ": a services instance was kept";
    EXPECT_EQ(w.Refs(), w.RefsAtStart()) << where << ": a reference was not given back";
  }
  EXPECT_EQ(VOKProbe::LiveCount(), live) << "left alive: " << VOKProbe::DescribeLiveObjects();
  return fired;
}

TEST_P(AllocationSweep, EachAllocationFailingGivesItsFallbackAndLeavesNothing) {
  const Scenario& scenario = GetParam();
  // The counting run: every phase allocates as listed.
  long points = 0;
  {
    World w;
    Sweep sweep(-1);
    scenario.run(sweep, w);
    points = sweep.Made();
    VOKCommandManager::Drain();
  }
  ASSERT_GT(points, 0);
  ASSERT_FALSE(testing::Test::HasFailure());
  long injected = 0;
  for (long k = 0;; ++k) {
    const bool fired = RunOnce(scenario, k);
    if (!fired) {
      EXPECT_EQ(k, points) << "a run completed before every allocation was failed";
      break;
    }
    ++injected;
    ASSERT_LE(k, points) << "more allocations than counted";
  }
  EXPECT_EQ(injected, points);
  RecordProperty("faults_injected", static_cast<int>(injected));
  std::printf("%s: %ld allocation faults injected\n", scenario.name, injected);
}

INSTANTIATE_TEST_SUITE_P(Faults, AllocationSweep, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
