/*
 * Turns scenario text into steps that are ready to run, or into a list of errors with their line
 * numbers. Read cuts the text into lines and hands each to one Checker, which splits it into
 * tokens, finds the verb in kVerbs, checks the arguments and records what the line would make.
 * Lines must be checked in order, because a name is known only once an earlier line has made it.
 * No real document is touched: the checker keeps its own picture of parts and agents. One error
 * anywhere empties the steps.
 */
#include "VOKScenario.h"

#include <array>
#include <map>
#include <optional>
#include <set>

namespace vok::scenario {

namespace {

// The feature step parses the counts again with the same bound, so a change here has to be made
// there too.
constexpr long kMaxCount = 1000;  // faces or edges of one feature

// The argument counts leave out the verb itself: "part P" has one argument.
struct VerbSpec {
  Verb verb;
  std::string_view name;
  int minArgs;
  int maxArgs;  // -1: no limit
  std::string_view usage;
};

// A new verb needs a row here, with the array size raised, and a case in Checker::Check. Line
// matches the names, and usage messages quote the last column.
constexpr std::array<VerbSpec, 16> kVerbs{{
    {Verb::Part, "part", 1, 1, "part <part>"},
    {Verb::Body, "body", 1, 1, "body <part>/<body>"},
    {Verb::Feature, "feature", 3, -1, "feature <part>/<body>/<feature> <faces> <edges> [<input>...]"},
    {Verb::Publish, "publish", 1, 1, "publish <path>"},
    {Verb::Edit, "edit", 1, 1, "edit <part>"},
    {Verb::Modify, "modify", 1, 1, "modify <part>/<body>/<feature>"},
    {Verb::Agent, "agent", 2, 3, "agent <agent> feature|import [functional]"},
    {Verb::Pick, "pick", 2, 3, "pick <agent> <path> [<modifier>]"},
    {Verb::Acquire, "acquire", 2, 3, "acquire <agent> <path> [<modifier>]"},
    {Verb::Select, "select", 2, 2, "select <agent> <path>"},
    {Verb::SelectList, "select-list", 2, -1, "select-list <agent> <path>..."},
    {Verb::AppId, "appid", 2, 2, "appid <agent> <identifier>"},
    {Verb::Created, "created", 2, 2, "created <agent> <path>"},
    {Verb::Tree, "tree", 2, 2, "tree <agent> on|off"},
    {Verb::Drop, "drop", 1, 1, "drop <agent>"},
    {Verb::Update, "update", 0, 1, "update [<part>]"},
}};

// Falls back to the first row, so the reference is valid even for a verb without a row.
const VerbSpec& SpecOf(Verb verb) {
  for (const VerbSpec& s : kVerbs)
    if (s.verb == verb) return s;
  return kVerbs[0];
}

// Concatenates texts by appending (no temporaries inserted at the front).
template <class... T>
std::string Cat(const T&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// The carriage return counts as blank, so lines ending in CR LF leave no stray character on their
// last token.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The slash is left out because it separates the names of a path. Bytes outside ASCII are refused
// whatever the locale.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// Shows a token in a message: printable ASCII as is, anything else escaped,
// long tokens cut, so that a message stays one readable line.
std::string Shown(std::string_view token) {
  std::string out;
  // The cut counts characters of the token, not of the output: 80 unprintable bytes still give 320
  // characters.
  for (char c : token.substr(0, 80)) {
    // Made unsigned before it is compared and shifted, since a plain char may be negative: byte
    // 0xe9 then gives the digits e and 9, shown as \xe9.
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  if (token.size() > 80) out += "...";
  return Cat("'", out, "'");
}

// A '#' starts a comment even inside a word: "part P#1" gives the tokens "part" and "P". A blank
// or comment line gives none.
std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Trailing blanks can bring the index to the end, so it is tested again before the character
    // is read.
    if (i >= line.size() || line[i] == '#') break;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') ++i;
    tokens.emplace_back(line.substr(start, i - start));
  }
  return tokens;
}

// The objects of the document as the scenario makes them, to check names.
struct FeatureInfo {
  // Features are keyed by name across the whole part, so the body has to be kept to tell a right
  // path from one through another body.
  std::string body;
  long faces = 0;
  long edges = 0;
};
struct PartInfo {
  std::set<std::string> bodies;
  std::map<std::string, FeatureInfo> features;
};
enum class Kind { Part, Body, Feature, Face, Edge };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Part: return "a part";
    case Kind::Body: return "a body";
    case Kind::Feature: return "a feature";
    case Kind::Face: return "a face";
    case Kind::Edge: return "an edge";
  }
  return "?";
}

// Replays the scenario on names alone. A line that fails still lets the following ones be checked,
// so one reading can report errors from many lines.
class Checker {
 public:
  explicit Checker(Result& result) : result_(result) {}

