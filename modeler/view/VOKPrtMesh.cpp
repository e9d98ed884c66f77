// The mesh of a part's current shape, kept until a computation changes it:
// faces with their triangles and edges with their polylines, named by the
// best name of each element.
#include <algorithm>
#include <unordered_map>

#include "VOKPrtElementNames.h"
#include "VOKPrtGuard.h"
#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"
#include "VOKPrtViewCache.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace vok::modeler {

namespace {

std::uint64_t NextGeneration() {
  static std::uint64_t counter = 0;
  return ++counter;
}

FeatureState StateOf(const VOKPrtFeature& f) {
  if (f.IsFailed()) return FeatureState::Failed;
  return f.IsStale() ? FeatureState::Stale : FeatureState::Computed;
}

// Open CASCADE's mesher records on each edge its polygon on the
// triangulation of every face it meshed next to it, and never drops one. An
// edge that every recomputation keeps (of a feature not recomputed) thus
// gathers a polygon per re-mesh of its recomputed neighbours, each holding
// a triangulation of a face long gone: memory grows with the number of
// meshes, and every later mesh and boolean walks the longer lists. After
// each mesh, the polygons on a triangulation that no face of `shape` next to
// the edge holds are dropped (all of an edge's occurrences counted, so that
// an edge met under two locations keeps both sides' polygons); what the
// edges keep is then that of the current shape. An older shape sharing the
// edge and meshed again later (the state before a feature whose new
// parameters are not computed yet) keeps its faces' triangulations, which is
// all a view reads of a mesh; the polygons of those faces on that edge are
// not made again (OCCT 7.6 keeps a face's triangulation as it is), and
// nothing here reads them: a view's edges are drawn from their curves.
void DropStalePolygons(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  std::unordered_map<const TopoDS_TShape*, std::vector<const Poly_Triangulation*>> held;
  for (int i = 1; i <= edgeFaces.Extent(); ++i) {
    auto& triangulations = held[edgeFaces.FindKey(i).TShape().get()];
    for (TopTools_ListIteratorOfListOfShape f(edgeFaces(i)); f.More(); f.Next()) {
      TopLoc_Location loc;
      if (const Handle(Poly_Triangulation)& t = BRep_Tool::Triangulation(TopoDS::Face(f.Value()), loc); !t.IsNull())
        triangulations.push_back(t.get());
    }
  }
  for (auto& [tshape, triangulations] : held) {
    auto* edge = dynamic_cast<BRep_TEdge*>(const_cast<TopoDS_TShape*>(tshape));
    if (!edge) continue;
    BRep_ListOfCurveRepresentation& curves = edge->ChangeCurves();
    for (BRep_ListIteratorOfListOfCurveRepresentation it(curves); it.More();) {
      const Handle(BRep_CurveRepresentation)& r = it.Value();
      if (r->IsPolygonOnTriangulation() && std::find(triangulations.begin(), triangulations.end(),
                                                     r->Triangulation().get()) == triangulations.end())
        curves.Remove(it);  // moves to the next
      else
        it.Next();
    }
  }
}

void BuildView(VOKPrtPart& part, PartView& view) {
  PartView fresh;
  PartMesh& mesh = fresh.mesh;
  mesh.part = part.Name();
  const TopoDS_Shape shape = PartShape(part);
  fresh.diagonal = Diagonal(shape);
  mesh.deflection = kViewDeflection * fresh.diagonal;
  mesh.edgeTolerance = kEdgePickTolerance * fresh.diagonal;
  if (fresh.diagonal > 0) {
    BRepMesh_IncrementalMesh(shape, mesh.deflection, false, kViewAngle, false);
    DropStalePolygons(shape);
  }

  BRepExtrema_ShapeList faceList;
  for (const VOKPrtBody* body : part.Bodies()) {
    const BodyState& s = CurrentState(*body);
    if (s.shape.IsNull()) continue;
    TopTools_IndexedMapOfShape faces, edges;
    TopExp::MapShapes(s.shape, TopAbs_FACE, faces);
    TopExp::MapShapes(s.shape, TopAbs_EDGE, edges);
    const std::vector<const Designation*> bestFace = BestNames(s.faces, faces);
    const std::vector<const Designation*> bestEdge = BestNames(s.edges, edges);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(s.shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);

    // Edges first, so that faces can list theirs.
    std::vector<std::uint32_t> edgeAt(static_cast<std::size_t>(edges.Extent()) + 1, ~0u);
    for (int i = 1; i <= edges.Extent(); ++i) {
      const TopoDS_Edge& e = TopoDS::Edge(edges(i));
      if (!bestEdge[i] || IsSeamOrDegenerated(e, edgeFaces)) continue;
      ViewEdge ve;
      ve.path = part.Name() + "/" + body->Name() + "/" + NameText(*bestEdge[i], "Edge");
      BRepAdaptor_Curve curve(e);
      GCPnts_TangentialDeflection points(curve, kViewAngle, std::max(mesh.deflection, 1e-9));
      for (int k = 1; k <= points.NbPoints(); ++k) {
        const gp_Pnt p = points.Value(k);
        ve.points.insert(ve.points.end(), {float(p.X()), float(p.Y()), float(p.Z())});
      }
      edgeAt[i] = static_cast<std::uint32_t>(mesh.edges.size());
      mesh.edges.push_back(std::move(ve));
      fresh.edgeRank.push_back(RankOf(*bestEdge[i]));
    }

    for (int i = 1; i <= faces.Extent(); ++i) {
      if (!bestFace[i]) continue;
      const TopoDS_Face& face = TopoDS::Face(faces(i));
      ViewFace vf;
      vf.path = part.Name() + "/" + body->Name() + "/" + NameText(*bestFace[i], "Face");
      vf.state = StateOf(*bestFace[i]->owner);
      if (const std::uint64_t* old = view.generations.Seek(face)) vf.generation = *old;
      else vf.generation = NextGeneration();
      fresh.generations.Bind(face, vf.generation);
      vf.firstTriangle = static_cast<std::uint32_t>(mesh.indices.size() / 3);
      TopLoc_Location loc;
      const Handle(Poly_Triangulation)& tri = BRep_Tool::Triangulation(face, loc);
      const std::uint32_t faceIndex = static_cast<std::uint32_t>(mesh.faces.size());
      if (!tri.IsNull()) {
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        const std::uint32_t base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
        BRepGProp_Face normals(face);
        const gp_Trsf& t = loc.Transformation();
        for (int n = 1; n <= tri->NbNodes(); ++n) {
          const gp_Pnt p = tri->Node(n).Transformed(t);
          mesh.positions.insert(mesh.positions.end(), {float(p.X()), float(p.Y()), float(p.Z())});
          gp_Vec normal(0, 0, 0);
          if (tri->HasUVNodes()) {
            gp_Pnt on;
            const gp_Pnt2d uv = tri->UVNode(n);
            normals.Normal(uv.X(), uv.Y(), on, normal);
          }
          if (normal.Magnitude() > 1e-300) normal.Normalize();
          mesh.normals.insert(mesh.normals.end(), {float(normal.X()), float(normal.Y()), float(normal.Z())});
        }
        for (int k = 1; k <= tri->NbTriangles(); ++k) {
          int a, b, c;
          tri->Triangle(k).Get(a, b, c);
          if (reversed) std::swap(b, c);
          mesh.indices.insert(mesh.indices.end(), {base + a - 1, base + b - 1, base + c - 1});
          mesh.triangleFaces.push_back(faceIndex);
        }
        vf.triangles = static_cast<std::uint32_t>(tri->NbTriangles());
      }
      std::vector<std::uint32_t> own;
      for (TopExp_Explorer x(face, TopAbs_EDGE); x.More(); x.Next())
        if (const int at = edges.FindIndex(x.Current()); at && edgeAt[at] != ~0u &&
                                                         std::find(own.begin(), own.end(), edgeAt[at]) == own.end())
          own.push_back(edgeAt[at]);
      vf.edges = own;
      mesh.faces.push_back(std::move(vf));
      fresh.faces.push_back(face);
      fresh.faceEdges.push_back(std::move(own));
      faceList.Append(face);
    }
  }
  fresh.triangles = new BRepExtrema_TriangleSet(faceList);
  fresh.revision = part.ShapeRevision();
  view.revision = fresh.revision;
  view.mesh = std::move(fresh.mesh);
  view.faces = std::move(fresh.faces);
  view.faceEdges = std::move(fresh.faceEdges);
  view.edgeRank = std::move(fresh.edgeRank);
  view.triangles = fresh.triangles;
  view.diagonal = fresh.diagonal;
  view.generations = std::move(fresh.generations);
}

}  // namespace

PartView& ViewOf(VOKPrtPart& part) {
  PartGeometry*& cache = part.ViewCache();
  if (!cache) cache = new PartView;
  // Every view the document holds is made here.
  PartView* view = static_cast<PartView*>(cache);
  if (view->revision != part.ShapeRevision()) {
    std::string why;
    bool built = Guarded(why, [&] {
      BuildView(part, *view);
      return true;
    });
    if (!built) {  // OCCT failed to mesh: an empty view, never a half one
      view->mesh = PartMesh();
      view->mesh.part = part.Name();
      view->mesh.failure = why.empty() ? "Open CASCADE could not mesh its shape" : why;
      view->faces.clear();
      view->faceEdges.clear();
      view->edgeRank.clear();
      view->triangles.Nullify();
      view->revision = part.ShapeRevision();
    }
  }
  return *view;
}

PartMesh MeshOf(VOKPrtPart& part) { return ViewOf(part).mesh; }

}  // namespace vok::modeler
