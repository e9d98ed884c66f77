// The modeler's geometry on Open CASCADE: the shapes of the geometric
// features, the names of their faces and edges through the operations'
// histories, files, and the view (mesh, ray picks, describe). The one source
// of the modeler that includes OCCT, so that its headers are compiled once.
//
// OCCT is kept inside: every entry point catches Standard_Failure (an
// operation fails with its message) and turns Standard_OutOfMemory into
// std::bad_alloc; nothing OCCT prints reaches the host's output (the default
// messenger's printers are removed, and what the readers write to standard
// output straight is captured).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <unordered_map>

#include "VOKIPrtElementFacts.h"
#include "VOKPrtFileReader.h"
#include "VOKPrtGeometry.h"
#include "VOKPrtGuard.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"
#include "VOKOutputFile.h"
#include "VOKShapeParams.h"

#include <APIHeaderSection_MakeHeader.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepExtrema_TriangleSet.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <BVH_Tree.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <NCollection_DataMap.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <StepBasic_Product.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

namespace vok::modeler {

namespace sp = vok::shapeparams;

// --- The feature's geometry ------------------------------------------------------

// One element a name designates: the name is (owner, number) and a face (or
// an edge) of a body's shape. A name designating several elements (a split
// face) has several entries; an element several names designate (merged
// faces) appears in several.
struct Designation {
  VOKPrtFeature* owner = nullptr;
  int number = 0;
  TopoDS_Shape shape;
};

// A body's shape after a feature, and what its names designate in it.
struct BodyState {
  TopoDS_Shape shape;
  std::vector<Designation> faces;
  std::vector<Designation> edges;
  // The volume of `shape`'s solids when the boolean that made it measured
  // it (NaN otherwise), so that the next boolean need not measure it again.
  double volume = std::numeric_limits<double>::quiet_NaN();
};

enum class GKind { Pad, Pocket, Hole, Fillet, Chamfer, Solid, Import };

struct FeatureGeometry {
  GKind kind = GKind::Solid;
  Parameters parameters;  // in the order of sp::KeysOf
  std::string origin;     // a solid's file, an import's source ("<part>/<feature>")
  // A solid's shape as loaded; an import's copy, moved; with the numbers of
  // its faces and edges (an import keeps its source's).
  TopoDS_Shape source;
  std::vector<Designation> sourceFaces, sourceEdges;  // owner null: numbered by `number`
  BodyState result;  // the last good result, when the feature HasResult()
  std::string failure;
  // Generation keys and the numbers bound to them; numbers are never reused.
  std::map<std::string, int> faceNumbers, edgeNumbers;
  int lastFace = 0, lastEdge = 0;
};

void FreeGeometry(FeatureGeometry* geometry) noexcept { delete geometry; }

namespace {

// Removes the default messenger's printers once: OCCT's readers and
// algorithms report through it, and the host's output is compared whole.
void Quiet() {
  static std::once_flag once;
  std::call_once(once, [] {
    const Handle(Message_Messenger)& m = Message::DefaultMessenger();
    m->ChangePrinters().Clear();
  });
}

// Captures what OCCT writes to std::cout straight while alive.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;

