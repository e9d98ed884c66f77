/*
 * Models a part as bodies that hold features, which in turn hold faces and edges, with extra links
 * from a feature to its inputs. Owners release their children on destruction and first clear the
 * back pointers, since a child held elsewhere may live on. The part also lists the features of its
 * bodies in creation order, and name lookup and update work on that list. Import finds another
 * live part by name in a registry and copies one of its features. The path functions climb the
 * back pointers from an object up to its part.
 */
#include "VOKPrtModel.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "VOKPathElement.h"
#include "VOKString.h"

namespace {

// Live parts, for VOKPrtPart::Find; no references.
struct PartRegistry {
  // Guards the list, not the parts in it.
  std::mutex mutex;
  std::vector<VOKPrtPart*> parts;
};
PartRegistry& Registry() {
  static auto* r = new PartRegistry;  // never destroyed: parts may outlive static destruction
  return *r;
}

// Drops the one reference the owner holds on each object.
template <class T>
void ReleaseAll(std::vector<T*>& objects) {
  // Emptied before the first Release, so a destructor that comes back to the owner finds no
  // half-released list.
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
    // The answer depends on the element's state: an unpublished element refuses, with the output
    // already null.
    if (!_published) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<VOKIPrdPublication*>(this);
    return S_OK;
  }
  return VOKBaseUnknown::QueryInterface(iid, ppv);
}

VOKPrtSubElement::VOKPrtSubElement(VOKPrtKind kind, std::string name, VOKPrtFeature* feature)
    : VOKPrtElement(kind, std::move(name)), _feature(feature) {}

const char* VOKPrtSubElement::IsA() const { return Kind() == VOKPrtKind::Face ? "VOKPrtFace" : "VOKPrtEdge"; }

// Null once the feature is destroyed, or when the feature's own chain to the part is cut.
VOKPrtPart* VOKPrtSubElement::Part() const noexcept { return _feature ? _feature->Part() : nullptr; }

VOKPrtFeature::VOKPrtFeature(std::string name, VOKPrtBody* body)
    : VOKPrtElement(VOKPrtKind::Feature, std::move(name)), _body(body) {}

VOKPrtFeature::~VOKPrtFeature() {
  // Must precede the release: afterwards a sub-element may be freed, and one that survives would
  // point at a dead feature.
  for (VOKPrtSubElement* s : _subs) s->_feature = nullptr;
  ReleaseAll(_subs);
}

const char* VOKPrtFeature::IsA() const { return "VOKPrtFeature"; }

VOKPrtPart* VOKPrtFeature::Part() const noexcept { return _body ? _body->Part() : nullptr; }

// Numbering continues per kind: with two faces present, three more become Face.3 to Face.5,
// whatever the number of edges. A zero or negative count adds nothing.
void VOKPrtFeature::AddSubElements(int faces, int edges) {
  auto add = [this](VOKPrtKind kind, const char* stem, int count) {
    int next = CountOf(kind);
    for (int i = 0; i < count; ++i) {
      auto* s = new VOKPrtSubElement(kind, stem + std::to_string(++next), this);
      if (!s) return;
      _subs.push_back(s);
    }
  };
  add(VOKPrtKind::Face, "Face.", faces);
  add(VOKPrtKind::Edge, "Edge.", edges);
}

VOKPrtSubElement* VOKPrtFeature::FindSubElement(const std::string& name) const noexcept {
  for (VOKPrtSubElement* s : _subs)
    if (s->Name() == name) return s;
  return nullptr;
}

int VOKPrtFeature::CountOf(VOKPrtKind kind) const noexcept {
  return static_cast<int>(std::count_if(_subs.begin(), _subs.end(),
                                        [kind](const VOKPrtSubElement* s) { return s->Kind() == kind; }));
}

// Null, the feature itself and an input already listed are ignored. No reference is taken on the
// input.
void VOKPrtFeature::AddInput(VOKPrtFeature* input) {
  if (input && input != this && std::find(_inputs.begin(), _inputs.end(), input) == _inputs.end())
    _inputs.push_back(input);
}

// A change is not pushed to dependents but found by walking up the inputs: if C uses B and B uses
// A, a change flagged on A alone makes all three stale.
bool VOKPrtFeature::IsStale() const noexcept {
  if (!_computed || _changed) return true;
  for (const VOKPrtFeature* in : _inputs)
    if (in->IsStale()) return true;
  return false;
}

void VOKPrtFeature::Recompute() noexcept {
  _computed = true;
  _changed = false;
  ++_builds;
}

// The inputs go as well, because they are held without a reference and may be freed before a
// feature that someone else still holds.
void VOKPrtFeature::Orphan() noexcept {
  _body = nullptr;
  _inputs.clear();
}

