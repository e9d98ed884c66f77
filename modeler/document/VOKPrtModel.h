#pragma once
// A small in-memory part document: a part holds bodies, a body holds features,
// a feature holds its faces and edges and may depend on earlier features of
// its part. Every object is counted; an owner holds one reference on each of
// its children, a child knows its owner without a reference. An owner that
// goes away first orphans its children, so a child kept alive by a path never
// reaches a destroyed owner.
//
// Not thread-safe: a document is built and used by one thread at a time.
//
// Scale: parts, bodies and features are found by name through hash maps;
// staleness is worked out once for the whole part after any change (one pass
// over the features and their dependencies, no recursion) and then read.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VOKIPrdPublication.h"
#include "VOKISpecImportManager.h"
#include "VOKPartModelerExport.h"

class VOKPathElement;
class VOKPrtPart;
namespace vok::modeler {
class FeatureGeometry;  // a geometric feature's kind, parameters, naming and result
class PartGeometry;     // a part's mesh and picking structures
}  // namespace vok::modeler
class VOKPrtBody;
class VOKPrtFeature;

enum class VOKPrtKind { Body, Feature, Face, Edge };

// A body, a feature, a face or an edge. Offers VOKIPrdPublication once published.
class ExportedByVOKPartModeler VOKPrtElement : public VOKIPrdPublication {
 public:
  VOKPrtKind Kind() const noexcept { return kind_; }
  const std::string& Name() const noexcept { return name_; }
  // The part the element belongs to; null once orphaned.
  virtual VOKPrtPart* Part() const noexcept = 0;

  void Publish() noexcept { published_ = true; }
  bool IsPublished() const noexcept { return published_; }
  const char* GetPublishedName() const override { return name_.c_str(); }

  // VOKIPrdPublication only while published; the rest as any object.
  long QueryInterface(const GUID& iid, void** ppv) override;
  using VOKBaseUnknown::QueryInterface;

 protected:
  VOKPrtElement(VOKPrtKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

 private:
  VOKPrtKind kind_;
  std::string name_;
  bool published_ = false;
};

// A face or an edge of a feature.
class ExportedByVOKPartModeler VOKPrtSubElement : public VOKPrtElement {
 public:
  VOKPrtSubElement(VOKPrtKind kind, std::string name, VOKPrtFeature* feature);
  // "VOKPrtFace" or "VOKPrtEdge".
  const char* IsA() const override;
  // VOKIPrtElementFacts (a new tear-off, one reference) for a face or an
  // edge of a geometric feature; the rest as any element.
  long QueryInterface(const GUID& iid, void** ppv) override;
  using VOKPrtElement::QueryInterface;
  VOKPrtPart* Part() const noexcept override;
  // The owning feature, no reference; null once orphaned.
  VOKPrtFeature* Feature() const noexcept { return feature_; }

 private:
  friend class VOKPrtFeature;
  VOKPrtFeature* feature_;
};

class ExportedByVOKPartModeler VOKPrtFeature : public VOKPrtElement {
 public:
  VOKPrtFeature(std::string name, VOKPrtBody* body);
  ~VOKPrtFeature() override;
  const char* IsA() const override;
  VOKPrtPart* Part() const noexcept override;
  VOKPrtBody* Body() const noexcept { return body_; }

  // Adds faces Face.1.. and edges Edge.1.. (numbered after the existing ones),
  // for a feature made with counts (a geometric feature's come from its
  // names); as many as there is storage for.
  void AddSubElements(int faces, int edges);
  // For the names of a geometric feature (modeler/naming), the one count of
  // its faces and edges: adds the next face (Face.<n + 1>) or edge and
  // answers it (no reference for the caller). Throws std::bad_alloc when
  // there is no storage, adding nothing.
  HiddenInVOKPartModeler VOKPrtSubElement& MakeSubElement(VOKPrtKind kind);
  // Undoes the last MakeSubElement of `kind` (a computation that ran out of
  // storage undoes the names it bound): the element is orphaned and
  // released. Nothing when the feature has none of that kind.
  HiddenInVOKPartModeler void DropLastSubElement(VOKPrtKind kind) noexcept;
  const std::vector<VOKPrtSubElement*>& SubElements() const noexcept { return subs_; }
  VOKPrtSubElement* FindSubElement(const std::string& name) const noexcept;
  int CountOf(VOKPrtKind kind) const noexcept;

  // Features of the same part this one is built on, no references. Null,
  // itself, one already among its inputs and a feature of another part (or
  // none) are ignored.
  void AddInput(VOKPrtFeature* input);
  const std::vector<VOKPrtFeature*>& Inputs() const noexcept { return inputs_; }

  // Stale: never computed, changed since its last computation, or built
  // (directly or through others) on a stale feature.
  bool IsStale() const noexcept;
  bool IsChanged() const noexcept { return changed_; }
  void Modify() noexcept;
  void Recompute() noexcept;
  int Builds() const noexcept { return builds_; }

  // Import record of a copy made by VOKPrtPart::ImportFeature.
  const std::string& ImportedFrom() const noexcept { return importedFrom_; }
  const GUID& ApplicativeId() const noexcept { return applicativeId_; }

