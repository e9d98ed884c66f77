// What a feature's parameters designate in its input: the faces and edges
// named by "<feature>/Face.<n>" values, and the plane and frame of a face.
#include "VOKPrtShapeGeometry.h"

#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKShapeParams.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

namespace vok::modeler {

namespace sp = vok::shapeparams;

// A reason recorded under the number in `ambiguous` wins over the plain "gone". A feature without
// shape geometry has nowhere to record one, so it also gives "gone".
std::string GoneOrAmbiguous(const VOKPrtFeature& feature, int number) {
  const ShapeGeometry* g = GeometryOf(feature);
  if (g)
    if (auto it = g->ambiguous.find(number); it != g->ambiguous.end()) return "ambiguous: " + it->second;
  return "gone";
}

// One number can stand for several faces, since a face divided by a later operation keeps its
// number on each piece, so every match is appended. `faces` is not cleared here: pass it empty, or
// an old entry would count as a match.
bool DesignatedFaces(const VOKPrtFeature& f, const BodyState& input, const std::string& value,
                     std::vector<TopoDS_Face>& faces, std::string& why) {
  std::string owner;
  long number = 0;
  sp::ParseElement(value, "Face", owner, number);
  for (const Designation& d : input.faces)
    if (d.owner->Name() == owner && d.number == number) faces.push_back(TopoDS::Face(d.shape));
  if (!faces.empty()) return true;
  // Only to word the failure: a feature unknown to the part or in another body is told apart from
  // one whose face number has no face left in the input.
  const VOKPrtFeature* named = f.Part() ? f.Part()->FindFeature(owner) : nullptr;
  if (!named || named->Body() != f.Body()) why = owner + " is not a feature before " + f.Name() + " in its body";
  else why = "Face." + std::to_string(number) + " of " + owner + " is " + GoneOrAmbiguous(*named, int(number));
  return false;
}

// The faces must all lie in one plane and face the same way; the first sets the plane and the
// others are held against it. The distance allowed grows with the body: a diagonal of 100 lets a
// face lie 1e-4 off. With no faces it returns true and leaves `plane` unset, so DesignatedFaces
// has to succeed first.
bool PlaneOf(const std::vector<TopoDS_Face>& faces, const std::string& value, double diagonal, gp_Pln& plane,
             std::string& why) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    BRepAdaptor_Surface s(faces[i]);
    if (s.GetType() != GeomAbs_Plane) {
      why = value.substr(value.find('/') + 1) + " is not planar";
      return false;
    }
    // The plane takes the outward normal, not the surface's own axis, which may point into the
    // body. Hole drills against this direction and a pad grows along it.
    const gp_Pln p(s.Plane().Location(), OutwardNormal(faces[i], s.Plane()));
    if (i == 0) {
      plane = p;
      continue;
    }
    if (!p.Axis().Direction().IsEqual(plane.Axis().Direction(), 1e-9) ||
        plane.Distance(p.Location()) > 1e-6 * diagonal) {
      why = value.substr(value.find('/') + 1) + " is split";
      return false;
    }
  }
  return true;
}

// The origin is the centre of area of all the faces together, so it moves when their outline
// changes.
gp_Ax3 FrameOn(const std::vector<TopoDS_Face>& faces, const gp_Pln& plane) {
  TopoDS_Compound all;
  BRep_Builder b;
  b.MakeCompound(all);
  for (const TopoDS_Face& f : faces) b.Add(all, f);
  GProp_GProps p;
  BRepGProp::SurfaceProperties(all, p);
  const gp_Dir z = plane.Axis().Direction();
  gp_Vec x(1, 0, 0);
  // World X is projected into the plane, or world Y when the normal runs along X and the
  // projection would vanish. A normal of (0.6, 0, 0.8) leaves (0.64, 0, -0.48), which gp_Dir
  // scales to (0.8, 0, -0.6).
  if (x.Crossed(gp_Vec(z)).Magnitude() < 1e-6) x = gp_Vec(0, 1, 0);
  x -= gp_Vec(z) * x.Dot(gp_Vec(z));
  return gp_Ax3(p.CentreOfMass(), z, gp_Dir(x));
}

// Each entry of the comma-separated value must match at least one edge. The first that matches
// none ends the search, and `edges` then still holds what earlier entries found.
bool DesignatedEdges(const VOKPrtFeature& f, const BodyState& input, const std::string& value,
                     std::vector<TopoDS_Edge>& edges, std::string& why) {
  std::string_view rest = value;
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string owner;
    long number = 0;
    // At the last entry `comma` is npos, and substr(0, npos) takes all that is left.
    sp::ParseElement(rest.substr(0, comma), "Edge", owner, number);
    bool found = false;
    for (const Designation& d : input.edges)
      if (d.owner->Name() == owner && d.number == number) {
        edges.push_back(TopoDS::Edge(d.shape));
        found = true;
      }
    if (!found) {
      const VOKPrtFeature* named = f.Part() ? f.Part()->FindFeature(owner) : nullptr;
      if (!named || named->Body() != f.Body()) why = owner + " is not a feature before " + f.Name() + " in its body";
      else why = "Edge." + std::to_string(number) + " of " + owner + " is gone";
      return false;
    }
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace vok::modeler
