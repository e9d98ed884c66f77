// Pad and pocket: a sketch on a base plane (at an offset) or on a planar
// face, extruded by `length` (pad, fused) or `depth` against the face's
// normal (pocket, cut).
#include <algorithm>
#include <cmath>

#include "VOKPrtMeasure.h"
#include "VOKPrtShapeGeometry.h"
#include "VOKShapeParams.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopoDS_Vertex.hxx>
#include <GProp_GProps.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>

namespace vok::modeler {

namespace sp = vok::shapeparams;

namespace {

// The offset runs along the plane's normal: "ZX" at 5 has its origin at (0, 5, 0), its normal
// along Y and its own X along world Z. Any other text returns false with `frame` untouched, which
// Run takes to mean that the sketch lies on a face.
bool BasePlane(const std::string& on, double offset, gp_Ax3& frame) {
  if (on == "XY") frame = gp_Ax3(gp_Pnt(0, 0, offset), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
  else if (on == "YZ") frame = gp_Ax3(gp_Pnt(offset, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  else if (on == "ZX") frame = gp_Ax3(gp_Pnt(0, offset, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1));
  else return false;
  return true;
}

// The profile as a planar face in `frame`, its edges in the sketch's order.
bool Profile(const sp::Sketch& s, const gp_Ax3& frame, TopoDS_Face& face, std::vector<TopoDS_Edge>& edges,
             std::string& why) {
  gp_Trsf toWorld;
  toWorld.SetTransformation(frame);  // world -> frame
  // SetTransformation gives world to frame coordinates; the sketch's points need the way back,
  // hence the inversion.
  toWorld.Invert();
  auto at = [&](double x, double y) { return gp_Pnt(x, y, 0).Transformed(toWorld); };
  const auto& v = s.values;
  TopoDS_Wire wire;
  if (s.shape == sp::Sketch::Shape::Circle) {
    // A circle's values are its radius, then its centre.
    gp_Ax2 axis(at(v[1], v[2]), frame.Direction(), frame.XDirection());
    TopoDS_Edge e = BRepBuilderAPI_MakeEdge(gp_Circ(axis, v[0]));
    wire = BRepBuilderAPI_MakeWire(e);
  } else {
    BRepBuilderAPI_MakePolygon poly;
    if (s.shape == sp::Sketch::Shape::Rect) {
      // A rectangle's values are width, height and centre. The corners go round from the lowest x
      // and y: 10, 4, 0, 0 starts at (-5, -2) and goes on to (5, -2), (5, 2) and (-5, 2).
      const double hw = v[0] / 2, hh = v[1] / 2, cx = v[2], cy = v[3];
      poly.Add(at(cx - hw, cy - hh));
      poly.Add(at(cx + hw, cy - hh));
      poly.Add(at(cx + hw, cy + hh));
      poly.Add(at(cx - hw, cy + hh));
    } else {
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) poly.Add(at(v[i], v[i + 1]));
    }
    poly.Close();
    if (!poly.IsDone()) {
      why = "the sketch's polygon is degenerate";
      return false;
    }
    wire = poly.Wire();
  }
  BRepBuilderAPI_MakeFace mf(gp_Pln(frame), wire, true);
  if (!mf.IsDone()) {
    why = "the sketch makes no face";
    return false;
  }
  face = mf.Face();
  // The index of an edge in this list is its identity from here on: SidesOf stores it as
  // `position`, and Run uses it to pair each side's key with the faces the edge generates.
  for (BRepTools_WireExplorer x(wire); x.More(); x.Next()) edges.push_back(x.Current());
  GProp_GProps p;
  BRepGProp::SurfaceProperties(face, p);
  // A polygon can close and still enclose nothing, for instance when its points run out and back
  // along one line.
  if (std::fabs(p.Mass()) < 1e-12) {
    why = "the sketch encloses no area";
    return false;
  }
  return true;
}

// The profile's edges as sides in the sketch's coordinates (the frame's),
// each from its first vertex to its last along the wire.
std::vector<ProfileSide> SidesOf(const std::vector<TopoDS_Edge>& edges, const gp_Ax3& frame) {
  gp_Trsf toFrame;
  // Left as it is, world to frame, the opposite of what Profile needs. Sides are thus compared in
  // sketch coordinates, and moving the base plane does not change them.
  toFrame.SetTransformation(frame);
  std::vector<ProfileSide> sides;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    ProfileSide s;
    s.position = static_cast<int>(i);
    TopoDS_Vertex first, last;
    // The last argument makes the vertices follow the edge's orientation, so that one side's end
    // is the next one's start along the wire.
    TopExp::Vertices(edges[i], first, last, true);
    // An edge that starts and ends at the same vertex is closed, which in these sketches only the
    // circle's is.
    s.circle = first.IsSame(last);
    if (!first.IsNull() && !last.IsNull()) {
      const gp_Pnt a = BRep_Tool::Pnt(first).Transformed(toFrame), b = BRep_Tool::Pnt(last).Transformed(toFrame);
      s.x0 = a.X(), s.y0 = a.Y(), s.x1 = b.X(), s.y1 = b.Y();
    }
    sides.push_back(s);
  }
  return sides;
}

class PadOrPocket final : public Operation {
 public:
  // A pocket's depth is negated, so one extrusion along the normal serves both: a depth of 5
  // becomes an extent of -5, into the body below the face.
  PadOrPocket(bool pocket, const Parameters& p)
      : pocket_(pocket), on_(Param(p, "on")), offset_(Decimal(p, "offset")),
        extent_(pocket ? -Decimal(p, "depth") : Decimal(p, "length")) {
    sp::ParseSketch(Param(p, "sketch"), sketch_);
  }

  // Everything kept between runs in ShapeGeometry besides the names, that is the profile and the
  // ambiguous sides, is written only after Boolean has succeeded. A failed run therefore leaves
  // the last good profile as the one the next run matches against.
  bool Run(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) const override {
    gp_Ax3 frame;
    if (!BasePlane(on_, offset_, frame)) {
      std::vector<TopoDS_Face> faces;
      gp_Pln plane;
      if (!DesignatedFaces(f, input, on_, faces, why) || !PlaneOf(faces, on_, Diagonal(input.shape), plane, why))
        return false;
      // `offset_` plays no part here; it counts for a base plane only.
      frame = FrameOn(faces, plane);
    }
    TopoDS_Face profile;
    std::vector<TopoDS_Edge> edges;
    if (!Profile(sketch_, frame, profile, edges, why)) return false;
    BRepPrimAPI_MakePrism prism(profile, gp_Vec(frame.Direction()) * extent_);
    if (!prism.IsDone()) {
      why = "the extrusion failed";
      return false;
    }
    // Face.1 the start face, Face.2 the end face, Face.3... the sides: at
    // the first computation in the profile's order, later each keeps the key
    // of the side it continues (MatchSides).
    ShapeGeometry& g = *GeometryOf(f);
    ProfileOutline outline = Normalised(SidesOf(edges, frame));
    const ElementNames& names = g.names;
    int next = 1;
    // Gives the next "side.<n>" key that has no face number yet. `next` moves past each key handed
    // out, because those keys are not numbered until Boolean runs and `names` alone would offer
    // the same one twice.
    auto fresh = [&] {
      while (names.Find(ElementKind::Face, "side." + std::to_string(next))) ++next;
      return "side." + std::to_string(next++);
    };
    const std::vector<AmbiguousSide> ambiguous = MatchSides(g.profile, outline, fresh);
    // These point into `outline.sides`, so the outline must not be changed or moved until the
    // tool's faces are listed. Going by `position` finds the right edge whatever order the sides
    // are in.
    std::vector<const std::string*> keyOf(edges.size());
    for (const ProfileSide& s : outline.sides) keyOf[static_cast<std::size_t>(s.position)] = &s.key;
    // Start and end go in first because Boolean numbers new keys in the order of this list.
    std::vector<std::pair<std::string, TopoDS_Shape>> tool{{"start", prism.FirstShape()}, {"end", prism.LastShape()}};
    const ShapeHistory history(prism);
    for (std::size_t i = 0; i < edges.size(); ++i)
      for (const TopoDS_Shape& side : history.GeneratedFaces(edges[i])) tool.emplace_back(*keyOf[i], side);
    if (!Boolean(f, input, prism.Shape(), tool, pocket_, out, why)) return false;
    for (const AmbiguousSide& a : ambiguous) {
      // The lookup has to follow Boolean, which gives a key first used in this run its number.
      std::vector<int> merged{names.Find(ElementKind::Face, a.key)};
      for (const std::string& k : a.with) merged.push_back(names.Find(ElementKind::Face, k));
      std::sort(merged.begin(), merged.end());
      std::string reason = "one side of the profile continues";
      // Faces 3, 4 and 6 read "one side of the profile continues Face.3, Face.4 and Face.6".
      for (std::size_t k = 0; k < merged.size(); ++k)
        reason += std::string(k == 0 ? " " : k + 1 < merged.size() ? ", " : " and ") + "Face." +
                  std::to_string(merged[k]);
      // GoneOrAmbiguous shows this text when a later feature names the face and it is not found.
      g.ambiguous[names.Find(ElementKind::Face, a.key)] = reason;
    }
    g.profile = std::move(outline);
    return true;
  }

 private:
  bool pocket_;
  sp::Sketch sketch_;
  std::string on_;
  // Used with a base plane only.
  double offset_;
  double extent_;  // along the frame's normal
};

}  // namespace

std::unique_ptr<Operation> MakePadOrPocket(bool pocket, const Parameters& parameters) {
  return std::make_unique<PadOrPocket>(pocket, parameters);
}

}  // namespace vok::modeler