 private:
  std::ostringstream sink_;
  std::streambuf* old_;
};

std::string Num(double v) {
  if (std::fabs(v) < 5e-13) v = 0;  // no "-0", no noise around zero
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

std::string Vec(double x, double y, double z) { return "(" + Num(x) + ", " + Num(y) + ", " + Num(z) + ")"; }

// Constant time: the body keeps each feature's position.
const VOKPrtFeature* PreviousInBody(const VOKPrtFeature& f) {
  const VOKPrtBody* body = f.Body();
  return body ? body->Previous(f) : nullptr;
}

// The body's state after `f`: its result, or what came before it. Amortised
// constant time (the body keeps the last feature with a result per
// position), so that a body of many features without geometry costs no walk.
const BodyState& StateAfter(const VOKPrtFeature* f) {
  static const BodyState empty;
  if (!f) return empty;
  if (f->HasResult() && f->Geometry()) return f->Geometry()->result;
  const VOKPrtFeature* last = f->Body() ? f->Body()->LastWithResult(*f) : nullptr;
  return last && last->Geometry() ? last->Geometry()->result : empty;
}

const BodyState& CurrentState(const VOKPrtBody& body) {
  return body.Features().empty() ? StateAfter(nullptr) : StateAfter(body.Features().back());
}

// The feature's position in its part (constant time); orphans last.
std::size_t FeatureIndex(const VOKPrtFeature* f) {
  if (!f || !f->Part()) return std::numeric_limits<std::size_t>::max();
  return f->IndexInPart();
}

// The name to show for an element several names designate: the lower
// feature, then the lower number.
bool Before(const Designation& a, const Designation& b) {
  const std::size_t fa = FeatureIndex(a.owner), fb = FeatureIndex(b.owner);
  return fa != fb ? fa < fb : a.number < b.number;
}

std::string NameText(const Designation& d, const char* stem) {
  return d.owner->Name() + "/" + stem + "." + std::to_string(d.number);
}

// The number bound to a key of `feature`, bound now when new.
int Number(VOKPrtFeature& feature, bool face, const std::string& key) {
  FeatureGeometry& g = *feature.Geometry();
  auto& numbers = face ? g.faceNumbers : g.edgeNumbers;
  auto it = numbers.find(key);
  if (it != numbers.end()) return it->second;
  int& last = face ? g.lastFace : g.lastEdge;
  numbers.emplace(key, last + 1);
  feature.AddSubElements(face ? 1 : 0, face ? 0 : 1);  // Face.<last + 1> or Edge.<last + 1>
  return ++last;
}

bool IsSeamOrDegenerated(const TopoDS_Edge& e, const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces) {
  if (BRep_Tool::Degenerated(e)) return true;
  const int at = edgeFaces.FindIndex(e);
  if (at == 0) return false;
  for (TopTools_ListIteratorOfListOfShape it(edgeFaces(at)); it.More(); it.Next())
    if (BRep_Tool::IsClosed(e, TopoDS::Face(it.Value()))) return true;
  return false;
}

// What `in` designates after an operation: an element it deleted goes, one it
// modified becomes its images that are in the result, one it left stays when
// it is in the result.
void Carry(const std::vector<Designation>& in, BRepBuilderAPI_MakeShape& op, const TopTools_IndexedMapOfShape& present,
           std::vector<Designation>& out) {
  auto add = [&](const Designation& d, const TopoDS_Shape& s) {
    const int at = present.FindIndex(s);
    if (at == 0) return;
    const TopoDS_Shape& kept = present(at);
    for (const Designation& o : out)
      if (o.owner == d.owner && o.number == d.number && o.shape.IsSame(kept)) return;
    out.push_back({d.owner, d.number, kept});
  };
  for (const Designation& d : in) {
    if (op.IsDeleted(d.shape)) continue;
    const TopTools_ListOfShape& images = op.Modified(d.shape);
    if (images.IsEmpty()) {
      add(d, d.shape);
      continue;
    }
    for (TopTools_ListIteratorOfListOfShape it(images); it.More(); it.Next()) add(d, it.Value());
  }
}

// Binds `key` of `feature` to a given number (a loaded or copied element
// keeps its number), unless the key has one already.
void BindNumber(VOKPrtFeature& feature, bool face, const std::string& key, int number) {
  FeatureGeometry& g = *feature.Geometry();
  auto& numbers = face ? g.faceNumbers : g.edgeNumbers;
  if (numbers.count(key)) return;
  numbers.emplace(key, number);
  int& last = face ? g.lastFace : g.lastEdge;
  while (last < number) {
    feature.AddSubElements(face ? 1 : 0, face ? 0 : 1);
    ++last;
  }
}

// Names what no name designates yet in `state`: faces as "extra.<k>" in the
// order of TopExp::MapShapes, owned by `feature`, whose operation made them.
// Then every edge (seams and degenerated ones aside) by the names of the
// faces it joins, with an index for the second and later edge between the
// same faces: owned by the later feature of those faces (a section edge of a
// boolean by the feature that made it), so that an edge keeps its name as
// long as its faces keep theirs. `seeds` are edges of `feature` with the
// numbers they must keep (a loaded solid's, an import's).
void NameTheRest(VOKPrtFeature& feature, BodyState& state, const std::vector<Designation>& seeds = {}) {
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(state.shape, TopAbs_FACE, faces);
  TopExp::MapShapes(state.shape, TopAbs_EDGE, edges);
  std::vector<const Designation*> best(static_cast<std::size_t>(faces.Extent()) + 1, nullptr);
  for (const Designation& d : state.faces) {
    const int at = faces.FindIndex(d.shape);
    if (at && (!best[at] || Before(d, *best[at]))) best[at] = &d;
  }
  int extra = 0;
  for (int i = 1; i <= faces.Extent(); ++i)
    if (!best[i]) {
      ++extra;
      state.faces.push_back({&feature, Number(feature, true, "extra." + std::to_string(extra)), faces(i)});
    }
  // Again: the vector moved, and the new names count for the edges' keys.
  best.assign(best.size(), nullptr);
  for (const Designation& d : state.faces) {
    const int at = faces.FindIndex(d.shape);
    if (at && (!best[at] || Before(d, *best[at]))) best[at] = &d;
  }
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(state.shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  struct Keyed {
    int at;
    VOKPrtFeature* owner;
    std::string key;
  };
  std::vector<Keyed> keyed;
  std::vector<int> keyedAt(static_cast<std::size_t>(edges.Extent()) + 1, -1);
  std::map<std::string, int> seen;
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(edges(i));
    if (IsSeamOrDegenerated(e, edgeFaces)) continue;
    std::vector<std::string> sides;
    VOKPrtFeature* owner = nullptr;
    if (const int at = edgeFaces.FindIndex(e))
      for (TopTools_ListIteratorOfListOfShape it(edgeFaces(at)); it.More(); it.Next())
        if (const int f = faces.FindIndex(it.Value()); f && best[f]) {
          sides.push_back(NameText(*best[f], "Face"));
          if (!owner || FeatureIndex(best[f]->owner) > FeatureIndex(owner)) owner = best[f]->owner;
        }
    std::sort(sides.begin(), sides.end());
    sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
    std::string key = "edge:";
    for (std::size_t k = 0; k < sides.size(); ++k) key += (k ? "|" : "") + sides[k];
    const int n = ++seen[key];
    if (n > 1) key += "#" + std::to_string(n);
    keyedAt[i] = static_cast<int>(keyed.size());
    keyed.push_back({i, owner ? owner : &feature, std::move(key)});
  }
  for (const Designation& d : seeds)
    if (const int at = edges.FindIndex(d.shape); at && keyedAt[at] >= 0) {
      const Keyed& k = keyed[static_cast<std::size_t>(keyedAt[at])];
      if (k.owner == &feature) BindNumber(feature, false, k.key, d.number);
    }
  state.edges.clear();
  for (const Keyed& k : keyed) state.edges.push_back({k.owner, Number(*k.owner, false, k.key), edges(k.at)});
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

// --- Operations -------------------------------------------------------------------

std::string Param(const FeatureGeometry& g, std::string_view key) {
  for (const auto& [k, v] : g.parameters)
    if (k == key) return v;
  return {};
}

double Decimal(const FeatureGeometry& g, std::string_view key, double otherwise = 0) {
  double d = otherwise;
  sp::ParseDecimal(Param(g, key), d);
  return d;
}

// The faces a "<feature>/Face.<n>" value designates in `input`.
bool DesignatedFaces(const VOKPrtFeature& f, const BodyState& input, const std::string& value,
                     std::vector<TopoDS_Face>& faces, std::string& why) {
  std::string owner;
  long number = 0;
  sp::ParseElement(value, "Face", owner, number);
  for (const Designation& d : input.faces)
    if (d.owner->Name() == owner && d.number == number) faces.push_back(TopoDS::Face(d.shape));
  if (!faces.empty()) return true;
  const VOKPrtFeature* named = f.Part() ? f.Part()->FindFeature(owner) : nullptr;
  if (!named || named->Body() != f.Body()) why = owner + " is not a feature before " + f.Name() + " in its body";
  else why = "Face." + std::to_string(number) + " of " + owner + " is gone";
  return false;
}

// The outward normal of a planar face: its surface's normal, X ^ Y of the
// plane's frame, turned by the face's orientation in its shell. The frame's
// main direction is not enough: a left-handed frame (the planes a chamfer
// makes can have one) has its main direction opposite to X ^ Y.
gp_Dir OutwardNormal(const TopoDS_Face& face, const gp_Pln& plane) {
  const gp_Ax3& ax = plane.Position();
  gp_Dir n = ax.XDirection().Crossed(ax.YDirection());
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  return n;
}

// The plane of `faces`, which must be one plane (coplanar pieces of a split
// face count as one); a right-handed frame, its main direction the outward
// normal.
bool PlaneOf(const std::vector<TopoDS_Face>& faces, const std::string& value, double diagonal, gp_Pln& plane,
             std::string& why) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    BRepAdaptor_Surface s(faces[i]);
    if (s.GetType() != GeomAbs_Plane) {
      why = value.substr(value.find('/') + 1) + " is not planar";
      return false;
    }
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

// The frame on a face: its centre of mass, Z its outward normal, X the world
// X projected onto it (world Y when X is within 1e-6 of the normal).
gp_Ax3 FrameOn(const std::vector<TopoDS_Face>& faces, const gp_Pln& plane) {
  TopoDS_Compound all;
  BRep_Builder b;
  b.MakeCompound(all);
  for (const TopoDS_Face& f : faces) b.Add(all, f);
  GProp_GProps p;
  BRepGProp::SurfaceProperties(all, p);
  const gp_Dir z = plane.Axis().Direction();
  gp_Vec x(1, 0, 0);
  if (x.Crossed(gp_Vec(z)).Magnitude() < 1e-6) x = gp_Vec(0, 1, 0);
  x -= gp_Vec(z) * x.Dot(gp_Vec(z));
  return gp_Ax3(p.CentreOfMass(), z, gp_Dir(x));
}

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
  toWorld.Invert();
  auto at = [&](double x, double y) { return gp_Pnt(x, y, 0).Transformed(toWorld); };
  const auto& v = s.values;
  TopoDS_Wire wire;
  if (s.shape == sp::Sketch::Shape::Circle) {
    gp_Ax2 axis(at(v[1], v[2]), frame.Direction(), frame.XDirection());
    TopoDS_Edge e = BRepBuilderAPI_MakeEdge(gp_Circ(axis, v[0]));
    wire = BRepBuilderAPI_MakeWire(e);
  } else {
    BRepBuilderAPI_MakePolygon poly;
    if (s.shape == sp::Sketch::Shape::Rect) {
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
  for (BRepTools_WireExplorer x(wire); x.More(); x.Next()) edges.push_back(x.Current());
  GProp_GProps p;
  BRepGProp::SurfaceProperties(face, p);
  if (std::fabs(p.Mass()) < 1e-12) {
    why = "the sketch encloses no area";
    return false;
  }
  return true;
}

std::string Figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Whether a boolean's result holds the volume it must. With the volumes of
// the body before (B), of the tool (T) and of the result (R), and C the
// common part (0 <= C <= min(B, T)): a cut leaves R = B - C, a fusion
// R = B + T - C, and C = 0 when their boxes are apart. Open CASCADE reports
// some wrong results as done (faces split, the volume unchanged; a far tool
// fused with the wrong volume), and the history alone does not show them.
// Volumes of these solids are measured to about 1e-15 of their size; a
// change below 1e-12 of it counts as none, and a result more than 1e-7 off
// its bounds as wrong. A fusion that adds nothing is sound only when some of
// its tool's faces are on the result (`toolKept`): the tool lies on the
// body's own faces, which then merge; none kept means it lies inside.
bool CredibleVolume(const std::string& kind, const BodyState& input, const TopoDS_Shape& tool, bool cut,
                    bool toolKept, BodyState& out, std::string& why) {
  const double before = std::isnan(input.volume) ? VolumeOf(input.shape) : input.volume;
  const double toolVolume = std::fabs(VolumeOf(tool));
  const double after = VolumeOf(out.shape);
  out.volume = after;
  const double scale = std::fabs(before) + std::fabs(after);
  const double slack = 1e-7 * (scale + toolVolume);
  const double change = cut ? before - after : after - before;
  if (!(change > 1e-12 * scale) && (cut || !toolKept)) {
    why = "the " + kind + (cut ? " removes nothing" : " adds nothing") + " measurable: volume " + Figure(before) +
          " before, " + Figure(after) + " after";
    return false;
  }
  bool apart = false;
  if (!cut) {
    Bnd_Box a, b;
    BRepBndLib::Add(input.shape, a, false);
    BRepBndLib::Add(tool, b, false);
    apart = a.IsOut(b);
  }
  const double expected = apart ? before + toolVolume : std::numeric_limits<double>::quiet_NaN();
  const bool wrong = cut ? change > toolVolume + slack
                         : change > toolVolume + slack || after < toolVolume - slack ||
                               (apart && std::fabs(after - expected) > slack);
  if (wrong) {
    why = "the " + kind + "'s result is wrong: volume " + Figure(after) + " after " + Figure(before) +
          " with a tool of " + Figure(toolVolume);
    if (apart) why += " apart from the body (" + Figure(expected) + " expected)";
    return false;
  }
  return true;
}

// Combines `input` with `tool` (fuse or cut) and names the result: the
// input's names carried through the boolean, then the tool's keys.
bool Boolean(VOKPrtFeature& f, const BodyState& input, const TopoDS_Shape& tool,
             const std::vector<std::pair<std::string, TopoDS_Shape>>& toolFaces, bool cut, BodyState& out,
             std::string& why) {
  // Numbers for the tool's keys first, in their documented order.
  std::vector<Designation> own;
  for (const auto& [key, face] : toolFaces) own.push_back({&f, Number(f, true, key), face});
  if (input.shape.IsNull() || !HasSolid(input.shape)) {
    if (cut) {
      why = "nothing to cut: the body has no solid before " + f.Name();
      return false;
    }
    out.shape = tool;
    // The tool's faces as the solid orients them (the prism's start face,
    // for one, is the profile as drawn, facing along Z).
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(out.shape, TopAbs_FACE, faces);
    for (const Designation& d : own)
      if (const int at = faces.FindIndex(d.shape)) out.faces.push_back({d.owner, d.number, faces(at)});
    NameTheRest(f, out);
    return true;
  }
  std::unique_ptr<BRepAlgoAPI_BooleanOperation> op;
  if (cut) op = std::make_unique<BRepAlgoAPI_Cut>(input.shape, tool);
  else op = std::make_unique<BRepAlgoAPI_Fuse>(input.shape, tool);
  if (!op->IsDone() || op->HasErrors()) {
    std::ostringstream text;
    op->DumpErrors(text);
    why = "the boolean operation failed";
    if (std::string t = text.str(); !t.empty()) {
      while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
      for (char& c : t)
        if (c == '\n') c = ' ';
      why += " (" + t + ")";
    }
    return false;
  }
  out.shape = op->Shape();
  if (!HasSolid(out.shape)) {
    why = cut ? "the cut leaves no solid" : "the fusion gives no solid";
    return false;
  }
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(out.shape, TopAbs_FACE, faces);
  Carry(input.faces, *op, faces, out.faces);
  const std::size_t inputNames = out.faces.size();
  Carry(own, *op, faces, out.faces);
  // A cut that removes nothing leaves none of its tool's faces and changes
  // none of the body's (OCCT reports it done): the history says so without
  // measuring volumes.
  if (cut && out.faces.size() == inputNames) {
    bool touched = false;
    TopTools_IndexedMapOfShape before;
    TopExp::MapShapes(input.shape, TopAbs_FACE, before);
    for (int i = 1; i <= before.Extent() && !touched; ++i)
      touched = op->IsDeleted(before(i)) || !op->Modified(before(i)).IsEmpty();
    if (!touched) {
      why = "the " + KindOf(f) + " cuts nothing";
      return false;
    }
  }
  if (!CredibleVolume(KindOf(f), input, tool, cut, out.faces.size() > inputNames, out, why)) return false;
  NameTheRest(f, out);
  return true;
}

bool PadOrPocket(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) {
  const FeatureGeometry& g = *f.Geometry();
  const bool pocket = g.kind == GKind::Pocket;
  sp::Sketch sketch;
  sp::ParseSketch(Param(g, "sketch"), sketch);
  const std::string on = Param(g, "on");
  gp_Ax3 frame;
  if (!BasePlane(on, Decimal(g, "offset"), frame)) {
    std::vector<TopoDS_Face> faces;
    gp_Pln plane;
    if (!DesignatedFaces(f, input, on, faces, why) || !PlaneOf(faces, on, Diagonal(input.shape), plane, why))
      return false;
    frame = FrameOn(faces, plane);
  }
  TopoDS_Face profile;
  std::vector<TopoDS_Edge> edges;
  if (!Profile(sketch, frame, profile, edges, why)) return false;
  const double extent = pocket ? -Decimal(g, "depth") : Decimal(g, "length");
  BRepPrimAPI_MakePrism prism(profile, gp_Vec(frame.Direction()) * extent);
  if (!prism.IsDone()) {
    why = "the extrusion failed";
    return false;
  }
  // Face.1 the start face, Face.2 the end face, Face.3... the sides of the
  // profile's edges in order.
  std::vector<std::pair<std::string, TopoDS_Shape>> tool{{"start", prism.FirstShape()}, {"end", prism.LastShape()}};
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (TopTools_ListIteratorOfListOfShape it(prism.Generated(edges[i])); it.More(); it.Next())
      if (it.Value().ShapeType() == TopAbs_FACE) tool.emplace_back("side." + std::to_string(i + 1), it.Value());
  return Boolean(f, input, prism.Shape(), tool, pocket, out, why);
}

bool Hole(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) {
  const FeatureGeometry& g = *f.Geometry();
  const std::string on = Param(g, "on");
  std::vector<TopoDS_Face> faces;
  gp_Pln plane;
  const double diagonal = Diagonal(input.shape);
  if (!DesignatedFaces(f, input, on, faces, why) || !PlaneOf(faces, on, diagonal, plane, why)) return false;
  std::vector<double> at;
  sp::ParseDecimals(Param(g, "at"), at);
  const gp_Pnt point(at[0], at[1], at[2]);
  double distance = std::numeric_limits<double>::infinity();
  TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(point);
  for (const TopoDS_Face& face : faces) {
    BRepExtrema_DistShapeShape d(v, face);
    if (d.IsDone()) distance = std::min(distance, d.Value());
  }
  if (!(distance <= 1e-6 * diagonal)) {
    why = "point off its face";
    return false;
  }
  const std::string depthText = Param(g, "depth");
  const double depth = depthText == "through" ? 2 * diagonal + 1 : Decimal(g, "depth");
  const gp_Dir inward = plane.Axis().Direction().Reversed();
  BRepPrimAPI_MakeCylinder cylinder(gp_Ax2(point, inward), Decimal(g, "diameter") / 2, depth);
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
    if (s.GetType() == GeomAbs_Cylinder) tool.emplace_back("wall", x.Current());
    else if (s.GetType() == GeomAbs_Plane && s.Plane().Distance(point) > depth / 2) bottom = x.Current();
  }
  if (!bottom.IsNull()) tool.emplace_back("bottom", bottom);
  return Boolean(f, input, cylinder.Shape(), tool, true, out, why);
}

// The edges named by an `edges` value in `input`.
bool DesignatedEdges(const VOKPrtFeature& f, const BodyState& input, const std::string& value,
                     std::vector<TopoDS_Edge>& edges, std::string& why) {
  std::string_view rest = value;
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string owner;
    long number = 0;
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

const char* FilletStatus(ChFiDS_ErrorStatus s) {
  switch (s) {
    case ChFiDS_Ok: return "ChFiDS_Ok";
    case ChFiDS_Error: return "ChFiDS_Error";
    case ChFiDS_WalkingFailure: return "ChFiDS_WalkingFailure";
    case ChFiDS_StartsolFailure: return "ChFiDS_StartsolFailure";
    case ChFiDS_TwistedSurface: return "ChFiDS_TwistedSurface";
  }
  return "unknown status";
}

template <class Maker>
bool Blend(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) {
  const FeatureGeometry& g = *f.Geometry();
  const bool fillet = g.kind == GKind::Fillet;
  const char* what = fillet ? "fillet" : "chamfer";
  if (!HasSolid(input.shape)) {
    why = std::string("nothing to ") + what + ": the body has no solid before " + f.Name();
    return false;
  }
  std::vector<TopoDS_Edge> edges;
  // Sorted listing order: the face made from each listed edge, in order.
  std::vector<std::string> listed;
  if (!DesignatedEdges(f, input, Param(g, "edges"), edges, why)) return false;
  Maker maker(input.shape);
  const double size = Decimal(g, fillet ? "radius" : "distance");
  for (const TopoDS_Edge& e : edges) maker.Add(size, e);
  maker.Build();
  if (!maker.IsDone()) {
    why = std::string("the ") + what + " failed";
    if constexpr (std::is_same_v<Maker, BRepFilletAPI_MakeFillet>)
      if (maker.NbFaultyContours() > 0)
        why += " (" + std::string(FilletStatus(maker.StripeStatus(maker.FaultyContour(1)))) + ")";
    return false;
  }
  out.shape = maker.Shape();
  if (!HasSolid(out.shape) || !BRepCheck_Analyzer(out.shape).IsValid()) {
    why = std::string("the ") + what + " gives no valid solid (too large?)";
    return false;
  }
  std::vector<Designation> own;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const int n = Number(f, true, "edge." + std::to_string(i + 1));
    for (TopTools_ListIteratorOfListOfShape it(maker.Generated(edges[i])); it.More(); it.Next())
      if (it.Value().ShapeType() == TopAbs_FACE) own.push_back({&f, n, it.Value()});
  }
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(out.shape, TopAbs_FACE, faces);
  for (const Designation& d : own)
    if (const int at = faces.FindIndex(d.shape)) out.faces.push_back({d.owner, d.number, faces(at)});
  Carry(input.faces, maker, faces, out.faces);
  NameTheRest(f, out);
  return true;
}

// A solid from a file, or an import's copy fused into the body: the source's
// faces and edges keep their numbers.
bool FromSource(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) {
  FeatureGeometry& g = *f.Geometry();
  std::vector<Designation> faces, edges;
  if (g.kind == GKind::Solid) {
    // A loaded solid's numbers are its MapShapes order: worked out again
    // rather than kept, so that a loaded part holds its shape and little else.
    TopTools_IndexedMapOfShape fm, em;
    TopExp::MapShapes(g.source, TopAbs_FACE, fm);
    TopExp::MapShapes(g.source, TopAbs_EDGE, em);
    faces.reserve(static_cast<std::size_t>(fm.Extent()));
    edges.reserve(static_cast<std::size_t>(em.Extent()));
    if (g.lastFace < fm.Extent()) BindNumber(f, true, "source", fm.Extent());
    for (int i = 1; i <= fm.Extent(); ++i) faces.push_back({&f, i, fm(i)});
    for (int i = 1; i <= em.Extent(); ++i) edges.push_back({&f, i, em(i)});
  } else {
    for (const Designation& d : g.sourceFaces) {
      BindNumber(f, true, "source." + std::to_string(d.number), d.number);
      faces.push_back({&f, d.number, d.shape});
    }
    for (const Designation& d : g.sourceEdges) edges.push_back({&f, d.number, d.shape});
  }
  if (input.shape.IsNull() || !HasSolid(input.shape) || g.kind == GKind::Solid) {
    out.shape = g.source;
    out.faces = faces;
    if (g.kind == GKind::Import && !input.shape.IsNull()) {  // a body of faces only: kept beside the copy
      TopoDS_Compound both;
      BRep_Builder b;
      b.MakeCompound(both);
      b.Add(both, input.shape);
      b.Add(both, g.source);
      out.shape = both;
      out.faces.insert(out.faces.end(), input.faces.begin(), input.faces.end());
    }
    NameTheRest(f, out, edges);
    return true;
  }
  BRepAlgoAPI_Fuse op(input.shape, g.source);
  if (!op.IsDone() || op.HasErrors()) {
    why = "the fusion of the copy failed";
    return false;
  }
  out.shape = op.Shape();
  TopTools_IndexedMapOfShape all, allEdges;
  TopExp::MapShapes(out.shape, TopAbs_FACE, all);
  TopExp::MapShapes(out.shape, TopAbs_EDGE, allEdges);
  Carry(input.faces, op, all, out.faces);
  Carry(faces, op, all, out.faces);
  std::vector<Designation> seeds;
  Carry(edges, op, allEdges, seeds);
  NameTheRest(f, out, seeds);
  return true;
}


}  // namespace

bool ComputeFeature(VOKPrtFeature& f, std::string& why) {
  FeatureGeometry* g = f.Geometry();
  if (!g) return true;
  const BodyState& input = StateAfter(PreviousInBody(f));
  BodyState out;
  bool ok = Guarded(why, [&] {
    switch (g->kind) {
      case GKind::Pad:
      case GKind::Pocket: return PadOrPocket(f, input, out, why);
      case GKind::Hole: return Hole(f, input, out, why);
      case GKind::Fillet: return Blend<BRepFilletAPI_MakeFillet>(f, input, out, why);
      case GKind::Chamfer: return Blend<BRepFilletAPI_MakeChamfer>(f, input, out, why);
      case GKind::Solid:
      case GKind::Import: return FromSource(f, input, out, why);
    }
    return false;
  });
  if (!ok) {
    if (why.empty()) why = "the operation failed";
    g->failure = why;
    return false;
  }
  g->result = std::move(out);
  f.SetHasResult(true);
  g->failure.clear();
  return true;
}

// --- Making features ----------------------------------------------------------------

namespace {

bool CheckParameters(sp::Kind kind, const Parameters& parameters, VOKPrtPart& part, std::string& error,
                     Parameters& ordered, std::vector<VOKPrtFeature*>& named) {
  for (const auto& [k, v] : parameters)
    if (!sp::CheckValue(kind, k, v, error)) return false;
  for (const sp::KeySpec& spec : sp::KeysOf(kind)) {
    const std::pair<std::string, std::string>* found = nullptr;
    for (const auto& p : parameters)
      if (p.first == spec.key) found = &p;
    if (!found) {
      if (spec.required) {
        error = "a " + std::string(sp::KindName(kind)) + " needs " + std::string(spec.key) + "=";
        return false;
      }
      continue;
    }
    if (spec.key == "offset" && kind != sp::Kind::Hole) {
      std::string on;
      for (const auto& p : parameters)
        if (p.first == "on") on = p.second;
      if (on != "XY" && on != "YZ" && on != "ZX") {
        error = "offset= goes with a base plane (XY, YZ, ZX) only";
        return false;
      }
    }
    for (const std::string& name : sp::FeaturesNamed(spec.key, found->second)) {
      VOKPrtFeature* input = part.FindFeature(name);
      if (!input) {
        error = "no feature " + name + " in " + part.Name();
        return false;
      }
      named.push_back(input);
    }
    ordered.push_back(*found);
  }
  return true;
}

GKind FromKind(sp::Kind k) {
  switch (k) {
    case sp::Kind::Pad: return GKind::Pad;
    case sp::Kind::Pocket: return GKind::Pocket;
    case sp::Kind::Hole: return GKind::Hole;
    case sp::Kind::Fillet: return GKind::Fillet;
    case sp::Kind::Chamfer: return GKind::Chamfer;
  }
  return GKind::Pad;
}

bool ToKind(GKind g, sp::Kind& k) {
  switch (g) {
    case GKind::Pad: k = sp::Kind::Pad; return true;
    case GKind::Pocket: k = sp::Kind::Pocket; return true;
    case GKind::Hole: k = sp::Kind::Hole; return true;
    case GKind::Fillet: k = sp::Kind::Fillet; return true;
    case GKind::Chamfer: k = sp::Kind::Chamfer; return true;
    default: return false;
  }
}

}  // namespace

VOKPrtFeature* AddShapeFeature(VOKPrtBody& body, const std::string& name, std::string_view kind,
                               const Parameters& parameters, std::string& error) {
  sp::Kind k;
  VOKPrtPart* part = body.Part();
  if (!part) {
    error = "the body is not in a part";
    return nullptr;
  }
  if (!sp::KindOf(kind, k)) {
    error = "unknown kind " + std::string(kind);
    return nullptr;
  }
  Parameters ordered;
  std::vector<VOKPrtFeature*> named;
  if (!CheckParameters(k, parameters, *part, error, ordered, named)) return nullptr;
  auto geometry = std::make_unique<FeatureGeometry>();
  geometry->kind = FromKind(k);
  geometry->parameters = std::move(ordered);
  VOKPrtFeature* previous = body.Features().empty() ? nullptr : body.Features().back();
  VOKPrtFeature* f = body.AddFeature(name);
  if (!f) {
    error = "cannot make feature " + name + " (its name is taken in " + part->Name() + ")";
    return nullptr;
  }
  f->SetGeometry(geometry.release());
  f->AddInput(previous);
  for (VOKPrtFeature* input : named) f->AddInput(input);
  return f;
}

bool SetParameter(VOKPrtFeature& f, const std::string& key, const std::string& value, std::string& error) {
  FeatureGeometry* g = f.Geometry();
  sp::Kind k;
  if (!g || !ToKind(g->kind, k)) {
    error = f.Name() + " has no parameters to set";
    return false;
  }
  if (!sp::CheckValue(k, key, value, error)) return false;
  Parameters changed = g->parameters;
  bool replaced = false;
  for (auto& p : changed)
    if (p.first == key) p.second = value, replaced = true;
  if (!replaced) changed.emplace_back(key, value);
  Parameters ordered;
  std::vector<VOKPrtFeature*> named;
  if (!CheckParameters(k, changed, *f.Part(), error, ordered, named)) return false;
  for (VOKPrtFeature* input : named) f.AddInput(input);
  g->parameters = std::move(ordered);
  f.Modify();
  return true;
}

std::string KindOf(const VOKPrtFeature& f) {
  const FeatureGeometry* g = f.Geometry();
  if (!g) return {};
  sp::Kind k;
  if (ToKind(g->kind, k)) return std::string(sp::KindName(k));
  return g->kind == GKind::Solid ? "solid" : "import";
}

Parameters ParametersOf(const VOKPrtFeature& f) {
  const FeatureGeometry* g = f.Geometry();
  return g ? g->parameters : Parameters();
}

bool IsRigid(const double c[12]) noexcept {
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(c[i])) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += c[i * 4 + k] * c[j * 4 + k];
      if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > 1e-9) return false;
    }
  const double det = c[0] * (c[5] * c[10] - c[6] * c[9]) - c[1] * (c[4] * c[10] - c[6] * c[8]) +
                     c[2] * (c[4] * c[9] - c[5] * c[8]);
  return std::fabs(det - 1) <= 1e-9;
}

