#include "VOKPrtMeasure.h"

#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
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
    sum += p.Mass();
  }
  return sum;
}

}  // namespace

gp_Dir OutwardNormal(const TopoDS_Face& face, const gp_Pln& plane) {
  const gp_Ax3& ax = plane.Position();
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
  out.area = Total(pieces, [](const TopoDS_Shape& s, GProp_GProps& p) { BRepGProp::SurfaceProperties(s, p); });
  out.pieces = static_cast<int>(pieces.size());
  return out;
}

VOKPrtEdgeFacts MeasureEdge(const std::vector<TopoDS_Shape>& pieces) {
  VOKPrtEdgeFacts out;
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
  BRepBndLib::Add(shape, box);
  if (box.IsVoid()) return 0;
  return std::sqrt(box.SquareExtent());
}

double VolumeOf(const TopoDS_Shape& shape) {
  double v = 0;
  if (shape.IsNull()) return 0;
  for (TopExp_Explorer x(shape, TopAbs_SOLID); x.More(); x.Next()) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(x.Current(), p);
    v += p.Mass();
  }
  return v;
}

bool HasSolid(const TopoDS_Shape& shape) { return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_SOLID).More(); }

}  // namespace vok::modeler
