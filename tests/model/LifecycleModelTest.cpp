// A randomized model of the module's lifecycles. Each sequence drives feature
// agents, import agents and update commands through random steps:
// construction (services registered or not, no storage for the object, the
// component or its interface, a throwing component or services, no context),
// behaviour changes, notifications, the framework's acquisition, the path
// hooks, element queries, valuations from paths and lists, tree selection,
// the import agent's own operations, copies and assignments of commands,
// activations and drains, and destruction; every services answer is drawn
// at random. The model predicts each step's whole call log and results, and
// after each step checks
//  - the context discipline: a context is used only after its creation and
//    never after its release, each is held by exactly one live agent or
//    command, DecodeNotification never gets a null context;
//  - each reference count against the object graph (what paths, sets,
//    notifications, the editor and the agents hold);
// and at the end that every context was released once, no services instance
// and no model object is left alive, and every count is back where it began.
//
// Replaying a failure: rapidcheck prints the shrunk sequence and a line
//   RC_PARAMS="reproduce=..."
// Run the binary with that variable set (and --gtest_filter=LifecycleModel.*)
// to rerun exactly that sequence. RC_PARAMS="seed=N" reruns a whole run with
// another seed; RC_PARAMS="max_success=N" sets the number of sequences (1000
// unless given).
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "VOKCommandManager.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKFeatureImportAgent.h"
#include "VOKFrmEditor.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKISpecImportManager.h"
#include "VOKNotification.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRecordingServices.h"
#include "VOKRuntimeProbe.h"
#include "VOKSO.h"

namespace {

using Rec = VOKRecordingServices;
using Out = Rec::Out;
using Script = Rec::Script;
using Access = VOKFeatureAgentAccess;
using Log = std::vector<std::string>;

constexpr const char kServicesType[] = "VOKMmrUIUseServices";
constexpr const char kPlainType[] = "ModelPlain";
constexpr const char kImportableType[] = "ModelImportable";
constexpr unsigned long kFunctionalBit = 0x1000;  // MfFunctionalFeaturization
constexpr int kPublicationBit = 0x400;
constexpr int kMaxGenerations = 4;

constexpr const char* kOperations[] = {
    "CreateAgentContext", "ReleaseAgentContext", "DecodeNotification", "StoreValue",
    "PrecheckFunctionalPath", "CheckPath", "ProcessPath", "InitValueToSelect", "DecodePath",
    "GiveSelectedElement", "DisableTreeSelection", "EnableTreeSelection", "GetAgentBehavior",
    "SetImportMode", "ElementInContext", "FeaturizedElement", "SetImportApplicativeId",
    "HowManyElementsCreated", "CreateUpdateContext", "CreateUpdateContextFromName", "RunUpdate",
    "ReleaseUpdateContext"};

// {3E0F6A52-9B1D-4C27-8E44-5A6B7C8D9E0F}
const GUID kAppId = {0x3E0F6A52, 0x9B1D, 0x4C27, {0x8E, 0x44, 0x5A, 0x6B, 0x7C, 0x8D, 0x9E, 0x0F}};
constexpr const char kAppIdText[] = "{3E0F6A52-9B1D-4C27-8E44-5A6B7C8D9E0F}";

// What a context pointer is left as by a release that scribbles on it.
int g_scribble;

// What the sequences did, for the closing summary.
struct Tally {
  long sequences = 0, steps = 0, calls = 0, thrown = 0, faults = 0;
} g_tally;

// The agent's protected operations and element cache, reached without a
// derived class so that the sequences drive the module's own classes.
struct Opener : VOKFeatureAgent {
  static VOKPathElement* Decode(VOKFeatureAgent& a, VOKPathElement* p, VOKString& text, int* m) {
    return (a.*(&Opener::DecodePath))(p, text, m);
  }
  static VOKBaseUnknown_var Give(VOKFeatureAgent& a, VOKPathElement* p, int which) {
    return (a.*(&Opener::GiveSelectedElement))(p, which);
  }
  static VOKBaseUnknown* Cache(VOKFeatureAgent& a) { return a.*(&Opener::_elementCache); }
};

// The import manager of an importable object: holds its owner.
class ModelImportManager : public VOKISpecImportManager {
 public:
  explicit ModelImportManager(VOKBaseUnknown* owner) : owner_(owner) { owner_->AddRef(); }
  ~ModelImportManager() override { owner_->Release(); }
  int CanImport(const VOKString&) override { return 1; }
  long Import(const VOKString&, VOKBaseUnknown*) override { return S_OK; }
  VOKBaseUnknown* Owner() const { return owner_; }

