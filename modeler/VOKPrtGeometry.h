#pragma once
// Between the document (VOKPrtModel.cpp) and the geometry (VOKPrtGeometry.cpp,
// the one source that sees Open CASCADE); not installed, not exported.
#include <functional>
#include <string>

class VOKPrtFeature;
struct VOKPrtFaceFacts;
struct VOKPrtEdgeFacts;

namespace vok::modeler {
struct FeatureGeometry;
struct PartGeometry;

void FreeGeometry(FeatureGeometry* geometry) noexcept;
void FreeView(PartGeometry* view) noexcept;

// Computes a geometric feature from its body's previous result and the
// elements its parameters name. False, with the reason in `why`, when the
// operation failed: the feature keeps its last good result (or its input's).
// Throws std::bad_alloc only (OCCT's out-of-memory included).
bool ComputeFeature(VOKPrtFeature& feature, std::string& why);

// Whether an import of the geometric feature `source` has a solid to copy:
// its body has one after it (some feature up to it computed).
bool HasShapeToCopy(const VOKPrtFeature& source);

// Makes the copy of an import of the geometric feature `source`: its body's
// solid after it, taken now and moved by `transform` (3x4, row-major),
// keeping the numbers of the source's own faces and edges. The geometry is
// made first, then `addCopy` adds the feature that takes it; null, with the
// reason and nothing added, when the source has no shape, the transformation
// is not rigid or OCCT fails.
VOKPrtFeature* MakeImportCopy(const VOKPrtFeature& source, const std::function<VOKPrtFeature*()>& addCopy,
                              const double transform[12], std::string& why);

// The facts of the element `leaf` ("Face.3", "Edge.2") of a geometric
// feature in its body's current shape, into whichever of `face` and `edge`
// fits; false when it is not there (gone, not numbered, the other kind).
bool FactsOf(const VOKPrtFeature& feature, const std::string& leaf, VOKPrtFaceFacts* face, VOKPrtEdgeFacts* edge);
}  // namespace vok::modeler
