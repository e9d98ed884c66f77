#pragma once
// The reader's checker (internal to the reader): the tables of what the lines
// read so far made (parts, bodies, features, agents, commands), the checks of
// names and paths, and the journal that lets a provisional reading be undone.
// Each verb's own check is bound by the verb table (VOKVerbs.def) and defined
// in VOKScenarioVerbs.cpp.
#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VOKNameIndex.h"
#include "VOKScenario.h"

namespace vok::scenario::detail {

// Concatenates texts by appending (no temporaries inserted at the front).
template <class... T>
inline std::string Cat(const T&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

inline bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// Shows a token in a message: printable ASCII as is, anything else escaped,
// long tokens cut, so that a message stays one readable line.
inline std::string Shown(std::string_view token) {
  std::string out = Printable(token.substr(0, 80));
  if (token.size() > 80) out += "...";
  return Cat("'", out, "'");
}

// The tokens of a line, as views of it.
inline void Tokens(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '#') ++i;
    tokens.push_back(line.substr(start, i - start));
  }
}

// The objects of the document as the scenario makes them, to check names.
// An entry marked `failed` stands for a name whose line failed or that was
// reported unknown: anything may be said of it without a further error.
//
// Names are views of the text being read (which outlives the reading), or of
// the names the checker made itself (import copies): the tables copy none.
// What a feature's parameters can be checked against: -1 a feature made
// with counts, a VOK shape kind, or one of the two kinds without parameters.
inline constexpr signed char kLegacy = -1, kSolid = 5, kImported = 6;
struct FeatureInfo {
  std::string_view body;
  long faces = 0;
  long edges = 0;
  bool failed = false;
  signed char kind = kLegacy;  // faces and edges of any other kind are checked by form only
};
struct BodyInfo {
  std::string_view lastFeature;  // what a functional pick on the body stands for
  bool failed = false;
};
struct PartContents {
  std::unordered_map<std::string_view, BodyInfo> bodies;
  std::unordered_map<std::string_view, FeatureInfo> features;
  std::string_view firstBody;  // where imports land
};
struct PartInfo {
  explicit PartInfo(std::string_view n) : name(n) {}
  BodyInfo* FindBody(std::string_view body) {
    if (!contents) return nullptr;
    auto it = contents->bodies.find(body);
    return it == contents->bodies.end() ? nullptr : &it->second;
  }
  std::string_view name;
  std::unique_ptr<PartContents> contents;
  bool failed = false;
};
enum class AgentType { Feature, Import, Unknown };  // Unknown: a command's agent
struct AgentInfo {
  AgentType type = AgentType::Feature;
  bool functional = false;
  std::string_view part;  // the edited part when it was made: where it imports to
  bool failed = false;
};
struct CommandInfo {
  std::string_view part;  // the edited part when it was made
};

enum class Kind { Part, Body, Feature, Face, Edge, Any };

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::Part: return "a part";
    case Kind::Body: return "a body";
    case Kind::Feature: return "a feature";
    case Kind::Face: return "a face";
    case Kind::Edge: return "an edge";
    case Kind::Any: return "unknown";
  }
  return "?";
}

// What a path resolved to.
struct Target {
  Kind kind = Kind::Any;
  std::string_view partName;
  PartInfo* part = nullptr;
  std::string_view bodyName;
  std::string_view featureName;
  const FeatureInfo* feature = nullptr;
};

// The names of a path, split without allocating and never past the fourth.
struct PathNames {
  std::array<std::string_view, 4> names;
  std::size_t count = 0;
};

// A step's arguments, as views of the text.
using Args = std::span<const std::string_view>;


// What a line that fails still declares (the verb table's `makes`).
enum class Makes { Nothing, Part, Body, Feature, Agent, Command };

struct VerbTable;  // VOKScenarioVerbs.cpp

class Checker {
 public:
  explicit Checker(const Options& options)
      : limits_(options.limits), reserved_(options.reservedFactories), next_(options.firstLine) {}

  bool Stopped() const { return stoppedAt_ != 0; }
  LineNumber NextLine() const { return next_; }