bool HasShapeToCopy(const VOKPrtFeature& source) { return !StateAfter(&source).shape.IsNull(); }

VOKPrtFeature* MakeImportCopy(const VOKPrtFeature& source, const std::function<VOKPrtFeature*()>& addCopy,
                              const double transform[12], std::string& why) {
  if (!source.Geometry()) {
    why = source.Name() + " has no geometry";
    return nullptr;
  }
  const BodyState& state = StateAfter(&source);
  if (state.shape.IsNull()) {
    why = source.Name() + " has no shape to copy";
    return nullptr;
  }
  if (!IsRigid(transform)) {
    why = "the transformation is not rigid";
    return nullptr;
  }
  auto geometry = std::make_unique<FeatureGeometry>();
  geometry->kind = GKind::Import;
  geometry->origin = (source.Part() ? source.Part()->Name() : std::string("?")) + "/" + source.Name();
  bool ok = Guarded(why, [&] {
    gp_Trsf t;
    // SetValues drops a shear without a word: IsRigid checked it first.
    t.SetValues(transform[0], transform[1], transform[2], transform[3], transform[4], transform[5], transform[6],
                transform[7], transform[8], transform[9], transform[10], transform[11]);
    BRepBuilderAPI_Transform moved(state.shape, t, true);
    if (!moved.IsDone()) {
      why = "the copy could not be moved";
      return false;
    }
    geometry->source = moved.Shape();
    TopTools_IndexedMapOfShape faces, edges;
    TopExp::MapShapes(geometry->source, TopAbs_FACE, faces);
    TopExp::MapShapes(geometry->source, TopAbs_EDGE, edges);
    // The source feature's names come along with their numbers.
    auto carry = [&](const std::vector<Designation>& from, const TopTools_IndexedMapOfShape& present,
                     std::vector<Designation>& to) {
      for (const Designation& d : from) {
        if (d.owner != &source) continue;
        const TopTools_ListOfShape& images = moved.Modified(d.shape);
        for (TopTools_ListIteratorOfListOfShape it(images); it.More(); it.Next())
          if (const int at = present.FindIndex(it.Value())) to.push_back({nullptr, d.number, present(at)});
      }
    };
    carry(state.faces, faces, geometry->sourceFaces);
    carry(state.edges, edges, geometry->sourceEdges);
    return true;
  });
  if (!ok) return nullptr;
  VOKPrtFeature* made = addCopy();
  if (!made) {
    why = "the copy's name is taken";
    return nullptr;
  }
  VOKPrtFeature& copy = *made;
  copy.SetGeometry(geometry.release());
  // The copy's faces and edges exist from now on, numbered as the source's
  // (a number gone in the source is gone in the copy); what the copied solid
  // has besides comes after them.
  for (int n = 1; n <= source.Geometry()->lastFace; ++n) BindNumber(copy, true, "source." + std::to_string(n), n);
  for (int n = 1; n <= source.Geometry()->lastEdge; ++n) BindNumber(copy, false, "source." + std::to_string(n), n);
  return made;
}

