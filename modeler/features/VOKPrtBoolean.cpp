// The boolean a pad, a pocket and a hole end in, with the check that its
// result holds the volume it must.
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>

namespace vok::modeler {

namespace {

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

}  // namespace

bool Boolean(VOKPrtFeature& f, const BodyState& input, const TopoDS_Shape& tool,
             const std::vector<std::pair<std::string, TopoDS_Shape>>& toolFaces, bool cut, BodyState& out,
             std::string& why) {
  // Numbers for the tool's keys first, in their documented order.
  std::vector<Designation> own;
  ElementNames& names = *NamesOf(f);
  for (const auto& [key, face] : toolFaces) own.push_back({&f, names.Number(ElementKind::Face, key), face});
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
  const ShapeHistory history(*op);
  history.Carry(input.faces, faces, out.faces);
  const std::size_t inputNames = out.faces.size();
  history.Carry(own, faces, out.faces);
  // A cut that removes nothing leaves none of its tool's faces and changes
  // none of the body's (OCCT reports it done): the history says so without
  // measuring volumes.
  if (cut && out.faces.size() == inputNames) {
    TopTools_IndexedMapOfShape before;
    TopExp::MapShapes(input.shape, TopAbs_FACE, before);
    if (!history.Touched(before)) {
      why = "the " + KindOf(f) + " cuts nothing";
      return false;
    }
  }
  if (!CredibleVolume(KindOf(f), input, tool, cut, out.faces.size() > inputNames, out, why)) return false;
  NameTheRest(f, out);
  return true;
}

}  // namespace vok::modeler