  // Reads the lines of `text` into `into`; false once reading must stop.
  // `text` must outlive the checker: the tables keep views of it.
  bool Text(std::string_view text, Result& into) {
    result_ = &into;
    if (Stopped()) return false;
    if (text.empty()) return true;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (!started_ && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    started_ = true;
    std::size_t at = 0;
    for (;;) {
      std::size_t end = text.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = text.size();
      const bool go = Line(next_, text.substr(at, end - at));
      ++next_;
      if (!go || end == text.size()) return go;
      at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
      if (at == text.size()) return true;  // the last line ended with its line end
    }
  }

  // A text the checker keeps, for Text.
  std::string_view Keep(std::string text) { return texts_.emplace_back(std::move(text)); }

  // Provisional reading: from Begin, every change is recorded, so that Undo
  // can put the checker back as it was at Begin; Commit forgets the record.
  void Begin() {
    Commit();
    mark_ = {edited_, subElements_, errors_, stoppedAt_, next_, started_, madeNames_.size(), texts_.size()};
    journal_ = true;
  }
  void Commit() noexcept {
    journal_ = false;
    undo_.clear();
    stash_.clear();
    droppedAgents_.clear();
    droppedCommands_.clear();
  }
  void Undo() noexcept {
    if (!journal_) return;
    journal_ = false;
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    Commit();
    edited_ = mark_.edited;
    subElements_ = mark_.subElements;
    errors_ = mark_.errors;
    stoppedAt_ = mark_.stoppedAt;
    next_ = mark_.next;
    started_ = mark_.started;
    madeNames_.resize(mark_.madeNames);
    while (texts_.size() > mark_.texts) texts_.pop_back();
  }

 private:
  // False once reading must stop. `raw` is a view of the text being read,
  // which must outlive the checker.
  bool Line(LineNumber number, std::string_view raw);

  void Error(std::string message) {
    if (Stopped()) return;
    result_->errors.push_back({line_, std::move(message)});
    if (++errors_ >= limits_.maxErrors) result_->stoppedAt = stoppedAt_ = line_;
  }

  // --- What Undo needs: each change to a table recorded before it is made.

  template <class F>
  void OnUndo(F undo) {
    if (journal_) undo_.emplace_back(std::move(undo));
  }
  // The entry of `map` for `key` as it is now, to be put back by Undo.
  template <class Map>
  void Save(Map& map, std::string_view key) {
    if (!journal_) return;
    auto it = map.find(key);
    if (it == map.end())
      undo_.emplace_back([&map, key] { map.erase(key); });
    else
      undo_.emplace_back([&map, key = it->first, old = it->second] { map.insert_or_assign(key, old); });
  }
  std::size_t IndexOf(const PartInfo& part) const { return static_cast<std::size_t>(&part - parts_.data()); }
  void SetFailed(PartInfo& part, bool failed) {
    OnUndo([this, i = IndexOf(part), old = part.failed] { parts_[i].failed = old; });
    part.failed = failed;
  }
  // The part made anew: no contents, not failed.
  void Renew(PartInfo& part) {
    SetFailed(part, false);
    if (!part.contents) return;
    if (journal_) {
      stash_.emplace_back();
      OnUndo([this, i = IndexOf(part), k = stash_.size() - 1] { parts_[i].contents = std::move(stash_[k]); });
      stash_.back() = std::move(part.contents);
    }
    part.contents.reset();
  }
  // Made with the first body or feature named in the part, so that a part
  // without any stays small.
  PartContents& ContentsOf(PartInfo& part) {
    if (!part.contents) {
      OnUndo([this, i = IndexOf(part)] { parts_[i].contents.reset(); });
      part.contents = std::make_unique<PartContents>();
    }
    return *part.contents;
  }
  // Removes `name` from `map` (an agent or a command dropped); true when it
  // was there. Kept aside while provisional, so that Undo puts the very
  // entry back without allocating.
  template <class Map>
  bool Remove(Map& map, std::vector<typename Map::node_type>& kept, std::string_view name) {
    if (!journal_) return map.erase(name) != 0;
    auto it = map.find(name);
    if (it == map.end()) return false;
    kept.emplace_back();
    OnUndo([&map, &kept, k = kept.size() - 1] { map.insert(std::move(kept[k])); });
    kept.back() = map.extract(it);
    return true;
  }
  void SetFirstBody(PartContents& c, std::string_view body) {
    OnUndo([&c, old = c.firstBody] { c.firstBody = old; });
    c.firstBody = body;
  }
  void SetLastFeature(PartContents& c, std::string_view body, std::string_view feature) {
    Save(c.bodies, body);
    c.bodies[body].lastFeature = feature;
  }
  bool Fail(std::string message) {
    Error(std::move(message));
    return false;
  }

  // Why `name` is not a name, or "" when it is one. `copies`: the form
  // <name>@<part> of an import copy is allowed too.
  std::string NameFault(std::string_view name, bool copies) const {
    if (name.empty()) return "empty name";
    if (name.size() > limits_.maxNameLength)
      return Cat("a name longer than ", std::to_string(limits_.maxNameLength), " characters");
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      bool copySign = copies && c == '@' && i > 0 && i + 1 < name.size() && name[i + 1] != '@';
      if (!IsNameChar(c) && !copySign)
        return Cat("character ", Shown(std::string_view(&c, 1)), " not allowed in a name");
    }
    return "";
  }