  // The geometry of a geometric feature (pad, pocket, hole, fillet, chamfer,
  // a solid from a file, an import copy of one); null for a feature made with
  // counts only, which has no geometry and passes its body's shape through.
  // The feature owns it.
  vok::modeler::FeatureGeometry* Geometry() const noexcept { return geometry_; }
  void SetGeometry(vok::modeler::FeatureGeometry* geometry) noexcept;
  // Whether the last computation failed (the feature then stays stale).
  bool IsFailed() const noexcept { return failed_; }
  // Whether the geometry holds a result (some computation of it succeeded);
  // set by the geometry, cleared with each new geometry.
  bool HasResult() const noexcept { return hasResult_; }
  void SetHasResult(bool has) noexcept;

  // The feature's position among its part's features (the order they were
  // made) and among its body's; meaningful while it has a body.
  std::size_t IndexInPart() const noexcept { return index_; }
  std::size_t IndexInBody() const noexcept { return bodyIndex_; }

 private:
  friend class VOKPrtPart;
  friend class VOKPrtBody;
  void Orphan() noexcept;
  // The part's staleness must be worked out again.
  void Touch() const noexcept;

  VOKPrtBody* body_;
  std::vector<VOKPrtSubElement*> subs_;  // one reference each
  int faces_ = 0;
  int edges_ = 0;
  std::vector<VOKPrtFeature*> inputs_;
  std::vector<VOKPrtFeature*> dependents_;  // the features built on this one
  std::size_t index_ = 0;                   // position among the part's features
  std::size_t bodyIndex_ = 0;               // position among the body's features
  bool hasResult_ = false;
  bool computed_ = false;
  bool changed_ = false;
  bool failed_ = false;
  int builds_ = 0;
  vok::modeler::FeatureGeometry* geometry_ = nullptr;
  std::string importedFrom_;
  GUID applicativeId_{};
  // Staleness as the part last worked it out, and the link of the queue
  // that pass runs on (so that it needs no storage of its own).
  mutable bool stale_ = true;
  mutable VOKPrtFeature* nextStale_ = nullptr;
};

class ExportedByVOKPartModeler VOKPrtBody : public VOKPrtElement {
 public:
  VOKPrtBody(std::string name, VOKPrtPart* part);
  ~VOKPrtBody() override;
  const char* IsA() const override;
  VOKPrtPart* Part() const noexcept override { return part_; }

  // A new feature at the end of the body (no reference for the caller: the
  // body holds it); null when the name is taken in the part or no storage.
  VOKPrtFeature* AddFeature(const std::string& name);
  const std::vector<VOKPrtFeature*>& Features() const noexcept { return features_; }

  // The feature before `f` in the body; null for the first, or when `f` is
  // not of this body. Constant time.
  VOKPrtFeature* Previous(const VOKPrtFeature& f) const noexcept;
  // The last feature at or before `f` in the body that has a result (see
  // VOKPrtFeature::HasResult): the body's state after `f`. Null when none,
  // or when `f` is not of this body. Amortised constant time: the answers
  // are kept for a prefix of the body, which a feature that gains or loses
  // its result cuts back to its own position.
  VOKPrtFeature* LastWithResult(const VOKPrtFeature& f) const noexcept;

 private:
  friend class VOKPrtPart;
  friend class VOKPrtFeature;
  void Orphan() noexcept;

  VOKPrtPart* part_;
  std::vector<VOKPrtFeature*> features_;  // one reference each
  // Per position, 1 + the position of the last feature at or before it with
  // a result (0: none); right for the first `resultsKnown_` positions only.
  mutable std::vector<std::uint32_t> lastWithResult_;
  mutable std::size_t resultsKnown_ = 0;
};

// What an update did (or, checking only, would do).
struct VOKPrtUpdateReport {
  std::string part;
  int features = 0;                     // features in the part
  std::vector<std::string> recomputed;  // in the order they were recomputed
  // Those whose computation failed, with the reason ("Fillet.1: ..."); their
  // dependants were left stale and are not in `recomputed`.
  std::vector<std::string> failed;
  bool checkOnly = false;               // nothing recomputed: `recomputed` lists the stale ones
  bool forced = false;                  // every feature recomputed, stale or not
};

// What an import brought into a part.
struct VOKPrtImport {
  VOKPrtFeature* copy = nullptr;  // no reference: the destination body holds it
  int created = 0;                // elements made: the feature and its faces and edges
  std::string failure;            // why nothing was made, for a geometric source
};

// The part: the document's root object, and the import manager of the part
// being edited.
class ExportedByVOKPartModeler VOKPrtPart : public VOKISpecImportManager {
 public:
  // A new part with one reference for the caller; null when no storage.
  static VOKPrtPart* Create(const std::string& name);
  // A live part of that name (the first made), no reference; null when none.
  static VOKPrtPart* Find(const std::string& name);

  ~VOKPrtPart() override;
  const char* IsA() const override;
  long QueryInterface(const GUID& iid, void** ppv) override;
  using VOKBaseUnknown::QueryInterface;

  const std::string& Name() const noexcept { return name_; }

