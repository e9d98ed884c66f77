#pragma once
// The scenario format of the host program: one step per line, a verb and its
// arguments separated by blanks, '#' to the end of the line a comment.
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
//   drop <agent>                                   the agent is destroyed
//   update [<part>]                                the update command, made by name
//
// A path names objects from a part down: <part>[/<body>[/<feature>[/<face or
// edge>]]]; faces and edges are Face.<n> and Edge.<n>. Names are made of
// letters, digits, '_', '.' and '-'. An identifier is written in registry
// form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
//
// Reading checks every line, the names included: a path must name objects
// made by earlier lines, an agent must have been made (and not dropped) by an
// earlier line. The reader has no other dependency and no state: text in,
// steps or errors out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vok::scenario {

enum class Verb {
  Part,
  Body,
  Feature,
  Publish,
  Edit,
  Modify,
  Agent,
  Pick,
  Acquire,
  Select,
  SelectList,
  AppId,
  Created,
  Tree,
  Drop,
  Update,
};

struct Step {
  int line = 0;
  Verb verb = Verb::Part;
  std::vector<std::string> args;  // after the verb, as written
  std::string text;               // the step as written, comment and extra blanks removed
};

struct Diagnostic {
  int line = 0;  // 1-based
  std::string message;
};

struct Result {
  std::vector<Step> steps;         // empty when there are errors
  std::vector<Diagnostic> errors;  // in line order
  bool ok() const noexcept { return errors.empty(); }
};

// Reads and checks a whole scenario.
Result Read(std::string_view text);

// "<file>:<line>: <message>"
std::string Describe(std::string_view file, const Diagnostic& d);

// The verb as written in a scenario, and its usage line.
std::string_view VerbName(Verb verb);
std::string_view Usage(Verb verb);

// Helpers for what Read accepted (they accept exactly that).
std::vector<std::string> SplitPath(std::string_view path);
struct Identifier {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
};
bool ParseIdentifier(std::string_view text, Identifier& out);
bool ParseInteger(std::string_view text, long min, long max, long& out);

}  // namespace vok::scenario
