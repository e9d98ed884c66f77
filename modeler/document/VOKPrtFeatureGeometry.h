#pragma once
// What the document asks of the geometry it holds (internal, not exported):
// a geometric feature's shape, names and facts, and a part's view cache.
// The document only holds them and calls them; modeler/features and
// modeler/view implement them, so that the document includes none of them.
#include <functional>
#include <string>

class VOKPrtFeature;
struct VOKPrtFaceFacts;
struct VOKPrtEdgeFacts;
struct VOKPrtFaceTopology;
struct VOKPrtEdgeTopology;

namespace vok::modeler {

class ElementNames;

// The geometry of a geometric feature; its feature owns it.
class FeatureGeometry {
 public:
  virtual ~FeatureGeometry() = default;
  FeatureGeometry(const FeatureGeometry&) = delete;
  FeatureGeometry& operator=(const FeatureGeometry&) = delete;

  // Computes the feature from its body's previous result and the elements
  // its parameters name. False, with the reason in `why`, when the operation
  // failed: the feature keeps its last good result (or its input's). Throws
  // std::bad_alloc only (OCCT's out-of-memory included).
  virtual bool Compute(VOKPrtFeature& feature, std::string& why) = 0;

  // Makes the copy of an import of `source` (this geometry's feature): its
  // body's solid after it, taken now and moved by `transform` (3x4,
  // row-major), keeping the numbers of the source's own faces and edges. The
  // geometry is made first, then `addCopy` adds the feature that takes it;
  // null, with the reason and nothing added, when the source has no shape,
  // the transformation is not rigid or OCCT fails.
  virtual VOKPrtFeature* MakeCopy(const VOKPrtFeature& source, const std::function<VOKPrtFeature*()>& addCopy,
                                  const double transform[12], std::string& why) const = 0;

  // The facts of the element `leaf` ("Face.3", "Edge.2") of `feature` in its
  // body's current shape, into whichever of `face` and `edge` fits; false
  // when it is not there (gone, not numbered, the other kind).
  virtual bool Facts(const VOKPrtFeature& feature, const std::string& leaf, VOKPrtFaceFacts* face,
                     VOKPrtEdgeFacts* edge) const = 0;
  // Where that element sits in its body's current shape (its faces or
  // edges by their paths), into whichever of `face` and `edge` fits; false
  // as Facts, and for a geometry that knows no neighbours (the default).
  virtual bool Topology(const VOKPrtFeature& /*feature*/, const std::string& /*leaf*/, VOKPrtFaceTopology* /*face*/,
                        VOKPrtEdgeTopology* /*edge*/) const {
    return false;
  }

  // The names of the feature's faces and edges.
  virtual ElementNames& Names() noexcept = 0;

 protected:
  FeatureGeometry() = default;
};

// A part's mesh and picking structures (modeler/view); the part owns them.
class PartGeometry {
 public:
  virtual ~PartGeometry() = default;
  PartGeometry(const PartGeometry&) = delete;
  PartGeometry& operator=(const PartGeometry&) = delete;

 protected:
  PartGeometry() = default;
};

}  // namespace vok::modeler
