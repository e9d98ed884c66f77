/*
 * Turns a page's JSON message into an Action, and an Action into one line of scenario text.
 * ParseMessage measures the nesting, parses, then checks the members that the op needs;
 * ScenarioLine joins the checked words with blanks; IsPageLine splits such a line and tests its
 * words again. SafeWord and SafeValue serve both directions and admit no blank, so one word cannot
 * turn into two. A change to an op's form has to be made in all three functions.
 */
#include "VOKWbProtocol.h"

#include <cmath>
#include <string>
#include <nlohmann/json.hpp>

namespace vok::workbench {

namespace {

using json = nlohmann::json;
namespace p = protocol;

// The deepest nesting of arrays and objects, strings skipped; stops counting past `limit`.
int Depth(std::string_view text, int limit) {
  // Runs before the parser, so the text may not be JSON at all. A stray closer can take depth
  // below zero, but the parser refuses such text.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // A backslash hides the next character, so an escaped quote does not end the string and
      // brackets after it are still skipped.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

// Returns false in every case, so a check can set the reason and leave in one expression, also
// after ||.
bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

// A string member that must be a safe word; absent is an error when `required`.
bool Word(const json& m, const char* key, bool required, std::string& out, std::string& error) {
  auto it = m.find(key);
  // An absent optional member succeeds and leaves `out` as it was. A present but empty string
  // fails SafeWord below, so a caller that passes an empty `out` can take "still empty" to mean
  // "absent".
  if (it == m.end()) return !required || Fail(error, std::string("'") + key + "' is missing");
  if (!it->is_string()) return Fail(error, std::string("'") + key + "' must be a string");
  const std::string& s = it->get_ref<const std::string&>();
  if (!SafeWord(s))
    return Fail(error, std::string("'") + key +
                           "' must be 1 to " + std::to_string(kMaxWord) +
                           " letters, digits or _ . - / @ { } (a scenario name or path)");
  out = s;
  return true;
}

bool ReadRay(const json& v, Ray& ray, std::string& error) {
  if (!v.is_array() || v.size() != 6) return Fail(error, "a ray is an array of six numbers");
  for (std::size_t i = 0; i < 6; ++i) {
    if (!v[i].is_number()) return Fail(error, "a ray is an array of six numbers");
    ray[i] = v[i].get<double>();
    if (!std::isfinite(ray[i])) return Fail(error, "a ray's numbers must be finite");
  }
  // The direction need not have length one; only the exact zero vector, which points nowhere, is
  // refused.
  if (ray[3] == 0 && ray[4] == 0 && ray[5] == 0) return Fail(error, "a ray's direction must not be zero");
  return true;
}

}  // namespace

// The ranges are spelled out because isalnum depends on the locale. Blanks, line breaks, quotes
// and bytes outside ASCII all fail, and the length is counted in bytes.
bool SafeWord(std::string_view text) {
  if (text.empty() || text.size() > kMaxWord) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-' || c == '/' || c == '@' || c == '{' || c == '}';
    if (!ok) return false;
  }
  return true;
}

bool SafeValue(std::string_view text) {
  // A parameter's value may also list numbers ("20,10,8", "rect:60,40", "1e+3").
  std::string plain(text);
  // Swaps the four extra signs for one that SafeWord accepts, so that it judges the rest and the
  // length: "20,10,8" is tested as "20_10_8". Only this copy changes.
  for (char& c : plain)
    if (c == ',' || c == ':' || c == '=' || c == '+') c = '_';
  return SafeWord(plain);
}

bool ParseMessage(std::string_view text, Action& action, std::string& error) {
  // Rays and paths are appended below, so an Action used again must first lose those of the
  // message before.
  action = Action();
  if (Depth(text, kMaxDepth) > kMaxDepth) return Fail(error, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  // The last argument turns exceptions off: bad text gives a discarded value instead of a throw.
  json m = json::parse(text.begin(), text.end(), nullptr, false);
  if (m.is_discarded()) return Fail(error, "not JSON");
  if (!m.is_object()) return Fail(error, "a message is a JSON object");
  // Read before the op, so that errors found later leave action.id set for the answer. The
  // failures above leave it empty.
  if (auto id = m.find("id"); id != m.end()) {
    if (!id->is_number_integer()) return Fail(error, "'id' must be an integer");
    action.id = id->get<std::int64_t>();
  }
  auto opIt = m.find("op");
  if (opIt == m.end() || !opIt->is_string()) return Fail(error, "'op' is missing or not a string");
  const std::string& op = opIt->get_ref<const std::string&>();
  std::string path;
  if (op == p::kOpHello) {
    action.op = Action::Op::Hello;
    return true;
  }
  if (op == p::kOpAgent) {
    action.op = Action::Op::Agent;
    if (!Word(m, "name", true, action.agent, error) || !Word(m, "kind", true, action.kind, error)) return false;
    if (action.kind != "feature" && action.kind != "import") return Fail(error, "'kind' is 'feature' or 'import'");
    if (auto f = m.find("functional"); f != m.end()) {
      if (!f->is_boolean()) return Fail(error, "'functional' must be true or false");
      action.functional = f->get<bool>();
    }
    return true;
  }
  if (op == p::kOpPick) {
    action.op = Action::Op::Pick;
    if (!Word(m, "agent", true, action.agent, error)) return false;
    auto ray = m.find("ray");
    // A pick fills either rays or paths, never both on success; ScenarioLine tells the two apart
    // by whether rays is empty.
    if (ray != m.end()) {
      Ray r{};
      if (!ReadRay(*ray, r, error)) return false;
      action.rays.push_back(r);
      return m.contains("path") ? Fail(error, "a pick has a ray or a path, not both") : true;
    }
    if (!Word(m, "path", false, path, error)) return false;
    if (path.empty()) return Fail(error, "a pick needs 'ray' or 'path'");
    action.paths.push_back(path);
    return true;
  }
  if (op == p::kOpSelectList) {
    action.op = Action::Op::SelectList;
    if (!Word(m, "agent", true, action.agent, error)) return false;
    auto rays = m.find("rays");
    if (rays == m.end() || !rays->is_array() || rays->empty())
      return Fail(error, "'rays' must be a non-empty array of rays");
    if (rays->size() > kMaxListPicks) return Fail(error, "at most " + std::to_string(kMaxListPicks) + " picks in a list");
    for (const json& r : *rays) {
      Ray ray{};
      if (!ReadRay(r, ray, error)) return false;
      action.rays.push_back(ray);
    }
    return true;
  }
  if (op == p::kOpSet) {
    action.op = Action::Op::Set;
    if (!Word(m, "feature", true, path, error) || !Word(m, "parameter", true, action.parameter, error)) return false;
    // ScenarioLine reads the feature back as paths[0].
    action.paths.push_back(path);
    auto v = m.find("value");
    if (v == m.end()) return Fail(error, "'value' is missing");
    if (v->is_number()) {
      double d = v->get<double>();
      // Checked before dump, which would write a number that is not finite as null.
      if (!std::isfinite(d)) return Fail(error, "'value' must be finite");
      // dump gives the short decimal form that reads back as the same number: 20 stays "20", 2.5
      // stays "2.5". A large one may come out as "1e+30", whose + SafeValue admits.
      action.value = v->dump();
    } else if (v->is_string() && SafeValue(v->get_ref<const std::string&>())) {
      action.value = v->get<std::string>();
    } else {
      return Fail(error, "'value' must be a number or a word (letters, digits and _ . - / @ { } , : = +)");
    }
    return true;
  }
  if (op == p::kOpUpdate || op == p::kOpCommand) {
    action.op = op == p::kOpUpdate ? Action::Op::Update : Action::Op::Command;
    if (action.op == Action::Op::Command && !Word(m, "factory", true, action.factory, error)) return false;
    if (!Word(m, "part", false, path, error)) return false;
    // Without a part, paths stays empty and the line is the bare "update" or "command <factory>".
    if (!path.empty()) action.paths.push_back(path);
    return true;
  }
  if (op == p::kOpDrop) {
    action.op = Action::Op::Drop;
    return Word(m, "agent", true, action.agent, error);
  }
  if (op == p::kOpDescribe) {
    action.op = Action::Op::Describe;
    if (!Word(m, "path", true, path, error)) return false;
    action.paths.push_back(path);
    return true;
  }
  // The op is still unchecked text here, so it is quoted only when it is a safe word; otherwise
  // "?" stands for it.
  return Fail(error, "unknown op '" + (SafeWord(op) ? op : std::string("?")) + "'");
}

bool IsPageLine(std::string_view line, std::string& why) {
  // ScenarioLine joins its words with one blank each.
  std::vector<std::string_view> w;
  // Two blanks in a row, or one at the end, give an empty word, which the tests below refuse. An
  // empty line gives one empty word, so w[0] exists.
  for (std::size_t at = 0;;) {
    std::size_t blank = line.find(' ', at);
    w.push_back(line.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at));
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  const std::string_view verb = w[0];
  const std::size_t n = w.size() - 1;  // words after the verb
  // Tests w[from] up to but not including w[to]; w[0] is the verb, so a call with (1, n + 1)
  // covers all the words after it.
  auto words = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i <= n; ++i)
      if (!SafeWord(w[i])) return Fail(why, "a name or path of letters, digits and _ . - / @ { } is expected");
    return true;
  };
  auto count = [&](std::size_t least, std::size_t most) {
    if (n < least || n > most) return Fail(why, "not as a page writes it");
    return true;
  };
  if (verb == "agent") {
    // count has to come first: it ensures that w[2] exists. Only the name needs the word test, as
    // the others are compared with fixed words.
    if (!count(2, 3) || !words(1, 2)) return false;
    if ((w[2] != "feature" && w[2] != "import") || (n == 3 && w[3] != "functional"))
      return Fail(why, "not as a page writes it");
    return true;
  }
  if (verb == "pick") return count(1, 2) && words(1, n + 1);
  // The 1 added to the limit is the agent's name, which comes before the paths.
  if (verb == "select-list") return count(1, 1 + kMaxListPicks) && words(1, n + 1);
  if (verb == "set") {
    if (!count(3, 3) || !words(1, 3)) return false;
    return SafeValue(w[3]) || Fail(why, "a value of letters, digits and _ . - / @ { } , : = + is expected");
  }
  if (verb == "update") return count(0, 1) && words(1, n + 1);
  // Only the form is judged; whether the factory may be run is not asked here.
  if (verb == "command") return count(1, 2) && words(1, n + 1);
  if (verb == "drop") return count(1, 1) && words(1, 2);
  return Fail(why, "not an action of the page (" + std::string(kPageVerbs) + ")");
}

// Joins the words unchecked, so the action must come from a ParseMessage that succeeded: Set, for
// one, reads paths[0] without looking at the size.
std::string ScenarioLine(const Action& a, const std::vector<std::string>& resolved) {
  auto join = [](std::string line, const std::vector<std::string>& words) {
    for (const std::string& w : words) line.append(" ").append(w);
    return line;
  };
  switch (a.op) {
    case Action::Op::Agent: return "agent " + a.agent + " " + a.kind + (a.functional ? " functional" : "");
    // A path given by the page is used as it is; a ray's comes from `resolved`. If that is empty,
    // the line is just "pick sel".
    case Action::Op::Pick: return join("pick " + a.agent, a.rays.empty() ? a.paths : resolved);
    case Action::Op::SelectList: return join("select-list " + a.agent, resolved);
    case Action::Op::Set: return "set " + a.paths[0] + " " + a.parameter + " " + a.value;
    case Action::Op::Update: return join("update", a.paths);
    case Action::Op::Command: return join("command " + a.factory, a.paths);
    case Action::Op::Drop: return "drop " + a.agent;
    case Action::Op::Hello:
    case Action::Op::Describe: return {};
  }
  return {};
}

}  // namespace vok::workbench
