/*
 * Runs the page's lines on the run that ran the scenario, and answers what the page asks about
 * agents, picks, facts and the view. A line is read provisionally, checked, run with its output
 * and diagram lines captured, and kept by the reader only if its step succeeded; only then does
 * the list of agents change. Questions about the model go through one view command, made anew for
 * each question and activated with the scenario session. The view remembers the last tree, mesh
 * error and shown faces between calls, so an update can carry less than a full one.
 */
#include "VOKWorkbenchHost.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <streambuf>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKSequence.h"
#include "VOKStepGuard.h"
#include "VOKWbMesh.h"

namespace vok::host {

namespace {

using vok::scenario::Step;
using vok::scenario::Verb;

// Copies what is written to one stream buffer into a string as well.
class Tee : public std::streambuf {
 public:
  Tee(std::streambuf* to, std::string& copy) : to_(to), copy_(copy) {}

 protected:
  // Tee sets up no buffer of its own, so single characters arrive here one by one and longer runs
  // in xsputn. An end-of-file argument carries no character; not_eof turns it into a value that
  // means success.
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    copy_ += static_cast<char>(c);
    return to_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    copy_.append(s, static_cast<std::size_t>(n));
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  std::streambuf* to_;
  std::string& copy_;
};

// `out` also written to `copy` for the scope's duration.
class Capture {
 public:
  // `tee_` takes the stream's present buffer before the swap; taken after it, the Tee would write
  // to itself. `copy` must outlive the Capture.
  Capture(std::ostream& out, std::string& copy) : out_(out), tee_(out.rdbuf(), copy) { old_ = out.rdbuf(&tee_); }
  ~Capture() {
    out_.flush();
    out_.rdbuf(old_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

 private:
  std::ostream& out_;
  Tee tee_;
  std::streambuf* old_;
};

}  // namespace

// `ran` must hold the steps that succeeded, in the order they ran: replaying them gives the list
// of agents the scenario left behind, and a later step replaces or removes what an earlier one
// added.
WorkbenchHost::WorkbenchHost(ScenarioRun& run, std::string name, std::unique_ptr<vok::scenario::Reader> reader,
                             const std::vector<Step>& ran, std::vector<std::string> factories)
    : run_(run), name_(std::move(name)), reader_(std::move(reader)), factories_(std::move(factories)) {
  // The page never runs the host's own factories, whichever module registered a name.
  std::erase_if(factories_, [](const std::string& f) { return vok::scenario::IsReservedFactory(f); });
  for (const Step& s : ran) Track(s);
}

// Call only with a step that succeeded. The arguments are indexed without a check, so the step
// must come from the reader with those its verb needs. A name made again moves to the end of the
// list.
void WorkbenchHost::Track(const Step& step) {
  const auto& a = step.args;
  if (step.verb == Verb::Agent) {
    std::erase_if(agents_, [&](const auto& e) { return e.name == a[0]; });
    agents_.push_back({a[0], a[1], std::string(Sequence::kScenario)});
  } else if (step.verb == Verb::Command) {
    std::erase_if(agents_, [&](const auto& e) { return e.kind == "command" && e.name == a[0]; });
    // One entry stands for the whole command; Agents() expands it into the dialog agents the
    // command has at that moment.
    agents_.push_back({a[0], "command", a[0]});
  } else if (step.verb == Verb::Drop) {
    // A command and a scenario agent may share a name, so `ofCommand` decides which of the two
    // goes.
    std::erase_if(agents_, [&](const auto& e) {
      return e.name == a[0] && (step.ofCommand ? e.kind == "command" : e.kind != "command");
    });
  }
}

// Returns "" when the page may run the factory. The list alone decides; the dictionary is asked
// only to choose between the two messages.
std::string WorkbenchHost::PageFactoryFault(const Step& step) const {
  const std::string& factory = step.args[0];
  if (std::find(factories_.begin(), factories_.end(), factory) != factories_.end()) return {};
  std::string why = VOKFillDictionary::FindFactory(factory.c_str())
                        ? "'" + factory + "' is not a factory the page may run (only those of the modules --module loads)"
                        : "no factory '" + factory + "' is registered";
  return vok::scenario::Describe(name_, {step.line, why});
}

// A line that is refused returns before anything runs, and one whose step fails returns before
// Track, so neither changes the list of agents. In both cases the error goes to the result, to the
// end of its output and to std::cerr.
vok::workbench::StepResult WorkbenchHost::RunLine(const std::string& line) {
  vok::workbench::StepResult r;
  std::string error;
  Step step;
  // Whatever ends this call before the step has run, the line is undone.
  struct Pending {
    vok::scenario::Reader& reader;
    bool ran = false;
    ~Pending() {
      if (ran) reader.Keep();
      else reader.Undo();
    }
  } pending{*reader_};
  {
    // Read against every line that ran (the names it uses must have been
    // made), provisionally: a line refused or failed counts as never read.
    vok::scenario::Result read = reader_->Try(line + "\n");
    if (!read.ok()) {
      error = vok::scenario::Describe(name_, read.errors.back());
    } else if (read.steps.empty() || read.steps.back().text != line) {
      // The last step's text must be the whole line. Input that yields no step, or whose last step
      // is only a part of it, is turned away here.
      error = name_ + ": '" + line + "' is not one step";
    } else {
      step = std::move(read.steps.back());
      // Checked before the run, since a command step makes its command from the factory it names.
      if (step.verb == Verb::Command) error = PageFactoryFault(step);
    }
  }
  if (!error.empty()) {
    r.error = error;
    r.output = error + "\n";
    std::cerr << error << '\n';
    return r;
  }
  std::string diagram;
  Sequence* sequence = run_.Diagram();
  // The tap collects only the lines this step adds. Participants declared earlier are missing from
  // them, and Excerpt below puts their declarations back.
  if (sequence) sequence->Tap(&diagram);
  {
    // The inner scope ends the capture before the error is added to r.output, so that text is
    // appended once and does not pass through the run's stream.
    Capture capture(run_.Out(), r.output);
    run_.Out() << "line " << step.line << ": " << step.text << '\n';
    r.ok = vok::host::RunStepGuarded([&](std::string& why) { return run_.Step(step, why); }, error);
  }
  if (sequence) {
    sequence->Tap(nullptr);
    r.sequence = sequence->Excerpt(diagram);
  }
  if (!r.ok) {
    r.error = vok::scenario::Describe(name_, {step.line, error});
    r.output += r.error + "\n";
    std::cerr << r.error << '\n';
    return r;
  }
  // Set only after success: every earlier return leaves it false, and the reader then forgets the
  // line and the names it would have made.
  pending.ran = true;
  Track(step);
  // Only the steps that report their agent's value have a verdict.
  const vok::scenario::StepCall::Verdict& v = run_.LastVerdict();
  if (v.reported) {
    r.verdict = true;
    r.accepted = v.accepted;
    r.value = v.value;
    r.agentError = v.error;
    r.context = v.context;
    r.featurized = v.featurized;
    r.reason = v.reason;
  }
  return r;
}

// Worked out afresh on each call, because a command's dialog agents are asked of the live command.
// They stand where the command's entry stands: agent Face of VOKFooCom is listed as
// "VOKFooCom.Face", of kind "dialog". A command no longer alive is passed over, though its entry
// stays.
std::vector<vok::workbench::AgentEntry> WorkbenchHost::Agents() {
  std::vector<vok::workbench::AgentEntry> all;
  std::vector<std::pair<std::string, VOKCommand*>> alive = run_.LiveCommands();
  for (const auto& e : agents_) {
    if (e.kind != "command") {
      all.push_back(e);
      continue;
    }
    auto it = std::find_if(alive.begin(), alive.end(), [&](const auto& c) { return c.first == e.name; });
    if (it == alive.end()) continue;
    for (const std::string& agent : it->second->DialogAgentNames())
      all.push_back({e.name + "." + agent, "dialog", e.name});
  }
  return all;
}

namespace {

// The feature a face or edge path belongs to: its first three names.
std::string FeatureOf(const std::string& path) {
  // "Bracket/PartBody/Pad.1/Edge.3" gives "Bracket/PartBody/Pad.1". With fewer than three slashes
  // the path comes back whole.
  std::size_t a = path.find('/'), b = a == std::string::npos ? a : path.find('/', a + 1);
  std::size_t c = b == std::string::npos ? b : path.find('/', b + 1);
  return c == std::string::npos ? path : path.substr(0, c);
}

vok::workbench::FaceState StateOf(vok::modeler::FeatureState s) {
  switch (s) {
    case vok::modeler::FeatureState::Stale: return vok::workbench::FaceState::Stale;
    case vok::modeler::FeatureState::Failed: return vok::workbench::FaceState::Failed;
    default: return vok::workbench::FaceState::Computed;
  }
}

// A tree's state word ("computed", "stale", "failed") as a face's state.
vok::workbench::FaceState TreeState(const std::string& state) {
  // A word other than "failed" or "stale" counts as computed.
  if (state == "failed") return vok::workbench::FaceState::Failed;
  return state == "stale" ? vok::workbench::FaceState::Stale : vok::workbench::FaceState::Computed;
}

// N of ".../Edge.N"; 0 when the path ends otherwise.
std::uint32_t NumberOf(const std::string& path) {
  // "Edge.12" gives 1, then 1 * 10 + 2 = 12. Without a dot the loop does not start, and a
  // character that is not a digit, as in "Edge.1a", gives 0 for the whole.
  const std::size_t dot = path.rfind('.');
  std::uint32_t n = 0;
  for (std::size_t i = dot == std::string::npos ? path.size() : dot + 1; i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return 0;
    n = n * 10 + static_cast<std::uint32_t>(path[i] - '0');
  }
  return n;
}

}  // namespace

// The question and its answer both travel in `call`, which the command reaches through Pass(), so
// `call` must live until this returns. The result is the one Activate gave; the command manager is
// drained before it is passed on.
bool WorkbenchHost::Ask(vok::scenario::ViewCall& call) {
  VOKCommand* command = AsCommand(VOKFillDictionary::CreateByName(vok::scenario::kViewFactory, call.Pass()));
  if (!command) {
    call.error = "cannot make the view command";
    return false;
  }
  VOKStatusChangeRC rc = command->Activate(AsCommand(run_.Session()), nullptr);
  VOKCommandManager::Drain();
  return rc == VOKStatusChangeRCCompleted;
}

// The first three numbers of `ray` are the origin and the last three the direction. `path` and
// `error` are overwritten even when the pick fails.
bool WorkbenchHost::RayPick(const vok::workbench::Ray& ray, std::string& path, std::string& error) {
  vok::scenario::ViewCall call;
  call.ask = vok::scenario::ViewCall::Ask::Pick;
  for (int i = 0; i < 3; ++i) {
    call.origin[i] = ray[static_cast<std::size_t>(i)];
    call.direction[i] = ray[static_cast<std::size_t>(i + 3)];
  }
  bool ok = Ask(call);
  path = call.picked;
  error = call.error;
  return ok;
}

bool WorkbenchHost::Describe(const std::string& path, std::vector<std::string>& facts, std::string& error) {
  vok::scenario::ViewCall call;
  call.ask = vok::scenario::ViewCall::Ask::Describe;
  call.path = path;
  bool ok = Ask(call);
  facts = std::move(call.facts);
  error = call.error;
  return ok;
}

std::uint64_t WorkbenchHost::Revision() {
  vok::scenario::ViewCall call;
  call.ask = vok::scenario::ViewCall::Ask::Revision;
  // A view command that cannot answer: a revision never seen, so that the
  // view is asked and says what it can.
  return Ask(call) ? call.revision : ++unknownRevision_;
}

vok::workbench::ViewFrames WorkbenchHost::View(bool full) {
  namespace wb = vok::workbench;
  using json = nlohmann::json;
  vok::scenario::ViewCall tree, meshes;
  tree.ask = vok::scenario::ViewCall::Ask::Tree;
  meshes.ask = vok::scenario::ViewCall::Ask::Meshes;
  wb::ViewFrames frames;
  // If either question fails the frames stay empty, and the remembered tree and faces are
  // untouched, so the next view is compared with what was last sent.
  if (!Ask(tree) || !Ask(meshes)) return frames;
  // A part Open CASCADE cannot mesh is shown empty: say so, once per failure.
  if (meshes.error != meshError_ && !meshes.error.empty()) std::cerr << "vokhost: view: " << meshes.error << '\n';
  // Stored even when empty: a success in between clears it, and the same failure is then reported
  // again.
  meshError_ = meshes.error;

  // The tree, and each feature's index in its part (its colour).
  std::unordered_map<std::string, std::uint32_t> featureIndex;
  // Both maps are keyed "part/body/feature", the form FeatureOf cuts from a face or edge path.
  std::unordered_map<std::string, wb::FaceState> featureState;
  json parts = json::array();
  std::unordered_map<std::string, std::uint32_t> perPart;
  for (const auto& f : tree.tree) {
    // The tree arrives as a flat list of features. A part or body is opened when its name differs
    // from the last one, so the features of one body must follow each other; a name that came back
    // later would open a second entry.
    if (parts.empty() || parts.back()["name"] != f.part) parts.push_back({{"name", f.part}, {"bodies", json::array()}});
    json& bodies = parts.back()["bodies"];
    if (bodies.empty() || bodies.back()["name"] != f.body) bodies.push_back({{"name", f.body}, {"features", json::array()}});
    json parameters = json::array();
    for (const auto& [k, v] : f.parameters) parameters.push_back({{"name", k}, {"value", v}});
    bodies.back()["features"].push_back(
        {{"name", f.name}, {"kind", f.kind}, {"state", f.state}, {"parameters", parameters}});
    const std::string feature = f.part + "/" + f.body + "/" + f.name;
    // The count runs through the whole part and does not restart at a body: two features in the
    // first body and one in the second get 0, 1 and 2.
    featureIndex[feature] = perPart[f.part]++;
    featureState[feature] = TreeState(f.state);
  }
  // Names and values may hold bytes that are not valid UTF-8; with `replace` they become
  // replacement characters, where the default handler would throw.
  std::string treeText = parts.dump(-1, ' ', false, json::error_handler_t::replace);
  // An unchanged tree is left out of the frames unless a full view is asked for.
  if (full || treeText != sentTree_) frames.treeJson = treeText;
  sentTree_ = treeText;

  // The faces and edges as they show now; their state is their feature's
  // state now, from the tree: a part's mesh is kept until its shape changes,
  // and a `set` changes a feature's state, not the shape.
  std::vector<wb::ShownFace> faces;
  std::vector<wb::MeshEdge> edges;
  for (const vok::modeler::PartMesh& m : meshes.meshes) {
    // A face numbers its edges within its own part, while `edges` runs through all parts. If the
    // first part has 12 edges, edge 0 of the second is number 12.
    const std::size_t firstEdge = edges.size();
    for (const vok::modeler::ViewEdge& ve : m.edges) {
      wb::MeshEdge e;
      e.path = ve.path;
      auto fi = featureIndex.find(FeatureOf(ve.path));
      // An edge whose feature is not in the tree takes index 0, as a face does below.
      e.feature = fi == featureIndex.end() ? 0 : fi->second;
      e.number = NumberOf(ve.path);
      e.tolerance = m.edgeTolerance;
      e.points = ve.points;
      edges.push_back(std::move(e));
    }
    for (const vok::modeler::ViewFace& vf : m.faces) {
      wb::ShownFace shown;
      shown.shape = vf.generation;
      wb::MeshFace& f = shown.mesh;
      f.path = vf.path;
      auto fi = featureIndex.find(FeatureOf(vf.path));
      f.feature = fi == featureIndex.end() ? 0 : fi->second;
      auto st = featureState.find(FeatureOf(vf.path));
      // The state kept with the mesh is used only when the tree does not have the feature.
      f.state = st == featureState.end() ? StateOf(vf.state) : st->second;
      for (std::uint32_t e : vf.edges) shown.edges.push_back(firstEdge + e);
      // Gives the face its own vertex list, cut from the part's shared one, numbering vertices as
      // they are first met. Triangles 7 9 8 and 7 8 12 become 0 1 2 and 0 2 3, with four positions
      // and four normals copied. A vertex used again within the face is not copied twice.
      std::unordered_map<std::uint32_t, std::uint32_t> local;
      for (std::uint32_t t = vf.firstTriangle; t < vf.firstTriangle + vf.triangles; ++t)
        for (int k = 0; k < 3; ++k) {
          std::uint32_t v = m.indices[3 * t + static_cast<std::uint32_t>(k)];
          auto [at, added] = local.try_emplace(v, static_cast<std::uint32_t>(local.size()));
          if (added)
            for (int c = 0; c < 3; ++c) {
              f.positions.push_back(m.positions[3 * v + static_cast<std::uint32_t>(c)]);
              f.normals.push_back(m.normals[3 * v + static_cast<std::uint32_t>(c)]);
            }
          f.indices.push_back(at->second);
        }
      faces.push_back(std::move(shown));
    }
  }
  // `full` goes to the comparison as well, so that tree and faces are both complete in a full
  // view. `faces` and `edges` are moved from and must not be used after this.
  wb::ViewChange change = diff_.Next(std::move(faces), std::move(edges), full);
  frames.binary = std::move(change.binary);
  frames.facesJson = std::move(change.facesJson);
  return frames;
}

}  // namespace vok::host
