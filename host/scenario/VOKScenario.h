#pragma once
// The scenario format of the host program: one step per line, a verb and its
// arguments separated by blanks, '#' to the end of the line a comment. Lines
// end with LF, CR LF or a lone CR; a UTF-8 byte order mark before the first
// line is skipped.
//
//   part <part>                                    a new part
//   body <part>/<body>                             a new body in a part
//   feature <part>/<body>/<feature> <faces> <edges> [<input>...]
//                                                  a new feature with faces Face.1.. and
//                                                  edges Edge.1.., built on earlier
//                                                  features of the same part
//   publish <path>                                 publishes a feature, a face or an edge
//   edit <part>                                    the part the current editor works on
//   modify <part>/<body>/<feature>                 the feature changed (it needs an update)
//   agent <agent> feature|import [functional]      a feature agent or a feature import agent
//   pick <agent> <path> [<modifier>]               the user picks a path (a pick notification)
//   acquire <agent> <path> [<modifier>]            the framework's acquisition step on a path
//   select <agent> <path>                          the agent valued from one path
//   select-list <agent> <path>...                  the agent valued from a list of paths
//   appid <agent> <identifier>                     the import's applicative identifier
//   created <agent> <path>                         elements the import made for a path
//   tree <agent> on|off                            tree selection switched on or off
//   drop <agent>|<command>                         the agent is destroyed, the command ended
//   update [<part>]                                the update command, made by name
//   command <factory> [<part>]                     any command made by name and activated
//   load <part> <file>                             a part made from a STEP, IGES or BREP file:
//                                                  body PartBody, feature Solid.1
//   export <part> <file>                           the part's shape written as STEP
//   describe <part>|<part>/<body>/<feature>/<face or edge>
//                                                  the part's or the element's geometric facts
//   pad|pocket|hole|fillet|chamfer <part>/<body>/<feature> <key>=<value>...
//                                                  a geometric feature at the end of the body
//                                                  (its keys and values: VOKShapeParams.h)
//   set <part>/<body>/<feature> <key> <value>      a geometric feature's parameter changed
//   transform <agent> <m00> <m01> <m02> <t0> <m10> <m11> <m12> <t1> <m20> <m21> <m22> <t2>
//                                                  the agent's transformation (imports move by it)
//   pick <agent> ray <x> <y> <z> <dx> <dy> <dz>    the user picks along a ray in the view
//
// Each verb is one row of VOKVerbs.def (its arguments, usage, check, route
// and runner); the list above describes what each line does.
//
// Decimals are C-locale ([-]digits[.digits][e[+-]digits]). A file token is
// any run of non-blank characters other than '#', relative to the
// scenario's folder. A geometric feature's faces and edges are checked by
// form only (Face.<n>, Edge.<n>): which exist is known when the scenario runs.
// After a ray pick by an agent that may import, a copy <feature>@<part> in
// the agent's part may be named by later lines: checked when they run.
//
// A path names objects from a part down: <part>[/<body>[/<feature>[/<face or
// edge>]]]; faces and edges are Face.<n> and Edge.<n>. Names are made of
// letters, digits, '_', '.' and '-'; a feature imported from another part is
// named <feature>@<part>. An identifier is written in registry form,
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
//
// Agents: a name made by an `agent` line, or <command>.<agent> for a dialog
// agent of a command made by an earlier `command` line (whose agents the
// reader cannot know: they are looked up when the step runs).
//
// Reading checks every line, the names included: a path must name objects
// made by earlier lines, an agent must have been made (and not dropped) by an
// earlier line. An import copy counts as made once an earlier line has an
// agent that may import (an import agent or a command's agent) take its
// source from another part; whether the import really happened is known only
// when the scenario runs. Each mistake is reported once: a line that fails
// still declares the names it makes, and a name reported unknown is not
// reported again, so that later lines naming it add no errors of their own.
//
// The reader has no other dependency: text in, steps or errors out. Read
// takes a whole text; a Reader keeps what the lines read so far made (names,
// agents, counts against Limits, errors), so that one more line is checked
// at the same cost however many came before it. It allocates in proportion
// to the text it reads; what a step makes when it runs (faces and edges) is
// bounded by Limits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vok::scenario {

enum class Verb {
#define VOK_VERB(Id, name, minArgs, maxArgs, check, makes, route, run, diagram, usage) Id,
#include "VOKVerbs.def"
};
inline constexpr std::size_t kVerbCount = 0
#define VOK_VERB(Id, name, minArgs, maxArgs, check, makes, route, run, diagram, usage) +1
#include "VOKVerbs.def"
    ;

