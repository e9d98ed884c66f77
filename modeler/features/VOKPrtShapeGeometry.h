#pragma once
// The geometry of a geometric feature and the operations that compute it
// (internal; sees Open CASCADE). One operation per kind, each in a file of
// its own, made from the feature's parameters when they are set (parsed
// once, after they were checked) and run at each computation.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VOKPrtElementNames.h"
#include "VOKPrtFeatureGeometry.h"
#include "VOKPrtProfileSides.h"
#include "VOKPrtShapeFeatures.h"

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

class VOKPrtBody;
class VOKPrtPart;

namespace vok::modeler {

enum class GKind { Pad, Pocket, Hole, Fillet, Chamfer, Solid, Import };

// What computes a feature of one kind: the body's state after the feature
// from the state before it. False, with the reason, when the operation
// fails; OCCT's exceptions pass through (the caller guards).
class Operation {
 public:
  virtual ~Operation() = default;
  virtual bool Run(VOKPrtFeature& feature, const BodyState& input, BodyState& out, std::string& why) const = 0;
};

// The operation of `kind` over `parameters`, which CheckParameters passed.
// Throws std::bad_alloc only.
std::unique_ptr<Operation> MakePadOrPocket(bool pocket, const Parameters& parameters);
std::unique_ptr<Operation> MakeHole(const Parameters& parameters);
std::unique_ptr<Operation> MakeBlend(bool fillet, const Parameters& parameters);
// A solid from a file or an import's copy: the feature's own source shape.
std::unique_ptr<Operation> MakeFromSource();

class ShapeGeometry final : public FeatureGeometry {
 public:
  explicit ShapeGeometry(GKind kind);
  // Gives the names their owner: the feature the geometry is set on.
  void Attach(VOKPrtFeature& feature) noexcept { names.Attach(feature); }

  bool Compute(VOKPrtFeature& feature, std::string& why) override;
  VOKPrtFeature* MakeCopy(const VOKPrtFeature& source, const std::function<VOKPrtFeature*()>& addCopy,
                          const double transform[12], std::string& why) const override;
  bool Facts(const VOKPrtFeature& feature, const std::string& leaf, VOKPrtFaceFacts* face,
             VOKPrtEdgeFacts* edge) const override;
  bool Topology(const VOKPrtFeature& feature, const std::string& leaf, VOKPrtFaceTopology* face,
                VOKPrtEdgeTopology* edge) const override;
  ElementNames& Names() noexcept override { return names; }

  GKind kind;
  Parameters parameters;  // in the order of KeysOf
  std::unique_ptr<Operation> operation;
  std::string origin;  // a solid's file, an import's source ("<part>/<feature>")
  // A solid's shape as loaded; an import's copy, moved; with the numbers of
  // its faces and edges (an import keeps its source's).
  TopoDS_Shape source;
  std::vector<Designation> sourceFaces, sourceEdges;  // owner null: numbered by `number`
  BodyState result;  // the last good result, when the feature HasResult()
  std::string failure;
  ElementNames names;
  // A pad's or a pocket's profile at its last good computation, which the
  // next one's sides are matched to; and the numbers of its sides that a
  // recompute left ambiguous, with the reason ("one side of the profile
  // continues Face.5 and Face.6").
  ProfileOutline profile;
  std::map<int, std::string> ambiguous;
};

// The value of `key` among checked parameters (empty when not given), and
// as a decimal (0 when not given).
std::string Param(const Parameters& parameters, std::string_view key);
double Decimal(const Parameters& parameters, std::string_view key);

// The geometry of a geometric feature, null for one without.
ShapeGeometry* GeometryOf(const VOKPrtFeature& feature) noexcept;
// Sets `geometry` on `feature`, which owns it from then on.
void SetShapeGeometry(VOKPrtFeature& feature, std::unique_ptr<ShapeGeometry> geometry) noexcept;

// The body's state after `f` (null: an empty state): its result, or what
// came before it. Amortised constant time.
const BodyState& StateAfter(const VOKPrtFeature* f);
// The state before `f`: after the feature before it in its body.
const BodyState& StateBefore(const VOKPrtFeature& f);
// The body's current state: after its last feature.
const BodyState& CurrentState(const VOKPrtBody& body);
// The part's current shape: the compound of its bodies' current shapes.
TopoDS_Shape PartShape(const VOKPrtPart& part);
// The pieces the name (feature, number) designates in its body's current
// shape; empty when gone.
std::vector<const Designation*> Designated(const VOKPrtFeature& f, ElementKind kind, int number);
// Their shapes.
std::vector<TopoDS_Shape> ShapesOf(const std::vector<const Designation*>& pieces);

// --- What parameters designate in a feature's input ---------------------------

// What a face number that designates nothing is: "gone", or "ambiguous:
// <reason>" for a side a recompute could not tell apart.
std::string GoneOrAmbiguous(const VOKPrtFeature& feature, int number);
// The faces a "<feature>/Face.<n>" value designates in `input`.
bool DesignatedFaces(const VOKPrtFeature& f, const BodyState& input, const std::string& value,
                     std::vector<TopoDS_Face>& faces, std::string& why);
// The edges named by an `edges` value ("<feature>/Edge.<n>,...") in `input`.
bool DesignatedEdges(const VOKPrtFeature& f, const BodyState& input, const std::string& value,
                     std::vector<TopoDS_Edge>& edges, std::string& why);
// The plane of `faces`, which must be one plane (coplanar pieces of a split
// face count as one); a right-handed frame, its main direction the outward
// normal.
bool PlaneOf(const std::vector<TopoDS_Face>& faces, const std::string& value, double diagonal, gp_Pln& plane,
             std::string& why);
// The frame on a face: its centre of mass, Z its outward normal, X the world
// X projected onto it (world Y when X is within 1e-6 of the normal).
gp_Ax3 FrameOn(const std::vector<TopoDS_Face>& faces, const gp_Pln& plane);

// Combines `input` with `tool` (fuse or cut) and names the result: the
// input's names carried through the boolean, then the tool's keys.
bool Boolean(VOKPrtFeature& f, const BodyState& input, const TopoDS_Shape& tool,
             const std::vector<std::pair<std::string, TopoDS_Shape>>& toolFaces, bool cut, BodyState& out,
             std::string& why);

}  // namespace vok::modeler
