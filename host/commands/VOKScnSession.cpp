/*
 * Keeps what one scenario run shares between its steps: the output, the parts in order of making,
 * the agents by name and the editor. Steps add parts and agents and look them up again by name;
 * paths of the scenario are resolved from the part downwards. The constructor makes the session's
 * editor the current one and installs the trace, and the destructor takes both back. Agents go
 * before the editor and the parts, and the totals come last, so that they count what this teardown
 * released.
 */
#include "VOKScnSession.h"

#include <algorithm>
#include <new>

#include "VOKFeatureAgent.h"
#include "VOKFrmEditor.h"
#include "VOKPathElement.h"
#include "VOKPrtModel.h"
#include "VOKScenario.h"

// The services' counters are read at the start because the closing totals are differences: 5
// contexts made before the run and 8 at its end report 3 made.
VOKScnSessionCom::VOKScnSessionCom(const vok::scenario::SessionSetup& setup)
    : VOKCommand(VOKString("VOKScnSessionCom"), VOKCommandModeShared),
      out_(setup.out),
      trace_(setup.trace),
      folder_(setup.folder),
      maxLoadBytes_(setup.maxLoadBytes),
      scenario_(setup.scenario),
      sink_(setup.sink),
      sinkCookie_(setup.sinkCookie),
      atStart_(VOKPrtServices::GetStats()) {
  // The editor the agents take their active part from.
  editor_ = new VOKFrmEditor;
  if (editor_) VOKFrmEditor::SetCurrentEditor(editor_);
  // A report left by an update before this session would otherwise be told by this run's first
  // update report.
  VOKPrtServices::ClearLastUpdate();
  // The trace holds this object as its cookie, so it must be taken off before the object is gone;
  // the destructor does so under the same condition.
  if (trace_ || sink_) VOKPrtServices::SetTrace(&TraceLine, this);
}

std::string VOKScnSessionCom::FileName(const std::string& token) const {
  // With the folder "runs", "a.step" becomes "runs/a.step", while "/tmp/a.step" stays as it is.
  // The token must not be empty once a folder is set, since its first character is read.
  if (folder_.empty() || token.front() == '/') return token;
  return folder_ + (folder_.back() == '/' ? "" : "/") + token;
}

VOKScnSessionCom::~VOKScnSessionCom() {
  // Counted now, because DropAllAgents() empties the map.
  int agents = static_cast<int>(agents_.size());
  DropAllAgents();
  if (editor_) {
    // An editor that someone else made current in the meantime stays current.
    if (VOKFrmEditor::GetCurrentEditor() == editor_) VOKFrmEditor::SetCurrentEditor(nullptr);
    editor_->Release();
  }
  int parts = static_cast<int>(parts_.size());
  // The parts leave the session before they go, in the order they were made:
  // a look-up meanwhile finds none (and indexes none it would then reach).
  std::vector<VOKPrtPart*> doomed;
  doomed.swap(parts_);
  partIndex_.Clear();
  indexed_ = 0;
  for (VOKPrtPart* p : doomed) p->Release();
  // Taken off after the agents and parts are released, so that services calls made while they go
  // are still traced.
  if (trace_ || sink_) VOKPrtServices::SetTrace(nullptr, nullptr);

  VOKPrtServices::Stats now = VOKPrtServices::GetStats();
  Out() << "end: " << agents << " agent(s) and " << parts << " part(s) released; services contexts: "
        << now.made - atStart_.made << " made, " << now.released - atStart_.released << " released, "
        << now.refused - atStart_.refused << " refused release(s), " << now.live << " alive\n";
}

void VOKScnSessionCom::TraceLine(void* cookie, const std::string& line) {
  auto* self = static_cast<VOKScnSessionCom*>(cookie);
  if (self->trace_) self->Out() << "     " << line << '\n';
  if (self->sink_) self->sink_(self->sinkCookie_, line);
}

void VOKScnSessionCom::AddPart(VOKPrtPart* part) {
  if (!part) return;
  // Every position must stay below kNone, which is the index's answer for a name it does not hold.
  if (parts_.size() >= VOKNameIndex::kNone) throw std::bad_alloc();
  // Room first, grown geometrically: a failed allocation leaves the table as
  // it was, and a long run of parts stays linear.
  if (parts_.size() == parts_.capacity()) parts_.reserve(2 * parts_.size() + 8);
  parts_.push_back(part);
}

