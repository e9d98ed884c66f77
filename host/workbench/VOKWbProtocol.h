#pragma once
// The page's messages to the host (JSON text frames), read into actions.
// docs/workbench-protocol.md describes every message both ways.
//
// Reading never throws: a message that is not JSON, not an object, nested
// deeper than kMaxDepth, or whose members have the wrong types or values
// gives an error that the host sends back; the session goes on. Every name
// and path is checked against the scenario format's characters before it is
// put into a scenario line, so that no text of the page can add a step or a
// comment to the line it becomes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VOKWbConstants.h"

namespace vok::workbench {

inline constexpr int kMaxDepth = static_cast<int>(protocol::kLimitMaxDepth);
inline constexpr std::size_t kMaxListPicks = protocol::kLimitMaxListPicks;
inline constexpr std::size_t kMaxWord = protocol::kLimitMaxWord;

using Ray = std::array<double, 6>;  // origin x y z, direction x y z (mm)

struct Action {
  enum class Op {
    Hello,       // the state again (a page that lost track)
    Agent,       // agent <name> feature|import [functional]
    Pick,        // pick <agent> <path>, the path from a ray or given
    SelectList,  // select-list <agent> <path>...
    Set,         // set <feature> <parameter> <value>
    Update,      // update [<part>]
    Command,     // command <factory> [<part>]
    Drop,        // drop <agent>|<command>
    Describe,    // the facts of one path, nothing changed
  };
  Op op = Op::Hello;
  std::optional<std::int64_t> id;  // echoed in the answer
  std::string agent;               // Agent: the new agent's name; Pick, SelectList, Drop: the agent
  std::string kind;                // Agent: "feature" or "import"
  bool functional = false;         // Agent
  std::vector<Ray> rays;           // Pick (one), SelectList: picks to resolve
  std::vector<std::string> paths;  // Pick (one), SelectList, Describe, Set (the feature), Update/Command (the part)
  std::string parameter, value;    // Set
  std::string factory;             // Command
};

// Reads one message; false with a short reason.
bool ParseMessage(std::string_view text, Action& action, std::string& error);

// The scenario line of an action once its rays are resolved to `resolved`
// (one path per ray, in order), e.g. "pick sel Bracket/PartBody/Pad.1/Face.3".
// Empty for Hello and Describe.
std::string ScenarioLine(const Action& action, const std::vector<std::string>& resolved);

// Whether `line` is a scenario line that a page's action makes (the forms
// ScenarioLine writes, every word checked as ParseMessage checks it); false
// with the reason. A pick or a list whose ray picked nothing is recorded
// without the paths from that ray on, so those may have fewer paths.
bool IsPageLine(std::string_view line, std::string& why);
// The verbs of those lines, as a message lists them.
inline constexpr const char kPageVerbs[] = "agent, pick, select-list, set, update, command, drop";

// Whether `text` may stand in a scenario line as one name or path.
bool SafeWord(std::string_view text);
// The same for a parameter's value, which may also hold , : = and +.
bool SafeValue(std::string_view text);

}  // namespace vok::workbench