  // Splits a path and checks its syntax; nothing (and an error) when malformed.
  std::optional<PathNames> Syntax(std::string_view path) {
    PathNames out;
    std::string why;
    std::size_t at = 0;
    for (;;) {
      if (out.count == 4) {
        why = "more than four names (part/body/feature/face or edge)";
        break;
      }
      std::size_t slash = path.find('/', at);
      std::string_view name = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
      why = NameFault(name, true);
      if (!why.empty()) break;
      out.names[out.count++] = name;
      if (slash == std::string_view::npos) break;
      at = slash + 1;
    }
    if (!why.empty()) {
      Error(Cat("malformed path ", Shown(path), ": ", why));
      return std::nullopt;
    }
    return out;
  }

  PartInfo* FindPart(std::string_view name) {
    auto at = partIndex_.Find(name, [this](VOKNameIndex::Position p) { return parts_[p].name; });
    return at == VOKNameIndex::kNone ? nullptr : &parts_[at];
  }

  // A new entry in the table of parts (which may move the others); the name
  // must not be in it.
  PartInfo& AddPart(std::string_view name) {
    if (parts_.size() >= VOKNameIndex::kNone) throw std::bad_alloc();
    std::function<void()> undo;
    if (journal_) {
      // Made, and room for it, before the part: recording it cannot fail once the part is made.
      undo = [this, name] {
        partIndex_.Erase(name, static_cast<VOKNameIndex::Position>(parts_.size() - 1));
        parts_.pop_back();
      };
      undo_.reserve(undo_.size() + 1);
    }
    PartInfo& part = parts_.emplace_back(name);
    try {
      partIndex_.Insert(name, static_cast<VOKNameIndex::Position>(parts_.size() - 1));
    } catch (...) {
      parts_.pop_back();
      throw;
    }
    if (journal_) undo_.push_back(std::move(undo));
    return part;
  }

  // Resolves a path, or its first `depth` names, against what earlier lines
  // made; errors name the whole path.
  std::optional<Target> Resolve(std::string_view path, std::size_t depth = 4) {
    auto split = Syntax(path);
    if (!split) return std::nullopt;
    const auto& v = split->names;
    const std::size_t n = std::min(split->count, depth);
    Target t;
    t.partName = v[0];
    t.part = FindPart(v[0]);
    if (!t.part) return Unknown("part", v[0], path, [&] { AddPart(v[0]).failed = true; });  // new: Undo pops it
    if (t.part->failed) return t;
    if (n == 1) return t.kind = Kind::Part, t;
    t.bodyName = v[1];
    BodyInfo* body = t.part->FindBody(v[1]);
    if (!body)
      return Unknown("body", v[1], path, [&] {
        PartContents& c = ContentsOf(*t.part);
        Save(c.bodies, v[1]);
        c.bodies[v[1]].failed = true;
      });
    if (body->failed) return t;
    if (n == 2) return t.kind = Kind::Body, t;
    auto& features = t.part->contents->features;
    auto feature = features.find(v[2]);
    if (feature != features.end() && feature->second.failed) return t;
    if (feature == features.end() && v[2].find('@') != std::string_view::npos && rayImportsInto_.count(v[0]))
      return t;  // a copy a ray pick may have made: checked when the line runs
    if (feature == features.end() || feature->second.body != v[1])
      return Unknown("feature", v[2], path, [&] {
        if (feature == features.end()) {
          Save(features, v[2]);
          features[v[2]] = {v[1], 0, 0, true};
        }
      });
    t.featureName = v[2];
    t.feature = &feature->second;
    if (n == 3) return t.kind = Kind::Feature, t;
    std::string_view sub = v[3];
    Kind kind = sub.substr(0, 5) == "Face." ? Kind::Face : Kind::Edge;
    bool named = kind == Kind::Face || sub.substr(0, 5) == "Edge.";
    std::string_view number = named ? sub.substr(5) : std::string_view();
    long count = t.feature->kind != kLegacy ? 999999999L : kind == Kind::Face ? t.feature->faces : t.feature->edges;
    long index = 0;
    if (!named || !ParseInteger(number, 1, count, index) || number.front() == '0') {
      if (t.feature->kind != kLegacy) {
        Error(Cat("malformed face or edge ", Shown(sub), " in path ", Shown(path), ": Face.<n> or Edge.<n> is expected"));
        return std::nullopt;
      }
      Error(Cat("unknown face or edge ", Shown(sub), " in path ", Shown(path), ": ", v[2], " has faces Face.1 to Face.",
                std::to_string(t.feature->faces), " and edges Edge.1 to Edge.", std::to_string(t.feature->edges)));
      return std::nullopt;
    }
    return t.kind = kind, t;
  }

