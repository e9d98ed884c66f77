// Hole: a cylinder of `diameter` from a point `at` on a planar face, into
// the body against the face's normal, `depth` deep or through it.
#include <algorithm>
#include <limits>

#include "VOKPrtMeasure.h"
#include "VOKPrtShapeGeometry.h"
#include "VOKShapeParams.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

namespace vok::modeler {

namespace {

// The parameters are parsed once, at construction; Run reads them only, and works out face, plane
// and cylinder again from the input it is given.
class Hole final : public Operation {
 public:
  explicit Hole(const Parameters& p)
      : on_(Param(p, "on")), through_(Param(p, "depth") == "through"), depth_(Decimal(p, "depth")),
        radius_(Decimal(p, "diameter") / 2) {
    std::vector<double> at;
    vok::shapeparams::ParseDecimals(Param(p, "at"), at);
    // Coordinates left out count as 0, so "5,2" becomes the point (5, 2, 0). They are model
    // coordinates, not ones within the face.
    at.resize(3, 0);
    point_ = gp_Pnt(at[0], at[1], at[2]);
  }

  bool Run(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) const override {
    std::vector<TopoDS_Face> faces;
    gp_Pln plane;
    const double diagonal = Diagonal(input.shape);
    if (!DesignatedFaces(f, input, on_, faces, why) || !PlaneOf(faces, on_, diagonal, plane, why)) return false;
    const gp_Pnt& point = point_;
    // Starting from infinity, a point whose distance could not be measured to any of the faces is
    // refused below.
    double distance = std::numeric_limits<double>::infinity();
    TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(point);
    for (const TopoDS_Face& face : faces) {
      // The distance is to the bounded face, not to its plane: a point level with the face but
      // outside its outline, or over an opening in it, is off the face.
      BRepExtrema_DistShapeShape d(v, face);
      if (d.IsDone()) distance = std::min(distance, d.Value());
    }
    // Written as a negated <= so that a NaN distance is refused too.
    if (!(distance <= 1e-6 * diagonal)) {
      why = "point off its face";
      return false;
    }
    // A through hole gets a length taken from the body's size instead of `depth_`: a diagonal of
    // 50 gives a cylinder 101 long.
    const double depth = through_ ? 2 * diagonal + 1 : depth_;
    const gp_Dir inward = plane.Axis().Direction().Reversed();
    BRepPrimAPI_MakeCylinder cylinder(gp_Ax2(point, inward), radius_, depth);
    cylinder.Build();
    if (!cylinder.IsDone()) {
      why = "the hole's cylinder could not be made";
      return false;
    }
    // The wall, then the bottom (the end face away from the point).
    std::vector<std::pair<std::string, TopoDS_Shape>> tool;
    TopoDS_Shape bottom;
    for (TopExp_Explorer x(cylinder.Shape(), TopAbs_FACE); x.More(); x.Next()) {
      BRepAdaptor_Surface s(TopoDS::Face(x.Current()));
      // Both end faces are planar, one at the point and one `depth` away, so half the depth tells
      // them apart: for a depth of 10 the distances are 0 and 10, against 5.
      if (s.GetType() == GeomAbs_Cylinder) tool.emplace_back("wall", x.Current());
      else if (s.GetType() == GeomAbs_Plane && s.Plane().Distance(point) > depth / 2) bottom = x.Current();
    }
    // A through hole's bottom is passed on as well. Boolean numbers the keys in this order before
    // it cuts, so the bottom has its number even when no such face is on the result.
    if (!bottom.IsNull()) tool.emplace_back("bottom", bottom);
    return Boolean(f, input, cylinder.Shape(), tool, true, out, why);
  }

 private:
  std::string on_;
  gp_Pnt point_;
  bool through_;
  double depth_;
  double radius_;
};

}  // namespace

std::unique_ptr<Operation> MakeHole(const Parameters& parameters) { return std::make_unique<Hole>(parameters); }

}  // namespace vok::modeler
