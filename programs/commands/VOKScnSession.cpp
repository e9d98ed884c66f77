/*
 * Keeps what the steps of one scenario run share: the current editor, the parts and the named
 * agents, with one reference held on each. Steps find parts and their elements through Resolve and
 * MakePath, and agents through FindAgent. The destructor lets go of the agents, then the editor,
 * then the parts, and only then compares the services' counters with the snapshot taken at
 * construction to print the totals.
 */
#include "VOKScnSession.h"

#include "VOKFeatureAgent.h"
#include "VOKFrmEditor.h"
#include "VOKPathElement.h"
#include "VOKPrtModel.h"
#include "VOKScenario.h"

VOKScnSessionCom::VOKScnSessionCom(const VOKScn::SessionSetup& setup)
    : VOKCommand(VOKString("VOKScnSessionCom"), VOKCommandModeShared),
      _out(setup.out),
      _trace(setup.trace),
      _atStart(VOKPrtServices::GetStats()) {
  // The editor the agents take their active part from.
  _editor = new VOKFrmEditor;
  if (_editor) VOKFrmEditor::SetCurrentEditor(_editor);
  VOKPrtServices::ClearLastUpdate();
  // The session itself is the cookie that TraceLine casts back, so the destructor has to withdraw
  // the trace before the object is gone.
  if (_trace) VOKPrtServices::SetTrace(&TraceLine, this);
}

VOKScnSessionCom::~VOKScnSessionCom() {
  int agents = static_cast<int>(_agents.size());
  DropAllAgents();
  if (_editor) {
    // Another editor may have become current meanwhile; that one is left in place.
    if (VOKFrmEditor::GetCurrentEditor() == _editor) VOKFrmEditor::SetCurrentEditor(nullptr);
    _editor->Release();
  }
  int parts = static_cast<int>(_parts.size());
  for (VOKPrtPart* p : _parts) p->Release();
  _parts.clear();
  // Withdrawn after the releases above, so that services calls they cause can still be traced.
  if (_trace) VOKPrtServices::SetTrace(nullptr, nullptr);

  VOKPrtServices::Stats now = VOKPrtServices::GetStats();
  Out() << "end: " << agents << " agent(s) and " << parts << " part(s) released; services contexts: "
        << now.made - _atStart.made << " made, " << now.released - _atStart.released << " released, "
        << now.refused - _atStart.refused << " refused release(s), " << now.live << " alive\n";
}

void VOKScnSessionCom::TraceLine(void* cookie, const std::string& line) {
  static_cast<VOKScnSessionCom*>(cookie)->Out() << "     " << line << '\n';
}

void VOKScnSessionCom::AddPart(VOKPrtPart* part) {
  if (part) _parts.push_back(part);
}

VOKPrtPart* VOKScnSessionCom::Part(const std::string& name) const {
  for (VOKPrtPart* p : _parts)
    if (p->Name() == name) return p;
  return nullptr;
}

VOKBaseUnknown* VOKScnSessionCom::Resolve(const std::string& text) const {
  std::vector<std::string> names = vok::scenario::SplitPath(text);
  VOKPrtPart* part = Part(names[0]);
  if (!part || names.size() == 1) return part;
  VOKPrtBody* body = part->FindBody(names[1]);
  if (!body || names.size() == 2) return body;
  // The search covers the whole part, hence the body comparison below: with F in body B1, P/B2/F
  // gives null.
  VOKPrtFeature* feature = part->FindFeature(names[2]);
  if (!feature || feature->Body() != body || names.size() == 3) return feature;
  return names.size() == 4 ? feature->FindSubElement(names[3]) : nullptr;
}

VOKPathElement* VOKScnSessionCom::MakePath(const std::string& text) const {
  return VOKPrtMakePath(Resolve(text));
}

void VOKScnSessionCom::Edit(VOKPrtPart* part) {
  if (!_editor) return;
  VOKPathElement path(part);
  _editor->SetActivePath(path);
}

void VOKScnSessionCom::AddAgent(const std::string& name, Agent agent) {
  if (!agent.agent) return;
  _agents.emplace_back(name, agent);
}

// The result points into the vector, so a later AddAgent or DropAgent can invalidate it.
VOKScnSessionCom::Agent* VOKScnSessionCom::FindAgent(const std::string& name) {
  for (auto& [n, a] : _agents)
    if (n == name) return &a;
  return nullptr;
}

void VOKScnSessionCom::DropAgent(const std::string& name) {
  for (auto it = _agents.begin(); it != _agents.end(); ++it)
    if (it->first == name) {
      // Saved before the erase, and released after it, so that the list no longer names the agent
      // while it is being destroyed.
      VOKFeatureAgent* doomed = it->second.agent;
      _agents.erase(it);
      doomed->Release();
      return;
    }
}

void VOKScnSessionCom::DropAllAgents() {
  // Last made first, as a command drops the agents it made.
  while (!_agents.empty()) {
    VOKFeatureAgent* doomed = _agents.back().second.agent;
    _agents.pop_back();
    doomed->Release();
  }
}

VOKScnSessionCom* VOKScnSessionOf(const VOKScn::StepCall& call) {
  // The void pointer has to become a VOKBaseUnknown first, the type MakeSession returned it as.
  return dynamic_cast<VOKScnSessionCom*>(static_cast<VOKBaseUnknown*>(call.session));
}