  // Reports an unknown name once: `forget` records it, so that later lines
  // naming it again are not reported.
  template <class Forget>
  std::optional<Target> Unknown(const char* what, std::string_view name, std::string_view path, Forget forget) {
    Error(Cat("unknown ", what, " ", Shown(name), " in path ", Shown(path)));
    forget();
    return std::nullopt;
  }

  // A path that must name `wanted` (or, with `orSub`, a face or an edge too).
  bool Expect(const Step& s, std::string_view path, Kind wanted, bool orSub = false) {
    auto t = Resolve(path);
    if (!t) return false;
    bool fits = t->kind == Kind::Any || t->kind == wanted ||
                (orSub && (t->kind == Kind::Face || t->kind == Kind::Edge));
    if (!fits)
      return Fail(Cat("'", VerbName(s.verb), "' needs ", KindName(wanted), orSub ? ", a face or an edge" : "", "; ",
                      Shown(path), " is ", KindName(t->kind)));
    return true;
  }

  bool Name(std::string_view name, const char* what) {
    if (name.size() > limits_.maxNameLength)
      return Fail(Cat("malformed ", what, " name ", Shown(name), ": longer than ",
                      std::to_string(limits_.maxNameLength), " characters"));
    if (!NameFault(name, false).empty()) return Fail(Cat("malformed ", what, " name ", Shown(name)));
    return true;
  }

  // The agent a step names: made earlier and not dropped, or a dialog agent
  // of a command made earlier; null (with an error) when unknown.
  // `import` when it must be an import agent.
  const AgentInfo* Agent(Step& s, Args a, bool import = false) {
    const std::string_view name = a[0];
    auto it = agents_.find(name);
    if (it != agents_.end()) {
      if (import && !it->second.failed && it->second.type == AgentType::Feature) {
        Fail(Cat("'", VerbName(s.verb), "' needs an import agent; ", Shown(name), " is a feature agent"));
        return nullptr;
      }
      return &it->second;
    }
    std::string_view command, agent;
    if (SplitCommandAgent(name, command, agent)) {
      auto c = commands_.find(command);
      if (c != commands_.end()) {
        s.ofCommand = true;
        commandAgent_ = {AgentType::Unknown, false, c->second.part, false};
        return &commandAgent_;
      }
    }
    Fail(Cat("unknown agent ", Shown(name)));
    Save(agents_, name);
    agents_[name].failed = true;
    return nullptr;
  }

  bool Modifier(Args args, std::size_t at) {
    long value = 0;
    if (args.size() > at && !ParseInteger(args[at], -2147483647L - 1, 2147483647L, value))
      return Fail(Cat("malformed modifier ", Shown(args[at]), ": a whole number is expected"));
    return true;
  }

  // Room for `count` more faces and edges in the scenario.
  bool Room(long count) {
    if (count > limits_.maxSubElements - subElements_)
      return Fail(Cat("more than ", std::to_string(limits_.maxSubElements),
                      " faces and edges in the scenario (import copies included)"));
    subElements_ += count;
    return true;
  }

