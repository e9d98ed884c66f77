#include "VOKPrtServices.h"

#include "VOKPrtShapes.h"

#include <mutex>
#include <unordered_set>
#include <vector>

#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKFrmEditor.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKExtension.h"
#include "VOKPartModelerInternal.h"
#include "VOKPathElement.h"
#include "VOKPrtShapeFeatures.h"
#include "VOKPickNotification.h"
#include "VOKProcessSingleton.h"
#include "VOKTextFormat.h"

namespace {

// --- Contexts ------------------------------------------------------------------
//
// A context is a heap object known to one process-wide registry, so that any
// services instance accepts a context another one made (an import agent has
// its context made by a second instance) and a release of a context that is
// not live is refused instead of freeing it twice.

struct Context {
  enum class Kind { Agent, Update };
  explicit Context(Kind k) : kind(k) {}
  virtual ~Context() = default;
  Kind kind;
  int id = 0;
};

struct ImportRecord {
  VOKBaseUnknown_var source;  // the feature imported
  VOKBaseUnknown_var copy;    // what the import made of it
  int created = 0;
};

struct AgentContext final : Context {
  AgentContext() : Context(Kind::Agent) {}
  VOKFeatureAgent* agent = nullptr;  // no reference: the agent owns the context
  bool importMode = false;
  bool treeSelection = true;
  GUID applicativeId{};
  std::vector<ImportRecord> imports;
  // Set by the decoding of a pick for its DecodePath, which follows: the
  // words of the refusal the pick's checks will make (empty: none).
  bool pickDecoded = false;
  std::string pickReason;
};

struct UpdateContext final : Context {
  UpdateContext() : Context(Kind::Update) {}
  VOKBaseUnknown_var part;  // the part to update, or null
};

struct State {
  std::mutex mutex;
  std::unordered_set<Context*> live;
  VOKPrtServices::Stats stats;
  int nextContext = 0;
  int nextInstance = 0;
  VOKPrtServices::TraceSink sink = nullptr;
  void* cookie = nullptr;
  bool hasLastUpdate = false;
  VOKPrtUpdateReport lastUpdate;
};

// Never destroyed: contexts may be released during static destruction.
State& S() { return VOKProcessSingleton<State>(); }

ServicesContext Adopt(Context* c) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  c->id = ++s.nextContext;
  s.live.insert(c);
  ++s.stats.made;
  ++s.stats.live;
  return c;
}

// The live context behind `context` when it is of `kind`, else null.
Context* Find(ServicesContext context, Context::Kind kind) {
  if (!context) return nullptr;
  auto& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.live.find(static_cast<Context*>(context));
  return it != s.live.end() && (*it)->kind == kind ? *it : nullptr;
}

AgentContext* AgentOf(ServicesContext c) { return static_cast<AgentContext*>(Find(c, Context::Kind::Agent)); }
UpdateContext* UpdateOf(ServicesContext c) {
  return static_cast<UpdateContext*>(Find(c, Context::Kind::Update));
}

// Releases a live context of `kind`; false (nothing freed) for any other.
bool Drop(ServicesContext context, Context::Kind kind) {
  Context* doomed = nullptr;
  {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.live.find(static_cast<Context*>(context));
    if (it == s.live.end() || (*it)->kind != kind) {
      ++s.stats.refused;
      return false;
    }
    doomed = *it;
    s.live.erase(it);
    ++s.stats.released;
    --s.stats.live;
  }
  delete doomed;  // outside the lock: it may release document objects
  return true;
}

// --- Trace -------------------------------------------------------------------

bool Tracing() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  return s.sink != nullptr;
}

void Emit(const std::string& line) {
  VOKPrtServices::TraceSink sink;
  void* cookie;
  {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    sink = s.sink;
    cookie = s.cookie;
  }
  if (sink) sink(cookie, line);
}

std::string CtxText(ServicesContext c) {
  if (!c) return "null";
  auto& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.live.find(static_cast<Context*>(c));
  return it != s.live.end() ? "ctx" + std::to_string((*it)->id) : "unknown-context";
}