VOKPrtBody::VOKPrtBody(std::string name, VOKPrtPart* part)
    : VOKPrtElement(VOKPrtKind::Body, std::move(name)), _part(part) {}

VOKPrtBody::~VOKPrtBody() {
  for (VOKPrtFeature* f : _features) f->Orphan();
  ReleaseAll(_features);
}

const char* VOKPrtBody::IsA() const { return "VOKPrtBody"; }

VOKPrtFeature* VOKPrtBody::AddFeature(const std::string& name) {
  // The name must be free in the whole part, not just in this body, because features are looked up
  // by name across the part.
  if (!_part || name.empty() || _part->FindFeature(name)) return nullptr;
  auto* f = new VOKPrtFeature(name, this);
  if (!f) return nullptr;
  _features.push_back(f);
  // Second listing without a reference of its own: the body's list is the one that gets released.
  _part->_features.push_back(f);
  return f;
}

// The features keep their pointer to this body, so their Part() turns null through it.
void VOKPrtBody::Orphan() noexcept {
  _part = nullptr;
}

// --- Part --------------------------------------------------------------------

VOKPrtPart* VOKPrtPart::Create(const std::string& name) {
  auto* part = new VOKPrtPart(name);
  if (!part) return nullptr;
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  // Registered once fully constructed, so Find cannot return a part still being built.
  r.parts.push_back(part);
  return part;
}

// Part names may repeat; the earliest registered wins. No reference is added and the lock ends on
// return, so the caller depends on someone else keeping the part alive.
VOKPrtPart* VOKPrtPart::Find(const std::string& name) {
  auto& r = Registry();
  std::lock_guard lock(r.mutex);
  for (VOKPrtPart* p : r.parts)
    if (p->_name == name) return p;
  return nullptr;
}

VOKPrtPart::VOKPrtPart(std::string name) : _name(std::move(name)) {}

VOKPrtPart::~VOKPrtPart() {
  {
    // Unregistered before its contents are taken down, and in a scope of its own so that no
    // child's destructor runs under the registry lock.
    auto& r = Registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.parts, this);
  }
  // Cleared without releasing, since the references belong to the bodies.
  _features.clear();
  for (VOKPrtBody* b : _bodies) {
    // An input may lie in another body, so the links of all bodies are cut before the first body
    // is released.
    for (VOKPrtFeature* f : b->_features) f->_inputs.clear();
    b->Orphan();
  }
  ReleaseAll(_bodies);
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

VOKPrtBody* VOKPrtPart::AddBody(const std::string& name) {
  // Body names are unique within the part and not empty.
  if (name.empty() || FindBody(name)) return nullptr;
  auto* b = new VOKPrtBody(name, this);
  if (!b) return nullptr;
  _bodies.push_back(b);
  return b;
}

VOKPrtBody* VOKPrtPart::FindBody(const std::string& name) const noexcept {
  for (VOKPrtBody* b : _bodies)
    if (b->Name() == name) return b;
  return nullptr;
}

VOKPrtFeature* VOKPrtPart::FindFeature(const std::string& name) const noexcept {
  for (VOKPrtFeature* f : _features)
    if (f->Name() == name) return f;
  return nullptr;
}

// Lists the features to redo in dependency order. With checkOnly the list is the same but no
// feature is touched; with force every feature counts as stale.
VOKPrtUpdateReport VOKPrtPart::Update(bool force, bool checkOnly) {
  VOKPrtUpdateReport report;
  report.part = _name;
  report.features = static_cast<int>(_features.size());
  report.forced = force;
  report.checkOnly = checkOnly;

  // Staleness is decided before anything is recomputed: recomputing an input
  // must not make its dependents look up to date.
  std::map<const VOKPrtFeature*, std::size_t> position;
  std::vector<VOKPrtFeature*> todo;
  for (VOKPrtFeature* f : _features)
    if (force || f->IsStale()) {
      position[f] = todo.size();
      todo.push_back(f);
    }

  // Kahn's algorithm over the features to do; among those ready, the one made
  // first goes first, so the order is stable and follows the document.
  std::map<const VOKPrtFeature*, int> waiting;  // inputs still to do
  std::map<const VOKPrtFeature*, std::vector<VOKPrtFeature*>> dependents;
  for (VOKPrtFeature* f : todo) {
    waiting[f] = 0;
    // An input that is not itself to be redone is not waited for.
    for (VOKPrtFeature* in : f->Inputs())
      if (position.count(in)) {
        ++waiting[f];
        dependents[in].push_back(f);
      }
  }
  std::set<std::size_t> ready;
  for (VOKPrtFeature* f : todo)
    if (waiting[f] == 0) ready.insert(position[f]);
  // With A, B and C made in that order and A using C, positions 1 and 2 are ready first: B runs,
  // then C, which frees A, giving B, C, A. Features that wait on each other in a loop never become
  // ready, so they count in features but are missing from recomputed.
  while (!ready.empty()) {
    VOKPrtFeature* f = todo[*ready.begin()];
    ready.erase(ready.begin());
    if (!checkOnly) f->Recompute();
    report.recomputed.push_back(f->Name());
    for (VOKPrtFeature* d : dependents[f])
      if (--waiting[d] == 0) ready.insert(position[d]);
  }
  return report;
}

