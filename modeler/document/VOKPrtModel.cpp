#include "VOKPrtModel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <queue>

#include "VOKIPrtElementTopology.h"
#include "VOKNameIndex.h"
#include "VOKPrtFeatureGeometry.h"
#include "VOKPathElement.h"
#include "VOKProcessSingleton.h"
#include "VOKString.h"

namespace {

// Live parts by name, for VOKPrtPart::Find; no references. The registry holds
// the first made live part of each name; the parts of one name form a ring in
// the order they were made (the first's previous is the last), so that a part
// joins and leaves in constant time. A name keeps its position in `first`
// while any part of it lives (a part that becomes the first takes it over);
// a position given up is used again.
struct PartRegistry {
  using Position = VOKNameIndex::Position;
  std::mutex mutex;
  std::vector<VOKPrtPart*> first;  // by position; null: given up
  // Positions given up. Its room follows that of `first`, so that giving one
  // up (in a destructor) never allocates.
  std::vector<Position> unused;
  VOKNameIndex byName;  // the positions in `first`

  VOKPrtPart* Find(std::string_view name) const {
    Position at = byName.Find(name, [this](Position p) -> const std::string& { return first[p]->Name(); });
    return at == VOKNameIndex::kNone ? nullptr : first[at];
  }
  // A position for a new name, with room for it to be given up again.
  Position Take() {
    if (!unused.empty()) return unused.back();
    if (first.size() >= VOKNameIndex::kNone) throw std::bad_alloc();
    if (first.size() == first.capacity()) first.reserve(2 * first.size() + 16);
    unused.reserve(first.capacity());
    return static_cast<Position>(first.size());
  }
  // Puts `part` at the position Take() gave; never throws.
  void Fill(Position at, VOKPrtPart* part) noexcept {
    if (at == first.size()) {
      first.push_back(part);  // within the room Take() made
    } else {
      unused.pop_back();
      first[at] = part;
    }
  }
};
PartRegistry& Registry() { return VOKProcessSingleton<PartRegistry>(); }
static_assert(VOKNameIndex::kNone == ~std::uint32_t{0}, "a part's registry position starts as none");

template <class T>
void ReleaseAll(std::vector<T*>& objects) {
  std::vector<T*> doomed;
  doomed.swap(objects);
  for (T* o : doomed) o->Release();
}

}  // namespace

// --- Elements ----------------------------------------------------------------

long VOKPrtElement::QueryInterface(const GUID& iid, void** ppv) {
  if (iid == IID_VOKIPrdPublication) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!published_) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<VOKIPrdPublication*>(this);
    return S_OK;
  }
  return VOKBaseUnknown::QueryInterface(iid, ppv);
}

VOKPrtSubElement::VOKPrtSubElement(VOKPrtKind kind, std::string name, VOKPrtFeature* feature)
    : VOKPrtElement(kind, std::move(name)), feature_(feature) {}

const char* VOKPrtSubElement::IsA() const { return Kind() == VOKPrtKind::Face ? "VOKPrtFace" : "VOKPrtEdge"; }

namespace {

// The facts and the topology of one face or edge, read from its body's
// current shape at each call; holds a reference on the element. One object
// answers both interfaces (the topology's extends the facts').
class VOKPrtElementFactsTearOff final : public VOKIPrtElementTopology {
 public:
  explicit VOKPrtElementFactsTearOff(VOKPrtSubElement* element) : element_(element) { element_->AddRef(); }
  ~VOKPrtElementFactsTearOff() override { element_->Release(); }
  VOKPrtElementFactsTearOff(const VOKPrtElementFactsTearOff&) = delete;
  VOKPrtElementFactsTearOff& operator=(const VOKPrtElementFactsTearOff&) = delete;
  const char* IsA() const override { return "VOKPrtElementFacts"; }
  long QueryInterface(const GUID& iid, void** ppv) override {
    if (iid == IID_VOKIPrtElementFacts || iid == IID_VOKIPrtElementTopology) {
      if (!ppv) return E_POINTER;
      AddRef();
      *ppv = static_cast<VOKIPrtElementTopology*>(this);
      return S_OK;
    }
    return VOKIPrtElementTopology::QueryInterface(iid, ppv);
  }
  using VOKIPrtElementTopology::QueryInterface;
  bool GetFaceFacts(VOKPrtFaceFacts& facts) const override {
    return element_->Kind() == VOKPrtKind::Face && Read(&facts, nullptr);
  }
  bool GetEdgeFacts(VOKPrtEdgeFacts& facts) const override {
    return element_->Kind() == VOKPrtKind::Edge && Read(nullptr, &facts);
  }
  bool GetEdgeTopology(VOKPrtEdgeTopology& topology) const override {
    if (element_->Kind() != VOKPrtKind::Edge || !Geometry()) return false;
    return Geometry()->Topology(*element_->Feature(), element_->Name(), nullptr, &topology);
  }
  bool GetFaceTopology(VOKPrtFaceTopology& topology) const override {
    if (element_->Kind() != VOKPrtKind::Face || !Geometry()) return false;
    return Geometry()->Topology(*element_->Feature(), element_->Name(), &topology, nullptr);
  }