std::string AgentName(const VOKFeatureAgent* agent) {
  return agent ? agent->GetName().str() : std::string("null");
}

// --- Decisions ---------------------------------------------------------------

VOKBaseUnknown* LeafOf(VOKPathElement* path) { return path ? path->GetLeaf() : nullptr; }

// With functional featurization a body stands for its last feature.
VOKPrtFeature* FunctionalFeatureOf(VOKBaseUnknown* leaf) {
  auto* body = dynamic_cast<VOKPrtBody*>(leaf);
  return body && !body->Features().empty() ? body->Features().back() : nullptr;
}

bool Functional(const AgentContext* a) {
  return a && (VOKFeatureAgentAccess::BehaviorBits(*a->agent) & MfFunctionalFeaturization) != 0;
}

// The part an import agent imports into: its import manager, when that is a part.
VOKPrtPart* DestinationOf(const AgentContext* a) {
  return a ? dynamic_cast<VOKPrtPart*>(VOKFeatureAgentAccess::ImportManager(*a->agent)) : nullptr;
}

struct Verdict {
  VOKPrtFeature* feature = nullptr;  // set when accepted
  int error = VOKPrtServices::ErrNone;
  std::string reason;  // when refused: the words the user reads
};

// Why `leaf`, which is no feature of a part, cannot be taken.
std::string NotAFeatureReason(VOKBaseUnknown* leaf) {
  const std::string name = VOKPrtNameOf(leaf);
  if (dynamic_cast<VOKPrtPart*>(leaf)) return name + " is a part, not a feature: pick a feature, a face or an edge";
  if (auto* body = dynamic_cast<VOKPrtBody*>(leaf))
    return name + " is a body, not a feature" +
           (body->Features().empty() ? std::string(" (it has none yet)") : ": pick one of its features");
  if (auto* sub = dynamic_cast<VOKPrtSubElement*>(leaf); sub && !sub->Feature())
    return name + " belongs to no feature any more";
  if (auto* element = dynamic_cast<VOKPrtElement*>(leaf); element && !element->Part())
    return name + " is in no part any more";
  return name + " is not a feature, nor a face or an edge of one";
}

// Whether a path with leaf `leaf` is a feature the agent of `a` (null: no
// agent known) may take. `leaf` stands for itself: functional substitution is
// the caller's business.
Verdict Judge(const AgentContext* a, VOKBaseUnknown* leaf) {
  Verdict v;
  auto refuse = [&v](int error, std::string reason) {
    v.error = error;
    v.reason = std::move(reason);
    return v;
  };
  VOKPrtFeature* feature = VOKPrtFeatureOf(leaf);
  if (!feature || !feature->Part()) return refuse(VOKPrtServices::ErrNotAFeature, NotAFeatureReason(leaf));
  // A face or an edge the feature's current shape no longer has (a parameter
  // changed since the path was made) is no element of it.
  if (auto* sub = dynamic_cast<VOKPrtSubElement*>(leaf); sub && feature->Geometry()) {
    std::string why;
    if (!vok::modeler::ElementExists(*feature, sub->Name(), why))
      return refuse(VOKPrtServices::ErrNotAFeature, why.find(sub->Name()) != std::string::npos
                                                        ? why
                                                        : sub->Name() + " is no element of " + feature->Name() + ": " + why);
  }
  if (a && a->importMode) {
    VOKPrtPart* destination = DestinationOf(a);
    if (!destination)
      return refuse(VOKPrtServices::ErrNoDestination,
                    "the import agent has no part to import into (no part was edited when it was made)");
    if (feature->Part() == destination)
      return refuse(VOKPrtServices::ErrInOwnPart, feature->Name() + " is already in " + destination->Name() +
                                                      ", the part the agent imports into: pick one of another part");
    if (feature->Geometry()) {
      double c[12];
      VOKFeatureAgentAccess::Transformation(*a->agent).GetCoef(c);
      if (!vok::modeler::IsRigid(c))
        return refuse(VOKPrtServices::ErrNotRigid, "the agent's transformation is not rigid: a copy of " +
                                                       feature->Name() + " cannot be moved by it");
      if (!vok::modeler::HasShapeToCopy(*feature))
        return refuse(VOKPrtServices::ErrNothingToCopy, feature->Name() + " has no solid to copy: its body has none "
                                                        "computed yet (update " + feature->Part()->Name() + " first)");
    }
  }
  v.feature = feature;
  return v;
}