  // An agent that may import took `t`: the copy it would make becomes a
  // feature of the first body of the agent's part, named <feature>@<part>.
  void NoteImport(const AgentInfo& agent, const Target& t) {
    if (agent.failed || agent.type == AgentType::Feature || agent.part.empty() || !t.part) return;
    std::string_view featureName = t.featureName;
    const FeatureInfo* source = t.feature;
    if (t.kind == Kind::Body && (agent.functional || agent.type == AgentType::Unknown)) {
      const BodyInfo& body = *t.part->FindBody(t.bodyName);
      if (body.lastFeature.empty()) return;
      auto f = t.part->contents->features.find(body.lastFeature);
      featureName = f->first;
      source = &f->second;
    }
    if (!source || source->failed || agent.part == t.partName) return;
    PartInfo* into = FindPart(agent.part);
    if (!into || into->failed || !into->contents || into->contents->firstBody.empty()) return;
    PartContents& c = *into->contents;
    std::string copy = Cat(featureName, "@", t.partName);
    if (copy.size() > limits_.maxNameLength || c.features.count(copy)) return;
    FeatureInfo made{c.firstBody, source->faces, source->edges, false, source->kind == kLegacy ? kLegacy : kImported};
    if (!Room(made.faces + made.edges)) return;
    std::string_view name = madeNames_.emplace_back(std::move(copy));
    Save(c.features, name);
    c.features.emplace(name, made);
    SetLastFeature(c, c.firstBody, name);
  }

  // The paths an agent step names, resolved; imports noted.
  bool AgentPaths(const AgentInfo& agent, Args paths, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      auto t = Resolve(paths[i]);
      if (!t) return false;
      NoteImport(agent, *t);
    }
    return true;
  }


  // --- The verbs' checks (VOKScenarioVerbs.cpp), one per `check` of the
  // verb table: true when the line is a step. Each may change the tables
  // (what the line makes) and report errors.
  friend struct VerbTable;
  bool CheckPart(Step& s, Args a);
  bool CheckBody(Step& s, Args a);
  bool CheckFeature(Step& s, Args a);
  bool CheckPublish(Step& s, Args a);
  bool CheckEdit(Step& s, Args a);
  bool CheckModify(Step& s, Args a);
  bool CheckAgent(Step& s, Args a);
  bool CheckPick(Step& s, Args a);
  bool CheckAcquire(Step& s, Args a);
  bool CheckSelect(Step& s, Args a);
  bool CheckAppId(Step& s, Args a);
  bool CheckCreated(Step& s, Args a);
  bool CheckTree(Step& s, Args a);
  bool CheckDrop(Step& s, Args a);
  bool CheckUpdate(Step& s, Args a);
  bool CheckCommand(Step& s, Args a);
  bool CheckLoad(Step& s, Args a);
  bool CheckExport(Step& s, Args a);
  bool CheckDescribe(Step& s, Args a);
  bool CheckShape(Step& s, Args a);
  bool CheckSet(Step& s, Args a);
  bool CheckTransform(Step& s, Args a);

  bool FreeName(std::string_view name);
  // The new feature a feature, pad, pocket, hole, fillet or chamfer line
  // names (<part>/<body>/<feature>, the body made, the name free); nothing
  // (and an error) otherwise.
  struct NewFeature {
    PathNames names;
    PartContents& contents;
  };
  std::optional<NewFeature> FeatureToMake(const Step& s, std::string_view path);
  bool NamedFeatures(std::string_view part, const std::unordered_map<std::string_view, FeatureInfo>& features,
                     const std::string& key, std::string_view value);

  // A line that failed still declares the names it makes, as failed ones.
  void DeclareFailed(Makes makes, Args a) {
    if (a.empty()) return;
    const std::string_view first = a[0];
    switch (makes) {
      case Makes::Part:
        if (NameFault(first, false).empty()) {
          PartInfo* part = FindPart(first);
          SetFailed(part ? *part : AddPart(first), true);
        }
        return;
      case Makes::Agent:
        if (NameFault(first, false).empty() && !agents_.count(first)) {
          Save(agents_, first);
          agents_[first].failed = true;
        }
        return;
      case Makes::Command:
        if (NameFault(first, false).empty() && first.find('.') == std::string_view::npos) {
          Save(commands_, first);
          commands_[first] = {edited_};
        }
        return;
      case Makes::Body:
      case Makes::Feature: {
        // <part>/<body> or <part>/<body>/<feature>, each a name.
        std::array<std::string_view, 3> names;
        std::size_t count = 0, at = 0;
        for (;;) {
          std::size_t slash = first.find('/', at);
          if (count == names.size()) return;
          names[count++] = first.substr(at, slash == std::string_view::npos ? slash : slash - at);
          if (slash == std::string_view::npos) break;
          at = slash + 1;
        }
        if (count != (makes == Makes::Body ? 2u : 3u)) return;
        for (std::size_t i = 0; i < count; ++i)
          if (!NameFault(names[i], false).empty()) return;
        PartInfo* part = FindPart(names[0]);
        if (!part) {
          part = &AddPart(names[0]);
          part->failed = true;
        }
        if (part->failed) return;
        PartContents& c = ContentsOf(*part);
        Save(c.bodies, names[1]);
        auto [body, madeBody] = c.bodies.try_emplace(names[1]);
        if (madeBody) body->second.failed = true;
        if (makes == Makes::Feature && !c.features.count(names[2])) {
          Save(c.features, names[2]);
          c.features[names[2]] = {names[1], 0, 0, true};
        }
        return;
      }
      case Makes::Nothing: return;
    }
  }

  const Limits limits_;
  const std::span<const std::string_view> reserved_;
  Result* result_ = nullptr;  // where the text being read goes
  LineNumber line_ = 0;       // the line being checked
  LineNumber next_;           // the next line's number
  bool started_ = false;      // a line was read (a byte order mark is skipped before the first only)
  std::size_t errors_ = 0;
  LineNumber stoppedAt_ = 0;
  long subElements_ = 0;
  std::vector<std::string_view> tokens_;  // the line being checked
  std::string_view edited_;               // the part of the last `edit` line
  // Parts in the order they were first named, and their positions by name: a
  // scenario may name hundreds of thousands. One array, not a node or a small
  // block per part: what the reader frees when it is done then leaves no small
  // holes among the steps it returns, which would scatter what the run
  // allocates next. A PartInfo* is valid until the next AddPart.
  std::vector<PartInfo> parts_;
  VOKNameIndex partIndex_;
  std::unordered_map<std::string_view, AgentInfo> agents_;
  std::unordered_map<std::string_view, CommandInfo> commands_;
  // The parts an import agent's ray pick may have copied a feature into.
  std::unordered_set<std::string_view> rayImportsInto_;
  std::deque<std::string> madeNames_;  // the names of import copies (stable: a deque never moves them)
  AgentInfo commandAgent_;             // what Agent() answers for a command's agent
  std::deque<std::string> texts_;      // the texts kept for the reader (stable, as madeNames_)

  // Provisional reading: what Undo puts back. The tables' changes are
  // recorded as they are made (each record made before its change, so that
  // a failed allocation leaves nothing unrecorded), the rest is marked at Begin.
  bool journal_ = false;
  std::vector<std::function<void()>> undo_;
  std::vector<std::unique_ptr<PartContents>> stash_;  // the contents of parts made anew
  std::vector<decltype(agents_)::node_type> droppedAgents_;
  std::vector<decltype(commands_)::node_type> droppedCommands_;
  struct Mark {
    std::string_view edited;
    long subElements = 0;
    std::size_t errors = 0;
    LineNumber stoppedAt = 0, next = 0;
    bool started = false;
    std::size_t madeNames = 0, texts = 0;
  } mark_;
};

