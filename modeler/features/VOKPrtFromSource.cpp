// The operation of a solid loaded from a file and of an import's copy: the
// feature's own source shape, fused into its body when the body has a solid
// already, its faces and edges keeping the numbers they came with.
#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopoDS_Compound.hxx>


namespace vok::modeler {

namespace {

class FromSource final : public Operation {
 public:
  bool Run(VOKPrtFeature& f, const BodyState& input, BodyState& out, std::string& why) const override {
    const ShapeGeometry& g = *GeometryOf(f);
    ElementNames& names = *NamesOf(f);
    std::vector<Designation> faces, edges;
    if (g.kind == GKind::Solid) {
      // A loaded solid's numbers are its MapShapes order: worked out again
      // rather than kept, so that a loaded part holds its shape and little else.
      TopTools_IndexedMapOfShape fm, em;
      TopExp::MapShapes(g.source, TopAbs_FACE, fm);
      TopExp::MapShapes(g.source, TopAbs_EDGE, em);
      faces.reserve(static_cast<std::size_t>(fm.Extent()));
      edges.reserve(static_cast<std::size_t>(em.Extent()));
      if (names.Last(ElementKind::Face) < fm.Extent()) names.Bind(ElementKind::Face, "source", fm.Extent());
      for (int i = 1; i <= fm.Extent(); ++i) faces.push_back({&f, i, fm(i)});
      for (int i = 1; i <= em.Extent(); ++i) edges.push_back({&f, i, em(i)});
    } else {
      for (const Designation& d : g.sourceFaces) {
        names.Bind(ElementKind::Face, "source." + std::to_string(d.number), d.number);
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
    const ShapeHistory history(op);
    history.Carry(input.faces, all, out.faces);
    history.Carry(faces, all, out.faces);
    std::vector<Designation> seeds;
    history.Carry(edges, allEdges, seeds);
    NameTheRest(f, out, seeds);
    return true;
  }

};

}  // namespace

std::unique_ptr<Operation> MakeFromSource() { return std::make_unique<FromSource>(); }

}  // namespace vok::modeler