// --- Files ---------------------------------------------------------------------------

VOKPrtPart* LoadPart(const std::string& name, const std::string& file, std::uint64_t maxBytes, std::string& reason) {
  return LoadPart(name, file, maxBytes, ReaderLimits{}, reason);
}

VOKPrtPart* LoadPart(const std::string& name, const std::string& file, std::uint64_t maxBytes,
                     const ReaderLimits& limits, std::string& reason) {
  TopoDS_Shape shape;
  if (!Guarded(reason, [&] { return ReadShapeFile(file, maxBytes, limits, shape, reason); })) {
    if (reason.empty()) reason = "cannot be read";
    return nullptr;
  }
  VOKPrtPart* part = VOKPrtPart::Create(name);
  if (!part) throw std::bad_alloc();
  try {
    VOKPrtBody* body = part->AddBody("PartBody");
    VOKPrtFeature* solid = body ? body->AddFeature("Solid.1") : nullptr;
    if (!solid) throw std::bad_alloc();
    auto geometry = std::make_unique<FeatureGeometry>();
    geometry->kind = GKind::Solid;
    geometry->origin = file;
    geometry->source = shape;
    solid->SetGeometry(geometry.release());
    std::string why;
    if (!ComputeFeature(*solid, why)) {
      reason = why;
      part->Release();
      return nullptr;
    }
    solid->Recompute();
    part->ShapeChanged();
  } catch (...) {
    part->Release();
    throw;
  }
  return part;
}