 private:
  // The geometry of the element's feature; null once the feature is gone.
  const vok::modeler::FeatureGeometry* Geometry() const {
    const VOKPrtFeature* f = element_->Feature();
    return f ? f->Geometry() : nullptr;
  }
  bool Read(VOKPrtFaceFacts* face, VOKPrtEdgeFacts* edge) const {
    return Geometry() && Geometry()->Facts(*element_->Feature(), element_->Name(), face, edge);
  }
  VOKPrtSubElement* element_;
};

}  // namespace

long VOKPrtSubElement::QueryInterface(const GUID& iid, void** ppv) {
  if (iid == IID_VOKIPrtElementFacts || iid == IID_VOKIPrtElementTopology) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!feature_ || !feature_->Geometry()) return E_NOINTERFACE;
    auto* facts = new VOKPrtElementFactsTearOff(this);
    if (!facts) return E_OUTOFMEMORY;
    *ppv = static_cast<VOKIPrtElementTopology*>(facts);  // its one reference is the caller's
    return S_OK;
  }
  return VOKPrtElement::QueryInterface(iid, ppv);
}

VOKPrtPart* VOKPrtSubElement::Part() const noexcept { return feature_ ? feature_->Part() : nullptr; }

VOKPrtFeature::VOKPrtFeature(std::string name, VOKPrtBody* body)
    : VOKPrtElement(VOKPrtKind::Feature, std::move(name)), body_(body) {}

VOKPrtFeature::~VOKPrtFeature() {
  delete geometry_;
  for (VOKPrtSubElement* s : subs_) s->feature_ = nullptr;
  ReleaseAll(subs_);
}

const char* VOKPrtFeature::IsA() const { return "VOKPrtFeature"; }

VOKPrtPart* VOKPrtFeature::Part() const noexcept { return body_ ? body_->Part() : nullptr; }

void VOKPrtFeature::AddSubElements(int faces, int edges) {
  auto add = [this](VOKPrtKind kind, const char* stem, int count, int& counter) {
    for (int i = 0; i < count; ++i) {
      auto* s = new VOKPrtSubElement(kind, stem + std::to_string(counter + 1), this);
      if (!s) return;
      subs_.push_back(s);
      ++counter;
    }
  };
  add(VOKPrtKind::Face, "Face.", faces, faces_);
  add(VOKPrtKind::Edge, "Edge.", edges, edges_);
}

VOKPrtSubElement& VOKPrtFeature::MakeSubElement(VOKPrtKind kind) {
  const bool face = kind == VOKPrtKind::Face;
  int& counter = face ? faces_ : edges_;
  subs_.reserve(subs_.size() + 1);  // the only step that may throw after the element is made
  auto* s = new VOKPrtSubElement(kind, (face ? "Face." : "Edge.") + std::to_string(counter + 1), this);
  if (!s) throw std::bad_alloc();
  subs_.push_back(s);
  ++counter;
  return *s;
}

void VOKPrtFeature::DropLastSubElement(VOKPrtKind kind) noexcept {
  for (auto it = subs_.rbegin(); it != subs_.rend(); ++it)
    if ((*it)->Kind() == kind) {
      VOKPrtSubElement* s = *it;
      subs_.erase(std::next(it).base());
      --(kind == VOKPrtKind::Face ? faces_ : edges_);
      s->feature_ = nullptr;
      s->Release();
      return;
    }
}

VOKPrtSubElement* VOKPrtFeature::FindSubElement(const std::string& name) const noexcept {
  for (VOKPrtSubElement* s : subs_)
    if (s->Name() == name) return s;
  return nullptr;
}

