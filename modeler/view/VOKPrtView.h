#pragma once
// What a viewer needs of the part document, in plain C++ types: the mesh of
// each part's current shape, the ray pick that `pick <agent> ray ...` uses,
// and the facts `describe` prints. In-tree only (not installed): the host and
// its workbench build against it.
//
// The mesh is the one picks run on. It is made for a part's current shape (the
// compound of its bodies' last results) at the first mesh or pick request
// after a computation, with a linear deflection of kViewDeflection times the
// diagonal of the shape's bounding box and an angular deflection of
// kViewAngle radians, and kept until the next computation changes the shape.
// Parts without geometry (legacy features only) have an empty mesh; a part
// Open CASCADE fails to mesh has an empty one with the reason in `failure`.
//
// Not thread-safe, like the document: call from the thread that edits it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VOKPartModelerExport.h"

class VOKPrtPart;

namespace vok::modeler {

inline constexpr double kViewDeflection = 1e-3;  // of the bounding box's diagonal
inline constexpr double kViewAngle = 0.35;       // radians
// An edge is picked when its polyline passes within this fraction of the
// part's bounding-box diagonal of the hit point.
inline constexpr double kEdgePickTolerance = 1e-3;

enum class FeatureState { Computed, Stale, Failed };

struct ViewFace {
  std::string path;               // "<part>/<body>/<feature>/Face.N"; several names: the lowest feature, then number
  FeatureState state = FeatureState::Computed;  // of the face's owner feature
  // Changes only when the face is not the same shape as in the previous
  // mesh of any part (a viewer resends only the faces whose id changed).
  std::uint64_t generation = 0;
  std::uint32_t firstTriangle = 0;  // its triangles are [firstTriangle, firstTriangle + triangles)
  std::uint32_t triangles = 0;
  std::vector<std::uint32_t> edges;  // the edges that bound it, as indices into PartMesh::edges
};

struct ViewEdge {
  std::string path;           // "<part>/<body>/<feature>/Edge.N"; seams and degenerated edges are left out
  std::vector<float> points;  // x y z per point, mm
};

struct PartMesh {
  std::string part;
  double deflection = 0;               // the linear deflection used, mm
  double edgeTolerance = 0;            // kEdgePickTolerance of the shape's diagonal, mm
  std::vector<float> positions;        // x y z per vertex, mm
  std::vector<float> normals;          // x y z per vertex, unit, outward (face orientation applied)
  std::vector<std::uint32_t> indices;  // three per triangle, counter-clockwise seen from outside
  std::vector<std::uint32_t> triangleFaces;  // per triangle, its index in `faces`
  std::vector<ViewFace> faces;
  std::vector<ViewEdge> edges;
  // Why the part has no mesh although it has geometry: Open CASCADE failed
  // to mesh its shape (the mesh is then empty, never a half one); empty when
  // meshed.
  std::string failure;
};

// The mesh of a part's current shape (see above). Throws std::bad_alloc when
// out of storage; never an OCCT exception.
ExportedByVOKPartModeler PartMesh MeshOf(VOKPrtPart& part);

struct RayPick {
  std::string path;  // the picked face or edge, as ViewFace::path / ViewEdge::path
  double t = 0;      // the distance along the unit direction, mm
  double point[3] = {0, 0, 0};
};

// The nearest triangle (t > 0) of the parts' meshes that the ray from
// `origin` along `direction` (mm; need not be unit) meets, as its face, or as
// the nearest edge of that face whose polyline passes within
// kEdgePickTolerance of the part's diagonal of the hit point (ties: the lower
// feature, then the lower number). Nothing when the ray meets no triangle or
// the direction is zero or not finite; any other magnitude is fine (the
// direction is scaled by its largest component before it is normalised, so
// that 1e-300 and 1e300 neither underflow nor overflow).
ExportedByVOKPartModeler std::optional<RayPick> PickRay(const std::vector<VOKPrtPart*>& parts, const double origin[3],
                                                        const double direction[3]);

// `describe` of a part ("Bracket") or of one face or edge
// ("Bracket/PartBody/Pad.1/Face.2"), as lines without line ends. False, with
// `error` set, when the path names nothing describable.
ExportedByVOKPartModeler bool Describe(VOKPrtPart& part, std::string_view path, std::vector<std::string>& lines,
                                       std::string& error);

}  // namespace vok::modeler
