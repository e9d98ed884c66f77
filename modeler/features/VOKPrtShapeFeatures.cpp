// Making and changing geometric features: their kinds and parameters,
// checked, ordered and parsed into their operation once when they are set.
#include "VOKPrtShapeFeatures.h"

#include <cmath>
#include <memory>

#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"
#include "VOKShapeParams.h"

namespace vok::modeler {

namespace sp = vok::shapeparams;

namespace {

// `ordered` follows the order of KeysOf, not the caller's, and a key given twice counts with its
// last value. `named` collects the features the values refer to, which must exist in the part.
// Both may be partly filled when this returns false, so use them only on success.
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
    // An offset needs one of the three base planes, since a sketch on a face is placed by FrameOn,
    // which takes none. A missing `on` leaves the text empty and is refused here as well.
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

// The reverse of ToKind, for the kinds that are made from parameters.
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

// Returns false for solids and imports, which have no parameter kind, and leaves `k` unset.
// SetParameter refuses them on that, and KindOf names them itself.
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

// The operation of a kind the user makes, over its checked parameters.
std::unique_ptr<Operation> OperationFor(GKind kind, const Parameters& parameters) {
  switch (kind) {
    case GKind::Pad: return MakePadOrPocket(false, parameters);
    case GKind::Pocket: return MakePadOrPocket(true, parameters);
    case GKind::Hole: return MakeHole(parameters);
    case GKind::Fillet: return MakeBlend(true, parameters);
    case GKind::Chamfer: return MakeBlend(false, parameters);
    case GKind::Solid:
    case GKind::Import: break;
  }
  return MakeFromSource();
}

}  // namespace

// The checks and the making of the operation come before AddFeature, so a bad parameter is
// reported while the body is still unchanged.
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
  auto geometry = std::make_unique<ShapeGeometry>(FromKind(k));
  geometry->operation = OperationFor(geometry->kind, ordered);
  geometry->parameters = std::move(ordered);
  // Must be read before AddFeature, after which the last feature would be the new one itself. It
  // is null for the first feature of a body.
  VOKPrtFeature* previous = body.Features().empty() ? nullptr : body.Features().back();
  VOKPrtFeature* f = body.AddFeature(name);
  if (!f) {
    error = "cannot make feature " + name + " (its name is taken in " + part->Name() + ")";
    return nullptr;
  }
  // The geometry is attached before the inputs are added; from here on the feature owns its
  // operation and parameters.
  SetShapeGeometry(*f, std::move(geometry));
  f->AddInput(previous);
  for (VOKPrtFeature* input : named) f->AddInput(input);
  return f;
}

// Works on a copy of the parameters and checks the whole set again, since one value can clash with
// another: moving `on` from XY to a face is refused while an offset is set. The feature is changed
// only once the checks have passed and the new operation is made.
bool SetParameter(VOKPrtFeature& f, const std::string& key, const std::string& value, std::string& error) {
  ShapeGeometry* g = GeometryOf(f);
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
  // A key that was not given before is added at the end; CheckParameters then puts it in its
  // place.
  if (!replaced) changed.emplace_back(key, value);
  Parameters ordered;
  std::vector<VOKPrtFeature*> named;
  if (!CheckParameters(k, changed, *f.Part(), error, ordered, named)) return false;
  std::unique_ptr<Operation> operation = OperationFor(g->kind, ordered);
  for (VOKPrtFeature* input : named) f.AddInput(input);
  g->operation = std::move(operation);
  g->parameters = std::move(ordered);
  // Comes last, when operation and parameters already agree.
  f.Modify();
  return true;
}

// Empty for a feature without shape geometry. Boolean builds its messages from this word, as in
// "the pocket cuts nothing".
std::string KindOf(const VOKPrtFeature& f) {
  const ShapeGeometry* g = GeometryOf(f);
  if (!g) return {};
  sp::Kind k;
  if (ToKind(g->kind, k)) return std::string(sp::KindName(k));
  return g->kind == GKind::Solid ? "solid" : "import";
}

// Returns a copy, so changing it does not touch the feature; SetParameter is the way to do that.
Parameters ParametersOf(const VOKPrtFeature& f) {
  const ShapeGeometry* g = GeometryOf(f);
  return g ? g->parameters : Parameters();
}

// The twelve numbers are three rows of four, a rotation's row and then its translation, so c[3],
// c[7] and c[11] are the translation.
bool IsRigid(const double c[12]) noexcept {
  // The tests below do not read the translation, so only this one stops an infinite or NaN value
  // there.
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(c[i])) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += c[i * 4 + k] * c[j * 4 + k];
      // Rows must have length 1 and be at right angles to each other, which excludes scaling and
      // shear.
      if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > 1e-9) return false;
    }
  const double det = c[0] * (c[5] * c[10] - c[6] * c[9]) - c[1] * (c[4] * c[10] - c[6] * c[8]) +
                     c[2] * (c[4] * c[9] - c[5] * c[8]);
  // A mirror passes the row test but not this one: the diagonal 1, 1, -1 has orthonormal rows and
  // a determinant of -1.
  return std::fabs(det - 1) <= 1e-9;
}

// The same condition MakeCopy checks first, so a caller can ask before starting a copy.
bool HasShapeToCopy(const VOKPrtFeature& source) { return !StateAfter(&source).shape.IsNull(); }

// Tells a number that was never given from one whose element has since disappeared. With faces
// numbered up to 6, Face.7 is answered with the range Face.1 to Face.6, while a Face.4 that
// designates nothing now is reported as gone or ambiguous.
bool ElementExists(const VOKPrtFeature& f, std::string_view leaf, std::string& why) {
  const ShapeGeometry* g = GeometryOf(f);
  ElementKind kind = ElementKind::Face;
  int number = 0;
  if (!g || !ParseLeaf(leaf, kind, number)) {
    why = "not a face or an edge of a geometric feature";
    return false;
  }
  const bool face = kind == ElementKind::Face;
  const int last = g->names.Last(kind);
  const char* stem = face ? "Face" : "Edge";
  if (number > last) {
    why = last == 0 ? f.Name() + " has no " + (face ? "faces" : "edges")
                    : f.Name() + " has " + stem + ".1 to " + stem + "." + std::to_string(last);
    return false;
  }
  // Edges are only ever "gone", because ambiguity is recorded under face numbers.
  if (Designated(f, kind, number).empty()) {
    why = std::string(stem) + "." + std::to_string(number) + " of " + f.Name() + " is " +
          (face ? GoneOrAmbiguous(f, number) : std::string("gone"));
    return false;
  }
  return true;
}

}  // namespace vok::modeler