int VOKPrtFeature::CountOf(VOKPrtKind kind) const noexcept {
  return kind == VOKPrtKind::Face ? faces_ : kind == VOKPrtKind::Edge ? edges_ : 0;
}

void VOKPrtFeature::AddInput(VOKPrtFeature* input) {
  if (!input || input == this || !Part() || input->Part() != Part()) return;
  if (std::find(inputs_.begin(), inputs_.end(), input) != inputs_.end()) return;
  inputs_.push_back(input);
  try {
    input->dependents_.push_back(this);
  } catch (...) {
    inputs_.pop_back();  // both directions or neither
    throw;
  }
  Touch();
}

bool VOKPrtFeature::IsStale() const noexcept {
  VOKPrtPart* part = Part();
  if (!part) return !computed_ || changed_;  // an orphan is built on nothing
  part->RefreshStaleness();
  return stale_;
}

void VOKPrtFeature::Modify() noexcept {
  changed_ = true;
  Touch();
}

void VOKPrtFeature::Recompute() noexcept {
  computed_ = true;
  changed_ = false;
  ++builds_;
  Touch();
}

void VOKPrtFeature::SetGeometry(vok::modeler::FeatureGeometry* geometry) noexcept {
  if (geometry == geometry_) return;
  delete geometry_;
  geometry_ = geometry;
  SetHasResult(false);  // a new geometry has not been computed yet
  Touch();
}

void VOKPrtFeature::SetHasResult(bool has) noexcept {
  if (has == hasResult_) return;
  hasResult_ = has;
  if (body_) body_->resultsKnown_ = std::min(body_->resultsKnown_, bodyIndex_);
}

void VOKPrtFeature::Touch() const noexcept {
  if (VOKPrtPart* part = Part()) {
    part->stalenessValid_ = false;
    VOKPrtPart::Changed();
  }
}

void VOKPrtFeature::Orphan() noexcept {
  body_ = nullptr;
  inputs_.clear();
  dependents_.clear();
}

VOKPrtBody::VOKPrtBody(std::string name, VOKPrtPart* part)
    : VOKPrtElement(VOKPrtKind::Body, std::move(name)), part_(part) {}

VOKPrtBody::~VOKPrtBody() {
  for (VOKPrtFeature* f : features_) f->Orphan();
  ReleaseAll(features_);
}

const char* VOKPrtBody::IsA() const { return "VOKPrtBody"; }

VOKPrtFeature* VOKPrtBody::AddFeature(const std::string& name) {
  if (!part_ || name.empty() || part_->FindFeature(name)) return nullptr;
  auto* f = new VOKPrtFeature(name, this);
  if (!f) return nullptr;
  // The part has its contents: this body is one of them.
  VOKPrtPart::Contents& c = *part_->contents_;
  f->index_ = c.features.size();
  f->bodyIndex_ = features_.size();
  if (features_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
    f->Release();
    throw std::bad_alloc();  // positions are kept in 32 bits
  }
  // Known everywhere or nowhere.
  int done = 0;
  try {
    // Room first, so that LastWithResult never allocates.
    lastWithResult_.reserve(features_.size() + 1);
    features_.push_back(f);
    lastWithResult_.push_back(0);
    ++done;
    c.features.push_back(f);
    ++done;
    c.featuresByName.emplace(f->Name(), f);
  } catch (...) {
    if (done > 1) c.features.pop_back();
    if (done > 0) {
      features_.pop_back();
      lastWithResult_.pop_back();
    }
    f->Orphan();
    f->Release();
    throw;
  }
  part_->stalenessValid_ = false;
  VOKPrtPart::Changed();
  return f;
}

void VOKPrtBody::Orphan() noexcept {
  part_ = nullptr;
}

VOKPrtFeature* VOKPrtBody::Previous(const VOKPrtFeature& f) const noexcept {
  const std::size_t at = f.bodyIndex_;
  if (f.body_ != this || at >= features_.size() || features_[at] != &f || at == 0) return nullptr;
  return features_[at - 1];
}

VOKPrtFeature* VOKPrtBody::LastWithResult(const VOKPrtFeature& f) const noexcept {
  const std::size_t at = f.bodyIndex_;
  if (f.body_ != this || at >= features_.size() || features_[at] != &f) return nullptr;
  // Extends the known prefix up to `at`: each position is worked out once
  // until a change at or before it cuts the prefix back.
  for (std::size_t i = resultsKnown_; i <= at; ++i)
    lastWithResult_[i] = features_[i]->hasResult_ ? static_cast<std::uint32_t>(i + 1)
                         : i == 0                ? 0
                                                 : lastWithResult_[i - 1];
  resultsKnown_ = std::max(resultsKnown_, at + 1);
  const std::uint32_t last = lastWithResult_[at];
  return last ? features_[last - 1] : nullptr;
}