namespace {

TopoDS_Shape PartShape(const VOKPrtPart& part) {
  TopoDS_Compound all;
  BRep_Builder b;
  b.MakeCompound(all);
  for (const VOKPrtBody* body : part.Bodies())
    if (const BodyState& s = CurrentState(*body); !s.shape.IsNull()) b.Add(all, s.shape);
  return all;
}

}  // namespace

bool ExportPart(VOKPrtPart& part, const std::string& file, std::string& reason, const vok::FileIdentity* scenario) {
  return Guarded(reason, [&] {
    Quiet();
    const TopoDS_Shape shape = PartShape(part);
    if (!TopExp_Explorer(shape, TopAbs_FACE).More()) {
      reason = part.Name() + " has no shape";
      return false;
    }
    CoutCapture capture;
    STEPControl_Writer writer;
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) {
      reason = "the STEP writer cannot take the shape";
      return false;
    }
    // The writer names each product after a process-wide counter: the
    // part's name instead, so that a file depends on the part only.
    const Handle(StepData_StepModel)& model = writer.Model();
    for (int i = 1; i <= model->NbEntities(); ++i)
      if (Handle(StepBasic_Product) product = Handle(StepBasic_Product)::DownCast(model->Value(i))) {
        product->SetName(new TCollection_HAsciiString(part.Name().c_str()));
        product->SetId(new TCollection_HAsciiString(part.Name().c_str()));
      }
    APIHeaderSection_MakeHeader header(writer.Model());
    header.SetName(new TCollection_HAsciiString(part.Name().c_str()));
    header.SetTimeStamp(new TCollection_HAsciiString("2027-01-01T00:00:00"));
    header.SetAuthorValue(1, new TCollection_HAsciiString(""));
    header.SetOrganizationValue(1, new TCollection_HAsciiString(""));
    header.SetOriginatingSystem(new TCollection_HAsciiString("VOKPartModeler"));
    header.SetAuthorisation(new TCollection_HAsciiString(""));
    // The text is made in memory and written through an output file: the
    // file keeps its old bytes until the whole text is written (a full disk,
    // a size limit), and a failure says why.
    Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(writer.WS()->Protocol());
    if (protocol.IsNull()) {
      reason = "the STEP writer has no protocol";
      return false;
    }
    StepData_StepWriter text(model);
    text.SendModel(protocol);
    std::ostringstream bytes;
    if (!text.Print(bytes)) {
      reason = "the STEP writer cannot print the model";
      return false;
    }
    vok::OutputFile out;
    vok::OutputFile::Refused refused{scenario};
    std::string why;
    // "-" is a file name here, as any other.
    if (!out.Open(file == "-" ? "./-" : file, refused, why) || !out.WriteNow(bytes.view(), why) || !out.Commit(why)) {
      reason = "cannot be written: " + why;
      return false;
    }
    return true;
  });
}