  void Line(int number, std::string_view raw) {
    line_ = number;
    std::vector<std::string> tokens = Tokens(raw);
    if (tokens.empty()) return;
    const VerbSpec* spec = nullptr;
    for (const VerbSpec& s : kVerbs)
      if (s.name == tokens[0]) spec = &s;
    if (!spec) return Error(Cat("unknown verb ", Shown(tokens[0])));

    Step step;
    step.line = number;
    step.verb = spec->verb;
    step.args.assign(tokens.begin() + 1, tokens.end());
    // Rebuilt from the tokens, so comments are gone and the words stand one space apart.
    step.text = tokens[0];
    for (const std::string& a : step.args) step.text += " " + a;

    int n = static_cast<int>(step.args.size());
    if (n < spec->minArgs || (spec->maxArgs >= 0 && n > spec->maxArgs))
      return Error(Cat("wrong number of arguments for '", spec->name, "': got ", std::to_string(n),
                       ", usage: ", spec->usage));
    // Check also records what the step makes, so it has to run once per line and in the order of
    // the text.
    if (Check(step)) result_.steps.push_back(std::move(step));
  }

 private:
  void Error(std::string message) { result_.errors.push_back({line_, std::move(message)}); }
  bool Fail(std::string message) {
    Error(std::move(message));
    return false;
  }

  // Splits a path and checks its syntax; nothing when malformed.
  std::optional<std::vector<std::string>> Syntax(const std::string& path) {
    std::vector<std::string> names = SplitPath(path);
    // The first reason found is kept and ends the search, so a malformed path gives one error.
    std::string why;
    if (names.size() > 4) why = "more than four names (part/body/feature/face or edge)";
    for (const std::string& n : names) {
      if (!why.empty()) break;
      if (n.empty()) why = "empty name";
      for (char c : n)
        if (!IsNameChar(c)) {
          why = Cat("character ", Shown(std::string_view(&c, 1)), " not allowed in a name");
          break;
        }
    }
    if (!why.empty()) {
      Error(Cat("malformed path ", Shown(path), ": ", why));
      return std::nullopt;
    }
    return names;
  }

  // Resolves a path against what earlier lines made.
  std::optional<Kind> Resolve(const std::string& path) {
    auto names = Syntax(path);
    if (!names) return std::nullopt;
    const auto& v = *names;
    // SplitPath returns at least one name, so the first can be read without a test.
    auto part = parts_.find(v[0]);
    if (part == parts_.end()) return Unknown("part", v[0], path);
    if (v.size() == 1) return Kind::Part;
    if (!part->second.bodies.count(v[1])) return Unknown("body", v[1], path);
    if (v.size() == 2) return Kind::Body;
    // Feature names are unique within a part, not within a body, so a feature found here may still
    // belong to a body other than the one in the path.
    auto feature = part->second.features.find(v[2]);
    if (feature == part->second.features.end() || feature->second.body != v[1])
      return Unknown("feature", v[2], path);
    if (v.size() == 3) return Kind::Feature;
    const std::string& sub = v[3];
    // Whatever does not start with "Face." is first taken for an edge; `named` then tells whether
    // it really has the "Edge." prefix. Both prefixes are five characters long, which is what
    // substr(5) skips.
    Kind kind = sub.rfind("Face.", 0) == 0 ? Kind::Face : Kind::Edge;
    bool named = kind == Kind::Face || sub.rfind("Edge.", 0) == 0;
    std::string_view number = named ? std::string_view(sub).substr(5) : std::string_view();
    long count = kind == Kind::Face ? feature->second.faces : feature->second.edges;
    long index = 0;
    // With 6 faces, Face.6 is accepted and Face.7 is not; with none, the range 1 to 0 refuses
    // every number. A leading zero is refused so that Face.01 is no second name for Face.1. The
    // first digit is read after parsing has succeeded, when the number cannot be empty.
    if (!named || !ParseInteger(number, 1, count, index) || number.front() == '0') {
      Error(Cat("unknown face or edge ", Shown(sub), " in path ", Shown(path), ": ", v[2], " has faces Face.1 to Face.",
                std::to_string(feature->second.faces), " and edges Edge.1 to Edge.",
                std::to_string(feature->second.edges)));
      return std::nullopt;
    }
    return kind;
  }

  // The result is empty each time, which lets callers report and return in one statement; those
  // returning bool turn it into false with has_value().
  std::optional<Kind> Unknown(const char* what, const std::string& name, const std::string& path) {
    Error(Cat("unknown ", what, " ", Shown(name), " in path ", Shown(path)));
    return std::nullopt;
  }

