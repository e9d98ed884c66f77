#pragma once
// How the host program meets the scenario commands module. The module
// registers its command factories by name when it is loaded; the host makes
// every command through the dictionary (VOKFillDictionary::CreateByName), so
// it needs nothing of the module but this header.
//
// A factory's argument is one of the structures below, passed as its
// FactoryArgument (Pass()); the factory checks that header before it casts,
// and answers null for anything else. It returns the new command (a
// VOKCommand, as a VOKBaseUnknown*) with one reference for the caller, or
// null.
//  - The session holds the document, the current editor and the agents of one
//    scenario run; it reports the run's totals when it is destroyed.
//  - A step command runs one step of the scenario when activated (with the
//    session as the activating command), reports to the session's output,
//    then requests its own delayed destruction. It answers
//    VOKStatusChangeRCAborted, with a message in the call, when the step
//    could not run.
#include <array>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "VOKOutputFile.h"
#include "VOKPrtView.h"

class VOKPathElementAgent;

namespace vok::scenario {

struct Step;

inline constexpr const char kSessionFactory[] = "VOKScnSessionCom";
inline constexpr const char kModelFactory[] = "VOKScnModelCom";          // part body feature publish edit modify
inline constexpr const char kSelectionFactory[] = "VOKScnSelectionCom";  // agent pick acquire select ...
inline constexpr const char kUpdateReportFactory[] = "VOKScnUpdateReportCom";  // what the last update did
inline constexpr const char kViewFactory[] = "VOKScnViewCom";  // what a viewer asks of the document

// The factories above, which only the host calls: a scenario's or a page's
// `command` line may not name them (the argument `command` passes is a
// part's name). The one list the reader, the host and the workbench use.
inline constexpr std::array<std::string_view, 5> kReservedFactories{
    kSessionFactory, kModelFactory, kSelectionFactory, kUpdateReportFactory, kViewFactory};
constexpr bool IsReservedFactory(std::string_view name) {
  for (std::string_view f : kReservedFactories)
    if (f == name) return true;
  return false;
}

// The first part of every argument of the factories above: which structure
// the argument is.
struct FactoryArgument {
  enum class Kind : std::uint32_t { Session = 1, Step = 2, View = 3 };
  static constexpr std::uint64_t kMagic = 0x564f4b5363417267;  // "VOKScArg"
  explicit FactoryArgument(Kind k) noexcept : kind(k) {}
  // What a factory is given: this header.
  void* Pass() noexcept { return this; }
  std::uint64_t magic = kMagic;
  Kind kind;
};

// `argument` as a T (one of the structures below) when its header says it is
// one; else null. `argument` is null or points to at least 8 bytes (what any
// factory of the dictionary is given: a VOKString, a structure of a caller),
// of which the first 8 are compared before anything else is read.
template <class T>
T* ArgumentAs(void* argument) noexcept {
  if (!argument) return nullptr;
  std::uint64_t magic = 0;
  std::memcpy(&magic, argument, sizeof magic);
  if (magic != FactoryArgument::kMagic) return nullptr;
  auto* header = static_cast<FactoryArgument*>(argument);
  return header->kind == T::kKind ? static_cast<T*>(header) : nullptr;
}

// Receives each services call as one line ("svc2: CheckPath(ctx2, ...) -> accepted").
using TraceSink = void (*)(void* cookie, const std::string& line);

struct SessionSetup : FactoryArgument {
  static constexpr Kind kKind = Kind::Session;
  SessionSetup() noexcept : FactoryArgument(kKind) {}
  std::ostream* out = nullptr;  // where the steps report
  bool trace = false;           // also report every services call to `out`
  TraceSink sink = nullptr;     // also hand every services call to `sink`
  void* sinkCookie = nullptr;
  std::string folder;                                 // what file tokens are relative to ("": the current folder)
  std::uint64_t maxLoadBytes = std::uint64_t{256} << 20;  // the largest file `load` reads
  std::optional<vok::FileIdentity> scenario;                // the running scenario's file, which `export` refuses
};

struct StepCall : FactoryArgument {
  static constexpr Kind kKind = Kind::Step;
  StepCall() noexcept : FactoryArgument(kKind) {}
  void* session = nullptr;                    // the session command, as its factory returned it
  const vok::scenario::Step* step = nullptr;  // null for the update report
  // The agent of an agent step when it is a command's dialog agent (no
  // reference; the caller keeps its command alive): the step acts on it
  // instead of a scenario agent.
  VOKPathElementAgent* agent = nullptr;
  bool reportOnlyIfRan = false;  // update report: say nothing when no update ran
  std::string error;             // why the step could not run
  std::string outcome;           // the step's outcome in a few words ("accepted", "2 of 3 accepted")
  // An agent step that reports the agent's value (pick, acquire, select,
  // select-list): what its report line says, for a viewer.
  struct Verdict {
    bool reported = false;
    bool accepted = false;
    std::string value;  // the value's path, empty when none
    long error = 0;     // AgentError
    unsigned long context = 0;
    long featurized = 0;
    std::string reason;  // a refusal's words, as the agent's prompt holds them; empty when none
  } verdict;
};

// What the view command is asked (made by kViewFactory with it, activated
// by the session, it answers and requests its delayed destruction; it
// answers VOKStatusChangeRCAborted, with `error`, when it cannot).
struct ViewCall : FactoryArgument {
  static constexpr Kind kKind = Kind::View;
  ViewCall() noexcept : FactoryArgument(kKind) {}
  enum class Ask { Meshes, Pick, Describe, Tree, Revision };
  Ask ask = Ask::Meshes;
  double origin[3] = {0, 0, 0}, direction[3] = {0, 0, 0};  // Pick: the ray (mm)
  std::string path;                                         // Describe: a part, a face or an edge
  std::vector<vok::modeler::PartMesh> meshes;               // Meshes: every part's, in order of making
                                                            // (answered; `error` names the parts not meshed)
  std::string picked;                                       // Pick: the face or edge the ray picks
  std::vector<std::string> facts;                           // Describe
  struct Feature {
    std::string part, body, name, kind, state;  // state: computed, stale or failed
    std::vector<std::pair<std::string, std::string>> parameters;
  };
  std::vector<Feature> tree;  // Tree: every part's features, body by body
  // Revision: the document's, which changes with anything a viewer shows
  // of it (in constant time).
  std::uint64_t revision = 0;
  std::string error;
};

}  // namespace vok::scenario
