/*
 * Builds the object graph one sequence runs on, scripts the services' answers and takes everything
 * down again. Predicted lines collect per recorder in expected_, while the answers come from one
 * list read through nextAnswer_, so an operation must predict its calls in the order the module
 * makes them. Recorders pile up in recs_, since agents and commands made under an earlier
 * registration still point to theirs, and names_ passes the known objects on to each new one.
 * Finish() ends a sequence with its checks; the destructor runs Cleanup() alone.
 */
#include "System.h"

#include <rapidcheck.h>

#include "AgentTestSupport.h"
#include "VOKCommandManager.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPickNotification.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRuntimeProbe.h"

namespace vok::test::lifecycle {

namespace {

IUnknown* MakeImportManager(VOKBaseUnknown* owner, const GUID&, void*) {
  auto* made = new ModelImportManager(owner);
  return made ? static_cast<IUnknown*>(made) : nullptr;
}

// The new object's first reference belongs to the caller: the audit counts one holder for each
// entry of elements_, and Cleanup() releases it.
VOKBaseUnknown* MakeElement(const ElementSpec& spec) {
  switch (spec.kind) {
    case ElementKind::Published:
      return new vok::test::PublishedElement();
    case ElementKind::Importable:
      return new VOKObject(kImportableType, nullptr);
    case ElementKind::Plain:
      break;
  }
  return new VOKObject(kPlainType, nullptr);
}

}  // namespace

Sut::Sut(bool registered) : registered_(registered) {
  // Finish() compares what Drain() returns with pending_.size(), so a command left queued by an
  // earlier sequence would spoil that count.
  RC_ASSERT(VOKCommandManager::Pending() == 0);
  // Taken before the sequence makes its first object, as CheckNothingLeft() expects the live count
  // to return to this number.
  liveAtStart_ = VOKProbe::LiveCount();
  VOKISpecImportManager::ClassName();  // enters the interface in the dictionary
  VOKExtensions::Register(kImportableType, IID_VOKISpecImportManager, &MakeImportManager);
  for (const ElementSpec& spec : kElements) {
    elements_.push_back(MakeElement(spec));
    names_.emplace_back(elements_.back(), spec.name);
  }
  for (const PathSpec& spec : kPaths) {
    auto* p = new VOKPathElement();
    for (int e : spec.elements) p->AddChildElement(elements_[e]);
    paths_.push_back(p);
    names_.emplace_back(p, spec.name);
  }
  for (const SetSpec& spec : kSets) {
    auto* s = new VOKSO();
    for (int p : spec.paths) s->AddElement(paths_[p]);
    sets_.push_back(s);
    names_.emplace_back(s, spec.name);
  }
  for (const NotificationSpec& spec : kNotifications) {
    notifications_.push_back(spec.pickedPath < 0
                                 ? new VOKNotification()
                                 : new VOKPickNotification(paths_[spec.pickedPath], spec.modifier));
    names_.emplace_back(notifications_.back(), spec.name);
  }
  owner_ = new VOKCommand(VOKString("Owner"));
  names_.emplace_back(owner_, "Owner");
  // Comes after the whole graph is named, because a recorder copies names_ when it is added. An
  // unregistered start gets a recorder too, but Active() hides it, and the first toggle adds
  // another.
  AddRecorder();
  if (!registered_) VOKExtensions::RemoveAll(VOKMmrUIUseServicesLateType);
}

void Sut::AddRecorder() {
  recs_.push_back(std::make_unique<Rec>(false));
  Rec* rec = recs_.back().get();
  for (const auto& [object, name] : names_) rec->Name(object, name);
  for (const PathSpec& spec : kPaths) {
    PathInfo pi;
    pi.published = spec.published;
    pi.leaf = kElements[spec.elements.back()].name;
    info_[rec][spec.name] = pi;
  }
  discipline_[rec];
}

// The list serves recorders added later, the loop those that exist already.
void Sut::NameEverywhere(const void* object, const std::string& name) {
  names_.emplace_back(object, name);
  for (auto& r : recs_) r->Name(object, name);
}

Sut::~Sut() { Cleanup(); }

// May run twice, from CheckNothingLeft() and again from the destructor, so each list is cleared
// and each pointer nulled once released. Faults and scripts are reset first, so that no scripted
// throw cuts the releases short. The recorders go last, as agents and commands release their
// contexts through them.
void Sut::Cleanup() noexcept {
  try {
    VOKProbe::ClearFaults();
    for (auto& r : recs_)
      for (Op op : Rec::kAllOps) r->On(op) = Script{};
    for (auto it = agents_.rbegin(); it != agents_.rend(); ++it) it->agent->Release();
    agents_.clear();
    for (auto& c : commands_) c.cmd->Release();
    commands_.clear();
    VOKCommandManager::Drain();
    pending_.clear();
    VOKFrmEditor::SetCurrentEditor(nullptr);
    editor_ = nullptr;
    if (owner_) owner_->Release();
    owner_ = nullptr;
    for (auto* n : notifications_) n->Release();
    notifications_.clear();
    for (auto* s : sets_) s->Release();
    sets_.clear();
    for (auto* p : paths_) p->Release();
    paths_.clear();
    for (auto* e : elements_) e->Release();
    elements_.clear();
    VOKExtensions::Remove(kImportableType, IID_VOKISpecImportManager);
    while (!recs_.empty()) recs_.pop_back();
  } catch (...) {
  }
}

void Sut::ToggleRegistration() {
  if (registered_) {
    // The recorder stays in recs_: agents built on it keep using it and are still checked against
    // it.
    VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices);
    VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices);
    registered_ = false;
  } else {
    AddRecorder();
    registered_ = true;
  }
}