// Copies the number of faces and edges under fresh names, but not the inputs, so the copy does not
// depend on its source. On refusal nothing has been added.
VOKPrtImport VOKPrtPart::ImportFeature(const VOKPrtFeature& source, const GUID& applicativeId,
                                       VOKPrtBody* into) {
  VOKPrtImport result;
  VOKPrtPart* from = source.Part();
  if (!from || from == this) return result;
  if (!into) into = _bodies.empty() ? nullptr : _bodies.front();
  // A given body must belong to this part.
  if (!into || into->Part() != this) return result;

  std::string name = source.Name() + "@" + from->Name();
  // Pad.1 from part Arm becomes Pad.1@Arm, then Pad.1@Arm#2, Pad.1@Arm#3 and so on until the name
  // is free.
  for (int n = 2; FindFeature(name); ++n) name = source.Name() + "@" + from->Name() + "#" + std::to_string(n);
  VOKPrtFeature* copy = into->AddFeature(name);
  if (!copy) return result;
  copy->AddSubElements(source.CountOf(VOKPrtKind::Face), source.CountOf(VOKPrtKind::Edge));
  // Same part/feature form that Resolve reads.
  copy->_importedFrom = from->Name() + "/" + source.Name();
  copy->_applicativeId = applicativeId;
  result.copy = copy;
  // The copy plus its sub-elements: two faces and three edges give 6.
  result.created = 1 + static_cast<int>(copy->SubElements().size());
  return result;
}

// Splits at the first slash, so a part name containing one cannot be reached while a feature name
// may contain more: Arm/Pad/1 means feature Pad/1 of Arm. This part itself is refused as a source.
const VOKPrtFeature* VOKPrtPart::Resolve(const VOKString& source) const {
  const std::string& text = source.str();
  auto slash = text.find('/');
  if (slash == std::string::npos) return nullptr;
  VOKPrtPart* from = Find(text.substr(0, slash));
  if (!from || from == this) return nullptr;
  return from->FindFeature(text.substr(slash + 1));
}

// An accepted target is always a body of this part, so a part without bodies cannot import.
int VOKPrtPart::CanImport(const VOKString& source) { return Resolve(source) && !_bodies.empty() ? 1 : 0; }

long VOKPrtPart::Import(const VOKString& source, VOKBaseUnknown* target) {
  const VOKPrtFeature* feature = Resolve(source);
  if (!feature) return E_FAIL;
  auto* body = dynamic_cast<VOKPrtBody*>(target);
  // Tells a null target, which means the first body, from an object that is not a body, which is
  // an error.
  if (target && !body) return E_FAIL;
  return ImportFeature(*feature, GUID{}, body).copy ? S_OK : E_FAIL;
}

// --- Paths -------------------------------------------------------------------

VOKPrtFeature* VOKPrtFeatureOf(VOKBaseUnknown* object) noexcept {
  if (auto* f = dynamic_cast<VOKPrtFeature*>(object)) return f;
  // Null for a sub-element that has outlived its feature.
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
    // A cleared back pointer or an object of another type ends the climb, and the partial chain is
    // discarded.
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
  // The chain runs leaf first, so it is read backwards to put the part at the root.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path->AddChildElement(*it);
  return path;
}

// Rebuilds the chain from the leaf's current owners and compares, so a path that skips a level or
// no longer matches the model fails.
bool VOKPrtIsCompletePath(const VOKPathElement& path) noexcept {
  if (path.GetSize() == 0) return false;
  std::vector<VOKBaseUnknown*> chain = Chain(path.GetLeaf());
  // Equal sizes keep the index below in range, and an unreachable part, giving an empty chain,
  // fails here. For a path of three, entry 0 is compared with chain[2], the part.
  if (static_cast<int>(chain.size()) != path.GetSize()) return false;
  for (int i = 0; i < path.GetSize(); ++i)
    if (path.At(i) != chain[chain.size() - 1 - static_cast<std::size_t>(i)]) return false;
  return true;
}

std::string VOKPrtNameOf(const VOKBaseUnknown* object) {
  if (!object) return "null";
  if (auto* p = dynamic_cast<const VOKPrtPart*>(object)) return p->Name();
  if (auto* e = dynamic_cast<const VOKPrtElement*>(object)) return e->Name();
  // Objects outside the model have no name here, so their class name stands in.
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
