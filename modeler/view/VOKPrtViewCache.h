#pragma once
// A part's mesh and picking structures, made at the first need after a
// computation changed its shape (internal; sees Open CASCADE).
#include <cstdint>
#include <utility>
#include <vector>

#include "VOKPrtFeatureGeometry.h"
#include "VOKPrtView.h"

#include <BRepExtrema_TriangleSet.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Face.hxx>

namespace vok::modeler {

struct PartView final : PartGeometry {
  std::uint64_t revision = ~std::uint64_t{0};
  PartMesh mesh;
  std::vector<TopoDS_Face> faces;                     // per mesh face
  std::vector<std::vector<std::uint32_t>> faceEdges;  // per mesh face, its edges in mesh.edges
  std::vector<std::pair<std::size_t, int>> edgeRank;  // per edge, the rank of its name (RankOf), for ties
  Handle(BRepExtrema_TriangleSet) triangles;
  double diagonal = 0;
  NCollection_DataMap<TopoDS_Shape, std::uint64_t, TopTools_ShapeMapHasher> generations;
};

// The part's view, made again when the part's shape changed since. An OCCT
// failure to mesh gives an empty view with the reason in mesh.failure.
// Throws std::bad_alloc only.
PartView& ViewOf(VOKPrtPart& part);

}  // namespace vok::modeler