VOKPrtPart* VOKScnSessionCom::Part(const std::string& name) const {
  auto nameAt = [this](VOKNameIndex::Position p) -> const std::string& { return parts_[p]->Name(); };
  // The parts made since the last look-up join the index first, in order,
  // so that a name made again stands for its last part.
  for (; indexed_ < parts_.size(); ++indexed_) {
    // For parts A, B, A the third turn finds A at 0 and moves it to 2, so Part("A") answers the
    // later one. The counter advances after the entry is in place: if the index cannot grow, the
    // part is tried again at the next look-up.
    const auto at = static_cast<VOKNameIndex::Position>(indexed_);
    const std::string& made = parts_[at]->Name();
    const VOKNameIndex::Position same = partIndex_.Find(made, nameAt);
    if (same != VOKNameIndex::kNone) partIndex_.Move(made, same, at);
    else partIndex_.Insert(made, at);
  }
  const VOKNameIndex::Position at = partIndex_.Find(name, nameAt);
  return at == VOKNameIndex::kNone ? nullptr : parts_[at];
}

VOKBaseUnknown* VOKScnSessionCom::Resolve(const std::string& text) const {
  std::vector<std::string> names = vok::scenario::SplitPath(text);
  VOKPrtPart* part = Part(names[0]);
  if (!part || names.size() == 1) return part;
  VOKPrtBody* body = part->FindBody(names[1]);
  if (!body || names.size() == 2) return body;
  VOKPrtFeature* feature = part->FindFeature(names[2]);
  if (!feature || feature->Body() != body || names.size() == 3) return feature;
  return feature->FindSubElement(names[3]);
}

VOKPathElement* VOKScnSessionCom::MakePath(const std::string& text) const {
  VOKBaseUnknown* object = Resolve(text);
  return object ? VOKPrtMakePath(object) : nullptr;
}

void VOKScnSessionCom::Edit(VOKPrtPart* part) {
  if (!editor_) return;
  VOKPathElement path(part);
  editor_->SetActivePath(path);
}

void VOKScnSessionCom::AddAgent(const std::string& name, Agent agent) {
  if (!agent.agent) return;
  // The map keeps no order, so this number is what lets DropAllAgents() release the last made
  // first.
  agent.made = ++agentsMade_;
  try {
    agents_[name] = agent;
  } catch (...) {
    // The caller's reference was already taken over, and without an entry in the map nothing else
    // would release it.
    agent.agent->Release();
    throw;
  }
}

VOKScnSessionCom::Agent* VOKScnSessionCom::FindAgent(const std::string& name) {
  auto it = agents_.find(name);
  return it == agents_.end() ? nullptr : &it->second;
}

void VOKScnSessionCom::DropAgent(const std::string& name) {
  auto it = agents_.find(name);
  if (it == agents_.end()) return;
  VOKFeatureAgent* doomed = it->second.agent;
  // The entry goes before the reference, so a look-up during the agent's destruction does not find
  // it.
  agents_.erase(it);
  doomed->Release();
}

void VOKScnSessionCom::DropAllAgents() {
  // Last made first, as a command drops the agents it made.
  std::vector<Agent> doomed;
  doomed.reserve(agents_.size());
  for (auto& [name, agent] : agents_) doomed.push_back(agent);
  agents_.clear();
  // Agents numbered 1, 2, 3 are released as 3, 2, 1.
  std::sort(doomed.begin(), doomed.end(), [](const Agent& a, const Agent& b) { return a.made > b.made; });
  for (const Agent& a : doomed) a.agent->Release();
}

VOKScnSessionCom* VOKScnSessionOf(const vok::scenario::StepCall& call) {
  // The void pointer must be cast back to exactly the type the factory returned, VOKBaseUnknown;
  // from there the dynamic cast answers null for a command that is no session.
  return dynamic_cast<VOKScnSessionCom*>(static_cast<VOKBaseUnknown*>(call.session));
}
