// A geometric feature's geometry: its computation (the operation run under
// the guard), its body's states, and what its names designate now.
#include "VOKPrtShapeGeometry.h"

#include <algorithm>

#include "VOKIPrtElementTopology.h"
#include "VOKPrtGuard.h"
#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKShapeParams.h"

#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

namespace vok::modeler {

// Runs a geometric feature's operation on the state its predecessors left, stores the outcome, and
// answers questions about named faces and edges. Compute reads its input through StateBefore and
// moves a good output into `result`, where StateAfter finds it for the features that follow. Facts
// and Topology go through Designated, which searches the body's current state and not the
// feature's own result, so a name created early is measured as later features left it. Features
// must therefore be computed in body order before their names are queried.
ShapeGeometry::ShapeGeometry(GKind k) : kind(k) {}

std::string Param(const Parameters& parameters, std::string_view key) {
  for (const auto& [k, v] : parameters)
    if (k == key) return v;
  return {};
}

double Decimal(const Parameters& parameters, std::string_view key) {
  double d = 0;
  vok::shapeparams::ParseDecimal(Param(parameters, key), d);
  return d;
}

ShapeGeometry* GeometryOf(const VOKPrtFeature& feature) noexcept {
  // Every geometry the document holds is made here.
  return static_cast<ShapeGeometry*>(feature.Geometry());
}

void SetShapeGeometry(VOKPrtFeature& feature, std::unique_ptr<ShapeGeometry> geometry) noexcept {
  // Attach comes first because release() leaves `geometry` null.
  geometry->Attach(feature);
  feature.SetGeometry(geometry.release());
}

// The reference points into the `result` of the feature it was found on, so a later successful
// Compute of that feature changes what it shows. The static empty state is shared by every caller
// that finds nothing.
const BodyState& StateAfter(const VOKPrtFeature* f) {
  static const BodyState empty;
  if (!f) return empty;
  // The body keeps the last feature with a result per position, so that a
  // body of many features without geometry costs no walk.
  if (f->HasResult() && f->Geometry()) return GeometryOf(*f)->result;
  const VOKPrtFeature* last = f->Body() ? f->Body()->LastWithResult(*f) : nullptr;
  return last && last->Geometry() ? GeometryOf(*last)->result : empty;
}

const BodyState& StateBefore(const VOKPrtFeature& f) {
  const VOKPrtBody* body = f.Body();
  return StateAfter(body ? body->Previous(f) : nullptr);
}

const BodyState& CurrentState(const VOKPrtBody& body) {
  return body.Features().empty() ? StateAfter(nullptr) : StateAfter(body.Features().back());
}

TopoDS_Shape PartShape(const VOKPrtPart& part) {
  TopoDS_Compound all;
  BRep_Builder b;
  b.MakeCompound(all);
  // Bodies with a null shape are skipped; when none has a shape the caller gets an empty compound,
  // not a null shape.
  for (const VOKPrtBody* body : part.Bodies())
    if (const BodyState& s = CurrentState(*body); !s.shape.IsNull()) b.Add(all, s.shape);
  return all;
}

// The pointers lead into the current state's own vectors, so they must not be kept across a
// recompute. A face that a later feature split in two has two entries with the same owner and
// number, and both are returned.
std::vector<const Designation*> Designated(const VOKPrtFeature& f, ElementKind kind, int number) {
  std::vector<const Designation*> found;
  if (!f.Body()) return found;
  const BodyState& s = CurrentState(*f.Body());
  for (const Designation& d : kind == ElementKind::Face ? s.faces : s.edges)
    if (d.owner == &f && d.number == number) found.push_back(&d);
  return found;
}

std::vector<TopoDS_Shape> ShapesOf(const std::vector<const Designation*>& pieces) {
  std::vector<TopoDS_Shape> shapes;
  shapes.reserve(pieces.size());
  for (const Designation* d : pieces) shapes.push_back(d->shape);
  return shapes;
}

bool ShapeGeometry::Compute(VOKPrtFeature& f, std::string& why) {
  const BodyState& input = StateBefore(f);
  // The operation writes to a local state, so a failure leaves the previous `result` and its flag
  // as they were.
  BodyState out;
  // Out of storage, the names this computation bound (on any feature) are
  // undone with it; a failed operation keeps them, as a good one does.
  NamingTransaction binding;
  const bool ok = Guarded(why, [&] { return operation->Run(f, input, out, why); });
  binding.Commit();
  if (!ok) {
    if (why.empty()) why = "the operation failed";
    failure = why;
    return false;
  }
  result = std::move(out);
  f.SetHasResult(true);
  failure.clear();
  return true;
}

bool ShapeGeometry::Facts(const VOKPrtFeature& f, const std::string& leaf, VOKPrtFaceFacts* face,
                          VOKPrtEdgeFacts* edge) const {
  ElementKind kind = ElementKind::Face;
  int number = 0;
  // Only the output matching the leaf's kind must be given: "Edge.2" needs `edge` and never
  // touches `face`.
  if (!ParseLeaf(leaf, kind, number) || (kind == ElementKind::Face ? !face : !edge)) return false;
  const auto pieces = Designated(f, kind, number);
  if (pieces.empty()) return false;
  std::string ignored;
  return Guarded(ignored, [&] {
    if (kind == ElementKind::Face) *face = MeasureFace(ShapesOf(pieces));
    else *edge = MeasureEdge(ShapesOf(pieces));
    return true;
  });
}

namespace {

// The best of the names that designate `shape` among `names`; null when none.
const Designation* BestOf(const std::vector<Designation>& names, const TopoDS_Shape& shape) {
  const Designation* best = nullptr;
  // IsSame disregards orientation, so an edge matches whichever of its faces it was reached
  // through. Among several names for one shape, the one that Before ranks first wins.
  for (const Designation& d : names)
    if (d.shape.IsSame(shape) && (!best || Before(d, *best))) best = &d;
  return best;
}

}  // namespace

bool ShapeGeometry::Topology(const VOKPrtFeature& f, const std::string& leaf, VOKPrtFaceTopology* face,
                             VOKPrtEdgeTopology* edge) const {
  ElementKind kind = ElementKind::Face;
  int number = 0;
  if (!ParseLeaf(leaf, kind, number) || (kind == ElementKind::Face ? !face : !edge) || !f.Body() || !f.Part())
    return false;
  const auto pieces = Designated(f, kind, number);
  if (pieces.empty()) return false;
  const BodyState& state = CurrentState(*f.Body());
  const std::string prefix = f.Part()->Name() + "/" + f.Body()->Name() + "/";
  std::string ignored;
  // Both branches fill a local `out` and move it at the end, so an exception midway leaves the
  // caller's structure untouched.
  return Guarded(ignored, [&] {
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    // The map covers the whole body shape, not just the pieces, so that an edge also finds
    // neighbouring faces made by other features.
    TopExp::MapShapesAndAncestors(state.shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    if (kind == ElementKind::Face) {
      VOKPrtFaceTopology out;
      for (const Designation* piece : pieces)
        for (TopExp_Explorer x(piece->shape, TopAbs_EDGE); x.More(); x.Next()) {
          const TopoDS_Edge& e = TopoDS::Edge(x.Current());
          if (IsSeamOrDegenerated(e, edgeFaces)) continue;
          const Designation* name = BestOf(state.edges, e);
          if (!name) continue;
          std::string path = prefix + NameText(*name, "Edge");
          // Pieces of a split edge share one name, which is listed once, in the order first met.
          if (std::find(out.edges.begin(), out.edges.end(), path) == out.edges.end()) out.edges.push_back(path);
        }
      MeasureFaceSpot(ShapesOf(pieces), out);
      *face = std::move(out);
      return true;
    }
    VOKPrtEdgeTopology out;
    // An edge in several pieces is described by its first piece alone.
    const TopoDS_Edge& e = TopoDS::Edge(pieces.front()->shape);
    std::vector<TopoDS_Face> faces;
    // Seek gives null for an edge that no face uses, which leaves the count at 0. A face listed
    // twice around the edge counts once.
    if (const TopTools_ListOfShape* around = edgeFaces.Seek(e))
      for (TopTools_ListIteratorOfListOfShape it(*around); it.More(); it.Next())
        if (std::none_of(faces.begin(), faces.end(), [&](const TopoDS_Face& g) { return g.IsSame(it.Value()); }))
          faces.push_back(TopoDS::Face(it.Value()));
    out.faceCount = static_cast<int>(faces.size());
    // With three faces around the edge, faceCount is 3, the first two fill the sides, and no
    // junction is computed, since that takes exactly two.
    for (std::size_t i = 0; i < faces.size() && i < 2; ++i) {
      VOKPrtEdgeSide& side = out.sides[i];
      const Designation* name = BestOf(state.faces, faces[i]);
      if (name) side.face = prefix + NameText(*name, "Face");
      if (name && name->owner) {  // the facts of all the pieces of its name, as the face itself gives them
        side.facts = MeasureFace(ShapesOf(Designated(*name->owner, ElementKind::Face, name->number)));
      } else {
        // Without a name that has an owner, only this one face is measured, as there is no feature
        // to ask for further pieces.
        side.facts = MeasureFace({faces[i]});
      }
    }
    if (faces.size() == 2) out.junction = JunctionOf(e, faces[0], faces[1]);
    MeasureEnds(e, out);
    *edge = std::move(out);
    return true;
  });
}

}  // namespace vok::modeler