const char* ErrorText(int error) {
  switch (error) {
    case VOKPrtServices::ErrNone: return "accepted";
    case VOKPrtServices::ErrNotAFeature: return "refused: not a feature";
    case VOKPrtServices::ErrInOwnPart: return "refused: already in the agent's part";
    case VOKPrtServices::ErrNoDestination: return "refused: no part to import into";
    case VOKPrtServices::ErrNoPath: return "refused: no path";
    case VOKPrtServices::ErrNotRigid: return "refused: the agent's transformation is not rigid";
    case VOKPrtServices::ErrNothingToCopy: return "refused: no solid to copy";
  }
  return "refused";
}

int ContextBits(VOKBaseUnknown* leaf) {
  int bits = 0;
  VOKPrtPart* part = VOKPrtPartOf(leaf);
  if (part && part == VOKPrtServices::EditedPart()) bits |= VOKPrtServices::InEditedPart;
  if (dynamic_cast<VOKPrtSubElement*>(leaf)) bits |= VOKPrtServices::OnSubElement;
  return bits;
}

// --- Instances -----------------------------------------------------------------

// What the component's extensions share: the component they belong to (held,
// so that a query for the other interface reaches it) and a trace name.
template <class Interface>
class Instance : public Interface {
 public:
  explicit Instance(VOKBaseUnknown* component) : component_(component) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    name_ = "svc" + std::to_string(++s.nextInstance);
  }

  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<Interface>(this, component_.get(), iid, ppv);
  }
  using VOKBaseUnknown::QueryInterface;

 protected:
  void Trace(const std::string& call, const std::string& outcome = std::string()) {
    if (!Tracing()) return;
    Emit(name_ + ": " + call + (outcome.empty() ? std::string() : " -> " + outcome));
  }

 private:
  VOKBaseUnknown_var component_;
  std::string name_;
};

class FeatureServices final : public Instance<VOKIMmiUseFeatureAgentServices> {
 public:
  using Instance::Instance;
  const char* IsA() const override { return "VOKPrtFeatureAgentServices"; }

  long CreateAgentContext(VOKFeatureAgent* agent, ServicesContext& context) override {
    if (!agent) {
      Trace("CreateAgentContext(null)", "no context");
      return E_POINTER;
    }
    auto* c = new AgentContext;
    c->agent = agent;
    c->importMode = (VOKFeatureAgentAccess::AgentFlags(*agent) & VOKFeatureAgent::ImportModeBit) != 0;
    context = Adopt(c);
    Trace("CreateAgentContext(" + AgentName(agent) + ")",
          CtxText(context) + (c->importMode ? ", import mode on" : ", import mode off"));
    return S_OK;
  }

  long ReleaseAgentContext(ServicesContext& context) override {
    std::string call = "ReleaseAgentContext(" + CtxText(context) + ")";
    if (!context) {
      Trace(call);
      return S_FALSE;
    }
    bool released = Drop(context, Context::Kind::Agent);
    Trace(call, released ? "" : "refused: not a live agent context");
    context = nullptr;
    return released ? S_OK : E_FAIL;
  }