// --- Part --------------------------------------------------------------------

namespace {
// Relaxed: a count read between actions, not a fence; documents on other
// threads only make it move more often.
std::atomic<std::uint64_t> g_revision{0};
}  // namespace

std::uint64_t VOKPrtPart::Revision() noexcept { return g_revision.load(std::memory_order_relaxed); }
void VOKPrtPart::Changed() noexcept { g_revision.fetch_add(1, std::memory_order_relaxed); }

VOKPrtPart* VOKPrtPart::Create(const std::string& name) {
  auto* part = new VOKPrtPart(name);
  if (!part) return nullptr;
  auto& r = Registry();
  try {
    std::lock_guard lock(r.mutex);
    if (VOKPrtPart* head = r.Find(part->name_)) {  // the last of the ring
      part->nextSameName_ = head;
      part->previousSameName_ = head->previousSameName_;
      head->previousSameName_->nextSameName_ = part;
      head->previousSameName_ = part;
    } else {
      const PartRegistry::Position at = r.Take();
      r.byName.Insert(part->name_, at);  // the last step that may throw
      r.Fill(at, part);
      part->registryPosition_ = at;
    }
  } catch (...) {
    part->Release();  // never registered: a ring of its own, which its destructor recognises
    throw;
  }
  return part;
}

VOKPrtPart* VOKPrtPart::Find(const std::string& name) {
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  return r.Find(name);
}

VOKPrtPart::VOKPrtPart(std::string name) : name_(std::move(name)) { Changed(); }

void VOKPrtPart::Unregister() noexcept {
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  // Only the first of a name has a position (one never registered has none).
  if (const PartRegistry::Position at = registryPosition_; at != VOKNameIndex::kNone) {
    if (nextSameName_ == this) {
      r.byName.Erase(name_, at);
      r.first[at] = nullptr;
      r.unused.push_back(at);  // within the room Take() made
    } else {  // the next made is the first now
      r.first[at] = nextSameName_;
      nextSameName_->registryPosition_ = at;
    }
    registryPosition_ = VOKNameIndex::kNone;
  }
  previousSameName_->nextSameName_ = nextSameName_;
  nextSameName_->previousSameName_ = previousSameName_;
  nextSameName_ = previousSameName_ = this;
}

VOKPrtPart::~VOKPrtPart() {
  Changed();
  Unregister();
  delete view_;
  if (!contents_) return;
  Contents& c = *contents_;
  c.bodiesByName.clear();
  c.featuresByName.clear();
  for (VOKPrtFeature* f : c.features) {
    f->inputs_.clear();
    f->dependents_.clear();
  }
  c.features.clear();
  for (VOKPrtBody* b : c.bodies) b->Orphan();
  ReleaseAll(c.bodies);
}

const char* VOKPrtPart::IsA() const { return "VOKPrtPart"; }

long VOKPrtPart::QueryInterface(const GUID& iid, void** ppv) {
  if (iid == IID_VOKISpecImportManager) {
    if (!ppv) return E_POINTER;
    AddRef();
    *ppv = static_cast<VOKISpecImportManager*>(this);
    return S_OK;
  }
  return VOKBaseUnknown::QueryInterface(iid, ppv);
}

const std::vector<VOKPrtBody*>& VOKPrtPart::Bodies() const noexcept {
  static const std::vector<VOKPrtBody*> none;
  return contents_ ? contents_->bodies : none;
}

const std::vector<VOKPrtFeature*>& VOKPrtPart::Features() const noexcept {
  static const std::vector<VOKPrtFeature*> none;
  return contents_ ? contents_->features : none;
}

VOKPrtBody* VOKPrtPart::AddBody(const std::string& name) {
  if (name.empty() || FindBody(name)) return nullptr;
  if (!contents_) contents_ = std::make_unique<Contents>();
  auto* b = new VOKPrtBody(name, this);
  if (!b) return nullptr;
  std::vector<VOKPrtBody*>& bodies = contents_->bodies;
  try {
    bodies.push_back(b);
    contents_->bodiesByName.emplace(b->Name(), b);
  } catch (...) {
    if (!bodies.empty() && bodies.back() == b) bodies.pop_back();  // the map's insertion threw
    b->Orphan();
    b->Release();
    throw;
  }
  Changed();
  return b;
}

