// Fillet and chamfer: the listed edges rounded by `radius` or cut back by
// `distance`; the face made from each listed edge is named after that edge.
#include <type_traits>

#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"
#include "VOKShapeParams.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <TopExp.hxx>

namespace vok::modeler {

namespace {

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
class Blend final : public Operation {
 public:
  Blend(bool fillet, const Parameters& p)
      : fillet_(fillet), edges_(Param(p, "edges")), size_(Decimal(p, fillet ? "radius" : "distance")) {}

  bool Run(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) const override {
    const char* what = fillet_ ? "fillet" : "chamfer";
    if (!HasSolid(input.shape)) {
      why = std::string("nothing to ") + what + ": the body has no solid before " + f.Name();
      return false;
    }
    // Per listed name, the edges it designates (several: an edge an upstream
    // change split, every piece blended).
    std::vector<TopoDS_Edge> edges;
    std::vector<std::string> keys;  // per edge: its listed name's key
    for (std::size_t from = 0;;) {
      const std::size_t comma = edges_.find(',', from);
      const std::string listed = edges_.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      if (!DesignatedEdges(f, input, listed, edges, why)) return false;
      std::string owner;
      long number = 0;
      vok::shapeparams::ParseElement(listed, "Edge", owner, number);
      keys.resize(edges.size(), "edge:" + owner + "/Edge." + std::to_string(number));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    Maker maker(input.shape);
    for (const TopoDS_Edge& e : edges) maker.Add(size_, e);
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
    // The faces made from a listed edge are bound to its name, numbered at
    // its first computation in the list's order: a reordered list, or an
    // edge in pieces, leaves each face on its edge.
    ElementNames& names = *NamesOf(f);
    const ShapeHistory history(maker);
    std::vector<Designation> own;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const int n = names.Number(ElementKind::Face, keys[i]);
      for (const TopoDS_Shape& face : history.GeneratedFaces(edges[i])) own.push_back({&f, n, face});
    }
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(out.shape, TopAbs_FACE, faces);
    for (const Designation& d : own)
      if (const int at = faces.FindIndex(d.shape)) out.faces.push_back({d.owner, d.number, faces(at)});
    history.Carry(input.faces, faces, out.faces);
    NameTheRest(f, out);
    return true;
  }

 private:
  bool fillet_;
  std::string edges_;
  double size_;
};

}  // namespace

std::unique_ptr<Operation> MakeBlend(bool fillet, const Parameters& parameters) {
  if (fillet) return std::make_unique<Blend<BRepFilletAPI_MakeFillet>>(true, parameters);
  return std::make_unique<Blend<BRepFilletAPI_MakeChamfer>>(false, parameters);
}

}  // namespace vok::modeler