  long DecodeNotification(ServicesContext context, VOKCommand*, VOKNotification* notification) override {
    AgentContext* a = AgentOf(context);
    auto* pick = dynamic_cast<VOKPickNotification*>(notification);
    std::string call = "DecodeNotification(" + CtxText(context) + ", " +
                       (pick ? "pick " + VOKPrtPathText(pick->GetPath()) : std::string("other")) + ")";
    if (!a || !pick) {
      Trace(call, a ? "nothing to decode" : "no agent");
      return S_FALSE;
    }
    VOKFeatureAgentAccess::DecodingState state;
    VOKBaseUnknown* leaf = LeafOf(pick->GetPath());
    if (!leaf) {
      state.agentError = VOKPrtServices::ErrNoPath;
    } else {
      VOKBaseUnknown* judged = leaf;
      if (Functional(a))
        if (VOKPrtFeature* f = FunctionalFeatureOf(leaf)) judged = f;
      Verdict v = Judge(a, judged);
      a->pickDecoded = true;
      a->pickReason = std::move(v.reason);
      state.agentError = v.error;
      state.contextWord = ContextBits(judged);
      state.featurized = v.feature ? 1 : 0;
    }
    VOKFeatureAgentAccess::SetDecoding(*a->agent, state);
    Trace(call, "error " + std::to_string(state.agentError) + ", context " +
                    VOKHexText(static_cast<unsigned long>(state.contextWord)) + ", featurized " +
                    std::to_string(state.featurized));
    return S_OK;
  }

  long StoreValue(ServicesContext context) override {
    AgentContext* a = AgentOf(context);
    Trace("StoreValue(" + CtxText(context) + ")",
          a ? "value " + VOKPrtPathText(a->agent->GetValue()) : std::string("no agent"));
    return a ? S_OK : E_FAIL;
  }

  long PrecheckFunctionalPath(VOKPathElement* path, VOKPathElement*& result) override {
    std::string call = "PrecheckFunctionalPath(" + VOKPrtPathText(path) + ")";
    VOKPrtFeature* tip = FunctionalFeatureOf(LeafOf(path));
    if (!tip) {
      Trace(call, "kept");
      return S_FALSE;
    }
    result = VOKPrtMakePath(tip);
    Trace(call, VOKPrtPathText(result));
    return result ? S_OK : E_OUTOFMEMORY;
  }

  long CheckPath(ServicesContext context, VOKPathElement* path, int modifier,
                 VOKPathElement*& result) override {
    AgentContext* a = AgentOf(context);
    Verdict v = Judge(a, LeafOf(path));
    if (v.feature) result = path;
    else Tell(a, v.reason);
    Trace("CheckPath(" + CtxText(context) + ", " + VOKPrtPathText(path) + ", " + std::to_string(modifier) + ")",
          ErrorText(v.error));
    return v.feature ? S_OK : S_FALSE;
  }

  long ProcessPath(ServicesContext context, VOKPathElement* path, int modifier,
                   VOKPathElement*& result) override {
    AgentContext* a = AgentOf(context);
    std::string call = "ProcessPath(" + CtxText(context) + ", " + VOKPrtPathText(path) + ", " +
                       std::to_string(modifier) + ")";
    Verdict v = Judge(a, LeafOf(path));
    if (!v.feature) {
      Tell(a, v.reason);
      Trace(call, ErrorText(v.error));
      return S_FALSE;
    }
    if (a && a->importMode) return Import(*a, *v.feature, call, result);
    if (LeafOf(path) == v.feature) {
      result = path;
      Trace(call, "kept");
    } else {
      result = VOKPrtMakePath(v.feature);
      Trace(call, VOKPrtPathText(result));
    }
    return result ? S_OK : E_OUTOFMEMORY;
  }

  long InitValueToSelect(ServicesContext context) override {
    if (AgentContext* a = AgentOf(context)) a->pickDecoded = false;
    Trace("InitValueToSelect(" + CtxText(context) + ")");
    return S_OK;
  }

  long DecodePath(ServicesContext context, VOKPathElement* path, VOKString& text, int* modifier,
                  VOKPathElement*& result) override {
    Word(AgentOf(context), LeafOf(path), text);
    std::string call = "DecodePath(" + CtxText(context) + ", " + VOKPrtPathText(path) + ", " +
                       (modifier ? std::to_string(*modifier) : std::string("null")) + ")";
    if (!path) {
      Trace(call, "null");
      return S_FALSE;
    }
    // A path that stops short of its part (a bare pick of an element) is
    // completed from the element's owners; anything else passes as it is.
    VOKBaseUnknown* leaf = LeafOf(path);
    if (leaf && !VOKPrtIsCompletePath(*path) && VOKPrtPartOf(leaf)) {
      result = VOKPrtMakePath(leaf);
      Trace(call, "completed " + VOKPrtPathText(result));
      return result ? S_OK : E_OUTOFMEMORY;
    }
    path->AddRef();
    result = path;
    Trace(call, "kept");
    return S_OK;
  }

