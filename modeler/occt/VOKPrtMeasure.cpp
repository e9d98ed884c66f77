/*
 * Turns Open CASCADE faces, edges and solids into plain numbers: types, axes, areas, lengths,
 * boxes, normals and volumes. The functions taking `pieces` treat several shapes as one element:
 * sizes are summed over the list, while type, axis, radius and spot come from its first shape, so
 * the list must not be empty. The junction of two faces is judged at one point of their common
 * edge, from each face's outward normal and the direction in which that face runs the edge.
 * Normals have the face's orientation applied, and nothing is kept between calls.
 */
#include "VOKPrtMeasure.h"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidExplorer.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

namespace vok::modeler {

namespace {

VOKPrtFaceFacts::Type FaceTypeOf(GeomAbs_SurfaceType t) {
  switch (t) {
    case GeomAbs_Plane: return VOKPrtFaceFacts::Type::Plane;
    case GeomAbs_Cylinder: return VOKPrtFaceFacts::Type::Cylinder;
    case GeomAbs_Cone: return VOKPrtFaceFacts::Type::Cone;
    case GeomAbs_Sphere: return VOKPrtFaceFacts::Type::Sphere;
    case GeomAbs_Torus: return VOKPrtFaceFacts::Type::Torus;
    case GeomAbs_BSplineSurface: return VOKPrtFaceFacts::Type::BSpline;
    default: return VOKPrtFaceFacts::Type::Other;
  }
}

void Put(double to[3], double x, double y, double z) { to[0] = x, to[1] = y, to[2] = z; }

// The sum of one global property over the pieces: their area or length.
template <class Properties>
double Total(const std::vector<TopoDS_Shape>& pieces, Properties properties) {
  double sum = 0;
  for (const TopoDS_Shape& piece : pieces) {
    GProp_GProps p;
    properties(piece, p);
    // The mass is the area or the length itself, since OCCT's surface and linear properties take a
    // density of one.
    sum += p.Mass();
  }
  return sum;
}

// The outward normal of `face` at (u, v), its orientation applied, with the
// point there; false where the surface's derivatives give no normal.
bool NormalAt(const TopoDS_Face& face, const BRepAdaptor_Surface& s, double u, double v, gp_Pnt& p, gp_Vec& n) {
  gp_Vec du, dv;
  s.D1(u, v, p, du, dv);
  n = du.Crossed(dv);
  // The limit grows with the derivatives, so that long ones do not hide a near-parallel pair:
  // lengths 100 and 100 give 1e-8, short ones keep 1e-12. At a sphere's pole one derivative
  // vanishes and this returns false, with `p` already set; MeasureFaceSpot relies on that.
  if (n.Magnitude() <= 1e-12 * std::max(1.0, du.Magnitude() * dv.Magnitude())) return false;
  n.Normalize();
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  return true;
}

// `edge` as `face` holds it (its orientation in the face); null when the
// face does not hold it.
TopoDS_Edge EdgeIn(const TopoDS_Face& face, const TopoDS_Edge& edge) {
  // IsSame ignores orientation, so the caller's edge may run either way. A seam is in the face
  // twice, once each way, and the first one met is returned.
  for (TopExp_Explorer x(face, TopAbs_EDGE); x.More(); x.Next())
    if (x.Current().IsSame(edge)) return TopoDS::Edge(x.Current());
  return {};
}

// At the middle of the edge's curve on `face`: the point, the outward normal,
// and the tangent of the edge as the face runs it. False when the face has
// no curve of it or no normal there.
bool SideAt(const TopoDS_Face& face, const TopoDS_Edge& edge, gp_Pnt& p, gp_Vec& normal, gp_Vec& tangent) {
  const TopoDS_Edge in = EdgeIn(face, edge);
  if (in.IsNull()) return false;
  double first = 0, last = 0;
  const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(in, face, first, last);
  if (curve.IsNull()) return false;
  gp_Pnt2d uv;
  gp_Vec2d duv;
  // The middle of the parameter range, not of the length. This one point stands for the whole
  // edge, even where the angle between the faces varies along it.
  curve->D1((first + last) / 2, uv, duv);
  const BRepAdaptor_Surface s(face);
  gp_Vec du, dv;
  s.D1(uv.X(), uv.Y(), p, du, dv);
  tangent = du * duv.X() + dv * duv.Y();  // along the curve's parameter
  // The curve knows nothing of the edge's orientation. Without this turn the tangent would not
  // follow the face's boundary, and JunctionOf would swap convex and concave.
  if (in.Orientation() == TopAbs_REVERSED) tangent.Reverse();
  return NormalAt(face, s, uv.X(), uv.Y(), p, normal);
}

}  // namespace

VOKPrtEdgeTopology::Junction JunctionOf(const TopoDS_Edge& edge, const TopoDS_Face& a, const TopoDS_Face& b) {
  using Junction = VOKPrtEdgeTopology::Junction;
  gp_Pnt pa, pb;
  gp_Vec na, nb, ta, tb;
  if (!SideAt(a, edge, pa, na, ta) || !SideAt(b, edge, pb, nb, tb)) return Junction::None;
  // For a box's top (0,0,1) and its side (1,0,0), the cross product is (0,1,0). The top runs that
  // edge along (0,1,0), so the product with `ta` is 1: convex.
  const gp_Vec cross = na.Crossed(nb);
  // Tested before the sign below, which means nothing when the normals are nearly parallel. atan2
  // stays accurate at small angles, where an arc cosine would not.
  if (std::atan2(cross.Magnitude(), na.Dot(nb)) <= VOKPrtEdgeTopology::kSmoothAngle) return Junction::Smooth;
  // na ^ ta leads from the edge into `a`; `b` turns away from it (convex)
  // when its normal points against that way, that is when (na ^ nb) . ta > 0.
  return cross.Dot(ta) > 0 ? Junction::Convex : Junction::Concave;
}

void MeasureEnds(const TopoDS_Edge& edge, VOKPrtEdgeTopology& out) {
  TopoDS_Vertex v1, v2;
  // With `true` the vertices come in the edge's own direction, swapped when it is reversed. A
  // closed edge gives the same vertex twice, so start equals end.
  TopExp::Vertices(edge, v1, v2, true);
  if (v1.IsNull() || v2.IsNull()) {  // an edge without vertices: its curve's ends
    BRepAdaptor_Curve c(edge);
    const gp_Pnt p1 = c.Value(c.FirstParameter()), p2 = c.Value(c.LastParameter());
    // The adaptor ignores orientation, so the swap is made by hand to agree with the vertex
    // branch.
    Put(edge.Orientation() == TopAbs_REVERSED ? out.end : out.start, p1.X(), p1.Y(), p1.Z());
    Put(edge.Orientation() == TopAbs_REVERSED ? out.start : out.end, p2.X(), p2.Y(), p2.Z());
  } else {
    const gp_Pnt p1 = BRep_Tool::Pnt(v1), p2 = BRep_Tool::Pnt(v2);
    Put(out.start, p1.X(), p1.Y(), p1.Z());
    Put(out.end, p2.X(), p2.Y(), p2.Z());
  }
  // Stays zero for a curve that is not a line, and for a line whose ends coincide.
  Put(out.direction, 0, 0, 0);
  if (BRepAdaptor_Curve(edge).GetType() != GeomAbs_Line) return;
  const gp_Vec d(gp_Pnt(out.start[0], out.start[1], out.start[2]), gp_Pnt(out.end[0], out.end[1], out.end[2]));
  if (d.Magnitude() > 0) Put(out.direction, d.X() / d.Magnitude(), d.Y() / d.Magnitude(), d.Z() / d.Magnitude());
}

void MeasureFaceSpot(const std::vector<TopoDS_Shape>& pieces, VOKPrtFaceTopology& out) {
  Bnd_Box box;
  // Neither triangulation nor tolerances are used, so the box fits the exact geometry whether or
  // not the shape was meshed.
  for (const TopoDS_Shape& piece : pieces) BRepBndLib::AddOptimal(piece, box, false, false);
  if (!box.IsVoid()) {
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    Put(out.boxMin, x0, y0, z0);
    Put(out.boxMax, x1, y1, z1);
  }
  const TopoDS_Face& face = TopoDS::Face(pieces.front());
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  double u = (u0 + u1) / 2, v = (v0 + v1) / 2;
  gp_Pnt p;
  // The middle of the parameter bounds can miss the face: for a flat ring between radii 5 and 10
  // it is the centre, inside the hole. Another point is then searched for, which replaces `u` and
  // `v`.
  if (BRepClass_FaceClassifier(face, gp_Pnt2d(u, v), BRep_Tool::Tolerance(face)).State() != TopAbs_IN) {
    double param = 0;
    BRepClass3d_SolidExplorer::FindAPointInTheFace(face, p, u, v, param);
  }
  gp_Vec n;
  // NormalAt also sets `p` from the final `u` and `v`, even when it finds no normal; the normal is
  // then zero.
  if (!NormalAt(face, BRepAdaptor_Surface(face), u, v, p, n)) n = gp_Vec(0, 0, 0);
  Put(out.point, p.X(), p.Y(), p.Z());
  Put(out.normal, n.X(), n.Y(), n.Z());
}

gp_Dir OutwardNormal(const TopoDS_Face& face, const gp_Pln& plane) {
  const gp_Ax3& ax = plane.Position();
  // X ^ Y rather than the plane's axis: in a left-handed system the axis points the other way,
  // while the surface's derivatives follow X and Y.
  gp_Dir n = ax.XDirection().Crossed(ax.YDirection());
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  return n;
}

VOKPrtFaceFacts::Type FaceType(const TopoDS_Shape& face) {
  return FaceTypeOf(BRepAdaptor_Surface(TopoDS::Face(face)).GetType());
}

VOKPrtFaceFacts MeasureFace(const std::vector<TopoDS_Shape>& pieces) {
  VOKPrtFaceFacts out;
  const TopoDS_Face& first = TopoDS::Face(pieces.front());
  BRepAdaptor_Surface s(first);
  out.type = FaceTypeOf(s.GetType());
  if (out.type == VOKPrtFaceFacts::Type::Plane) {
    const gp_Dir n = OutwardNormal(first, s.Plane());
    Put(out.normal, n.X(), n.Y(), n.Z());
  } else if (out.type == VOKPrtFaceFacts::Type::Cylinder) {
    const gp_Ax1 a = s.Cylinder().Axis();
    Put(out.axis, a.Direction().X(), a.Direction().Y(), a.Direction().Z());
    Put(out.origin, a.Location().X(), a.Location().Y(), a.Location().Z());
    out.radius = s.Cylinder().Radius();
  }
  // A face split into parts of 30 and 20 reports an area of 50 and 2 pieces.
  out.area = Total(pieces, [](const TopoDS_Shape& s, GProp_GProps& p) { BRepGProp::SurfaceProperties(s, p); });
  out.pieces = static_cast<int>(pieces.size());
  return out;
}

VOKPrtEdgeFacts MeasureEdge(const std::vector<TopoDS_Shape>& pieces) {
  VOKPrtEdgeFacts out;
  // The type is that of the underlying curve, so an arc counts as a circle. Two half circles of
  // radius 5 give radius 5, length about 31.4 and 2 pieces.
  BRepAdaptor_Curve c(TopoDS::Edge(pieces.front()));
  switch (c.GetType()) {
    case GeomAbs_Line: out.type = VOKPrtEdgeFacts::Type::Line; break;
    case GeomAbs_Circle: {
      out.type = VOKPrtEdgeFacts::Type::Circle;
      const gp_Circ circle = c.Circle();
      const gp_Dir a = circle.Axis().Direction();
      Put(out.axis, a.X(), a.Y(), a.Z());
      Put(out.origin, circle.Location().X(), circle.Location().Y(), circle.Location().Z());
      out.radius = circle.Radius();
      break;
    }
    case GeomAbs_Ellipse: out.type = VOKPrtEdgeFacts::Type::Ellipse; break;
    case GeomAbs_BSplineCurve: out.type = VOKPrtEdgeFacts::Type::BSpline; break;
    default: out.type = VOKPrtEdgeFacts::Type::Other; break;
  }
  out.length = Total(pieces, [](const TopoDS_Shape& s, GProp_GProps& p) { BRepGProp::LinearProperties(s, p); });
  out.pieces = static_cast<int>(pieces.size());
  return out;
}

double Diagonal(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return 0;
  Bnd_Box box;
  // Unlike AddOptimal above, this widens the box by the shape's tolerances, so a 3 x 4 x 12 block
  // gives slightly more than 13.
  BRepBndLib::Add(shape, box);
  if (box.IsVoid()) return 0;
  return std::sqrt(box.SquareExtent());
}

double VolumeOf(const TopoDS_Shape& shape) {
  double v = 0;
  if (shape.IsNull()) return 0;
  // Only solids count: loose faces and open shells enclose no volume and add nothing.
  for (TopExp_Explorer x(shape, TopAbs_SOLID); x.More(); x.Next()) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(x.Current(), p);
    v += p.Mass();
  }
  return v;
}

// A compound can be non-null and still hold no solid, so both are checked.
bool HasSolid(const TopoDS_Shape& shape) { return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_SOLID).More(); }

}  // namespace vok::modeler