// --- Elements ----------------------------------------------------------------------

namespace {

std::vector<const Designation*> Designated(const VOKPrtFeature& f, bool face, int number) {
  std::vector<const Designation*> found;
  if (!f.Body()) return found;
  const BodyState& s = CurrentState(*f.Body());
  for (const Designation& d : face ? s.faces : s.edges)
    if (d.owner == &f && d.number == number) found.push_back(&d);
  return found;
}

bool ParseLeaf(std::string_view leaf, bool& face, int& number) {
  std::string owner;
  long n = 0;
  const std::string probe = "x/" + std::string(leaf);
  if (sp::ParseElement(probe, "Face", owner, n)) face = true;
  else if (sp::ParseElement(probe, "Edge", owner, n)) face = false;
  else return false;
  number = static_cast<int>(n);
  return true;
}

}  // namespace

bool ElementExists(const VOKPrtFeature& f, std::string_view leaf, std::string& why) {
  const FeatureGeometry* g = f.Geometry();
  bool face = true;
  int number = 0;
  if (!g || !ParseLeaf(leaf, face, number)) {
    why = "not a face or an edge of a geometric feature";
    return false;
  }
  const int last = face ? g->lastFace : g->lastEdge;
  const char* stem = face ? "Face" : "Edge";
  if (number > last) {
    why = last == 0 ? f.Name() + " has no " + (face ? "faces" : "edges")
                    : f.Name() + " has " + stem + ".1 to " + stem + "." + std::to_string(last);
    return false;
  }
  if (Designated(f, face, number).empty()) {
    why = std::string(stem) + "." + std::to_string(number) + " of " + f.Name() + " is gone";
    return false;
  }
  return true;
}

bool FactsOf(const VOKPrtFeature& f, const std::string& leaf, VOKPrtFaceFacts* face, VOKPrtEdgeFacts* edge) {
  bool isFace = true;
  int number = 0;
  if (!f.Geometry() || !ParseLeaf(leaf, isFace, number) || (isFace ? !face : !edge)) return false;
  const auto pieces = Designated(f, isFace, number);
  if (pieces.empty()) return false;
  std::string ignored;
  return Guarded(ignored, [&] {
    if (isFace) {
      VOKPrtFaceFacts out;
      const TopoDS_Face& first = TopoDS::Face(pieces.front()->shape);
      BRepAdaptor_Surface s(first);
      switch (s.GetType()) {
        case GeomAbs_Plane: {
          out.type = VOKPrtFaceFacts::Type::Plane;
          const gp_Dir n = OutwardNormal(first, s.Plane());
          out.normal[0] = n.X(), out.normal[1] = n.Y(), out.normal[2] = n.Z();
          break;
        }
        case GeomAbs_Cylinder: {
          out.type = VOKPrtFaceFacts::Type::Cylinder;
          const gp_Ax1 a = s.Cylinder().Axis();
          out.axis[0] = a.Direction().X(), out.axis[1] = a.Direction().Y(), out.axis[2] = a.Direction().Z();
          out.origin[0] = a.Location().X(), out.origin[1] = a.Location().Y(), out.origin[2] = a.Location().Z();
          out.radius = s.Cylinder().Radius();
          break;
        }
        case GeomAbs_Cone: out.type = VOKPrtFaceFacts::Type::Cone; break;
        case GeomAbs_Sphere: out.type = VOKPrtFaceFacts::Type::Sphere; break;
        case GeomAbs_Torus: out.type = VOKPrtFaceFacts::Type::Torus; break;
        case GeomAbs_BSplineSurface: out.type = VOKPrtFaceFacts::Type::BSpline; break;
        default: out.type = VOKPrtFaceFacts::Type::Other; break;
      }
      for (const Designation* d : pieces) {
        GProp_GProps p;
        BRepGProp::SurfaceProperties(d->shape, p);
        out.area += p.Mass();
      }
      out.pieces = static_cast<int>(pieces.size());
      *face = out;
      return true;
    }
    VOKPrtEdgeFacts out;
    BRepAdaptor_Curve c(TopoDS::Edge(pieces.front()->shape));
    switch (c.GetType()) {
      case GeomAbs_Line: out.type = VOKPrtEdgeFacts::Type::Line; break;
      case GeomAbs_Circle: {
        out.type = VOKPrtEdgeFacts::Type::Circle;
        const gp_Circ circle = c.Circle();
        const gp_Dir a = circle.Axis().Direction();
        out.axis[0] = a.X(), out.axis[1] = a.Y(), out.axis[2] = a.Z();
        out.origin[0] = circle.Location().X(), out.origin[1] = circle.Location().Y(),
        out.origin[2] = circle.Location().Z();
        out.radius = circle.Radius();
        break;
      }
      case GeomAbs_Ellipse: out.type = VOKPrtEdgeFacts::Type::Ellipse; break;
      case GeomAbs_BSplineCurve: out.type = VOKPrtEdgeFacts::Type::BSpline; break;
      default: out.type = VOKPrtEdgeFacts::Type::Other; break;
    }
    for (const Designation* d : pieces) {
      GProp_GProps p;
      BRepGProp::LinearProperties(d->shape, p);
      out.length += p.Mass();
    }
    out.pieces = static_cast<int>(pieces.size());
    *edge = out;
    return true;
  });
}

// --- View -------------------------------------------------------------------------------

struct PartGeometry {
  std::uint64_t revision = ~std::uint64_t{0};
  PartMesh mesh;
  std::vector<TopoDS_Face> faces;                  // per mesh face
  std::vector<std::vector<std::uint32_t>> faceEdges;  // per mesh face, its edges in mesh.edges
  std::vector<std::pair<std::size_t, int>> edgeRank;  // per edge (feature index, number), for ties
  Handle(BRepExtrema_TriangleSet) triangles;
  double diagonal = 0;
  NCollection_DataMap<TopoDS_Shape, std::uint64_t, TopTools_ShapeMapHasher> generations;
};

void FreeView(PartGeometry* view) noexcept { delete view; }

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