 private:
  VOKBaseUnknown* owner_;
};

IUnknown* MakeImportManager(VOKBaseUnknown* owner, const GUID&, void*) {
  auto* made = new ModelImportManager(owner);
  return made ? static_cast<IUnknown*>(made) : nullptr;
}

// --- The objects every sequence starts with ----------------------------------
// Elements E1, E2, Pub (published), Imp (offers an import manager); paths
// P1 = E1, P2 = E1/Pub, P3 = Imp/E2, P4 = E2; sets S1 = {P1, P2, P3},
// S2 = {}, S3 = {P4, P4, P2}; a plain notification N, pick notifications
// K1 (P1, modifier 2) and K2 (P2, modifier 0); the command "Owner" that
// sends notifications. While editing, the current editor's active path is P3.
constexpr int kElements = 4;
constexpr int kPaths = 4;
constexpr int kSets = 3;
const char* const kElementNames[kElements] = {"E1", "E2", "Pub", "Imp"};
const char* const kPathNames[kPaths] = {"P1", "P2", "P3", "P4"};
const char* const kSetNames[kSets] = {"S1", "S2", "S3"};
const std::vector<int> kPathElements[kPaths] = {{0}, {0, 2}, {3, 1}, {1}};
const std::vector<int> kSetPaths[kSets] = {{0, 1, 2}, {}, {3, 3, 1}};
const char* const kNotificationNames[3] = {"N", "K1", "K2"};
constexpr int kPickPath[3] = {-1, 0, 1};
constexpr int kPickModifier[3] = {0, 2, 0};

// --- Services answers -----------------------------------------------------------
// One answer is drawn as a single word and decoded, so that shrinking a
// failing sequence drives its answers towards the plainest one (leave the
// result, no throw, nothing written).
struct Answer {
  Out out = Out::Leave;
  int fixed = 0;  // Out::Path: which path
  bool throws = false;
  std::optional<std::string> text;  // DecodePath's text
  std::optional<int> modifier;      // DecodePath's modifier
  std::optional<int> value;         // ElementInContext, FeaturizedElement
  long status = 0;
  std::optional<unsigned long> bits;  // GetAgentBehavior's behaviour bits
  std::optional<Access::DecodingState> decoding;  // DecodeNotification
  int element = -1;                    // GiveSelectedElement: which element
  bool scribbles = false;              // Release*Context leaves garbage behind
};

Answer Decode(std::uint64_t r) {
  auto bits = [&](int from, int count) { return static_cast<int>((r >> from) & ((1u << count) - 1)); };
  static constexpr Out kOuts[8] = {Out::Leave, Out::Given, Out::New, Out::Path,
                                   Out::Null,  Out::Given, Out::New, Out::Path};
  static constexpr int kValues[8] = {0, 1, 7, 0x400, 0x401, -3, 0x12, 255};
  static constexpr long kStatus[8] = {0, 0, 1, 5, E_FAIL, -1, 0, 3};
  static constexpr unsigned long kBits[4] = {0, kFunctionalBit, kFunctionalBit | 1, 2};
  Answer a;
  a.out = kOuts[bits(0, 3)];
  a.fixed = bits(3, 2);
  a.throws = bits(5, 4) == 0xF;
  if (int t = bits(9, 2); t == 1 || t == 2) a.text = t == 1 ? "t1" : "t2";
  if (bits(11, 1)) a.modifier = bits(12, 3) - 1;
  if (bits(15, 1)) a.value = kValues[bits(16, 3)];
  a.status = kStatus[bits(19, 3)];
  if (bits(22, 1)) a.bits = kBits[bits(23, 2)];
  if (bits(25, 2) == 3) {
    Access::DecodingState d;
    d.agentError = bits(27, 2) == 0 ? 0 : bits(27, 2) == 1 ? 3 : -8;
    d.errorMask = bits(29, 1);
    d.contextWord = bits(30, 1) ? kPublicationBit : bits(31, 1) ? 0x12 : 0;
    d.featurized = static_cast<unsigned char>(bits(32, 1));
    d.auxValue = bits(33, 2);
    d.auxFlag = static_cast<unsigned char>(bits(35, 1));
    a.decoding = d;
  }
  if (int e = bits(36, 3); e < kElements) a.element = e;
  a.scribbles = bits(39, 2) == 3;
  return a;
}

std::vector<Answer> DrawAnswers() {
  auto words = *rc::gen::container<std::vector<std::uint64_t>>(6, rc::gen::arbitrary<std::uint64_t>());
  std::vector<Answer> answers;
  for (std::uint64_t w : words) answers.push_back(Decode(w));
  return answers;
}

void ShowAnswers(std::ostream& os, const std::vector<Answer>& answers) {
  static const char* kOutNames[] = {"leave", "null", "given", "new", "path"};
  os << " answers[";
  for (const Answer& a : answers) {
    os << " " << kOutNames[static_cast<int>(a.out)];
    if (a.out == Out::Path) os << ":" << kPathNames[a.fixed];
    if (a.throws) os << "!throw";
  }
  os << " ]";
}

// --- Formatting, as the recorder logs -------------------------------------------------
std::string Line(const char* op, std::initializer_list<std::string> args) {
  std::string s = std::string(op) + "(";
  const char* sep = "";
  for (const std::string& a : args) s += sep + a, sep = ", ";
  return s + ")";
}
std::string Num(long v) { return std::to_string(v); }
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Hex(int v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(static_cast<unsigned>(v)));
  return b;
}
// "Op(first, ..." -> "first"; "" when the call has no argument.
std::string FirstArgument(const std::string& text) {
  auto open = text.find('(');
  auto end = text.find_first_of(",)", open);
  return text.substr(open + 1, end - open - 1);
}
std::string Join(const Log& log) {
  std::string s;
  for (const auto& l : log) s += "\n    " + l;
  return s.empty() ? "\n    (nothing)" : s;
}
// An expected line may hold "*" as its first argument: the object being
// constructed, whose name is known only afterwards.
bool Matches(const std::string& actual, const std::string& expected) {
  const auto star = expected.find("(*");
  if (star == std::string::npos) return actual == expected;
  const std::string prefix = expected.substr(0, star + 1);
  const std::string suffix = expected.substr(star + 2);
  if (actual.size() <= prefix.size() + suffix.size()) return false;
  if (actual.compare(0, prefix.size(), prefix) != 0) return false;
  if (actual.compare(actual.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string name = actual.substr(prefix.size(), actual.size() - prefix.size() - suffix.size());
  return name.find_first_of(",() ") == std::string::npos;
}

// --- Construction modes -------------------------------------------------------------
enum class Make {
  Normal,
  NoStorage,                // for the agent or command itself
  NoStorageForComponent,    // for the services component
  NoStorageForInterface,    // for the services instance the component answers with
  NoStorageForSecondComponent,  // import agent: the instance that creates the context
  NoStorageForSecondInterface,
  ComponentThrows,          // the component's construction throws
  CreateThrows,             // the services throw while creating the context
  NoContext,                // the services make no context
  SetImportModeThrows,      // feature agent: the services throw on SetImportMode(0)
};
const char* Name(Make m) {
  static const char* kNames[] = {"normal", "no-storage", "no-storage-component", "no-storage-interface",
                                 "no-storage-second-component", "no-storage-second-interface",
                                 "component-throws", "create-throws", "no-context", "import-mode-throws"};
  return kNames[static_cast<int>(m)];
}

// Whether the agent or command gets its services (and an import agent the
// second instance), given whether services are registered.
bool KeepsServices(Make m, bool registered) {
  return registered && m != Make::NoStorage && m != Make::NoStorageForComponent &&
         m != Make::NoStorageForInterface && m != Make::ComponentThrows;
}
bool AgentConstructionThrows(Make m, bool registered, bool import, unsigned long flags) {
  if (m == Make::ComponentThrows) return true;
  if (!KeepsServices(m, registered)) return false;
  if (m == Make::CreateThrows) return true;
  return m == Make::SetImportModeThrows && !import && !(flags & VOKFeatureAgent::ImportModeBit);
}
bool CommandConstructionThrows(Make m, bool registered) {
  return m == Make::ComponentThrows || (m == Make::CreateThrows && KeepsServices(m, registered));
}

// --- The model the generator sees -----------------------------------------------------
struct Model {
  bool registered = true;
  int generations = 1;
  bool editing = false;
  std::vector<bool> agents;    // live agents: true for an import agent
  std::vector<bool> commands;  // commands held: true when they keep services
  std::vector<bool> pending;   // activated commands waiting for the drain
};

// --- The system under test ---------------------------------------------------------------
struct PathInfo {
  bool published = false;
  std::string leaf = "null";
};

struct AgentRec {
  VOKFeatureAgent* agent = nullptr;
  VOKFeatureImportAgent* import = nullptr;  // the same object, for an import agent
  Rec* rec = nullptr;                      // whose services it keeps; null: none
  std::string name;
  std::string ctx = "null";
  unsigned long bits = 0;
  unsigned long flags = 0;
  int object = -1;
  Access::DecodingState decoding;
  std::string value;              // name of the value path, "" for none
  std::vector<std::string> list;  // names in the list of values, empty for none
};

struct CmdRec {
  VOKPrtUpdateCom* cmd = nullptr;
  Rec* rec = nullptr;
  std::string name;
  std::string ctx = "null";
  int run1 = 0;
  int run2 = 1;
  VOKCommandMode mode = VOKCommandModeOneShot;
};

// The context discipline of one recorder, followed over its whole log.
struct Discipline {
  int made = 0;                  // contexts named so far ("ctx<made>")
  std::map<std::string, int> live;  // name -> 1
};

class Sut {
 public:
  explicit Sut(bool registered);
  ~Sut();
  Sut(const Sut&) = delete;
  Sut& operator=(const Sut&) = delete;

  // Destroys everything and checks what must hold once all is gone.
  void Finish();

  // --- Steps -----------------------------------------------------------------------
  void ToggleServices();
  void ToggleEditor();
  struct AgentMaking {
    bool import;
    Make mode;
    unsigned long bits, flags;
    unsigned long long dialog;
    int object;
  };
  void MakeAgent(const AgentMaking& m);
  void DestroyAgent(std::size_t index, bool scribble);
  enum class Op {
    Store, DisableTree, EnableTree, DecodeInit, Error, Notify, Acquire, Precheck, Check, Process,
    Decode, InContext, Featurized, Give, ElementValue, ElementValueOf, SetBehaviour,
    GetBehaviour, SelectOne, SelectList, AppId, HowMany,
  };
  struct AgentStep {
    std::size_t index;
    Op op;
    int path;          // -1: null
    int set;           // -1: null
    bool fromOwner;    // the notification comes from "Owner" (else from null)
    int notification;  // -1: null, else N, K1, K2
    int modifier;
    unsigned long bits, flags;
    int object;
    bool throughImport;  // SetAgentBehavior through the import agent's own
    bool noStorage;      // SelectList: no storage for the result set
    std::vector<Answer> answers;
  };
  void RunAgentStep(const AgentStep& s);

  enum class CmdKind { Factory, FactoryNamed, Default, Full };
  struct CommandMaking {
    CmdKind kind;
    Make mode;
    int target;
    int ints[4];
    VOKCommandMode commandMode;
  };
  void MakeCommand(const CommandMaking& m);
  void CopyCommand(std::size_t index, bool noStorage);
  void AssignCommand(std::size_t target, std::size_t source, bool scribble);
  void ActivateCommand(std::size_t index, bool again, bool throws);
  void Drain();
  void DestroyCommand(std::size_t index, bool scribble);

 private:
  Rec* Active() { return registered_ ? recs_.back().get() : nullptr; }
  void AddRecorder();
  void NameEverywhere(const void* object, const std::string& name);
  std::string NextName(const char* kind) { return kind + std::to_string(++serial_); }

  void Begin(bool constructing = false);
  void Expect(Rec* rec, std::string line) { expected_[rec].push_back(std::move(line)); }
  // Predicts one services call: the line it logs; queues its answer.
  // `given` is the path the call receives: a result that carries no
  // reference of its own and is that very path is the given path.
  Answer Call(Rec* rec, const char* op, std::string line, bool carriesReference = false,
              const std::string& given = "");
  void End(const std::string& step);
  void CheckDiscipline(Rec* rec, const std::vector<Rec::Call>& calls);
  std::map<const VOKBaseUnknown*, unsigned long> GraphCounts() const;
  void Audit(const std::string& step) const;
  // What a path-writing call leaves for the given path (a name, "null" for none).
  std::string Written(Rec* rec, const Answer& a, const std::string& given);
  PathInfo Info(Rec* rec, const std::string& path) {
    auto it = info_[rec].find(path);
    return it == info_[rec].end() ? PathInfo{} : it->second;
  }
  std::string PathName(int index) const { return index < 0 ? "null" : kPathNames[index]; }
  VOKPathElement* PathAt(int index) const { return index < 0 ? nullptr : paths_[index]; }
  std::string NameIn(Rec* rec, const void* object) { return rec ? rec->NameOf(object) : "?"; }
  void CheckAgent(const AgentRec& a, const std::string& step);
  void CheckHeldContexts(const std::string& step);
  void Cleanup() noexcept;

  // The predicted pipeline of an acquisition; false when refused, nullopt when it threw.
  std::optional<bool> SimAcquire(AgentRec& a, const std::string& picked, int modifier);
  std::optional<std::string> SimPrecheck(AgentRec& a, const std::string& path);

  bool registered_;
  std::vector<std::unique_ptr<Rec>> recs_;
  std::vector<std::pair<const void*, std::string>> names_;
  std::map<Rec*, std::map<std::string, PathInfo>> info_;
  std::map<Rec*, int> news_;
  std::map<Rec*, Discipline> discipline_;
  std::map<Rec*, Log> expected_;
  const std::vector<Answer>* answers_ = nullptr;
  std::size_t nextAnswer_ = 0;
  bool constructing_ = false;
  int serial_ = 0;

  std::size_t liveAtStart_;
  std::vector<VOKBaseUnknown*> elements_;
  std::vector<VOKPathElement*> paths_;
  std::vector<VOKSO*> sets_;
  std::vector<VOKNotification*> notifications_;  // N, K1, K2
  VOKCommand* owner_ = nullptr;
  VOKFrmEditor* editor_ = nullptr;  // the current editor while editing (the framework's reference)
  std::vector<AgentRec> agents_;
  std::vector<CmdRec> commands_;
  std::vector<CmdRec> pending_;
  bool finished_ = false;
};

Sut::Sut(bool registered) : registered_(registered) {
  RC_ASSERT(VOKCommandManager::Pending() == 0);
  liveAtStart_ = VOKProbe::LiveCount();
  VOKISpecImportManager::ClassName();  // enters the interface in the dictionary
  VOKExtensions::Register(kImportableType, IID_VOKISpecImportManager, &MakeImportManager);
  for (int i = 0; i < kElements; ++i) {
    VOKBaseUnknown* e = i == 2   ? static_cast<VOKBaseUnknown*>(new agenttest::PublishedElement())
                        : i == 3 ? new VOKObject(kImportableType, nullptr)
                                 : new VOKObject(kPlainType, nullptr);
    elements_.push_back(e);
    names_.emplace_back(e, kElementNames[i]);
  }
  for (int i = 0; i < kPaths; ++i) {
    auto* p = new VOKPathElement();
    for (int e : kPathElements[i]) p->AddChildElement(elements_[e]);
    paths_.push_back(p);
    names_.emplace_back(p, kPathNames[i]);
  }
  for (int i = 0; i < kSets; ++i) {
    auto* s = new VOKSO();
    for (int p : kSetPaths[i]) s->AddElement(paths_[p]);
    sets_.push_back(s);
    names_.emplace_back(s, kSetNames[i]);
  }
  notifications_.push_back(new VOKNotification());
  for (int k = 1; k < 3; ++k) notifications_.push_back(new VOKPickNotification(paths_[kPickPath[k]], kPickModifier[k]));
  for (int k = 0; k < 3; ++k) names_.emplace_back(notifications_[k], kNotificationNames[k]);
  owner_ = new VOKCommand(VOKString("Owner"));
  names_.emplace_back(owner_, "Owner");
  AddRecorder();
  if (!registered_) VOKExtensions::RemoveAll(kServicesType);
}

void Sut::AddRecorder() {
  recs_.push_back(std::make_unique<Rec>(false));
  Rec* rec = recs_.back().get();
  for (const auto& [object, name] : names_) rec->Name(object, name);
  for (int i = 0; i < kPaths; ++i) {
    PathInfo pi;
    pi.published = i == 1;
    pi.leaf = kElementNames[kPathElements[i].back()];
    info_[rec][kPathNames[i]] = pi;
  }
  discipline_[rec];
}

void Sut::NameEverywhere(const void* object, const std::string& name) {
  names_.emplace_back(object, name);
  for (auto& r : recs_) r->Name(object, name);
}

Sut::~Sut() { Cleanup(); }

void Sut::Cleanup() noexcept {
  try {
    VOKProbe::ClearFaults();
    for (auto& r : recs_)
      for (const char* op : kOperations) r->On(op) = Script{};
    for (auto it = agents_.rbegin(); it != agents_.rend(); ++it) it->agent->Release();
    agents_.clear();
    for (auto& c : commands_) c.cmd->Release();
    commands_.clear();
    VOKCommandManager::Drain();
    pending_.clear();
    VOKFrmEditor::SetCurrentEditor(nullptr);
    editor_ = nullptr;
    if (owner_) owner_->Release();
    owner_ = nullptr;
    for (auto* n : notifications_) n->Release();
    notifications_.clear();
    for (auto* s : sets_) s->Release();
    sets_.clear();
    for (auto* p : paths_) p->Release();
    paths_.clear();
    for (auto* e : elements_) e->Release();
    elements_.clear();
    VOKExtensions::Remove(kImportableType, IID_VOKISpecImportManager);
    while (!recs_.empty()) recs_.pop_back();
  } catch (...) {
  }
}

// --- Step plumbing ---------------------------------------------------------------------

void Sut::Begin(bool constructing) {
  constructing_ = constructing;
  expected_.clear();
  answers_ = nullptr;
  nextAnswer_ = 0;
  for (auto& r : recs_) {
    r->ClearLog();
    for (const char* op : kOperations) r->On(op) = Script{};
  }
}

Answer Sut::Call(Rec* rec, const char* op, std::string line, bool carriesReference,
                 const std::string& given) {
  Answer a;
  if (answers_ && nextAnswer_ < answers_->size()) a = (*answers_)[nextAnswer_++];
  // Services keep the path conventions: a result that hands the caller a
  // reference is never the given path without one, and the given path
  // handed back as it is carries none.
  if (carriesReference && a.out == Out::Given) a.out = Out::New;
  if (!carriesReference && a.out == Out::Path && given == kPathNames[a.fixed]) a.out = Out::Given;
  Script s;
  s.path = a.out;
  s.fixedPath = paths_[a.fixed];
  s.throws = a.throws;
  s.status = a.status;
  s.intOut = a.value;
  s.textOut = a.text;
  s.modifierOut = a.modifier;
  s.behaviourBitsOut = a.bits;
  s.decoding = a.decoding;
  s.element = a.element >= 0 ? elements_[a.element] : nullptr;
  rec->Next(op, s);
  Expect(rec, std::move(line));
  return a;
}

std::string Sut::Written(Rec* rec, const Answer& a, const std::string& given) {
  switch (a.out) {
    case Out::Leave:
    case Out::Null:
      return "null";
    case Out::Given:
      return given;
    case Out::New: {
      std::string name = "new" + std::to_string(++news_[rec]);
      info_[rec][name] = given == "null" ? PathInfo{} : Info(rec, given);
      return name;
    }
    case Out::Path:
      return kPathNames[a.fixed];
  }
  return "null";
}

void Sut::End(const std::string& step) {
  VOKProbe::ClearFaults();
  ++g_tally.steps;
  for (auto& r : recs_) {
    Rec* rec = r.get();
    const Log actual = rec->Log();
    g_tally.calls += static_cast<long>(actual.size());
    const Log& expected = expected_[rec];
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) same = Matches(actual[i], expected[i]);
    if (!same)
      RC_FAIL(step + ": calls differ\n  expected:" + Join(expected) + "\n  actual:" + Join(actual));
    CheckDiscipline(rec, rec->Calls());
    RC_ASSERT(rec->ContextErrors() == 0);
  }
  CheckHeldContexts(step);
  for (const AgentRec& a : agents_) CheckAgent(a, step);
  Audit(step);
  constructing_ = false;
}

// Follows the contexts through the actual calls: "ctx<n>" is the n-th context
// the recorder made.
void Sut::CheckDiscipline(Rec* rec, const std::vector<Rec::Call>& calls) {
  Discipline& d = discipline_[rec];
  int creations = 0;  // creating calls whose context was not yet seen
  for (const Rec::Call& c : calls) {
    const std::string& op = c.operation;
    if (op == "CreateAgentContext" || op == "CreateUpdateContext" || op == "CreateUpdateContextFromName") {
      if (!constructing_) RC_FAIL("a context was created outside a construction: " + c.text);
      ++creations;
      continue;
    }
    if (op == "PrecheckFunctionalPath" || op == "ElementInContext" || op == "FeaturizedElement") continue;
    const std::string ctx = FirstArgument(c.text);
    if (op == "DecodeNotification" && ctx == "null") RC_FAIL("DecodeNotification with a null context");
    if (ctx == "null") continue;
    if (!d.live.count(ctx)) {
      if (creations > 0 && ctx == "ctx" + std::to_string(d.made + 1)) {
        ++d.made;
        --creations;
        d.live[ctx] = 1;
      } else {
        RC_FAIL("context used before its creation or after its release: " + c.text);
      }
    }
    if (op == "ReleaseAgentContext" || op == "ReleaseUpdateContext") {
      d.live.erase(ctx);
    }
  }
  // Contexts made in this step and not used yet.
  int unseen = rec->LiveContexts() - static_cast<int>(d.live.size());
  RC_ASSERT(unseen >= 0);
  RC_ASSERT(unseen <= creations);
  for (; unseen > 0; --unseen) d.live["ctx" + std::to_string(++d.made)] = 1;
}

// Every live context is held by exactly one live agent or command, and every
// context an agent or command holds is live.
void Sut::CheckHeldContexts(const std::string& step) {
  std::map<Rec*, std::map<std::string, int>> held;
  for (const AgentRec& a : agents_)
    if (a.ctx != "null") ++held[a.rec][a.ctx];
  for (const CmdRec& c : commands_)
    if (c.ctx != "null") ++held[c.rec][c.ctx];
  for (const CmdRec& c : pending_)
    if (c.ctx != "null") ++held[c.rec][c.ctx];
  for (auto& r : recs_) {
    std::map<std::string, int> live = discipline_[r.get()].live;
    if (held[r.get()] != live) {
      std::string h, l;
      for (auto& [n, k] : held[r.get()]) h += " " + n + "x" + std::to_string(k);
      for (auto& [n, k] : live) l += " " + n;
      RC_FAIL(step + ": contexts held by live objects {" + h + " } but live in the services {" + l + " }");
    }
  }
}

void Sut::CheckAgent(const AgentRec& a, const std::string& step) {
  VOKFeatureAgent& agent = *a.agent;
  const std::string what = step + ": " + a.name;
  if (Access::AgentFlags(agent) != a.flags) RC_FAIL(what + ": flags word " + Hex(static_cast<int>(Access::AgentFlags(agent))));
  RC_ASSERT(Access::BehaviourBits(agent) == a.bits);
  RC_ASSERT(Access::Object(agent).get() == (a.object < 0 ? nullptr : elements_[a.object]));
  if (!(Access::Decoding(agent) == a.decoding)) RC_FAIL(what + ": decoding state differs");
  RC_ASSERT((Access::Services(agent).get() != nullptr) == (a.rec != nullptr));
  if (a.rec) RC_ASSERT(a.rec->ContextName(Access::Context(agent)) == a.ctx);
  else RC_ASSERT(!Access::Context(agent));
  const std::string value = a.value.empty() ? "null" : a.value;
  if (a.rec) {
    if (a.rec->NameOf(agent.GetValue()) != value)
      RC_FAIL(what + ": value " + a.rec->NameOf(agent.GetValue()) + ", expected " + value);
    VOKSO* list = agent.GetListOfValues();
    std::vector<std::string> names;
    for (int i = 0; list && i < list->GetSize(); ++i) names.push_back(a.rec->NameOf(list->GetElement(i)));
    RC_ASSERT((list == nullptr) == a.list.empty());
    RC_ASSERT(names == a.list);
  } else {
    RC_ASSERT(agent.GetValue() == nullptr);
    RC_ASSERT(agent.GetListOfValues() == nullptr);
  }
}

// What each object of the graph should count: one for each holder.
std::map<const VOKBaseUnknown*, unsigned long> Sut::GraphCounts() const {
  std::map<const VOKBaseUnknown*, unsigned long> want;
  std::vector<const VOKBaseUnknown*> held;
  auto hold = [&](const VOKBaseUnknown* o) {
    if (o && want[o]++ == 0) held.push_back(o);
  };
  auto holdPath = [&](const VOKPathElement& p) {
    for (int i = 0; i < p.GetSize(); ++i) hold(p.At(i));
  };
  for (auto* e : elements_) hold(e);
  for (auto* p : paths_) hold(p);
  for (auto* s : sets_) hold(s);
  for (auto* n : notifications_) hold(n);
  hold(owner_);
  if (editor_) {
    hold(editor_);  // the framework's reference
    holdPath(editor_->GetActivePath());
  }
  for (const AgentRec& a : agents_) {
    VOKFeatureAgent& agent = *a.agent;
    hold(&agent);
    hold(agent.GetValue());
    hold(agent.GetListOfValues());
    hold(Opener::Cache(agent));
    hold(Access::Object(agent).get());
    holdPath(Access::ActiveObjectPath(agent));
    hold(Access::ImportManager(agent));
  }
  for (const CmdRec& c : commands_) hold(c.cmd);
  for (const CmdRec& c : pending_) hold(c.cmd);  // the queue's reference
  for (std::size_t i = 0; i < held.size(); ++i) {
    const VOKBaseUnknown* o = held[i];
    if (auto* p = dynamic_cast<const VOKPathElement*>(o)) holdPath(*p);
    else if (auto* s = dynamic_cast<const VOKSO*>(o))
      for (int k = 0; k < s->GetSize(); ++k) hold(s->GetElement(k));
    else if (auto* n = dynamic_cast<const VOKPickNotification*>(o)) hold(n->GetPath());
    else if (auto* m = dynamic_cast<const ModelImportManager*>(o)) hold(m->Owner());
  }
  return want;
}

void Sut::Audit(const std::string& step) const {
  for (const auto& [object, count] : GraphCounts()) {
    if (object->GetRefCount() != count) {
      std::string name = "?";
      for (const auto& [o, n] : names_)
        if (o == object) name = n;
      RC_FAIL(step + ": " + name + " (" + (object->IsA() ? object->IsA() : "") + ") has " +
              std::to_string(object->GetRefCount()) + " references, its holders " + std::to_string(count));
    }
  }
}

// --- Services and editor ----------------------------------------------------------------

void Sut::ToggleServices() {
  Begin();
  if (registered_) {
    VOKExtensions::Remove(kServicesType, IID_VOKIMmiUseFeatureAgentServices);
    VOKExtensions::Remove(kServicesType, IID_VOKIMmiUseUpdateComServices);
    registered_ = false;
  } else {
    AddRecorder();
    registered_ = true;
    Begin();
  }
  End("services");
}

void Sut::ToggleEditor() {
  Begin();
  if (editor_) {
    VOKFrmEditor::SetCurrentEditor(nullptr);
    editor_ = nullptr;
  } else {
    auto* editor = new VOKFrmEditor();
    editor->SetActivePath(*paths_[2]);
    VOKFrmEditor::SetCurrentEditor(editor);
    editor->Release();
    editor_ = editor;
  }
  End("editor");
}

// --- Agents --------------------------------------------------------------------------------

void Sut::MakeAgent(const AgentMaking& m) {
  Begin(true);
  Rec* rec = Active();
  const bool editing = editor_ != nullptr;
  const std::size_t liveBefore = VOKProbe::LiveCount();
  const int instancesBefore = rec ? rec->LiveInstances() : 0;
  // Allocations in order: the agent, the component, its services instance;
  // with an editor, the active path's look-up (an import manager made and
  // dropped by the query by name, the sub-path, the import manager kept);
  // for an import agent then the second component and its instance.
  std::optional<long> skip;
  const long second = editing ? 6 : 3;
  switch (m.mode) {
    case Make::NoStorage: skip = 0; break;
    case Make::NoStorageForComponent: skip = 1; break;
    case Make::NoStorageForInterface: if (rec) skip = 2; break;
    case Make::NoStorageForSecondComponent: if (rec && m.import) skip = second; break;
    case Make::NoStorageForSecondInterface: if (rec && m.import) skip = second + 1; break;
    default: break;
  }
  if (rec) {
    rec->On("CreateAgentContext").makesContext = m.mode != Make::NoContext;
    rec->On("CreateAgentContext").throws = m.mode == Make::CreateThrows;
    rec->On("SetImportMode").throws = m.mode == Make::SetImportModeThrows;
  }
  if (m.mode == Make::ComponentThrows) VOKProbe::ThrowOnComponentConstruction(1), ++g_tally.faults;
  if (skip) VOKProbe::FailAllocations(*skip, 1), ++g_tally.faults;
  VOKFeatureAgent* agent = nullptr;
  VOKFeatureImportAgent* import = nullptr;
  bool threw = false;
  try {
    const VOKBaseUnknown_var object(m.object < 0 ? nullptr : elements_[m.object]);
    if (m.import) {
      import = new VOKFeatureImportAgent("ModelImportAgent", "second", m.dialog, m.bits, object, m.flags);
      agent = import;
    } else {
      agent = new VOKFeatureAgent("ModelAgent", nullptr, m.dialog, m.bits, object, m.flags);
    }
  } catch (const Rec::Thrown&) {
    threw = true;
  } catch (const VOKInjectedFault&) {
    threw = true;
  }
  VOKProbe::ClearFaults();

  const bool services = rec && KeepsServices(m.mode, true);
  const bool creates = services && (!m.import || (m.mode != Make::NoStorageForSecondComponent &&
                                                  m.mode != Make::NoStorageForSecondInterface));
  const bool throws = AgentConstructionThrows(m.mode, rec != nullptr, m.import, m.flags);
  const unsigned long flags = m.flags | (m.import ? VOKFeatureAgent::ImportModeBit : 0);
  std::string ctx = "null";
  if (creates) {
    Expect(rec, "CreateAgentContext(*, null)");
    if (m.mode == Make::CreateThrows) {
      if (m.import) Expect(rec, "ReleaseAgentContext(null)");  // the base's destructor runs
    } else if (m.mode != Make::NoContext) {
      ctx = "ctx" + std::to_string(discipline_[rec].made + 1);
      if (!m.import && !(flags & VOKFeatureAgent::ImportModeBit)) {
        Expect(rec, "SetImportMode(" + ctx + ", 0)");
        if (m.mode == Make::SetImportModeThrows) Expect(rec, "ReleaseAgentContext(" + ctx + ")");
      }
    }
  }
  std::ostringstream what;
  what << "make " << (m.import ? "import agent" : "agent") << " (" << Name(m.mode) << ")";
  if (threw != throws) RC_FAIL(what.str() + (threw ? ": threw" : ": did not throw"));
  g_tally.thrown += threw;
  if (m.mode == Make::NoStorage) RC_ASSERT(agent == nullptr);
  if (!agent) {
    RC_ASSERT(threw || m.mode == Make::NoStorage);
    if (VOKProbe::LiveCount() != liveBefore) RC_FAIL(what.str() + ": left " + VOKProbe::DescribeLiveObjects());
    if (rec) RC_ASSERT(rec->LiveInstances() == instancesBefore);
    End(what.str());
    return;
  }
  RC_ASSERT(!throws);

  AgentRec a;
  a.agent = agent;
  a.import = import;
  a.rec = services ? rec : nullptr;
  a.name = NextName("A");
  a.ctx = ctx;
  a.bits = m.bits;
  a.flags = flags;
  a.object = m.object;
  if (creates) {
    const auto calls = rec->Calls();
    RC_ASSERT(!calls.empty());
    RC_ASSERT(FirstArgument(calls[0].text) == rec->NameOf(agent));  // the agent itself
    RC_ASSERT(calls[0].agentFlags == std::optional<unsigned long>(flags));
  }
  if (rec) RC_ASSERT(rec->LiveInstances() == instancesBefore + (services ? 1 : 0));
  constexpr unsigned long long kTested = 0x120000000000ULL, kAdded = 0x240000000000ULL;
  RC_ASSERT(agent->GetDialogBehaviour() == ((m.dialog & kTested) ? m.dialog : (m.dialog | kAdded)));
  const VOKPathElement& active = Access::ActiveObjectPath(*agent);
  if (editing) {
    RC_ASSERT(active.GetSize() == 1);
    RC_ASSERT(active.At(0) == elements_[3]);
    RC_ASSERT(Access::ImportManager(*agent) != nullptr);
  } else {
    RC_ASSERT(active.GetSize() == 0);
    RC_ASSERT(Access::ImportManager(*agent) == nullptr);
  }
  RC_ASSERT(agent->GetRefCount() == 1u);
  NameEverywhere(agent, a.name);
  agents_.push_back(a);
  End(what.str());
}

void Sut::DestroyAgent(std::size_t index, bool scribble) {
  Begin();
  AgentRec a = agents_[index];
  if (a.rec) {
    Expect(a.rec, "ReleaseAgentContext(" + a.ctx + ")");
    if (scribble) a.rec->On("ReleaseAgentContext").contextAfterRelease = &g_scribble;
  }
  agents_.erase(agents_.begin() + static_cast<long>(index));
  a.agent->Release();
  End("destroy " + a.name);
}

std::optional<std::string> Sut::SimPrecheck(AgentRec& a, const std::string& path) {
  const Answer g = Call(a.rec, "GetAgentBehavior", Line("GetAgentBehavior", {a.ctx, "null"}));
  if (g.throws) return std::nullopt;
  const unsigned long bits = g.bits ? *g.bits : a.ctx != "null" ? a.bits : 0;
  std::string result = path;
  if (bits & kFunctionalBit) {
    const Answer f = Call(a.rec, "PrecheckFunctionalPath", Line("PrecheckFunctionalPath", {path, "null"}), true);
    if (f.throws) return std::nullopt;
    const std::string written = Written(a.rec, f, path);
    if (written != "null") result = written;
  }
  if (Info(a.rec, result).published) a.decoding.contextWord |= kPublicationBit;
  return result;
}

std::optional<bool> Sut::SimAcquire(AgentRec& a, const std::string& picked, int modifier) {
  if (picked == "null" || !a.rec) return false;
  const auto prechecked = SimPrecheck(a, picked);
  if (!prechecked) return std::nullopt;
  const Answer c = Call(a.rec, "CheckPath", Line("CheckPath", {a.ctx, *prechecked, Num(modifier), "null"}), false,
                        *prechecked);
  if (c.throws) return std::nullopt;
  const std::string checked = Written(a.rec, c, *prechecked);
  if (checked == "null") return false;
  const Answer p = Call(a.rec, "ProcessPath", Line("ProcessPath", {a.ctx, checked, Num(modifier), "null"}), false,
                        checked);
  if (p.throws) return std::nullopt;
  const std::string processed = Written(a.rec, p, checked);
  if (processed == "null") return false;
  a.value = processed;
  a.list.clear();
  return true;
}

void Sut::RunAgentStep(const AgentStep& s) {
  Begin();
  answers_ = &s.answers;
  AgentRec& a = agents_[s.index];
  VOKFeatureAgent& agent = *a.agent;
  Rec* rec = a.rec;
  const bool services = rec != nullptr;
  const std::string& c = a.ctx;
  const std::string pathName = PathName(s.path);
  VOKPathElement* path = PathAt(s.path);
  bool expectThrow = false;
  bool threw = false;
  std::string step = a.name + ": ";
  const auto before = GraphCounts();
  // A path handed back to the model: it must carry exactly `extra`
  // references beyond its holders'; the model then drops them.
  auto handed = [&](VOKPathElement* result, const std::string& expected, bool carries) {
    RC_ASSERT(NameIn(rec, result) == expected || (!rec && result == nullptr));
    if (!result) return;
    const auto it = before.find(result);
    const unsigned long holders = it == before.end() ? 0 : it->second;
    const unsigned long extra = carries || holders == 0 ? 1 : 0;
    if (result->GetRefCount() != holders + extra)
      RC_FAIL(step + "handed " + expected + " with " + std::to_string(result->GetRefCount()) +
              " references, expected " + std::to_string(holders + extra));
    if (extra) result->Release();
  };
  try {
    switch (s.op) {
      case Op::Store: {
        step += "StoreValue";
        const int stores = agent.GetStoreCount();
        if (services) expectThrow = Call(rec, "StoreValue", Line("StoreValue", {c})).throws;
        agent.StoreValue();
        RC_ASSERT(agent.GetStoreCount() == stores);  // the base's storing is not run
        break;
      }
      case Op::DisableTree:
        step += "DisableTreeSelection";
        if (services) expectThrow = Call(rec, "DisableTreeSelection", Line("DisableTreeSelection", {c})).throws;
        agent.DisableTreeSelection();
        break;
      case Op::EnableTree:
        step += "EnableTreeSelection";
        if (services) expectThrow = Call(rec, "EnableTreeSelection", Line("EnableTreeSelection", {c})).throws;
        agent.EnableTreeSelection();
        break;
      case Op::DecodeInit:
        step += "AgentDecodeInitialization";
        agent.AgentDecodeInitialization();
        a.decoding = {};
        break;
      case Op::Error:
        step += "AgentError";
        RC_ASSERT(agent.AgentError() == (a.decoding.errorMask ? 0 : a.decoding.agentError));
        break;
      case Op::Notify: {
        VOKCommand* from = s.fromOwner ? owner_ : nullptr;
        VOKNotification* n = s.notification < 0 ? nullptr : notifications_[s.notification];
        const std::string nName = s.notification < 0 ? "null" : kNotificationNames[s.notification];
        step += "DecodeNotification(" + std::string(from ? "Owner" : "null") + ", " + nName + ")";
        std::optional<bool> accepted = false;
        if (from && n && c != "null" && services) {
          a.decoding = {};
          const Answer d = Call(rec, "DecodeNotification", Line("DecodeNotification", {c, "Owner", nName}));
          if (d.throws) {
            accepted = std::nullopt;
          } else {
            if (d.decoding) a.decoding = *d.decoding;
            if (kPickPath[s.notification] >= 0) {
              const std::string picked = kPathNames[kPickPath[s.notification]];
              const int modifier = kPickModifier[s.notification];
              const Answer dp = Call(rec, "DecodePath",
                                     Line("DecodePath", {c, picked, Quoted(""), Num(modifier), "null"}), true);
              if (dp.throws) {
                accepted = std::nullopt;
              } else {
                const std::string decoded = Written(rec, dp, picked);
                if (decoded != "null") accepted = SimAcquire(a, decoded, dp.modifier.value_or(modifier));
              }
            }
          }
        }
        expectThrow = !accepted.has_value();
        void* result = agent.DecodeNotification(from, n);
        const bool answered = result == (accepted.value_or(false) ? static_cast<void*>(&agent) : nullptr);
        RC_ASSERT(answered);
        break;
      }
      case Op::Acquire: {
        step += "AcquirePath(" + pathName + ", " + Num(s.modifier) + ")";
        const auto accepted = SimAcquire(a, pathName, s.modifier);
        expectThrow = !accepted.has_value();
        RC_ASSERT(agent.AcquirePath(path, s.modifier) == (accepted.value_or(false) ? 1 : 0));
        break;
      }
      case Op::Precheck: {
        step += "PrecheckPath(" + pathName + ")";
        std::optional<std::string> expected = "null";
        if (path && services) expected = SimPrecheck(a, pathName);
        expectThrow = !expected.has_value();
        handed(agent.PrecheckPath(path), expected.value_or(""), true);
        break;
      }
      case Op::Check:
      case Op::Process: {
        const char* op = s.op == Op::Check ? "CheckPath" : "ProcessPath";
        step += std::string(op) + "(" + pathName + ", " + Num(s.modifier) + ")";
        std::string expected = "null";
        if (services) {
          const Answer r = Call(rec, op, Line(op, {c, pathName, Num(s.modifier), "null"}), false, pathName);
          expectThrow = r.throws;
          if (!r.throws) expected = Written(rec, r, pathName);
        }
        VOKPathElement* result = s.op == Op::Check ? agent.CheckPath(path, s.modifier)
                                                   : agent.ProcessPath(path, s.modifier);
        handed(result, expected, result != path);
        break;
      }
      case Op::Decode: {
        step += "DecodePath(" + pathName + ", " + Num(s.modifier) + ")";
        std::string expected = "null", text;
        int modifier = s.modifier;
        if (services) {
          const Answer r = Call(rec, "DecodePath",
                                Line("DecodePath", {c, pathName, Quoted(""), Num(s.modifier), "null"}), true);
          expectThrow = r.throws;
          if (!r.throws) {
            expected = Written(rec, r, pathName);
            text = r.text.value_or("");
            modifier = r.modifier.value_or(s.modifier);
          }
        }
        VOKString actualText;
        int actualModifier = s.modifier;
        handed(Opener::Decode(agent, path, actualText, &actualModifier), expected, true);
        RC_ASSERT(actualText.str() == text);
        RC_ASSERT(actualModifier == modifier);
        break;
      }
      case Op::InContext: {
        step += "ElementInContext(" + pathName + ")";
        int expected = a.decoding.contextWord;
        if (services) {
          const Answer r = Call(rec, "ElementInContext", Line("ElementInContext", {pathName, Hex(expected)}));
          expectThrow = r.throws;
          expected = r.value.value_or(expected);
        }
        RC_ASSERT(agent.ElementInContext(path) == expected);
        break;
      }
      case Op::Featurized: {
        step += "FeaturizedElement(" + pathName + ")";
        unsigned char expected = a.decoding.featurized;
        if (services) {
          const Answer r = Call(rec, "FeaturizedElement", Line("FeaturizedElement", {pathName, Num(expected)}));
          expectThrow = r.throws;
          if (r.value) expected = static_cast<unsigned char>(*r.value);
        }
        RC_ASSERT(agent.FeaturizedElement(path) == expected);
        break;
      }
      case Op::Give: {
        step += "GiveSelectedElement(" + pathName + ", " + Num(s.modifier) + ")";
        VOKBaseUnknown* expected = nullptr;
        if (services) {
          const Answer r = Call(rec, "GiveSelectedElement",
                                Line("GiveSelectedElement", {c, pathName, Num(s.modifier), "null"}));
          expectThrow = r.throws;
          if (r.element >= 0) expected = elements_[r.element];
        }
        VOKBaseUnknown_var element = Opener::Give(agent, path, s.modifier);
        RC_ASSERT(element.get() == expected);
        if (expected) RC_ASSERT(expected->GetRefCount() == before.at(expected) + 1);  // the handle's
        break;
      }
      case Op::ElementValue: {
        step += "GetElementValue()";
        VOKBaseUnknown* cached = Opener::Cache(agent);
        VOKBaseUnknown* element = agent.GetElementValue();
        if (a.value.empty()) {
          RC_ASSERT(element == nullptr);
          RC_ASSERT(Opener::Cache(agent) == cached);
        } else {
          RC_ASSERT(NameIn(rec, element) == Info(rec, a.value).leaf);
          RC_ASSERT(Opener::Cache(agent) == element);
        }
        break;
      }
      case Op::ElementValueOf: {
        step += "GetElementValue(" + pathName + ")";
        RC_ASSERT(agent.GetElementValue(path) == (path ? path->GetLeaf() : nullptr));
        break;
      }
      case Op::SetBehaviour: {
        const bool through = s.throughImport && a.import;
        step += std::string("SetAgentBehavior") + (through ? " (import agent's)" : "");
        const VOKBaseUnknown_var object(s.object < 0 ? nullptr : elements_[s.object]);
        const unsigned long stored = s.flags | (through ? VOKFeatureAgent::ImportModeBit : 0);
        a.bits = s.bits;
        a.flags = stored;
        a.object = s.object;
        if (services && (stored & VOKFeatureAgent::ImportModeBit))
          expectThrow = Call(rec, "SetImportMode", Line("SetImportMode", {c, "1"})).throws;
        if (through) a.import->SetAgentBehavior(s.bits, object, s.flags);
        else agent.SetAgentBehavior(s.bits, object, s.flags);
        break;
      }
      case Op::GetBehaviour: {
        step += "GetAgentBehavior";
        unsigned long bits = 0xAAAA, flags = 0xBBBB;
        VOKBaseUnknown_var object;
        unsigned long wantBits = bits, wantFlags = flags;
        VOKBaseUnknown* wantObject = nullptr;
        if (services) {
          const Answer r = Call(rec, "GetAgentBehavior", Line("GetAgentBehavior", {c, "null"}));
          expectThrow = r.throws;
          if (c != "null") {
            wantBits = a.bits;
            wantFlags = a.flags;
            wantObject = a.object < 0 ? nullptr : elements_[a.object];
          }
          if (r.bits) wantBits = *r.bits;
        }
        agent.GetAgentBehavior(bits, object, flags);
        RC_ASSERT(bits == wantBits);
        RC_ASSERT(flags == wantFlags);
        RC_ASSERT(object.get() == wantObject);
        break;
      }
      case Op::SelectOne: {
        step += "SetValueToSelect(" + pathName + ")";
        int expected = 0;
        if (services) {
          expectThrow = Call(rec, "InitValueToSelect", Line("InitValueToSelect", {c})).throws;
          if (!expectThrow && path) {
            const Answer d = Call(rec, "DecodePath", Line("DecodePath", {c, pathName, Quoted(""), "-1", "null"}), true);
            expectThrow = d.throws;
            const std::string decoded = d.throws ? "null" : Written(rec, d, pathName);
            if (decoded != "null") {
              const int modifier = d.modifier.value_or(-1);
              const Answer p =
                  Call(rec, "ProcessPath", Line("ProcessPath", {c, decoded, Num(modifier), "null"}), false, decoded);
              expectThrow = p.throws;
              const std::string processed = p.throws ? "null" : Written(rec, p, decoded);
              if (processed != "null") {
                a.value = processed;
                a.list.clear();
                expected = 1;
              }
            }
          }
        }
        RC_ASSERT(agent.SetValueToSelect(path) == expected);
        break;
      }
      case Op::SelectList: {
        VOKSO* set = s.set < 0 ? nullptr : sets_[s.set];
        step += "SetListOfValuesToSelect(" + std::string(s.set < 0 ? "null" : kSetNames[s.set]) + ")" +
                (s.noStorage ? " without storage for the result" : "");
        int expected = 0;
        if (services) {
          expectThrow = Call(rec, "InitValueToSelect", Line("InitValueToSelect", {c})).throws;
          if (!expectThrow && set && !s.noStorage) {
            std::string text;
            int modifier = -1;
            std::vector<std::string> processedNames;
            for (int p : kSetPaths[s.set]) {
              const Answer d = Call(rec, "DecodePath",
                                    Line("DecodePath", {c, kPathNames[p], Quoted(text), Num(modifier), "null"}), true);
              if ((expectThrow = d.throws)) break;
              if (d.text) text = *d.text;
              if (d.modifier) modifier = *d.modifier;
              const std::string decoded = Written(rec, d, kPathNames[p]);
              if (decoded == "null") continue;
              const Answer q =
                  Call(rec, "ProcessPath", Line("ProcessPath", {c, decoded, Num(modifier), "null"}), false, decoded);
              if ((expectThrow = q.throws)) break;
              const std::string processed = Written(rec, q, decoded);
              if (processed == "null") continue;
              processedNames.push_back(processed);
            }
            if (!expectThrow) {
              expected = static_cast<int>(processedNames.size());
              if (expected) {
                a.list = processedNames;
                a.value = processedNames.front();
              }
            }
          }
        }
        if (s.noStorage) VOKProbe::FailAllocations(0, 1), ++g_tally.faults;
        try {
          RC_ASSERT(agent.SetListOfValuesToSelect(set) == expected);
        } catch (const Rec::Thrown&) {
          VOKProbe::ClearFaults();
          throw;
        }
        VOKProbe::ClearFaults();
        for (const Rec::Call& call : rec ? rec->Calls() : std::vector<Rec::Call>{}) {
          if ((call.operation == "DecodePath" || call.operation == "ProcessPath") && call.agentFlags &&
              !(*call.agentFlags & VOKFeatureAgent::ListValuationBit))
            RC_FAIL(step + ": list valuation bit missing at " + call.text);
        }
        break;
      }
      case Op::AppId: {
        step += "SetImportApplicativeId";
        long expected = E_FAIL;
        if (services) {
          const Answer r = Call(rec, "SetImportApplicativeId", Line("SetImportApplicativeId", {c, kAppIdText}));
          expectThrow = r.throws;
          expected = r.status;
        }
        RC_ASSERT(a.import->SetImportApplicativeId(kAppId) == expected);
        const bool own = !services || rec->Calls().back().address == &kAppId;  // the caller's own identifier
        RC_ASSERT(own);
        break;
      }
      case Op::HowMany: {
        step += "HowManyElementsCreated(" + pathName + ")";
        int expected = static_cast<int>(E_FAIL);
        if (services) {
          const Answer r = Call(rec, "HowManyElementsCreated", Line("HowManyElementsCreated", {c, pathName, "0"}));
          expectThrow = r.throws;
          expected = static_cast<int>(r.status);
        }
        RC_ASSERT(a.import->HowManyElementsCreated(path) == expected);
        break;
      }
    }
  } catch (const Rec::Thrown&) {
    threw = true;
  }
  if (threw != expectThrow) RC_FAIL(step + (threw ? ": threw" : ": did not throw"));
  g_tally.thrown += threw;
  // Valuations in any case: InitValueToSelect first, before any decoding.
  if (rec && (s.op == Op::SelectOne || s.op == Op::SelectList)) {
    const auto calls = rec->Calls();
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].operation == "DecodePath") RC_ASSERT(calls[0].operation == std::string("InitValueToSelect"));
  }
  End(step);
}