  long GiveSelectedElement(ServicesContext context, VOKPathElement* path, int which,
                           VOKBaseUnknown_var& element) override {
    VOKPrtFeature* feature = VOKPrtFeatureOf(LeafOf(path));
    if (feature) element = static_cast<VOKBaseUnknown*>(feature);
    Trace("GiveSelectedElement(" + CtxText(context) + ", " + VOKPrtPathText(path) + ", " +
              std::to_string(which) + ")",
          feature ? feature->Name() : std::string("none"));
    return feature ? S_OK : S_FALSE;
  }

  long DisableTreeSelection(ServicesContext context) override { return Tree(context, false); }
  long EnableTreeSelection(ServicesContext context) override { return Tree(context, true); }

  long GetAgentBehavior(ServicesContext context, unsigned long& bits, VOKBaseUnknown_var& object,
                        unsigned long& flags) override {
    AgentContext* a = AgentOf(context);
    if (a) {
      bits = VOKFeatureAgentAccess::BehaviorBits(*a->agent);
      object = VOKFeatureAgentAccess::Object(*a->agent);
      flags = VOKFeatureAgentAccess::AgentFlags(*a->agent);
    }
    Trace("GetAgentBehavior(" + CtxText(context) + ")",
          a ? "bits " + VOKHexText(bits) + ", flags " + VOKHexText(flags) : std::string("no agent"));
    return a ? S_OK : E_FAIL;
  }

  long SetImportMode(ServicesContext context, const bool& importMode) override {
    AgentContext* a = AgentOf(context);
    if (a) a->importMode = importMode;
    Trace("SetImportMode(" + CtxText(context) + ", " + (importMode ? "1" : "0") + ")",
          a ? "" : "no agent");
    return a ? S_OK : E_FAIL;
  }

  long ElementInContext(VOKPathElement* path, int& value) override {
    int before = value;
    value = (value & ~(VOKPrtServices::InEditedPart | VOKPrtServices::OnSubElement)) | ContextBits(LeafOf(path));
    Trace("ElementInContext(" + VOKPrtPathText(path) + ", " + VOKHexText(static_cast<unsigned>(before)) + ")",
          VOKHexText(static_cast<unsigned>(value)));
    return S_OK;
  }

  long FeaturizedElement(VOKPathElement* path, unsigned char& value) override {
    value = VOKPrtFeatureOf(LeafOf(path)) ? 1 : 0;
    Trace("FeaturizedElement(" + VOKPrtPathText(path) + ")", std::to_string(value));
    return S_OK;
  }

  long SetImportApplicativeId(ServicesContext context, const GUID& id) override {
    AgentContext* a = AgentOf(context);
    if (a) a->applicativeId = id;
    Trace("SetImportApplicativeId(" + CtxText(context) + ", " + VOKPrtServices::GuidText(id) + ")",
          a ? "stored" : "no agent");
    return a ? S_OK : E_FAIL;
  }

  int HowManyElementsCreated(ServicesContext context, VOKPathElement* path, int& count) override {
    AgentContext* a = AgentOf(context);
    std::string call = "HowManyElementsCreated(" + CtxText(context) + ", " + VOKPrtPathText(path) + ")";
    if (!a) {
      Trace(call, "no agent");
      return static_cast<int>(E_FAIL);
    }
    // The source picked or the copy made of it: both name the same import.
    VOKPrtFeature* feature = VOKPrtFeatureOf(LeafOf(path));
    int created = 0;
    for (const ImportRecord& r : a->imports)
      if (feature && (r.source.get() == feature || r.copy.get() == feature)) created = r.created;
    count = created;
    Trace(call, std::to_string(created));
    return created;
  }