void BuildView(VOKPrtPart& part, PartGeometry& view) {
  PartGeometry fresh;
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
    std::vector<const Designation*> bestFace(static_cast<std::size_t>(faces.Extent()) + 1, nullptr);
    std::vector<const Designation*> bestEdge(static_cast<std::size_t>(edges.Extent()) + 1, nullptr);
    for (const Designation& d : s.faces)
      if (const int at = faces.FindIndex(d.shape); at && (!bestFace[at] || Before(d, *bestFace[at]))) bestFace[at] = &d;
    for (const Designation& d : s.edges)
      if (const int at = edges.FindIndex(d.shape); at && (!bestEdge[at] || Before(d, *bestEdge[at]))) bestEdge[at] = &d;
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
      fresh.edgeRank.emplace_back(FeatureIndex(bestEdge[i]->owner), bestEdge[i]->number);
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

PartGeometry& ViewOf(VOKPrtPart& part) {
  PartGeometry*& view = part.ViewCache();
  if (!view) view = new PartGeometry;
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

// The ray in the frame where it runs along +Z through the origin: a triangle's
// vertices are moved by -origin, their Z axis is the ray's largest component
// (X and Y the next two, swapped when it is negative, so that the winding is
// kept), then sheared so that the ray becomes the Z axis. A triangle is hit
// when the three edge functions of its sheared vertices do not have mixed
// signs; each edge function depends on its two vertices and the ray only, and
// the two triangles that share an edge evaluate it from the same operands in
// the opposite order, so that they get exactly opposite values. A ray
// through the inside of the shared edge meets both (value zero, the same
// point up to rounding) or the one on its side, never neither.
struct ShearedRay {
  int kx = 0, ky = 1, kz = 2;
  double sx = 0, sy = 0, sz = 1;
  double org[3] = {0, 0, 0};

  ShearedRay(const gp_Pnt& o, const gp_Dir& d) : org{o.X(), o.Y(), o.Z()} {
    const double dir[3] = {d.X(), d.Y(), d.Z()};
    for (int a = 0; a < 3; ++a)
      if (std::fabs(dir[a]) > std::fabs(dir[kz])) kz = a;
    kx = (kz + 1) % 3;
    ky = (kx + 1) % 3;
    if (dir[kz] < 0) std::swap(kx, ky);
    sx = dir[kx] / dir[kz];
    sy = dir[ky] / dir[kz];
    sz = 1 / dir[kz];
  }

  // The distance along the (unit) ray to the triangle; false when the ray
  // misses it or runs in its plane.
  bool Hit(const BVH_Vec3d& v0, const BVH_Vec3d& v1, const BVH_Vec3d& v2, double& t) const {
    const double a[3] = {v0.x() - org[0], v0.y() - org[1], v0.z() - org[2]};
    const double b[3] = {v1.x() - org[0], v1.y() - org[1], v1.z() - org[2]};
    const double c[3] = {v2.x() - org[0], v2.y() - org[1], v2.z() - org[2]};
    const double ax = a[kx] - sx * a[kz], ay = a[ky] - sy * a[kz];
    const double bx = b[kx] - sx * b[kz], by = b[ky] - sy * b[kz];
    const double cx = c[kx] - sx * c[kz], cy = c[ky] - sy * c[kz];
    // Edge function of (p, q): q.x p.y - q.y p.x, the same form for each edge.
    const double u = cx * by - cy * bx;  // edge (b, c)
    const double v = ax * cy - ay * cx;  // edge (c, a)
    const double w = bx * ay - by * ax;  // edge (a, b)
    if ((u < 0 || v < 0 || w < 0) && (u > 0 || v > 0 || w > 0)) return false;
    const double det = u + v + w;
    if (det == 0) return false;
    t = (u * sz * a[kz] + v * sz * b[kz] + w * sz * c[kz]) / det;
    return true;
  }
};

// The nearest triangle hit (t > 0) in a BVH of triangles; false when none.
// Watertight: see ShearedRay.
bool Intersect(const BRepExtrema_TriangleSet& set, const gp_Pnt& o, const gp_Dir& d, double& bestT, int& bestFace) {
  const opencascade::handle<BVH_Tree<double, 3>>& tree = const_cast<BRepExtrema_TriangleSet&>(set).BVH();
  if (tree.IsNull() || tree->Length() == 0) return false;
  const double inv[3] = {d.X() != 0 ? 1 / d.X() : std::numeric_limits<double>::infinity(),
                         d.Y() != 0 ? 1 / d.Y() : std::numeric_limits<double>::infinity(),
                         d.Z() != 0 ? 1 / d.Z() : std::numeric_limits<double>::infinity()};
  const double org[3] = {o.X(), o.Y(), o.Z()};
  const ShearedRay ray(o, d);
  auto slab = [&](int node, double& entry) {
    const BVH_Vec3d& lo = tree->MinPoint(node);
    const BVH_Vec3d& hi = tree->MaxPoint(node);
    double t0 = 0, t1 = bestT;
    for (int a = 0; a < 3; ++a) {
      double l = (lo[a] - org[a]) * inv[a], h = (hi[a] - org[a]) * inv[a];
      if (std::isnan(l)) l = -std::numeric_limits<double>::infinity();
      if (std::isnan(h)) h = std::numeric_limits<double>::infinity();
      if (l > h) std::swap(l, h);
      t0 = std::max(t0, l);
      t1 = std::min(t1, h);
      if (t0 > t1) return false;
    }
    entry = t0;
    return true;
  };
  bool hit = false;
  int stack[64];
  int top = 0;
  double entry = 0;
  if (!slab(0, entry)) return false;
  stack[top++] = 0;
  while (top > 0) {
    const int node = stack[--top];
    if (tree->IsOuter(node)) {
      for (int p = tree->BegPrimitive(node); p <= tree->EndPrimitive(node); ++p) {
        BVH_Vec3d v0, v1, v2;
        set.GetVertices(p, v0, v1, v2);
        double t = 0;
        if (!ray.Hit(v0, v1, v2, t)) continue;
        if (t > 0 && t < bestT) {
          bestT = t;
          bestFace = set.GetFaceID(p);
          hit = true;
        }
      }
      continue;
    }
    const int a = tree->template Child<0>(node), b = tree->template Child<1>(node);
    double ta = 0, tb = 0;
    const bool ha = slab(a, ta), hb = slab(b, tb);
    if (top + 2 > 64) continue;  // deeper than any tree OCCT builds; never taken in practice
    if (ha && hb) {
      stack[top++] = ta < tb ? b : a;  // the nearer one on top
      stack[top++] = ta < tb ? a : b;
    } else if (ha) {
      stack[top++] = a;
    } else if (hb) {
      stack[top++] = b;
    }
  }
  return hit;
}

// `direction` at unit length in `unit`; false when a component is not finite
// or all are zero.
bool UnitDirection(const double direction[3], double unit[3]) noexcept {
  // Scaled by the largest component first: the squares of 1e200 overflow
  // and those of 1e-200 underflow to zero, while the scaled components lie
  // in [-1, 1] with one of them +-1, so that their length is in [1, sqrt 3].
  double largest = 0;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(direction[i])) return false;
    largest = std::max(largest, std::fabs(direction[i]));
  }
  if (!(largest > 0)) return false;
  double scaled[3], sum = 0;
  for (int i = 0; i < 3; ++i) {
    scaled[i] = direction[i] / largest;
    sum += scaled[i] * scaled[i];
  }
  const double length = std::sqrt(sum);
  for (int i = 0; i < 3; ++i) unit[i] = scaled[i] / length;
  return true;
}

double DistanceToPolyline(const std::vector<float>& pts, const gp_Pnt& p) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 5 < pts.size() + 3 && i + 3 < pts.size(); i += 3) {
    const gp_Pnt a(pts[i], pts[i + 1], pts[i + 2]), b(pts[i + 3], pts[i + 4], pts[i + 5]);
    const gp_Vec ab(a, b), ap(a, p);
    const double len2 = ab.SquareMagnitude();
    double t = len2 > 0 ? ap.Dot(ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, p.Distance(a.Translated(ab * t)));
  }
  if (pts.size() == 3) best = p.Distance(gp_Pnt(pts[0], pts[1], pts[2]));
  return best;
}

}  // namespace

PartMesh MeshOf(VOKPrtPart& part) { return ViewOf(part).mesh; }