// --- Update commands ------------------------------------------------------------------------

void Sut::MakeCommand(const CommandMaking& m) {
  Begin(true);
  Rec* rec = Active();
  const std::size_t liveBefore = VOKProbe::LiveCount();
  std::optional<long> skip;
  switch (m.mode) {
    case Make::NoStorage: skip = 0; break;
    case Make::NoStorageForComponent: skip = 1; break;
    case Make::NoStorageForInterface: if (rec) skip = 2; break;
    default: break;
  }
  const bool full = m.kind == CmdKind::Full;
  const char* createOp = full ? "CreateUpdateContext" : "CreateUpdateContextFromName";
  if (rec) {
    rec->On(createOp).makesContext = m.mode != Make::NoContext;
    rec->On(createOp).throws = m.mode == Make::CreateThrows;
  }
  if (m.mode == Make::ComponentThrows) VOKProbe::ThrowOnComponentConstruction(1), ++g_tally.faults;
  static VOKString name("Upd");
  VOKBaseUnknown* target = m.target < 0 ? nullptr : elements_[m.target];
  if (skip) VOKProbe::FailAllocations(*skip, 1), ++g_tally.faults;
  VOKPrtUpdateCom* cmd = nullptr;
  bool threw = false;
  try {
    switch (m.kind) {
      case CmdKind::Factory: cmd = static_cast<VOKPrtUpdateCom*>(fctCreateVOKPrtUpdateCom(nullptr)); break;
      case CmdKind::FactoryNamed: cmd = static_cast<VOKPrtUpdateCom*>(fctCreateVOKPrtUpdateCom(&name)); break;
      case CmdKind::Default: cmd = new VOKPrtUpdateCom(); break;
      case CmdKind::Full:
        cmd = new VOKPrtUpdateCom(target, m.ints[0], m.ints[1], m.ints[2], m.commandMode, m.ints[3]);
        break;
    }
  } catch (const Rec::Thrown&) {
    threw = true;
  } catch (const VOKInjectedFault&) {
    threw = true;
  }
  VOKProbe::ClearFaults();

  const bool services = rec && KeepsServices(m.mode, true);
  const bool throws = CommandConstructionThrows(m.mode, rec != nullptr);
  std::string ctx = "null";
  if (services) {
    if (full)
      Expect(rec, Line(createOp, {"*", target ? kElementNames[m.target] : "null", Num(m.ints[0]), Num(m.ints[1]),
                                  Num(m.commandMode), "null", Num(m.ints[3])}));
    else
      Expect(rec, Line(createOp, {"*", m.kind == CmdKind::FactoryNamed ? Quoted("Upd") : "null", "null"}));
    if (!throws && m.mode != Make::NoContext) ctx = "ctx" + std::to_string(discipline_[rec].made + 1);
  }
  const std::string what = std::string("make command (") + Name(m.mode) + ")";
  if (threw != throws) RC_FAIL(what + (threw ? ": threw" : ": did not throw"));
  g_tally.thrown += threw;
  if (!cmd) {
    RC_ASSERT(threw || m.mode == Make::NoStorage);
    if (VOKProbe::LiveCount() != liveBefore) RC_FAIL(what + ": left " + VOKProbe::DescribeLiveObjects());
    End(what);
    return;
  }
  RC_ASSERT(m.mode != Make::NoStorage);
  CmdRec r;
  r.cmd = cmd;
  r.rec = services ? rec : nullptr;
  r.name = NextName("C");
  r.ctx = ctx;
  r.run1 = full ? m.ints[1] : 0;
  r.run2 = full ? m.ints[3] : 1;
  r.mode = full ? m.commandMode : VOKCommandModeOneShot;
  if (services) RC_ASSERT(FirstArgument(rec->Log().at(0)) == rec->NameOf(cmd));
  RC_ASSERT(cmd->GetName().str() == "VOKPrtUpdateCom");
  RC_ASSERT(cmd->GetMode() == r.mode);
  NameEverywhere(cmd, r.name);
  commands_.push_back(r);
  End(what);
}