// How the host runs a step of a verb (the verb table's `route`): through the
// model step command, through the selection step command (on a scenario
// agent or a command's dialog agent), as Agent or as the end of a command
// (drop), through the update command, or as a command made by name.
enum class Route { Model, Agent, Drop, Update, Command };

using LineNumber = std::int64_t;

struct Step {
  LineNumber line = 0;
  Verb verb = Verb::Part;
  // Agent steps: the agent is a command's dialog agent (<command>.<agent>);
  // drop: the name is a command's, which the step ends. (Beside the verb, in
  // its padding: a scenario may hold hundreds of thousands of steps.)
  bool ofCommand = false;
  std::vector<std::string> args;  // after the verb, as written
  std::string text;               // the step as written, comment and extra blanks removed
};

struct Diagnostic {
  LineNumber line = 0;  // 1-based
  std::string message;
};

// What a scenario may ask for; a line beyond a limit is an error.
struct Limits {
  std::size_t maxNameLength = 255;     // bytes of one name (part, body, feature, agent, factory)
  long maxCount = 1000;                // faces, and edges, of one feature
  long maxSubElements = 2'000'000;     // faces and edges of the whole scenario, import copies included
  std::size_t maxErrors = 100;         // reading stops at this many errors
};

struct Options {
  Limits limits;
  LineNumber firstLine = 1;  // the number of the text's first line
  // Factories a `command` line may not name (the host's own; the list is the
  // caller's and must outlive the reading).
  std::span<const std::string_view> reservedFactories;
};

struct Result {
  std::vector<Step> steps;         // empty when there are errors
  std::vector<Diagnostic> errors;  // in line order, at most Limits::maxErrors
  LineNumber stoppedAt = 0;        // the line at which reading stopped (too many errors), or 0
  bool ok() const noexcept { return errors.empty(); }
};

// Reads and checks a whole scenario.
Result Read(std::string_view text, const Options& options = Options());

// Reads a scenario a text at a time: each text holds the lines after those
// read before (a text ends a line; the numbers go on), and is checked
// against what the lines read before made. Reading a text in pieces gives
// what reading it whole gives when the pieces are cut after line ends.
// A byte order mark is skipped before the first line only.
class Reader {
 public:
  explicit Reader(const Options& options = Options());
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads `text`, its steps and errors appended to `into` (into.stoppedAt
  // set when reading stops). The reader keeps views of `text`, which must
  // outlive it. False once reading has stopped (too many errors): nothing
  // more is read.
  bool Read(std::string_view text, Result& into);
  // The same for a text the reader keeps.
  bool ReadKept(std::string text, Result& into);

  // Reads `text` (kept) provisionally: its steps, or its errors. With
  // errors, the reader is back as it was before the call (nothing of the
  // text counts as read). Without, the text counts as read until Undo, which
  // puts the reader back as it was before the call; Keep (or any later
  // reading) makes it final, and Undo then does nothing. Any exception
  // leaves the reader as it was. A trial costs what reading the text costs,
  // whatever was read before it.
  Result Try(std::string text);
  void Keep() noexcept;
  void Undo() noexcept;

  // The number the next line read gets.
  LineNumber NextLine() const noexcept;

 private:
  class State;
  std::unique_ptr<State> state_;
};

// "<file>:<line>: <message>", the file's name shown as Printable shows it.
std::string Describe(std::string_view file, const Diagnostic& d);
// Text for a message: printable ASCII as is, any other byte as \xNN, so that a
// name can neither break a message's line nor reach a terminal as a control.
std::string Printable(std::string_view text);

// The verb as written in a scenario, its usage line, and how the host runs it
// (all from the verb table, VOKVerbs.def).
std::string_view VerbName(Verb verb);
std::string_view Usage(Verb verb);
Route RouteOf(Verb verb);

// Helpers for what Read accepted (they accept exactly that).
// The names of a path, at most four: a fourth name keeps any further '/'.
std::vector<std::string> SplitPath(std::string_view path);
// A dialog agent of a command: "<command>.<agent>" split at its first '.'
// (the factory names that `command` accepts have none); false for any other name.
bool SplitCommandAgent(std::string_view name, std::string_view& command, std::string_view& agent);
struct Identifier {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
};
bool ParseIdentifier(std::string_view text, Identifier& out);
bool ParseInteger(std::string_view text, long min, long max, long& out);
// A C-locale decimal, finite.
bool ParseDecimal(std::string_view text, double& out);
// Whether a pick step is a ray pick (pick <agent> ray ...).
bool IsRayPick(const Step& step);

}  // namespace vok::scenario