std::optional<RayPick> PickRay(const std::vector<VOKPrtPart*>& parts, const double origin[3],
                               const double direction[3]) {
  double unit[3];
  if (!UnitDirection(direction, unit)) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(origin[i])) return std::nullopt;
  const gp_Pnt o(origin[0], origin[1], origin[2]);
  const gp_Dir d(unit[0], unit[1], unit[2]);
  double bestT = std::numeric_limits<double>::infinity();
  PartGeometry* bestView = nullptr;
  int bestFace = -1;
  for (VOKPrtPart* part : parts) {
    if (!part) continue;
    PartGeometry& view = ViewOf(*part);
    if (view.triangles.IsNull()) continue;
    int face = -1;
    double t = bestT;
    std::string why;
    bool hit = false;
    Guarded(why, [&] { return hit = Intersect(*view.triangles, o, d, t, face); });
    if (hit && t < bestT && face >= 0 && static_cast<std::size_t>(face) < view.mesh.faces.size()) {
      bestT = t;
      bestView = &view;
      bestFace = face;
    }
  }
  if (!bestView) return std::nullopt;
  RayPick pick;
  pick.t = bestT;
  const gp_Pnt hit = o.Translated(gp_Vec(d) * bestT);
  pick.point[0] = hit.X();
  pick.point[1] = hit.Y();
  pick.point[2] = hit.Z();
  pick.path = bestView->mesh.faces[static_cast<std::size_t>(bestFace)].path;
  const double tolerance = bestView->mesh.edgeTolerance;
  double bestDistance = std::numeric_limits<double>::infinity();
  std::uint32_t bestEdge = ~0u;
  for (std::uint32_t e : bestView->faceEdges[static_cast<std::size_t>(bestFace)]) {
    const double dist = DistanceToPolyline(bestView->mesh.edges[e].points, hit);
    if (dist > tolerance) continue;
    if (bestEdge == ~0u || dist < bestDistance ||
        (dist == bestDistance && bestView->edgeRank[e] < bestView->edgeRank[bestEdge])) {
      bestEdge = e;
      bestDistance = dist;
    }
  }
  if (bestEdge != ~0u) pick.path = bestView->mesh.edges[bestEdge].path;
  return pick;
}

// --- Describe ----------------------------------------------------------------------------

namespace {

const char* SurfaceName(GeomAbs_SurfaceType t) {
  switch (t) {
    case GeomAbs_Plane: return "plane";
    case GeomAbs_Cylinder: return "cylinder";
    case GeomAbs_Cone: return "cone";
    case GeomAbs_Sphere: return "sphere";
    case GeomAbs_Torus: return "torus";
    case GeomAbs_BSplineSurface: return "bspline";
    default: return "other";
  }
}

const char* CurveName(GeomAbs_CurveType t) {
  switch (t) {
    case GeomAbs_Line: return "line";
    case GeomAbs_Circle: return "circle";
    case GeomAbs_Ellipse: return "ellipse";
    case GeomAbs_BSplineCurve: return "bspline";
    default: return "other";
  }
}

std::string StateText(const VOKPrtFeature& f) {
  if (f.IsFailed()) return "failed: " + (f.Geometry() ? f.Geometry()->failure : std::string());
  return f.IsStale() ? "stale" : "computed";
}

std::string Pieces(std::size_t n) { return n > 1 ? " (" + std::to_string(n) + " pieces)" : std::string(); }

std::string FaceFacts(const std::vector<const Designation*>& pieces) {
  const TopoDS_Face& face = TopoDS::Face(pieces.front()->shape);
  BRepAdaptor_Surface s(face);
  std::string text = SurfaceName(s.GetType());
  if (s.GetType() == GeomAbs_Plane) {
    const gp_Dir n = OutwardNormal(face, s.Plane());
    text += ", normal " + Vec(n.X(), n.Y(), n.Z());
  } else if (s.GetType() == GeomAbs_Cylinder) {
    const gp_Cylinder c = s.Cylinder();
    const gp_Dir a = c.Axis().Direction();
    const gp_Pnt p = c.Axis().Location();
    text += ", axis " + Vec(a.X(), a.Y(), a.Z()) + " through " + Vec(p.X(), p.Y(), p.Z()) + ", radius " +
            Num(c.Radius());
  }
  double area = 0;
  for (const Designation* d : pieces) {
    GProp_GProps p;
    BRepGProp::SurfaceProperties(d->shape, p);
    area += p.Mass();
  }
  return text + ", area " + Num(area);
}

std::string EdgeFacts(const std::vector<const Designation*>& pieces) {
  BRepAdaptor_Curve c(TopoDS::Edge(pieces.front()->shape));
  std::string text = CurveName(c.GetType());
  if (c.GetType() == GeomAbs_Circle) {
    const gp_Circ circle = c.Circle();
    const gp_Dir a = circle.Axis().Direction();
    const gp_Pnt p = circle.Location();
    text += ", axis " + Vec(a.X(), a.Y(), a.Z()) + " through " + Vec(p.X(), p.Y(), p.Z()) + ", radius " +
            Num(circle.Radius());
  }
  double length = 0;
  for (const Designation* d : pieces) {
    GProp_GProps p;
    BRepGProp::LinearProperties(d->shape, p);
    length += p.Mass();
  }
  return text + ", length " + Num(length);
}

}  // namespace

bool Describe(VOKPrtPart& part, std::string_view path, std::vector<std::string>& lines, std::string& error) {
  return Guarded(error, [&] {
    std::vector<std::string> names;
    std::string_view rest = path;
    for (int i = 0; i < 3 && !rest.empty(); ++i) {
      const std::size_t slash = rest.find('/');
      names.emplace_back(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (!rest.empty()) names.emplace_back(rest);
    if (names.empty() || names[0] != part.Name()) {
      error = "not a path of " + part.Name();
      return false;
    }
    if (names.size() == 1) {
      const TopoDS_Shape shape = PartShape(part);
      TopTools_IndexedMapOfShape faces, edges;
      TopExp::MapShapes(shape, TopAbs_FACE, faces);
      TopExp::MapShapes(shape, TopAbs_EDGE, edges);
      lines.push_back(part.Name() + ": " + std::to_string(faces.Extent()) + " faces, " +
                      std::to_string(edges.Extent()) + " edges, volume " + Num(VolumeOf(shape)));
      for (const VOKPrtFeature* f : part.Features()) {
        const FeatureGeometry* g = f->Geometry();
        if (!g) {
          lines.push_back("  " + f->Name() + " no geometry " + StateText(*f));
          continue;
        }
        std::string line = "  " + f->Name() + " " + KindOf(*f);
        if (g->kind == GKind::Solid) line += " file=" + g->origin;
        if (g->kind == GKind::Import) line += " from=" + g->origin;
        for (const auto& [k, v] : g->parameters) line += " " + k + "=" + v;
        lines.push_back(line + " " + StateText(*f));
        for (int n = 1; n <= g->lastFace; ++n) {
          const auto pieces = Designated(*f, true, n);
          std::string type = "gone";
          if (!pieces.empty()) type = SurfaceName(BRepAdaptor_Surface(TopoDS::Face(pieces.front()->shape)).GetType());
          lines.push_back("    Face." + std::to_string(n) + " " + type + Pieces(pieces.size()));
        }
      }
      return true;
    }
    if (names.size() != 4) {
      error = "describe takes a part, a face or an edge";
      return false;
    }
    const VOKPrtBody* body = part.FindBody(names[1]);
    const VOKPrtFeature* f = body ? part.FindFeature(names[2]) : nullptr;
    if (!f || f->Body() != body) {
      error = "nothing at " + std::string(path);
      return false;
    }
    bool face = true;
    int number = 0;
    if (!f->Geometry() || !ParseLeaf(names[3], face, number)) {
      error = f->Geometry() ? "not a face or an edge: " + names[3] : f->Name() + " has no geometry";
      return false;
    }
    std::string why;
    const int last = face ? f->Geometry()->lastFace : f->Geometry()->lastEdge;
    if (number > last) {
      ElementExists(*f, names[3], why);
      error = "nothing at " + std::string(path) + ": " + why;
      return false;
    }
    const auto pieces = Designated(*f, face, number);
    std::string line = std::string(path) + ": ";
    if (pieces.empty()) line += "gone";
    else line += (face ? FaceFacts(pieces) : EdgeFacts(pieces)) + Pieces(pieces.size());
    lines.push_back(line + ", owner " + f->Name());
    return true;
  });
}

}  // namespace vok::modeler
