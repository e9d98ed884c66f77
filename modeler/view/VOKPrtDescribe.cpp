// `describe`: a part's features and faces, or one face or edge, as text;
// an element's facts are measured once (VOKPrtMeasure) and written here.
#include <cmath>
#include <cstdio>

#include "VOKPrtGuard.h"
#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"
#include "VOKPrtView.h"

#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

namespace vok::modeler {

namespace {

// Nine significant digits, so 12.34567891 gives 12.3456789 and -4e-13 gives 0; the longest result,
// sign and exponent included, fits the buffer.
std::string Num(double v) {
  if (std::fabs(v) < 5e-13) v = 0;  // no "-0", no noise around zero
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

std::string Vec(double x, double y, double z) { return "(" + Num(x) + ", " + Num(y) + ", " + Num(z) + ")"; }

const char* SurfaceName(VOKPrtFaceFacts::Type t) {
  switch (t) {
    case VOKPrtFaceFacts::Type::Plane: return "plane";
    case VOKPrtFaceFacts::Type::Cylinder: return "cylinder";
    case VOKPrtFaceFacts::Type::Cone: return "cone";
    case VOKPrtFaceFacts::Type::Sphere: return "sphere";
    case VOKPrtFaceFacts::Type::Torus: return "torus";
    case VOKPrtFaceFacts::Type::BSpline: return "bspline";
    case VOKPrtFaceFacts::Type::Other: break;
  }
  return "other";
}

const char* CurveName(VOKPrtEdgeFacts::Type t) {
  switch (t) {
    case VOKPrtEdgeFacts::Type::Line: return "line";
    case VOKPrtEdgeFacts::Type::Circle: return "circle";
    case VOKPrtEdgeFacts::Type::Ellipse: return "ellipse";
    case VOKPrtEdgeFacts::Type::BSpline: return "bspline";
    case VOKPrtEdgeFacts::Type::Other: break;
  }
  return "other";
}

// Failure is tested before staleness, so a feature that is both reads as failed. Without geometry
// there is no reason to quote, and the text ends after "failed: ".
std::string StateText(const VOKPrtFeature& f) {
  if (f.IsFailed()) return "failed: " + (f.Geometry() ? GeometryOf(f)->failure : std::string());
  return f.IsStale() ? "stale" : "computed";
}

// Zero and one add nothing, so only a split element shows a count: 3 gives " (3 pieces)".
std::string Pieces(std::size_t n) { return n > 1 ? " (" + std::to_string(n) + " pieces)" : std::string(); }

std::string Vec(const double v[3]) { return Vec(v[0], v[1], v[2]); }

// Only planes and cylinders get a direction or a radius; any other surface is written as its type
// and area alone.
std::string FaceText(const VOKPrtFaceFacts& f) {
  std::string text = SurfaceName(f.type);
  if (f.type == VOKPrtFaceFacts::Type::Plane)
    text += ", normal " + Vec(f.normal);
  else if (f.type == VOKPrtFaceFacts::Type::Cylinder)
    text += ", axis " + Vec(f.axis) + " through " + Vec(f.origin) + ", radius " + Num(f.radius);
  return text + ", area " + Num(f.area);
}

std::string EdgeText(const VOKPrtEdgeFacts& e) {
  std::string text = CurveName(e.type);
  if (e.type == VOKPrtEdgeFacts::Type::Circle)
    text += ", axis " + Vec(e.axis) + " through " + Vec(e.origin) + ", radius " + Num(e.radius);
  return text + ", length " + Num(e.length);
}

}  // namespace

bool Describe(VOKPrtPart& part, std::string_view path, std::vector<std::string>& lines, std::string& error) {
  return Guarded(error, [&] {
    std::vector<std::string> names;
    std::string_view rest = path;
    // At most three names are cut off here and what is left, slashes included, becomes the fourth:
    // "A/B/C/D/E" gives A, B, C and "D/E". There are thus never more than four names, and a slash
    // that ends the path early adds none: "A/" is the part A.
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
      // The maps hold a shape once, so an edge shared by two faces counts as one edge.
      TopExp::MapShapes(shape, TopAbs_FACE, faces);
      TopExp::MapShapes(shape, TopAbs_EDGE, edges);
      lines.push_back(part.Name() + ": " + std::to_string(faces.Extent()) + " faces, " +
                      std::to_string(edges.Extent()) + " edges, volume " + Num(VolumeOf(shape)));
      for (const VOKPrtFeature* f : part.Features()) {
        const ShapeGeometry* g = GeometryOf(*f);
        if (!g) {
          lines.push_back("  " + f->Name() + " no geometry " + StateText(*f));
          continue;
        }
        std::string line = "  " + f->Name() + " " + KindOf(*f);
        if (g->kind == GKind::Solid) line += " file=" + g->origin;
        if (g->kind == GKind::Import) line += " from=" + g->origin;
        for (const auto& [k, v] : g->parameters) line += " " + k + "=" + v;
        lines.push_back(line + " " + StateText(*f));
        // Runs over every number given out, not over the faces present, so a number that
        // designates nothing keeps its line, as ambiguous or gone. Pieces, when there are any,
        // override both words, and the first one gives the type.
        for (int n = 1; n <= g->names.Last(ElementKind::Face); ++n) {
          const auto pieces = Designated(*f, ElementKind::Face, n);
          std::string type = g->ambiguous.count(n) ? "ambiguous" : "gone";
          if (!pieces.empty()) type = SurfaceName(FaceType(pieces.front()->shape));
          lines.push_back("    Face." + std::to_string(n) + " " + type + Pieces(pieces.size()));
        }
      }
      return true;
    }
    // Two or three names, a body or a feature, end here.
    if (names.size() != 4) {
      error = "describe takes a part, a face or an edge";
      return false;
    }
    const VOKPrtBody* body = part.FindBody(names[1]);
    const VOKPrtFeature* f = body ? part.FindFeature(names[2]) : nullptr;
    // The feature is looked up in the whole part, so its body must be compared too: a feature of
    // another body would otherwise answer to a wrong path.
    if (!f || f->Body() != body) {
      error = "nothing at " + std::string(path);
      return false;
    }
    ElementKind kind = ElementKind::Face;
    int number = 0;
    // Geometry is tested first, which lets the code below dereference GeometryOf; the same test
    // then picks the message.
    if (!f->Geometry() || !ParseLeaf(names[3], kind, number)) {
      error = f->Geometry() ? "not a face or an edge: " + names[3] : f->Name() + " has no geometry";
      return false;
    }
    std::string why;
    const int last = GeometryOf(*f)->names.Last(kind);
    if (number > last) {
      // Called for the reason it leaves in `why`; the number is already known to be too high.
      ElementExists(*f, names[3], why);
      error = "nothing at " + std::string(path) + ": " + why;
      return false;
    }
    const auto pieces = Designated(*f, kind, number);
    // A full line reads "Bracket/PartBody/Pad.1/Face.2: plane, normal (0, 0, 1), area 600, owner
    // Pad.1". A number once given out that now designates nothing is still an answer, not an
    // error.
    std::string line = std::string(path) + ": ";
    const auto& ambiguous = GeometryOf(*f)->ambiguous;
    // Empty pieces must be dealt with before measuring, which needs at least one. Ambiguity is
    // looked up for faces only, so Edge.3 never takes the reason recorded for Face.3.
    if (pieces.empty() && kind == ElementKind::Face && ambiguous.count(number))
      line += "ambiguous (" + ambiguous.at(number) + ")";
    else if (pieces.empty()) line += "gone";
    else if (kind == ElementKind::Face) line += FaceText(MeasureFace(ShapesOf(pieces))) + Pieces(pieces.size());
    else line += EdgeText(MeasureEdge(ShapesOf(pieces))) + Pieces(pieces.size());
    lines.push_back(line + ", owner " + f->Name());
    return true;
  });
}

}  // namespace vok::modeler