 private:
  // The message of a decoding: the words of the refusal that the path's
  // checks will make, for the user (the agent makes them its prompt). A pick
  // was judged when its notification was decoded (functional substitution
  // included); a valuation's path is judged here as ProcessPath will judge it.
  static void Word(AgentContext* a, VOKBaseUnknown* leaf, VOKString& text) {
    if (!a) return;
    std::string reason;
    if (a->pickDecoded) reason = std::move(a->pickReason);
    else if (leaf) reason = Judge(a, leaf).reason;
    a->pickDecoded = false;
    a->pickReason.clear();
    if (!reason.empty()) text = VOKString(reason);
  }

  // A refusal's words where the decoding's message leads, the agent's prompt:
  // an acquisition has no decoding, and an import fails only when it runs.
  static void Tell(AgentContext* a, const std::string& reason) {
    if (a && !reason.empty()) a->agent->SetPrompt(VOKString(reason));
  }

  long Tree(ServicesContext context, bool on) {
    AgentContext* a = AgentOf(context);
    if (a) a->treeSelection = on;
    Trace(std::string(on ? "EnableTreeSelection(" : "DisableTreeSelection(") + CtxText(context) + ")",
          a ? "" : "no agent");
    return a ? S_OK : E_FAIL;
  }

  // Imports `feature` into the agent's part, once per context: a feature
  // already imported through this context answers with the same copy.
  long Import(AgentContext& a, VOKPrtFeature& feature, const std::string& call, VOKPathElement*& result) {
    for (const ImportRecord& r : a.imports)
      if (r.source.get() == &feature) {
        result = VOKPrtMakePath(r.copy.get());
        Trace(call, VOKPrtPathText(result) + " (imported before)");
        return result ? S_OK : E_OUTOFMEMORY;
      }
    double moved[12];
    VOKFeatureAgentAccess::Transformation(*a.agent).GetCoef(moved);
    VOKPrtImport made = DestinationOf(&a)->ImportFeature(feature, a.applicativeId, nullptr, moved);
    if (!made.copy) {
      Tell(&a, "the copy of " + feature.Name() + " could not be made" +
                   (made.failure.empty() ? std::string() : ": " + made.failure));
      Trace(call, "refused: import failed" + (made.failure.empty() ? std::string() : ": " + made.failure));
      return E_FAIL;
    }
    a.imports.push_back({static_cast<VOKBaseUnknown*>(&feature), static_cast<VOKBaseUnknown*>(made.copy),
                         made.created});
    result = VOKPrtMakePath(made.copy);
    Trace(call, VOKPrtPathText(result) + " (imported " + std::to_string(made.created) + " elements, id " +
                    VOKPrtServices::GuidText(a.applicativeId) + ")");
    return result ? S_OK : E_OUTOFMEMORY;
  }
};

class UpdateServices final : public Instance<VOKIMmiUseUpdateComServices> {
 public:
  using Instance::Instance;
  const char* IsA() const override { return "VOKPrtUpdateServices"; }

  long CreateUpdateContext(VOKPrtUpdateCom*, VOKBaseUnknown_var target, int first, int second,
                           VOKCommandMode mode, ServicesContext& context, int fourth) override {
    auto* c = new UpdateContext;
    c->part = static_cast<VOKBaseUnknown*>(VOKPrtPartOf(target.get()));
    context = Adopt(c);
    Trace("CreateUpdateContext(" + VOKPrtNameOf(target.get()) + ", " + std::to_string(first) + ", " +
              std::to_string(second) + ", mode " + std::to_string(static_cast<int>(mode)) + ", " +
              std::to_string(fourth) + ")",
          CtxText(context) + ", part " + VOKPrtNameOf(c->part.get()));
    return S_OK;
  }

  long CreateUpdateContextFromName(VOKPrtUpdateCom*, VOKString* name, ServicesContext& context) override {
    // A name is the name of the part to update; without one, the part the
    // current editor works on.
    VOKPrtPart* part = name && !name->IsNull() ? VOKPrtPart::Find(name->str()) : VOKPrtServices::EditedPart();
    auto* c = new UpdateContext;
    c->part = static_cast<VOKBaseUnknown*>(part);
    context = Adopt(c);
    Trace("CreateUpdateContextFromName(" + (name ? "\"" + name->str() + "\"" : std::string("null")) + ")",
          CtxText(context) + ", part " + VOKPrtNameOf(part));
    return S_OK;
  }