  // The part's mesh and picking structures, made on demand (VOKPrtView.h);
  // the part owns them.
  vok::modeler::PartGeometry*& ViewCache() noexcept { return view_; }
  // Counts the computations that changed a shape of the part, so that a
  // cached mesh knows when it is out of date.
  std::uint64_t ShapeRevision() const noexcept { return shapeRevision_; }
  void ShapeChanged() noexcept {
    ++shapeRevision_;
    Changed();
  }
  // Counts every change a viewer may see, of any part: a part made or
  // destroyed, a body or a feature made, a feature's inputs, state,
  // parameters or geometry changed, a shape computed. Equal revisions:
  // nothing shown of any part changed. Read in constant time.
  static std::uint64_t Revision() noexcept;

  // A new body (held by the part); null when the name is taken or no storage.
  VOKPrtBody* AddBody(const std::string& name);
  VOKPrtBody* FindBody(const std::string& name) const noexcept;
  const std::vector<VOKPrtBody*>& Bodies() const noexcept;
  VOKPrtFeature* FindFeature(const std::string& name) const noexcept;
  // Every feature, in the order they were made.
  const std::vector<VOKPrtFeature*>& Features() const noexcept;

  // Recomputes the stale features (every feature when `force`) in dependency
  // order, inputs first; with `checkOnly` recomputes nothing and reports the
  // stale ones in the order an update would take them.
  VOKPrtUpdateReport Update(bool force, bool checkOnly);

  // Copies `source` (a feature of another part) with its faces and edges to
  // the end of `into` (null: the part's first body), as an isolated feature
  // named "<feature>@<source part>" that records `applicativeId`. Nothing is
  // made (copy null) when the source belongs to this part, is orphaned, or the
  // part has no body.
  // A geometric source's copy takes the source body's solid after it, moved
  // by `transform` (3x4 row-major; null: not moved), when the import
  // happens, and keeps the numbers of the source's own faces and edges.
  VOKPrtImport ImportFeature(const VOKPrtFeature& source, const GUID& applicativeId,
                             VOKPrtBody* into = nullptr, const double* transform = nullptr);

  // VOKISpecImportManager: `source` names a feature of another live part as
  // "<part>/<feature>"; `target` is the body of this part to import into, or null.
  int CanImport(const VOKString& source) override;
  long Import(const VOKString& source, VOKBaseUnknown* target) override;

 private:
  explicit VOKPrtPart(std::string name);
  friend class VOKPrtBody;
  friend class VOKPrtFeature;
  const VOKPrtFeature* Resolve(const VOKString& source) const;
  // Sets every feature's stale flag, when a change since the last pass asks
  // for it: the features stale by themselves, then whatever is built on them.
  void RefreshStaleness() noexcept;

  std::string name_;
  // Made with the first body, so that a part without one stays small. Keys
  // are the names the elements hold.
  struct Contents {
    std::vector<VOKPrtBody*> bodies;      // one reference each
    std::vector<VOKPrtFeature*> features;  // no references: the bodies hold them
    std::unordered_map<std::string_view, VOKPrtBody*> bodiesByName;
    std::unordered_map<std::string_view, VOKPrtFeature*> featuresByName;
  };
  std::unique_ptr<Contents> contents_;
  bool stalenessValid_ = false;
  vok::modeler::PartGeometry* view_ = nullptr;
  std::uint64_t shapeRevision_ = 0;
  static void Changed() noexcept;  // a change for Revision
  // Where the registry keeps the part while it is the first live part of its
  // name; all bits set otherwise.
  std::uint32_t registryPosition_ = ~std::uint32_t{0};
  // The ring of the live parts of the same name (see Create); a part alone
  // in it is its own neighbour.
  void Unregister() noexcept;
  VOKPrtPart* previousSameName_ = this;
  VOKPrtPart* nextSameName_ = this;
};

// --- Paths ---------------------------------------------------------------------

// The element itself when it is a feature, its feature when it is a face or an
// edge, else null.
ExportedByVOKPartModeler VOKPrtFeature* VOKPrtFeatureOf(VOKBaseUnknown* object) noexcept;
// The part an object of the document belongs to (the part itself for a part), or null.
ExportedByVOKPartModeler VOKPrtPart* VOKPrtPartOf(VOKBaseUnknown* object) noexcept;
// The full path from the part down to `object` (a part or an element), with
// one reference for the caller; null when `object` is not in a part or no storage.
ExportedByVOKPartModeler VOKPathElement* VOKPrtMakePath(VOKBaseUnknown* object);
// Whether `path` runs from a part down through owners to its leaf, with nothing else.
ExportedByVOKPartModeler bool VOKPrtIsCompletePath(const VOKPathElement& path) noexcept;
// "Bracket/PartBody/Pad.1/Face.2"; objects that are not of the document show
// as their class name; a null path as "null", an empty one as "(empty)".
ExportedByVOKPartModeler std::string VOKPrtPathText(const VOKPathElement* path);
// The name of a part or element, else its class name ("null" for null).
ExportedByVOKPartModeler std::string VOKPrtNameOf(const VOKBaseUnknown* object);