void Sut::CopyCommand(std::size_t index, bool noStorage) {
  Begin();
  const CmdRec source = commands_[index];
  if (noStorage) VOKProbe::FailAllocations(0, 1), ++g_tally.faults;
  auto* copy = new VOKPrtUpdateCom(*source.cmd);
  VOKProbe::ClearFaults();
  if (noStorage) {
    RC_ASSERT(copy == nullptr);
  } else {
    RC_ASSERT(copy != nullptr);
    CmdRec r = source;
    r.cmd = copy;
    r.name = NextName("C");
    r.ctx = "null";  // a copy made no context
    NameEverywhere(copy, r.name);
    RC_ASSERT(copy->GetMode() == source.mode);
    commands_.push_back(r);
  }
  End("copy " + source.name);
}

void Sut::AssignCommand(std::size_t target, std::size_t source, bool scribble) {
  Begin();
  CmdRec& t = commands_[target];
  const CmdRec s = commands_[source];
  if (target != source) {
    if (t.rec) {
      Expect(t.rec, "ReleaseUpdateContext(" + t.ctx + ")");
      if (scribble) t.rec->On("ReleaseUpdateContext").contextAfterRelease = &g_scribble;
    }
    t.rec = s.rec;
    t.ctx = "null";
    t.run1 = s.run1;
    t.run2 = s.run2;
    t.mode = s.mode;
  }
  VOKPrtUpdateCom& result = (*t.cmd = *s.cmd);
  RC_ASSERT(&result == t.cmd);
  RC_ASSERT(t.cmd->GetMode() == t.mode);
  End(t.name + " = " + s.name);
}