void Sut::ToggleEditor() {
  if (editor_) {
    VOKFrmEditor::SetCurrentEditor(nullptr);
    editor_ = nullptr;
  } else {
    auto* editor = new VOKFrmEditor();
    editor->SetActivePath(*paths_[kEditorPath]);
    VOKFrmEditor::SetCurrentEditor(editor);
    // Drops the creating reference only after the framework has taken its own; the other way round
    // the editor would be destroyed here. editor_ itself holds no reference.
    editor->Release();
    editor_ = editor;
  }
}

// --- A step ---------------------------------------------------------------------------

void Sut::Begin(bool constructing) {
  constructing_ = constructing;
  expected_.clear();
  answers_ = nullptr;
  nextAnswer_ = 0;
  for (auto& r : recs_) {
    r->ClearLog();
    for (Op op : Rec::kAllOps) r->On(op) = Script{};
  }
}

Answer Sut::Call(Rec* rec, Op op, std::string line, bool carriesReference,
                 const std::string& given) {
  Answer a;
  // Once the list is used up, or with none given, a call gets a default Answer: with two answers,
  // the third call does.
  if (answers_ && nextAnswer_ < answers_->size()) a = (*answers_)[nextAnswer_++];
  // Services keep the path conventions: a result that hands the caller a
  // reference is never the given path without one, and the given path
  // handed back as it is carries none.
  if (carriesReference && a.out == Out::Given) a.out = Out::New;
  if (!carriesReference && a.out == Out::Path && given == kPaths[a.fixed].name) a.out = Out::Given;
  Script s;
  s.path = a.out;
  // Read whatever a.out is, so a.fixed must be a valid path index even in an answer that never
  // uses it.
  s.fixedPath = paths_[a.fixed];
  s.throws = a.throws;
  s.status = a.status;
  s.intOut = a.value;
  // HowManyElementsCreated's count is its result: no other count is scripted.
  if (op == Op::HowManyElementsCreated) s.intOut.reset();
  s.textOut = a.text;
  s.modifierOut = a.modifier;
  s.behaviorBitsOut = a.bits;
  s.decoding = a.decoding;
  s.element = Element(a.element);
  rec->Next(op, s);
  Expect(rec, std::move(line));
  // Returns the answer as adjusted above, not as drawn, so that Written() predicts the same path
  // the script produces.
  return a;
}

std::string Sut::Written(Rec* rec, const Answer& a, const std::string& given) {
  switch (a.out) {
    case Out::Leave:
    case Out::Null:
      return "null";
    case Out::Given:
    case Out::Accept:  // never drawn; the given path either way
      return given;
    case Out::New: {
      // Counts per recorder: the first new path is "new1", the next "new2". Call Written() once
      // for each answer that did not throw, in call order, or later names shift. The new path
      // inherits the given path's info.
      std::string name = "new" + std::to_string(++news_[rec]);
      info_[rec][name] = given == "null" ? PathInfo{} : Info(rec, given);
      return name;
    }
    case Out::Path:
      return kPaths[a.fixed].name;
  }
  return "null";
}

// With a recorder, the line is expected even when ctx is "null".
void Sut::ExpectRelease(Rec* rec, Op op, const std::string& ctx, bool scribble) {
  if (!rec) return;
  Expect(rec, Line(op, {ctx}));
  if (scribble) rec->On(op).contextAfterRelease = Scribble();
}

// Faults are cleared first because the checks allocate too. constructing_ falls only after
// CheckStep(), which reads it to decide whether contexts could be created.
void Sut::End(const std::string& step) {
  VOKProbe::ClearFaults();
  ++RunTally().steps;
  CheckStep(step);
  constructing_ = false;
}

void Sut::Finish() {
  Begin();
  while (!agents_.empty()) {
    // A copy, since pop_back() destroys the entry while its recorder and context name are still
    // needed.
    AgentState a = agents_.back();
    agents_.pop_back();
    ExpectRelease(a.rec, Op::ReleaseAgentContext, a.ctx);
    a.agent->Release();
  }
  for (const CommandState& c : commands_) {
    ExpectRelease(c.rec, Op::ReleaseUpdateContext, c.ctx);
    c.cmd->Release();
  }
  commands_.clear();
  for (const CommandState& c : pending_) ExpectRelease(c.rec, Op::ReleaseUpdateContext, c.ctx);
  // The queue holds the last reference to these commands, so draining it triggers the releases
  // predicted just above. pending_ is emptied before End(), which would otherwise count their
  // contexts as still held.
  RC_ASSERT(VOKCommandManager::Drain() == static_cast<int>(pending_.size()));
  pending_.clear();
  End("end of sequence");
  CheckNothingLeft();
}

}  // namespace vok::test::lifecycle
