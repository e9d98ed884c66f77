#pragma once
// What the lifecycle model knows: the objects every sequence starts with, the
// services answers a step can draw, the ways a construction can go wrong, the
// generator's view of a sequence (Model) and the expected state of each live
// agent and update command (AgentState, CommandState), plus the text of the
// services calls the model predicts.
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "VOKCommand.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKServicesRecorder.h"

class VOKFeatureImportAgent;
class VOKPrtUpdateCom;

namespace vok::test::lifecycle {

using Rec = VOKServicesRecorder;
using Out = Rec::Out;
using Op = Rec::Op;
using Script = Rec::Script;
using Access = VOKFeatureAgentAccess;
using Log = std::vector<std::string>;

inline constexpr const char kPlainType[] = "ModelPlain";
inline constexpr const char kImportableType[] = "ModelImportable";
inline constexpr unsigned long kFunctionalBit = 0x1000;  // MfFunctionalFeaturization
inline constexpr int kPublicationBit = 0x400;
// How many times the services may be registered anew in one sequence.
inline constexpr int kMaxGenerations = 4;

// {3E0F6A52-9B1D-4C27-8E44-5A6B7C8D9E0F}
inline constexpr GUID kAppId = {0x3E0F6A52, 0x9B1D, 0x4C27, {0x8E, 0x44, 0x5A, 0x6B, 0x7C, 0x8D, 0x9E, 0x0F}};
inline constexpr const char kAppIdText[] = "{3E0F6A52-9B1D-4C27-8E44-5A6B7C8D9E0F}";

// What a context variable is left holding by a release that scribbles on it.
ServicesContext Scribble();

// --- The objects every sequence starts with ------------------------------------
// Elements E1, E2, Pub (published), Imp (offers an import manager); paths
// P1 = E1, P2 = E1/Pub, P3 = Imp/E2, P4 = E2; sets S1 = {P1, P2, P3},
// S2 = {}, S3 = {P4, P4, P2}; a plain notification N, pick notifications
// K1 (P1, modifier 2) and K2 (P2, modifier 0); the command "Owner" that
// sends notifications. While editing, the current editor's active path is P3.
enum class ElementKind { Plain, Published, Importable };
struct ElementSpec {
  const char* name;
  ElementKind kind;
};
struct PathSpec {
  const char* name;
  std::vector<int> elements;  // indexes into kElements, root first
  bool published;             // its leaf is the published element
};
struct SetSpec {
  const char* name;
  std::vector<int> paths;  // indexes into kPaths, in order, repeats kept
};
struct NotificationSpec {
  const char* name;
  int pickedPath;  // -1: a plain notification
  int modifier;
};

inline constexpr ElementSpec kElements[] = {{"E1", ElementKind::Plain},
                                            {"E2", ElementKind::Plain},
                                            {"Pub", ElementKind::Published},
                                            {"Imp", ElementKind::Importable}};
inline const PathSpec kPaths[] = {
    {"P1", {0}, false}, {"P2", {0, 2}, true}, {"P3", {3, 1}, false}, {"P4", {1}, false}};
inline const SetSpec kSets[] = {{"S1", {0, 1, 2}}, {"S2", {}}, {"S3", {3, 3, 1}}};
inline constexpr NotificationSpec kNotifications[] = {{"N", -1, 0}, {"K1", 0, 2}, {"K2", 1, 0}};
inline constexpr int kElementCount = static_cast<int>(std::size(kElements));
inline constexpr int kPathCount = static_cast<int>(std::size(kPaths));
inline constexpr int kSetCount = static_cast<int>(std::size(kSets));
inline constexpr int kNotificationCount = static_cast<int>(std::size(kNotifications));
inline constexpr int kEditorPath = 2;  // P3
inline constexpr int kImportableElement = 3;

// "null" for -1, else the name.
std::string PathName(int path);
std::string ElementName(int element);
std::string SetName(int set);
std::string NotificationName(int notification);

// --- Services answers ------------------------------------------------------------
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
  std::optional<unsigned long> bits;           // GetAgentBehavior's behaviour bits
  std::optional<Rec::DecodingState> decoding;  // DecodeNotification
  int element = -1;                            // GiveSelectedElement: which element
};
Answer DecodeAnswer(std::uint64_t word);
// The answers of one step, in the order of its services calls (a call past
// the last one gets the plain answer).
std::vector<Answer> DrawAnswers();
void ShowAnswers(std::ostream& os, const std::vector<Answer>& answers);
const char* Name(Out out);