void Sut::ActivateCommand(std::size_t index, bool again, bool throws) {
  Begin();
  std::vector<CmdRec>& from = again ? pending_ : commands_;
  CmdRec c = from[index];
  bool expectThrow = false;
  if (c.rec) {
    Script run;
    run.throws = throws;
    c.rec->Next("RunUpdate", run);
    Expect(c.rec, Line("RunUpdate", {c.ctx, Num(c.run1), Num(c.run2)}));
    expectThrow = throws;
  }
  bool threw = false;
  try {
    RC_ASSERT(c.cmd->Activate(nullptr, nullptr) == VOKStatusChangeRCCompleted);
  } catch (const Rec::Thrown&) {
    threw = true;
  }
  RC_ASSERT(threw == expectThrow);
  g_tally.thrown += threw;
  // The destruction is requested only once the update ran.
  RC_ASSERT(VOKCommandManager::IsPending(c.cmd) == (again || !threw));
  if (!again && !threw) {
    commands_.erase(commands_.begin() + static_cast<long>(index));
    pending_.push_back(c);
  }
  End("activate " + c.name);
}

void Sut::Drain() {
  Begin();
  for (const CmdRec& c : pending_)
    if (c.rec) Expect(c.rec, "ReleaseUpdateContext(" + c.ctx + ")");
  const int expected = static_cast<int>(pending_.size());
  pending_.clear();
  RC_ASSERT(VOKCommandManager::Drain() == expected);
  End("drain");
}

