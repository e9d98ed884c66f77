// The verb table as the reader uses it, and each verb's check. A check is
// called with the right number of arguments (the table's) and answers
// whether the line is a step; it declares what the line makes in the
// reader's tables, and reports each mistake once.
#include <algorithm>
#include <string>

#include "VOKScenarioChecker.h"
#include "VOKShapeParams.h"

namespace vok::scenario {

namespace detail {

// The rows as the reader uses them (a friend of the checker, whose checks they name).
struct VerbTable {
  // Each row of VOKVerbs.def becomes one VerbSpec; the run and diagram columns are dropped here.
  // The check column is pasted onto Check, so a row that says Part needs a member
  // Checker::CheckPart, or the table does not compile.
  static constexpr VerbSpec kRows[] = {
#define VOK_VERB(Id, text, minArgs, maxArgs, check, makes, route, run, diagram, usage) \
  {Verb::Id, text, minArgs, maxArgs, &Checker::Check##check, Makes::makes, Route::route, usage},
#include "VOKVerbs.def"
  };
  static_assert(std::size(kRows) == kVerbCount, "one row per verb");
  // SpecOf indexes the rows by the verb's value, so row i must hold the verb whose value is i.
  // Being constexpr, this test stops the build when the rows and the enumeration drift apart.
  static constexpr bool InOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
      if (static_cast<std::size_t>(kRows[i].verb) != i) return false;
    return true;
  }
};
static_assert(VerbTable::InOrder(), "the rows in the enumeration's order");

// There is no bounds check: the verb must be an enumerator that has a row.
const VerbSpec& SpecOf(Verb verb) { return VerbTable::kRows[static_cast<std::size_t>(verb)]; }

// Compares the name exactly, case included, with one row after another. The result points into the
// static table, so it stays valid; null means the word is no verb.
const VerbSpec* FindVerb(std::string_view name) {
  for (const VerbSpec& s : VerbTable::kRows)
    if (s.name == name) return &s;
  return nullptr;
}

// A name whose part failed may be made again: its entry goes to Renew instead of being added
// twice. A second line for a part that did not fail is an error.
bool Checker::CheckPart(Step&, Args a) {
  if (!Name(a[0], "part")) return false;
  PartInfo* part = FindPart(a[0]);
  if (!part) return AddPart(a[0]), true;
  if (!part->failed) return Fail(Cat("part ", Shown(a[0]), " already exists"));
  Renew(*part);
  return true;
}

bool Checker::CheckBody(Step&, Args a) {
  auto names = Syntax(a[0]);
  if (!names) return false;
  if (names->count != 2) return Fail(Cat("'body' needs <part>/<body>; got ", Shown(a[0])));
  if (!Name(names->names[1], "body")) return false;
  // Resolves the first name alone, because the body is what this line is about to make.
  auto part = Resolve(a[0], 1);
  if (!part || !part->part || part->part->failed) return false;
  PartContents& c = ContentsOf(*part->part);
  // Save comes before try_emplace, so that what Undo puts back is the state before this line.
  Save(c.bodies, names->names[1]);
  auto [it, made] = c.bodies.try_emplace(names->names[1]);
  // try_emplace leaves an entry already there untouched, so made tells a new body from a known
  // one. A known body is an error unless it failed, in which case it starts again as an empty
  // BodyInfo.
  if (!made && !it->second.failed) return Fail(Cat("body ", Shown(a[0]), " already exists"));
  it->second = BodyInfo();
  // The first body made in a part stays its firstBody; later ones do not replace it.
  if (c.firstBody.empty()) SetFirstBody(c, it->first);
  return true;
}

bool Checker::CheckPublish(Step& s, Args a) { return Expect(s, a[0], Kind::Feature, true); }

bool Checker::CheckEdit(Step& s, Args a) {
  if (!Expect(s, a[0], Kind::Part)) return false;
  // CheckAgent and CheckCommand copy this into what they declare, so an agent or a command keeps
  // the part that was edited at its own line, even when a later line edits another.
  edited_ = a[0];  // (put back by Undo with the counts)
  return true;
}

bool Checker::CheckModify(Step& s, Args a) { return Expect(s, a[0], Kind::Feature); }

bool Checker::CheckAgent(Step&, Args a) {
  if (!Name(a[0], "agent") || !FreeName(a[0])) return false;
  auto it = agents_.find(a[0]);
  if (it != agents_.end() && !it->second.failed) return Fail(Cat("agent ", Shown(a[0]), " already exists"));
  if (a[1] != "feature" && a[1] != "import")
    return Fail(Cat("unknown agent kind ", Shown(a[1]), ": 'feature' or 'import' is expected"));
  if (a.size() == 3 && a[2] != "functional")
    return Fail(Cat("unknown agent option ", Shown(a[2]), ": 'functional' is expected"));
  // The agent is entered only after its name, kind and option have passed, so a refused line does
  // not overwrite a failed agent's entry.
  Save(agents_, a[0]);
  agents_[a[0]] = {a[1] == "import" ? AgentType::Import : AgentType::Feature, a.size() == 3, edited_, false};
  return true;
}

// Two forms share this verb: a ray, with exactly 8 arguments, and a path, with at most 3. One row
// of the table has to admit both, so each form checks its own count here. The word ray in second
// place decides, so 'pick A ray' is refused as an incomplete ray.
bool Checker::CheckPick(Step& s, Args a) {
  if (a.size() > 1 && a[1] == "ray") {
    if (a.size() != 8)
      return Fail(Cat("wrong number of arguments for a ray pick: got ", std::to_string(a.size()),
                      ", usage: pick <agent> ray <x> <y> <z> <dx> <dy> <dz>"));
    const AgentInfo* agent = Agent(s, a);
    if (!agent) return false;
    // What the ray meets is known only when the line runs: a copy it
    // makes in the agent's part may be named by later lines, checked then.
    if (!agent->failed && agent->type != AgentType::Feature && !agent->part.empty())
      if (rayImportsInto_.insert(agent->part).second)
        OnUndo([this, part = agent->part] { rayImportsInto_.erase(part); });
    // Arguments 2 to 7 are the point and then the direction. The parsed value is dropped; the loop
    // only makes sure that each one is a decimal.
    for (std::size_t i = 2; i < 8; ++i) {
      double v = 0;
      if (!ParseDecimal(a[i], v)) return Fail(Cat("malformed ray coordinate ", Shown(a[i]), ": a decimal is expected"));
    }
    return true;
  }
  if (a.size() > 3)
    return Fail(Cat("wrong number of arguments for 'pick': got ", std::to_string(a.size()),
                    ", usage: ", SpecOf(Verb::Pick).usage));
  return CheckAcquire(s, a);
}

bool Checker::CheckAcquire(Step& s, Args a) {
  const AgentInfo* agent = Agent(s, a);
  // AgentPaths takes a half-open range of arguments: 1 to 2 is the single path a[1], and what
  // follows from index 2 is left to Modifier. The path form of pick ends here too.
  return agent && AgentPaths(*agent, a, 1, 2) && Modifier(a, 2);
}

// select and select-list: every path after the agent.
bool Checker::CheckSelect(Step& s, Args a) {
  const AgentInfo* agent = Agent(s, a);
  return agent && AgentPaths(*agent, a, 1, a.size());
}

bool Checker::CheckAppId(Step& s, Args a) {
  if (!Agent(s, a, true)) return false;
  // Parsed for its form alone; the identifier itself is not kept by the check.
  Identifier id;
  if (!ParseIdentifier(a[1], id))
    return Fail(Cat("malformed identifier ", Shown(a[1]),
                    ": {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} with hexadecimal digits is expected"));
  return true;
}

bool Checker::CheckCreated(Step& s, Args a) { return Agent(s, a, true) && Resolve(a[1]).has_value(); }

bool Checker::CheckTree(Step& s, Args a) {
  if (!Agent(s, a)) return false;
  if (a[1] != "on" && a[1] != "off") return Fail(Cat("'tree' needs 'on' or 'off'; got ", Shown(a[1])));
  return true;
}

bool Checker::CheckUpdate(Step& s, Args a) { return a.empty() || Expect(s, a[0], Kind::Part); }

bool Checker::CheckExport(Step& s, Args a) { return Expect(s, a[0], Kind::Part); }

bool Checker::CheckDescribe(Step&, Args a) {
  auto t = Resolve(a[0]);
  if (!t) return false;
  // Kind::Any is let through here, as in CheckSet: the path cannot be refused for a kind that
  // reading did not settle.
  if (t->kind == Kind::Part || t->kind == Kind::Face || t->kind == Kind::Edge || t->kind == Kind::Any) return true;
  return Fail(Cat("'describe' needs a part, a face or an edge; ", Shown(a[0]), " is ", KindName(t->kind)));
}

bool Checker::CheckTransform(Step& s, Args a) {
  if (!Agent(s, a)) return false;
  // Room for twelve coefficients, taken from arguments 1 to 12 after the agent. The table's row
  // must hold the count to exactly thirteen arguments, since nothing here fills a missing one or
  // stops an extra one.
  double c[12];
  std::string_view written[12];
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (!ParseDecimal(a[i], c[i - 1]))
      return Fail(Cat("malformed coefficient ", Shown(a[i]), ": a decimal is expected"));
    written[i - 1] = a[i];
  }
  // TranslationInRange gets the numbers together with their spelling, and its reason in why
  // becomes the message when it refuses them.
  std::string why;
  return shapeparams::TranslationInRange(c, written, why) || Fail(why);
}

bool Checker::CheckCommand(Step& s, Args a) {
  if (!Name(a[0], "factory")) return false;
  // A dot would make the name ambiguous: FreeName and CheckDrop split a dotted name into a command
  // and one of its agents.
  if (a[0].find('.') != std::string_view::npos)
    return Fail(Cat("malformed factory name ", Shown(a[0]), ": '.' separates a command from its agents"));
  if (auto agent = agents_.find(a[0]); agent != agents_.end() && !agent->second.failed)
    return Fail(Cat("command ", Shown(a[0]), " has the name of an agent"));
  // Saved first, because the checks below can still refuse the line once the entry is written. A
  // command name used again replaces its entry without an error.
  Save(commands_, a[0]);
  commands_[a[0]] = {edited_};
  if (a.size() == 2 && !Expect(s, a[1], Kind::Part)) return false;
  if (std::find(reserved_.begin(), reserved_.end(), a[0]) != reserved_.end())
    return Fail(Cat("'", a[0], "' is a factory of the host's scenario commands"));
  return true;
}

// A new agent's name must not be taken by a command or its agents.
bool Checker::FreeName(std::string_view name) {
  // With a command Cmd declared, both Cmd and Cmd.Dialog are refused as agent names, whereas
  // Other.Dialog is free as long as no command is named Other.
  std::string_view command, agent;
  bool ofCommand = SplitCommandAgent(name, command, agent) && commands_.count(command);
  if (commands_.count(name) || ofCommand)
    return Fail(Cat("agent ", Shown(name), " has the name of a command or of a command's agent"));
  return true;
}

bool Checker::CheckDrop(Step& s, Args a) {
  const std::string_view name = a[0];
  if (Remove(agents_, droppedAgents_, name)) return true;
  // The assignment is meant: it marks the step as dropping a command rather than an agent, and its
  // value, true, is the answer.
  if (Remove(commands_, droppedCommands_, name)) return s.ofCommand = true;
  std::string_view command, agent;
  // Reached when the name is neither an agent nor a command of its own; a dialog agent gets a
  // message that points to its command instead of the plain unknown one.
  if (SplitCommandAgent(name, command, agent) && commands_.count(command))
    return Fail(Cat("'drop' cannot destroy ", Shown(name), ", a dialog agent of command ", Shown(command),
                    "; 'drop ", command, "' ends the command"));
  Fail(Cat("unknown agent or command ", Shown(name)));
  return false;
}

// The part of the check that CheckFeature and CheckShape share. It enters nothing in the tables:
// it returns the split names and a reference to the part's contents, and the caller adds the
// feature once its own arguments have passed.
std::optional<Checker::NewFeature> Checker::FeatureToMake(const Step& s, std::string_view path) {
  auto names = Syntax(path);
  if (!names) return std::nullopt;
  if (names->count != 3) {
    Fail(Cat("'", VerbName(s.verb), "' needs <part>/<body>/<feature>; got ", Shown(path)));
    return std::nullopt;
  }
  const std::string_view feature = names->names[2];
  if (!Name(feature, "feature")) return std::nullopt;
  auto body = Resolve(path, 2);
  if (!body || !body->part || body->kind == Kind::Any) return std::nullopt;
  // A body resolved: the part has its contents.
  PartContents& contents = *body->part->contents;
  // Features are keyed by name across the whole part, not per body: after P/B1/F, a line making
  // P/B2/F is refused unless the first F failed.
  auto existing = contents.features.find(feature);
  if (existing != contents.features.end() && !existing->second.failed) {
    Fail(Cat("feature ", Shown(feature), " already exists in part ", Shown(names->names[0])));
    return std::nullopt;
  }
  return NewFeature{*names, contents};
}

bool Checker::CheckFeature(Step& s, Args a) {
  auto made = FeatureToMake(s, a[0]);
  if (!made) return false;
  const PathNames& names = made->names;
  const std::string_view feature = names.names[2];
  auto& features = made->contents.features;
  FeatureInfo info{names.names[1], 0, 0, false};
  // Argument 1 goes to faces and argument 2 to edges: '6 12' gives 6 faces and 12 edges.
  for (int i = 1; i <= 2; ++i)
    if (!ParseInteger(a[static_cast<std::size_t>(i)], 0, limits_.maxCount, i == 1 ? info.faces : info.edges))
      return Fail(Cat("malformed number of ", i == 1 ? "faces " : "edges ", Shown(a[static_cast<std::size_t>(i)]),
                      ": a whole number from 0 to ", std::to_string(limits_.maxCount), " is expected"));
  bool ok = true;
  for (std::size_t i = 3; i < a.size(); ++i) {
    auto input = features.find(a[i]);
    if (input == features.end()) {
      ok = Fail(Cat("input ", Shown(a[i]), " of ", Shown(feature), " is not an earlier feature of part ",
                    Shown(names.names[0])));
      // The unknown input is entered as a failed feature, so the same name repeated in this line
      // is found and not reported again. The loop goes on, so that other unknown inputs are
      // reported too.
      Save(features, a[i]);
      features[a[i]] = {std::string_view(), 0, 0, true};
    }
  }
  // Room is asked last, for faces and edges together: 6 and 12 ask for 18.
  if (!ok || !Room(info.faces + info.edges)) return false;
  SetLastFeature(made->contents, info.body, feature);
  Save(features, feature);
  features[feature] = info;
  return true;
}

// load <part> <file>: a new part with body PartBody and feature Solid.1.
bool Checker::CheckLoad(Step&, Args a) {
  if (!Name(a[0], "part")) return false;
  PartInfo* part = FindPart(a[0]);
  if (part && !part->failed) return Fail(Cat("part ", Shown(a[0]), " already exists"));
  if (!part) part = &AddPart(a[0]);
  Renew(*part);
  // New contents: Undo takes them away whole.
  PartContents& c = ContentsOf(*part);
  auto body = c.bodies.try_emplace("PartBody").first;
  c.firstBody = body->first;
  body->second.lastFeature = "Solid.1";
  // kSolid lets later lines name Solid.1 in on= or edges=, since it is not kLegacy, while CheckSet
  // refuses it because it has no parameters. The map's key is a view, which a literal outlives.
  c.features["Solid.1"] = {body->first, 0, 0, false, kSolid};
  return true;
}

// pad|pocket|hole|fillet|chamfer <part>/<body>/<feature> <key>=<value>...
bool Checker::CheckShape(Step& s, Args a) {
  // The verb's own name selects the shape kind. The result of KindOf is not tested, so a row may
  // use this check only if its verb is named like a kind.
  shapeparams::Kind kind{};
  shapeparams::KindOf(VerbName(s.verb), kind);
  auto made = FeatureToMake(s, a[0]);
  if (!made) return false;
  const PathNames& names = made->names;
  const std::string_view feature = names.names[2];
  auto& features = made->contents.features;
  std::vector<std::string> seen;
  std::string why;
  std::string on;
  for (std::size_t i = 1; i < a.size(); ++i) {
    // Splits at the first '=': 'on=XY' gives on and XY, and a later '=' stays in the value. An
    // empty key is refused here; an empty value is left to CheckValue.
    const std::size_t eq = a[i].find('=');
    if (eq == std::string_view::npos || eq == 0)
      return Fail(Cat("malformed parameter ", Shown(a[i]), ": <key>=<value> is expected"));
    const std::string key(a[i].substr(0, eq));
    const std::string_view value = a[i].substr(eq + 1);
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      return Fail(Cat("parameter ", Shown(key), " given twice"));
    seen.push_back(key);
    if (!shapeparams::CheckValue(kind, key, value, why)) return Fail(Printable(why));  // the value as written may hold any byte
    if (key == "on") on = value;
    if (!NamedFeatures(names.names[0], features, key, value)) return false;
  }
  for (const shapeparams::KeySpec& k : shapeparams::KeysOf(kind))
    if (k.required && std::find(seen.begin(), seen.end(), k.key) == seen.end())
      return Fail(Cat("a ", VerbName(s.verb), " needs ", k.key, "=; usage: ", SpecOf(s.verb).usage));
  // Waits for the end of the loop because offset= may be written before on=. Without any on= the
  // offset is refused as well.
  if (std::find(seen.begin(), seen.end(), "offset") != seen.end() && on != "XY" && on != "YZ" && on != "ZX")
    return Fail("offset= goes with a base plane (XY, YZ, ZX) only");
  SetLastFeature(made->contents, names.names[1], feature);
  Save(features, feature);
  // The kind is kept so that a later set line can check its key and value against the same shape.
  features[feature] = {names.names[1], 0, 0, false, static_cast<signed char>(kind)};
  return true;
}

// The features an `on` or `edges` value names must be earlier features of the part.
bool Checker::NamedFeatures(std::string_view part, const std::unordered_map<std::string_view, FeatureInfo>& features,
                   const std::string& key, std::string_view value) {
  for (const std::string& name : shapeparams::FeaturesNamed(key, value)) {
    auto it = features.find(name);
    if (it == features.end())
      return Fail(Cat("unknown feature ", Shown(name), " in ", key, "=: not an earlier feature of part ", Shown(part)));
    // A failed feature passes, so that lines which depend on it do not add errors of their own.
    if (!it->second.failed && it->second.kind == kLegacy)
      return Fail(Cat(Shown(name), " in ", key, "= has no geometry (a feature made with counts)"));
  }
  return true;
}

// set <part>/<body>/<feature> <key> <value>
bool Checker::CheckSet(Step&, Args a) {
  auto t = Resolve(a[0]);
  if (!t) return false;
  if (t->kind == Kind::Any) return true;
  if (t->kind != Kind::Feature)
    return Fail(Cat("'set' needs a feature; ", Shown(a[0]), " is ", KindName(t->kind)));
  // The kinds from 0 up to, but not including, kSolid are the shapes with parameters. This test is
  // also what makes the cast to shapeparams::Kind below valid.
  if (t->feature->kind < 0 || t->feature->kind >= kSolid)
    return Fail(Cat("'set' needs a pad, pocket, hole, fillet or chamfer; ", Shown(t->featureName),
                    " has no parameters"));
  std::string why;
  const auto kind = static_cast<shapeparams::Kind>(t->feature->kind);
  if (!shapeparams::CheckValue(kind, a[1], a[2], why)) return Fail(Printable(why));  // the value as written may hold any byte
  return NamedFeatures(t->partName, t->part->contents->features, std::string(a[1]), a[2]);
}

}  // namespace detail

std::string_view VerbName(Verb verb) { return detail::SpecOf(verb).name; }
std::string_view Usage(Verb verb) { return detail::SpecOf(verb).usage; }
Route RouteOf(Verb verb) { return detail::SpecOf(verb).route; }

}  // namespace vok::scenario
