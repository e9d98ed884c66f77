// A geometric feature's geometry: its computation (the operation run under
// the guard), its body's states, and what its names designate now.
#include "VOKPrtShapeGeometry.h"

#include "VOKIPrtElementFacts.h"
#include "VOKPrtGuard.h"
#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKShapeParams.h"

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

namespace vok::modeler {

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
  geometry->Attach(feature);
  feature.SetGeometry(geometry.release());
}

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
  for (const VOKPrtBody* body : part.Bodies())
    if (const BodyState& s = CurrentState(*body); !s.shape.IsNull()) b.Add(all, s.shape);
  return all;
}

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

}  // namespace vok::modeler