VOKPrtBody* VOKPrtPart::FindBody(const std::string& name) const noexcept {
  if (!contents_) return nullptr;
  auto it = contents_->bodiesByName.find(name);
  return it != contents_->bodiesByName.end() ? it->second : nullptr;
}

VOKPrtFeature* VOKPrtPart::FindFeature(const std::string& name) const noexcept {
  if (!contents_) return nullptr;
  auto it = contents_->featuresByName.find(name);
  return it != contents_->featuresByName.end() ? it->second : nullptr;
}

void VOKPrtPart::RefreshStaleness() noexcept {
  if (stalenessValid_) return;
  // A breadth-first walk from the features stale by themselves along the
  // "built on" links, queued through the features' own link: each feature is
  // queued at most once, so the pass is linear in features and links, and
  // it is exact on any graph, cycles included.
  VOKPrtFeature* head = nullptr;
  VOKPrtFeature** tail = &head;
  auto enqueue = [&tail](VOKPrtFeature* f) {
    f->stale_ = true;
    f->nextStale_ = nullptr;
    *tail = f;
    tail = &f->nextStale_;
  };
  for (VOKPrtFeature* f : Features()) {
    f->stale_ = false;
    if (!f->computed_ || f->changed_) enqueue(f);
  }
  for (VOKPrtFeature* f = head; f; f = f->nextStale_)
    for (VOKPrtFeature* d : f->dependents_)
      if (!d->stale_) enqueue(d);
  stalenessValid_ = true;
}

VOKPrtUpdateReport VOKPrtPart::Update(bool force, bool checkOnly) {
  VOKPrtUpdateReport report;
  report.part = name_;
  const std::vector<VOKPrtFeature*>& features = Features();
  report.features = static_cast<int>(features.size());
  report.forced = force;
  report.checkOnly = checkOnly;

  // Staleness is decided before anything is recomputed: recomputing an input
  // must not make its dependents look up to date.
  const std::size_t n = features.size();
  std::vector<char> todo(n, 0);
  for (std::size_t i = 0; i < n; ++i) todo[i] = force || features[i]->IsStale();

  // Kahn's algorithm over the features to do; among those ready, the one made
  // first goes first, so the order is stable and follows the document.
  std::vector<int> waiting(n, 0);  // inputs still to do
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < n; ++i) {
    if (!todo[i]) continue;
    for (const VOKPrtFeature* in : features[i]->inputs_) waiting[i] += todo[in->index_];
    if (waiting[i] == 0) ready.push(i);
  }
  while (!ready.empty()) {
    VOKPrtFeature* f = features[ready.top()];
    ready.pop();
    report.recomputed.push_back(f->Name());
    if (!checkOnly && f->geometry_) {
      // A failed operation leaves the feature stale with its last good
      // result; what is built on it is not taken (it stays stale too).
      std::string why;
      f->failed_ = !f->geometry_->Compute(*f, why);
      ShapeChanged();
      if (f->failed_) {
        report.failed.push_back(f->Name() + ": " + why);
        f->changed_ = true;
        f->Touch();
        continue;
      }
    }
    if (!checkOnly) f->Recompute();
    for (const VOKPrtFeature* d : f->dependents_)
      if (todo[d->index_] && --waiting[d->index_] == 0) ready.push(d->index_);
  }
  return report;
}

VOKPrtImport VOKPrtPart::ImportFeature(const VOKPrtFeature& source, const GUID& applicativeId,
                                       VOKPrtBody* into, const double* transform) {
  VOKPrtImport result;
  VOKPrtPart* from = source.Part();
  if (!from || from == this) return result;
  if (!into) into = Bodies().empty() ? nullptr : Bodies().front();
  if (!into || into->Part() != this) return result;

  std::string name = source.Name() + "@" + from->Name();
  for (int n = 2; FindFeature(name); ++n) name = source.Name() + "@" + from->Name() + "#" + std::to_string(n);
  VOKPrtFeature* copy = nullptr;
  if (source.Geometry()) {
    // The copy is made before its feature is added: one OCCT cannot make
    // refuses the import and leaves the part as it was.
    static const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    copy = source.Geometry()->MakeCopy(source, [&] { return into->AddFeature(name); },
                                       transform ? transform : identity, result.failure);
    if (!copy) return result;
  } else {
    copy = into->AddFeature(name);
    if (!copy) return result;
    copy->AddSubElements(source.CountOf(VOKPrtKind::Face), source.CountOf(VOKPrtKind::Edge));
  }
  copy->importedFrom_ = from->Name() + "/" + source.Name();
  copy->applicativeId_ = applicativeId;
  result.copy = copy;
  result.created = 1 + static_cast<int>(copy->SubElements().size());
  return result;
}