  // A path that must name `wanted` (or, with `orSub`, a face or an edge too).
  bool Expect(const Step& s, const std::string& path, Kind wanted, bool orSub = false) {
    auto kind = Resolve(path);
    // Resolve has already recorded the error, so a second one is not added.
    if (!kind) return false;
    bool fits = *kind == wanted || (orSub && (*kind == Kind::Face || *kind == Kind::Edge));
    if (!fits)
      return Fail(Cat("'", VerbName(s.verb), "' needs ", KindName(wanted), orSub ? ", a face or an edge" : "", "; ",
                      Shown(path), " is ", KindName(*kind)));
    return true;
  }

  bool Name(const std::string& name, const char* what) {
    bool ok = !name.empty();
    for (char c : name) ok = ok && IsNameChar(c);
    if (!ok) return Fail(Cat("malformed ", what, " name ", Shown(name)));
    return true;
  }

  // An agent made earlier and not dropped; `import` when it must be an import agent.
  bool Agent(const Step& s, bool import = false) {
    const std::string& name = s.args[0];
    auto it = agents_.find(name);
    if (it == agents_.end()) return Fail(Cat("unknown agent ", Shown(name)));
    // The map's value is true for an import agent.
    if (import && !it->second)
      return Fail(Cat("'", VerbName(s.verb), "' needs an import agent; ", Shown(name), " is a feature agent"));
    return true;
  }

  bool Modifier(const std::vector<std::string>& args, std::size_t at) {
    long value = 0;
    // A missing modifier is accepted; the step then uses 0.
    if (args.size() > at && !ParseInteger(args[at], -2147483647L - 1, 2147483647L, value))
      return Fail(Cat("malformed modifier ", Shown(args[at]), ": a whole number is expected"));
    return true;
  }

  // Besides judging the step, this updates parts_ and agents_, which later lines are checked
  // against. A wrong step adds one error, as each case stops at the first.
  bool Check(const Step& s) {
    const auto& a = s.args;
    switch (s.verb) {
      case Verb::Part: {
        if (!Name(a[0], "part")) return false;
        if (parts_.count(a[0])) return Fail(Cat("part ", Shown(a[0]), " already exists"));
        // Indexing the map creates the empty part.
        parts_[a[0]];
        return true;
      }
      case Verb::Body: {
        auto names = Syntax(a[0]);
        if (!names) return false;
        if (names->size() != 2) return Fail(Cat("'body' needs <part>/<body>; got ", Shown(a[0])));
        auto part = parts_.find((*names)[0]);
        if (part == parts_.end()) return Unknown("part", (*names)[0], a[0]).has_value();
        // The insertion does the duplicate test as well: its second member is false when the body
        // was there already.
        if (!part->second.bodies.insert((*names)[1]).second)
          return Fail(Cat("body ", Shown(a[0]), " already exists"));
        return true;
      }
      case Verb::Feature: return CheckFeature(s);
      case Verb::Publish: return Expect(s, a[0], Kind::Feature, true);
      case Verb::Edit: return Expect(s, a[0], Kind::Part);
      case Verb::Modify: return Expect(s, a[0], Kind::Feature);
      case Verb::Agent: {
        if (!Name(a[0], "agent")) return false;
        if (agents_.count(a[0])) return Fail(Cat("agent ", Shown(a[0]), " already exists"));
        if (a[1] != "feature" && a[1] != "import")
          return Fail(Cat("unknown agent kind ", Shown(a[1]), ": 'feature' or 'import' is expected"));
        if (a.size() == 3 && a[2] != "functional")
          return Fail(Cat("unknown agent option ", Shown(a[2]), ": 'functional' is expected"));
        agents_[a[0]] = a[1] == "import";
        return true;
      }
      case Verb::Pick:
      case Verb::Acquire:
        // The order matters: each test runs only if the one before it passed, so a line with
        // several mistakes reports the first.
        return Agent(s) && Resolve(a[1]).has_value() && Modifier(a, 2);
      case Verb::Select: return Agent(s) && Resolve(a[1]).has_value();
      case Verb::SelectList: {
        if (!Agent(s)) return false;
        for (std::size_t i = 1; i < a.size(); ++i)
          if (!Resolve(a[i])) return false;
        return true;
      }
      case Verb::AppId: {
        if (!Agent(s, true)) return false;
        // Parsed only to check the form; the step parses the text again when it runs.
        Identifier id;
        if (!ParseIdentifier(a[1], id))
          return Fail(Cat("malformed identifier ", Shown(a[1]),
                          ": {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} with hexadecimal digits is expected"));
        return true;
      }
      case Verb::Created: return Agent(s, true) && Resolve(a[1]).has_value();
      case Verb::Tree:
        if (!Agent(s)) return false;
        if (a[1] != "on" && a[1] != "off") return Fail(Cat("'tree' needs 'on' or 'off'; got ", Shown(a[1])));
        return true;
      case Verb::Drop:
        if (!Agent(s)) return false;
        // Frees the name: later lines that use it are errors until another agent line makes it
        // again.
        agents_.erase(a[0]);
        return true;
      case Verb::Update: return a.empty() || Expect(s, a[0], Kind::Part);
    }
    return Fail("unhandled verb");
  }