// --- Construction modes ------------------------------------------------------------
// X(enumerator, shown name). The modes, in order: as usual; no storage for the
// agent or command itself; for the services component; for the services
// instance the component answers with; for the import agent's second
// component and its instance (the ones that create its context); the
// component's construction throws; the services throw while creating the
// context; the services make no context; the services throw on the feature
// agent's SetImportMode(0).
#define VOK_LIFECYCLE_MAKE_MODES(X)                             \
  X(Normal, "normal")                                           \
  X(NoStorage, "no-storage")                                    \
  X(NoStorageForComponent, "no-storage-component")              \
  X(NoStorageForInterface, "no-storage-interface")              \
  X(NoStorageForSecondComponent, "no-storage-second-component") \
  X(NoStorageForSecondInterface, "no-storage-second-interface") \
  X(ComponentThrows, "component-throws")                        \
  X(CreateThrows, "create-throws")                              \
  X(NoContext, "no-context")                                    \
  X(SetImportModeThrows, "import-mode-throws")

enum class Make {
#define VOK_LIFECYCLE_ENUMERATOR(id, text) id,
  VOK_LIFECYCLE_MAKE_MODES(VOK_LIFECYCLE_ENUMERATOR)
#undef VOK_LIFECYCLE_ENUMERATOR
};
const char* Name(Make mode);

// Whether the agent or command gets its services (and an import agent the
// second instance), given whether services are registered.
bool KeepsServices(Make mode, bool registered);
bool AgentConstructionThrows(Make mode, bool registered, bool import, unsigned long flags);
bool CommandConstructionThrows(Make mode, bool registered);

// --- The generator's view of a sequence -----------------------------------------------
struct Model {
  bool registered = true;
  int generations = 1;
  bool editing = false;
  std::vector<bool> agents;    // live agents: true for an import agent
  std::vector<bool> commands;  // commands held: true when they keep services
  std::vector<bool> pending;   // activated commands waiting for the drain
};

// --- Expected state of the live objects ------------------------------------------------
struct AgentState {
  VOKFeatureAgent* agent = nullptr;
  VOKFeatureImportAgent* import = nullptr;  // the same object, for an import agent
  Rec* rec = nullptr;                       // whose services it keeps; null: none
  std::string name;
  std::string ctx = "null";
  unsigned long bits = 0;
  unsigned long flags = 0;
  int object = -1;
  Access::DecodingState decoding;
  std::string value;              // name of the value path, "" for none
  std::vector<std::string> list;  // names in the list of values, empty for none
};

struct CommandState {
  VOKPrtUpdateCom* cmd = nullptr;
  Rec* rec = nullptr;
  std::string name;
  std::string ctx = "null";
  int run1 = 0;
  int run2 = 1;
  VOKCommandMode mode = VOKCommandModeOneShot;
};

// What the model knows of a path of one recorder.
struct PathInfo {
  bool published = false;
  std::string leaf = "null";
};

// What the sequences did, for the closing summary.
struct Tally {
  long sequences = 0, steps = 0, calls = 0, thrown = 0, faults = 0;
};
Tally& RunTally();

// --- Services calls as the recorder logs them ------------------------------------------
std::string Line(const char* op, std::initializer_list<std::string> args);
inline std::string Line(Op op, std::initializer_list<std::string> args) { return Line(Rec::OpName(op), args); }
std::string Num(long v);
std::string Quoted(const std::string& s);
std::string Hex(int v);
// "Op(first, ..." -> "first"; "" when the call has no argument.
std::string FirstArgument(const std::string& text);
std::string Join(const Log& log);
// An expected line may hold "*" as its first argument: the object being
// constructed, whose name is known only afterwards.
bool Matches(const std::string& actual, const std::string& expected);

}  // namespace vok::test::lifecycle