void Sut::DestroyCommand(std::size_t index, bool scribble) {
  Begin();
  CmdRec c = commands_[index];
  if (c.rec) {
    Expect(c.rec, "ReleaseUpdateContext(" + c.ctx + ")");
    if (scribble) c.rec->On("ReleaseUpdateContext").contextAfterRelease = &g_scribble;
  }
  commands_.erase(commands_.begin() + static_cast<long>(index));
  c.cmd->Release();
  End("destroy " + c.name);
}

void Sut::Finish() {
  Begin();
  while (!agents_.empty()) {
    AgentRec a = agents_.back();
    agents_.pop_back();
    if (a.rec) Expect(a.rec, "ReleaseAgentContext(" + a.ctx + ")");
    a.agent->Release();
  }
  for (const CmdRec& c : commands_) {
    if (c.rec) Expect(c.rec, "ReleaseUpdateContext(" + c.ctx + ")");
    c.cmd->Release();
  }
  commands_.clear();
  for (const CmdRec& c : pending_)
    if (c.rec) Expect(c.rec, "ReleaseUpdateContext(" + c.ctx + ")");
  RC_ASSERT(VOKCommandManager::Drain() == static_cast<int>(pending_.size()));
  pending_.clear();
  End("end of sequence");
  for (auto& r : recs_) {
    RC_ASSERT(r->LiveContexts() == 0);
    RC_ASSERT(r->ContextErrors() == 0);
    RC_ASSERT(r->LiveInstances() == 0);
  }
  // With no agent or command left, the model's objects hold only each other.
  Audit("end of sequence");
  Cleanup();
  if (VOKProbe::LiveCount() != liveAtStart_) RC_FAIL("left alive: " + VOKProbe::DescribeLiveObjects());
  finished_ = true;
}