const VOKPrtFeature* VOKPrtPart::Resolve(const VOKString& source) const {
  const std::string& text = source.str();
  auto slash = text.find('/');
  if (slash == std::string::npos) return nullptr;
  VOKPrtPart* from = Find(text.substr(0, slash));
  if (!from || from == this) return nullptr;
  return from->FindFeature(text.substr(slash + 1));
}

int VOKPrtPart::CanImport(const VOKString& source) { return Resolve(source) && !Bodies().empty() ? 1 : 0; }

long VOKPrtPart::Import(const VOKString& source, VOKBaseUnknown* target) {
  const VOKPrtFeature* feature = Resolve(source);
  if (!feature) return E_FAIL;
  auto* body = dynamic_cast<VOKPrtBody*>(target);
  if (target && !body) return E_FAIL;
  return ImportFeature(*feature, GUID{}, body).copy ? S_OK : E_FAIL;
}

// --- Paths -------------------------------------------------------------------

VOKPrtFeature* VOKPrtFeatureOf(VOKBaseUnknown* object) noexcept {
  if (auto* f = dynamic_cast<VOKPrtFeature*>(object)) return f;
  if (auto* s = dynamic_cast<VOKPrtSubElement*>(object)) return s->Feature();
  return nullptr;
}

VOKPrtPart* VOKPrtPartOf(VOKBaseUnknown* object) noexcept {
  if (auto* p = dynamic_cast<VOKPrtPart*>(object)) return p;
  if (auto* e = dynamic_cast<VOKPrtElement*>(object)) return e->Part();
  return nullptr;
}

namespace {

// The owner chain of `object`, leaf first, ending at its part; empty when
// the chain does not reach a part.
std::vector<VOKBaseUnknown*> Chain(VOKBaseUnknown* object) {
  std::vector<VOKBaseUnknown*> chain;
  for (VOKBaseUnknown* at = object; at;) {
    chain.push_back(at);
    if (dynamic_cast<VOKPrtPart*>(at)) return chain;
    if (auto* s = dynamic_cast<VOKPrtSubElement*>(at)) at = s->Feature();
    else if (auto* f = dynamic_cast<VOKPrtFeature*>(at)) at = f->Body();
    else if (auto* b = dynamic_cast<VOKPrtBody*>(at)) at = b->Part();
    else at = nullptr;
  }
  return {};
}

}  // namespace

VOKPathElement* VOKPrtMakePath(VOKBaseUnknown* object) {
  std::vector<VOKBaseUnknown*> chain = Chain(object);
  if (chain.empty()) return nullptr;
  auto* path = new VOKPathElement();
  if (!path) return nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path->AddChildElement(*it);
  return path;
}

bool VOKPrtIsCompletePath(const VOKPathElement& path) noexcept {
  if (path.GetSize() == 0) return false;
  std::vector<VOKBaseUnknown*> chain = Chain(path.GetLeaf());
  if (static_cast<int>(chain.size()) != path.GetSize()) return false;
  for (int i = 0; i < path.GetSize(); ++i)
    if (path.At(i) != chain[chain.size() - 1 - static_cast<std::size_t>(i)]) return false;
  return true;
}

std::string VOKPrtNameOf(const VOKBaseUnknown* object) {
  if (!object) return "null";
  if (auto* p = dynamic_cast<const VOKPrtPart*>(object)) return p->Name();
  if (auto* e = dynamic_cast<const VOKPrtElement*>(object)) return e->Name();
  const char* cls = object->IsA();
  return cls ? cls : "?";
}

std::string VOKPrtPathText(const VOKPathElement* path) {
  if (!path) return "null";
  if (path->GetSize() == 0) return "(empty)";
  std::string text;
  for (int i = 0; i < path->GetSize(); ++i) {
    if (i) text += '/';
    text += VOKPrtNameOf(path->At(i));
  }
  return text;
}