  bool CheckFeature(const Step& s) {
    const auto& a = s.args;
    auto names = Syntax(a[0]);
    if (!names) return false;
    if (names->size() != 3) return Fail(Cat("'feature' needs <part>/<body>/<feature>; got ", Shown(a[0])));
    const std::string &partName = (*names)[0], &body = (*names)[1], &feature = (*names)[2];
    auto part = parts_.find(partName);
    if (part == parts_.end()) return Unknown("part", partName, a[0]).has_value();
    if (!part->second.bodies.count(body)) return Unknown("body", body, a[0]).has_value();
    if (part->second.features.count(feature))
      return Fail(Cat("feature ", Shown(feature), " already exists in part ", Shown(partName)));
    FeatureInfo info{body, 0, 0};
    bool ok = true;
    // The first turn reads the faces, the second the edges, and each writes straight into its
    // field of `info`. A malformed count ends the loop and leaves its field at 0.
    for (int i = 1; i <= 2 && ok; ++i)
      if (!ParseInteger(a[static_cast<std::size_t>(i)], 0, kMaxCount, i == 1 ? info.faces : info.edges))
        ok = Fail(Cat("malformed number of ", i == 1 ? "faces " : "edges ", Shown(a[static_cast<std::size_t>(i)]),
                      ": a whole number from 0 to ", std::to_string(kMaxCount), " is expected"));
    // Done before the feature is recorded, so a feature cannot be its own input; as inputs must
    // come from earlier lines, features cannot depend on each other in a circle.
    for (std::size_t i = 3; i < a.size() && ok; ++i)
      if (!part->second.features.count(a[i]))
        ok = Fail(Cat("input ", Shown(a[i]), " of ", Shown(feature), " is not an earlier feature of part ",
                      Shown(partName)));
    // Made even when its counts or inputs are wrong, so that later lines
    // naming it do not add errors of their own.
    part->second.features[feature] = info;
    return ok;
  }

  Result& result_;
  int line_ = 0;
  std::map<std::string, PartInfo> parts_;
  std::map<std::string, bool> agents_;  // name -> import agent
};

// Gives -1 for anything but a hexadecimal digit, which callers test before using the value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result Read(std::string_view text) {
  Result result;
  Checker checker(result);
  int number = 0;
  std::size_t at = 0;
  // The test allows `at` to equal the size, so empty text counts as one empty line, and so does
  // what follows a final newline: "part P\n" is read as two lines, the second giving no step.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    checker.Line(number, text.substr(at, end - at));
    if (end == text.size()) break;
    at = end + 1;
  }
  // All or nothing: a caller cannot run the good part of a scenario that has errors.
  if (!result.ok()) result.steps.clear();
  return result;
}

std::string Describe(std::string_view file, const Diagnostic& d) {
  return Cat(file, ":", std::to_string(d.line), ": ", d.message);
}

std::string_view VerbName(Verb verb) { return SpecOf(verb).name; }
std::string_view Usage(Verb verb) { return SpecOf(verb).usage; }

// Keeps empty names so that the checker can report them: "P//F" gives "P", "" and "F", "P/" gives
// "P" and "", and an empty path gives one empty name.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t at = 0;
  for (;;) {
    std::size_t slash = path.find('/', at);
    names.emplace_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) return names;
    at = slash + 1;
  }
}

// Writes to `out` only once the whole text has been accepted, so a failure leaves it unchanged.
bool ParseIdentifier(std::string_view t, Identifier& out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
  std::uint8_t bytes[16];
  int n = 0;
  // Digits are read in pairs between the hyphens at 9, 14, 19 and 24. Each group has an even
  // length, so i + 1 stays within the group and 32 digits fill the 16 bytes exactly.
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (t[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  // The leftmost pair is the most significant: {01020304-...} gives 0x01020304 whatever the byte
  // order of the machine. The bytes are widened first so that the shift by 24 does not happen in a
  // signed int.
  out.data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
              static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  out.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  out.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  // The last two groups, 4 and 12 digits, are taken byte by byte in the order written.
  for (int i = 0; i < 8; ++i) out.data4[i] = bytes[8 + i];
  return true;
}

// Accepts an optional minus and then digits alone: "007" gives 7, while "+7", "-" and "7x" are
// refused. On failure `out` keeps its value, so callers can preset a default.
bool ParseInteger(std::string_view t, long min, long max, long& out) {
  bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  // The length limit bounds the sum before any range test: twelve digits stay below 10 to the
  // power 12, which a 64-bit long holds.
  if (t.empty() || t.size() > 12) return false;
  long value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace vok::scenario