// --- Commands of the generator -----------------------------------------------------------------

using Command = rc::state::Command<Model, Sut>;

struct ToggleServicesCmd : Command {
  void checkPreconditions(const Model& m) const override { RC_PRE(m.registered || m.generations < kMaxGenerations); }
  void apply(Model& m) const override {
    if (!m.registered) ++m.generations;
    m.registered = !m.registered;
  }
  void run(const Model&, Sut& sut) const override { sut.ToggleServices(); }
  void show(std::ostream& os) const override { os << "toggle services"; }
};

struct ToggleEditorCmd : Command {
  void apply(Model& m) const override { m.editing = !m.editing; }
  void run(const Model&, Sut& sut) const override { sut.ToggleEditor(); }
  void show(std::ostream& os) const override { os << "toggle editor"; }
};

unsigned long DrawFlags() { return *rc::gen::element(0ul, 1ul, 4ul, 5ul, 0x12ul, 0x8000ul); }
unsigned long DrawBits() { return *rc::gen::element(0ul, kFunctionalBit, kFunctionalBit | 0x2ul, 0x2ul); }

struct MakeAgentCmd : Command {
  Sut::AgentMaking m;
  MakeAgentCmd() {
    m.import = *rc::gen::arbitrary<bool>();
    m.mode = *rc::gen::weightedElement<Make>({{8, Make::Normal},
                                              {1, Make::NoStorage},
                                              {1, Make::NoStorageForComponent},
                                              {1, Make::NoStorageForInterface},
                                              {1, Make::NoStorageForSecondComponent},
                                              {1, Make::NoStorageForSecondInterface},
                                              {1, Make::ComponentThrows},
                                              {1, Make::CreateThrows},
                                              {2, Make::NoContext},
                                              {1, Make::SetImportModeThrows}});
    m.bits = DrawBits();
    m.flags = DrawFlags();
    m.dialog = *rc::gen::element(0ull, 0x100000000000ull, 0x020000000000ull, 0x001000000000ull);
    m.object = *rc::gen::inRange(-1, kElements);
  }
  void apply(Model& s) const override {
    if (m.mode != Make::NoStorage && !AgentConstructionThrows(m.mode, s.registered, m.import, m.flags))
      s.agents.push_back(m.import);
  }
  void run(const Model&, Sut& sut) const override { sut.MakeAgent(m); }
  void show(std::ostream& os) const override {
    os << "make " << (m.import ? "import agent" : "agent") << " " << Name(m.mode) << " flags " << m.flags
       << " bits " << m.bits << " object " << m.object;
  }
};

struct DestroyAgentCmd : Command {
  std::size_t index;
  bool scribble;
  explicit DestroyAgentCmd(const Model& m) {
    RC_PRE(!m.agents.empty());
    index = *rc::gen::inRange<std::size_t>(0, m.agents.size());
    scribble = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index < m.agents.size()); }
  void apply(Model& m) const override { m.agents.erase(m.agents.begin() + static_cast<long>(index)); }
  void run(const Model&, Sut& sut) const override { sut.DestroyAgent(index, scribble); }
  void show(std::ostream& os) const override { os << "destroy agent " << index; }
};