  // The first run value forces every feature to be recomputed; a second run
  // value of 0 only checks what is stale.
  long RunUpdate(ServicesContext context, int first, int second) override {
    std::string call =
        "RunUpdate(" + CtxText(context) + ", " + std::to_string(first) + ", " + std::to_string(second) + ")";
    UpdateContext* u = UpdateOf(context);
    auto* part = u ? dynamic_cast<VOKPrtPart*>(u->part.get()) : nullptr;
    if (!part) {
      Trace(call, "no part to update");
      return S_FALSE;
    }
    VOKPrtUpdateReport report = part->Update(first != 0, second == 0);
    std::string done;
    for (const std::string& n : report.recomputed) done += (done.empty() ? "" : ", ") + n;
    Trace(call, std::string(report.checkOnly ? "stale " : "recomputed ") + (done.empty() ? "nothing" : done));
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.lastUpdate = std::move(report);
    s.hasLastUpdate = true;
    return S_OK;
  }

  long ReleaseUpdateContext(ServicesContext& context) override {
    std::string call = "ReleaseUpdateContext(" + CtxText(context) + ")";
    if (!context) {
      Trace(call);
      return S_FALSE;
    }
    bool released = Drop(context, Context::Kind::Update);
    Trace(call, released ? "" : "refused: not a live update context");
    context = nullptr;
    return released ? S_OK : E_FAIL;
  }
};

}  // namespace

// --- Public ------------------------------------------------------------------

namespace VOKPrtServices {

void SetTrace(TraceSink sink, void* cookie) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.sink = sink;
  s.cookie = sink ? cookie : nullptr;
}

void ResetNames() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.nextInstance = 0;
  s.nextContext = 0;
}

Stats GetStats() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  return s.stats;
}

bool SetAgentTransformation(VOKFeatureAgent& agent, const double coefficients[12]) {
  VOKFeatureAgentAccess::SetTransformation(agent, VOKMathTransformation(coefficients));
  return vok::modeler::IsRigid(coefficients);
}

bool LastUpdate(VOKPrtUpdateReport* report) {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  if (s.hasLastUpdate && report) *report = s.lastUpdate;
  return s.hasLastUpdate;
}

void ClearLastUpdate() {
  auto& s = S();
  std::lock_guard lock(s.mutex);
  s.hasLastUpdate = false;
  s.lastUpdate = {};
}

VOKPrtPart* EditedPart() {
  // A reference of our own for the scan: another thread may replace the
  // current editor and drain meanwhile. The part stays alive after it is
  // dropped: the editor's path holds it until the editor goes, which is at a
  // drain at the earliest.
  VOKBaseUnknown_var held;
  held.Attach(VOKFrmEditor::AcquireCurrentEditor());
  auto* editor = static_cast<VOKFrmEditor*>(held.get());
  if (!editor) return nullptr;
  VOKPathElement& active = editor->GetActivePath();
  for (int i = active.GetSize() - 1; i >= 0; --i)
    if (auto* part = dynamic_cast<VOKPrtPart*>(active.At(i))) return part;
  return nullptr;
}

std::string GuidText(const GUID& g) { return VOKGuidText(g); }

}  // namespace VOKPrtServices

// --- Registration ------------------------------------------------------------

namespace vok::modeler {

IUnknown* MakeServices(VOKBaseUnknown* component, const GUID& iid, void*) {
  if (iid == IID_VOKIMmiUseFeatureAgentServices) {
    auto* s = new FeatureServices(component);
    return s ? static_cast<VOKIMmiUseFeatureAgentServices*>(s) : nullptr;
  }
  if (iid == IID_VOKIMmiUseUpdateComServices) {
    auto* s = new UpdateServices(component);
    return s ? static_cast<VOKIMmiUseUpdateComServices*>(s) : nullptr;
  }
  return nullptr;
}

}  // namespace vok::modeler