// One row of the verb table, as the reader uses it.
struct VerbSpec {
  Verb verb;
  std::string_view name;
  int minArgs;
  int maxArgs;  // -1: no limit
  bool (Checker::*check)(Step&, Args);
  Makes makes;
  Route route;
  std::string_view usage;
};
// The row of a verb, and the row of a verb as written (null: no verb).
const VerbSpec& SpecOf(Verb verb);
const VerbSpec* FindVerb(std::string_view name);

inline bool Checker::Line(LineNumber number, std::string_view raw) {
  line_ = number;
  Tokens(raw, tokens_);
  if (tokens_.empty()) return true;
  const VerbSpec* spec = FindVerb(tokens_[0]);
  if (!spec) {
    Error(Cat("unknown verb ", Shown(tokens_[0])));
    return !Stopped();
  }

  const Args a(tokens_.data() + 1, tokens_.size() - 1);
  Step step;
  step.line = number;
  step.verb = spec->verb;
  step.args.reserve(a.size());
  std::size_t size = tokens_[0].size();
  for (std::string_view t : a) {
    step.args.emplace_back(t);
    size += 1 + t.size();
  }
  step.text.reserve(size);
  step.text = tokens_[0];
  for (std::string_view t : a) step.text.append(" ").append(t);

  int n = static_cast<int>(a.size());
  bool ok;
  if (n < spec->minArgs || (spec->maxArgs >= 0 && n > spec->maxArgs)) {
    ok = Fail(Cat("wrong number of arguments for '", spec->name, "': got ", std::to_string(n),
                  ", usage: ", spec->usage));
  } else {
    ok = (this->*spec->check)(step, a);
  }
  if (ok) {
    result_->steps.push_back(std::move(step));
  } else {
    DeclareFailed(spec->makes, a);
  }
  return !Stopped();
}

}  // namespace vok::scenario::detail