struct AgentStepCmd : Command {
  Sut::AgentStep s;
  explicit AgentStepCmd(const Model& m) {
    RC_PRE(!m.agents.empty());
    s.index = *rc::gen::inRange<std::size_t>(0, m.agents.size());
    using Op = Sut::Op;
    s.op = *rc::gen::weightedElement<Op>({{1, Op::Store},        {1, Op::DisableTree},   {1, Op::EnableTree},
                                          {1, Op::DecodeInit},   {1, Op::Error},         {4, Op::Notify},
                                          {3, Op::Acquire},      {3, Op::Precheck},      {2, Op::Check},
                                          {2, Op::Process},      {2, Op::Decode},        {2, Op::InContext},
                                          {1, Op::Featurized},   {2, Op::Give},          {2, Op::ElementValue},
                                          {1, Op::ElementValueOf}, {3, Op::SetBehaviour}, {1, Op::GetBehaviour},
                                          {4, Op::SelectOne},    {4, Op::SelectList},    {2, Op::AppId},
                                          {2, Op::HowMany}});
    if (s.op == Op::AppId || s.op == Op::HowMany) RC_PRE(static_cast<bool>(m.agents[s.index]));
    s.path = *rc::gen::inRange(-1, kPaths);
    s.set = *rc::gen::inRange(-1, kSets);
    s.fromOwner = *rc::gen::weightedElement<bool>({{5, true}, {1, false}});
    s.notification = *rc::gen::weightedElement<int>({{1, -1}, {1, 0}, {3, 1}, {3, 2}});
    s.modifier = *rc::gen::inRange(-1, 4);
    s.bits = DrawBits();
    s.flags = DrawFlags();
    s.object = *rc::gen::inRange(-1, kElements);
    s.throughImport = *rc::gen::arbitrary<bool>();
    s.noStorage = *rc::gen::weightedElement<bool>({{1, true}, {5, false}});
    s.answers = DrawAnswers();
  }
  void checkPreconditions(const Model& m) const override {
    RC_PRE(s.index < m.agents.size());
    if (s.op == Sut::Op::AppId || s.op == Sut::Op::HowMany) RC_PRE(static_cast<bool>(m.agents[s.index]));
  }
  void run(const Model&, Sut& sut) const override { sut.RunAgentStep(s); }
  void show(std::ostream& os) const override {
    static const char* kOps[] = {"StoreValue", "DisableTreeSelection", "EnableTreeSelection",
                                 "AgentDecodeInitialization", "AgentError", "DecodeNotification", "AcquirePath",
                                 "PrecheckPath", "CheckPath", "ProcessPath", "DecodePath", "ElementInContext",
                                 "FeaturizedElement", "GiveSelectedElement", "GetElementValue()",
                                 "GetElementValue(path)", "SetAgentBehavior", "GetAgentBehavior",
                                 "SetValueToSelect", "SetListOfValuesToSelect", "SetImportApplicativeId",
                                 "HowManyElementsCreated"};
    os << "agent " << s.index << " " << kOps[static_cast<int>(s.op)] << " path " << s.path << " set " << s.set
       << " notification " << s.notification << (s.fromOwner ? "" : " from null") << " modifier " << s.modifier
       << " flags " << s.flags << " bits " << s.bits << (s.noStorage ? " no-storage" : "");
    ShowAnswers(os, s.answers);
  }
};

struct MakeCommandCmd : Command {
  Sut::CommandMaking m;
  MakeCommandCmd() {
    using K = Sut::CmdKind;
    m.kind = *rc::gen::element(K::Factory, K::FactoryNamed, K::Default, K::Full);
    m.mode = *rc::gen::weightedElement<Make>({{8, Make::Normal},
                                              {1, Make::NoStorage},
                                              {1, Make::NoStorageForComponent},
                                              {1, Make::NoStorageForInterface},
                                              {1, Make::ComponentThrows},
                                              {1, Make::CreateThrows},
                                              {2, Make::NoContext}});
    m.target = *rc::gen::inRange(-1, kElements);
    for (int& i : m.ints) i = *rc::gen::inRange(-3, 50);
    m.commandMode = *rc::gen::element(VOKCommandModeDefault, VOKCommandModeExclusive, VOKCommandModeShared,
                                      VOKCommandModeOneShot);
  }
  void apply(Model& s) const override {
    if (m.mode != Make::NoStorage && !CommandConstructionThrows(m.mode, s.registered))
      s.commands.push_back(KeepsServices(m.mode, s.registered));
  }
  void run(const Model&, Sut& sut) const override { sut.MakeCommand(m); }
  void show(std::ostream& os) const override {
    os << "make command kind " << static_cast<int>(m.kind) << " " << Name(m.mode);
  }
};

struct CopyCommandCmd : Command {
  std::size_t index;
  bool noStorage;
  explicit CopyCommandCmd(const Model& m) {
    RC_PRE(!m.commands.empty());
    index = *rc::gen::inRange<std::size_t>(0, m.commands.size());
    noStorage = *rc::gen::weightedElement<bool>({{1, true}, {4, false}});
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index < m.commands.size()); }
  void apply(Model& m) const override {
    if (!noStorage) m.commands.push_back(m.commands[index]);
  }
  void run(const Model&, Sut& sut) const override { sut.CopyCommand(index, noStorage); }
  void show(std::ostream& os) const override { os << "copy command " << index << (noStorage ? " no-storage" : ""); }
};

struct AssignCommandCmd : Command {
  std::size_t target, source;
  bool scribble;
  explicit AssignCommandCmd(const Model& m) {
    RC_PRE(!m.commands.empty());
    target = *rc::gen::inRange<std::size_t>(0, m.commands.size());
    source = *rc::gen::inRange<std::size_t>(0, m.commands.size());
    scribble = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const Model& m) const override {
    RC_PRE(target < m.commands.size() && source < m.commands.size());
  }
  void apply(Model& m) const override { m.commands[target] = m.commands[source]; }
  void run(const Model&, Sut& sut) const override { sut.AssignCommand(target, source, scribble); }
  void show(std::ostream& os) const override { os << "command " << target << " = command " << source; }
};

struct ActivateCmd : Command {
  std::size_t index;
  bool throws;
  explicit ActivateCmd(const Model& m) {
    RC_PRE(!m.commands.empty());
    index = *rc::gen::inRange<std::size_t>(0, m.commands.size());
    throws = *rc::gen::weightedElement<bool>({{1, true}, {6, false}});
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index < m.commands.size()); }
  void apply(Model& m) const override {
    if (throws && m.commands[index]) return;  // the update threw: no destruction requested
    m.pending.push_back(m.commands[index]);
    m.commands.erase(m.commands.begin() + static_cast<long>(index));
  }
  void run(const Model&, Sut& sut) const override { sut.ActivateCommand(index, false, throws); }
  void show(std::ostream& os) const override { os << "activate command " << index << (throws ? " (update throws)" : ""); }
};

struct ActivateAgainCmd : Command {
  std::size_t index;
  bool throws;
  explicit ActivateAgainCmd(const Model& m) {
    RC_PRE(!m.pending.empty());
    index = *rc::gen::inRange<std::size_t>(0, m.pending.size());
    throws = *rc::gen::weightedElement<bool>({{1, true}, {6, false}});
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index < m.pending.size()); }
  void run(const Model&, Sut& sut) const override { sut.ActivateCommand(index, true, throws); }
  void show(std::ostream& os) const override { os << "activate pending command " << index; }
};

struct DrainCmd : Command {
  void apply(Model& m) const override { m.pending.clear(); }
  void run(const Model&, Sut& sut) const override { sut.Drain(); }
  void show(std::ostream& os) const override { os << "drain"; }
};

struct DestroyCommandCmd : Command {
  std::size_t index;
  bool scribble;
  explicit DestroyCommandCmd(const Model& m) {
    RC_PRE(!m.commands.empty());
    index = *rc::gen::inRange<std::size_t>(0, m.commands.size());
    scribble = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index < m.commands.size()); }
  void apply(Model& m) const override { m.commands.erase(m.commands.begin() + static_cast<long>(index)); }
  void run(const Model&, Sut& sut) const override { sut.DestroyCommand(index, scribble); }
  void show(std::ostream& os) const override { os << "destroy command " << index; }
};

// The number of sequences: RC_PARAMS's max_success when given, else 1000.
rc::detail::TestParams Params() {
  rc::detail::TestParams params = rc::detail::configuration().testParams;
  const char* env = std::getenv("RC_PARAMS");
  if (!env || !std::strstr(env, "max_success")) params.maxSuccess = 1000;
  return params;
}

TEST(LifecycleModel, RandomSequencesKeepEveryPromise) {
  // The first use of each class makes its description; do it before any
  // sequence counts live objects.
  try {
    Sut warm(true);
    warm.MakeAgent({true, Make::Normal, kFunctionalBit, 0, 0, 0});
    warm.MakeCommand({Sut::CmdKind::Full, Make::Normal, 0, {1, 2, 3, 4}, VOKCommandModeShared});
    warm.Finish();
  } catch (const rc::detail::CaseResult& failure) {
    FAIL() << "warming up: " << failure.description;
  }
  rc::detail::TestMetadata metadata;
  metadata.id = "LifecycleModel/RandomSequencesKeepEveryPromise";
  metadata.description = "random lifecycles of agents, import agents and update commands";
  const auto result = rc::detail::checkTestable(
      [] {
        const bool registered = *rc::gen::weightedElement<bool>({{4, true}, {1, false}});
        Model model;
        model.registered = registered;
        Sut sut(registered);
        rc::state::check(model, sut,
                         rc::state::gen::execOneOfWithArgs<
                             ToggleServicesCmd, ToggleEditorCmd, MakeAgentCmd, MakeAgentCmd, MakeAgentCmd,
                             DestroyAgentCmd, AgentStepCmd, AgentStepCmd, AgentStepCmd, AgentStepCmd, AgentStepCmd,
                             AgentStepCmd, AgentStepCmd, AgentStepCmd, MakeCommandCmd, MakeCommandCmd,
                             CopyCommandCmd, AssignCommandCmd, ActivateCmd, ActivateAgainCmd, DrainCmd,
                             DestroyCommandCmd>());
        sut.Finish();
        ++g_tally.sequences;
      },
      metadata, Params());
  std::ostringstream report;
  rc::detail::printResultMessage(result, report);
  std::printf("%s\n%ld sequences passed: %ld steps, %ld services calls, %ld exceptions passed on, "
              "%ld faults injected\n",
              report.str().c_str(), g_tally.sequences, g_tally.steps, g_tally.calls, g_tally.thrown,
              g_tally.faults);
  EXPECT_TRUE(result.template is<rc::detail::SuccessResult>()) << report.str();
}

}  // namespace
