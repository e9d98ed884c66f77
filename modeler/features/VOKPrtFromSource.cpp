// A solid loaded from a file, and the copy of an import: the feature's own
// source shape, fused into its body when the body has a solid already, its
// faces and edges keeping the numbers they came with.
#include "VOKPrtMeasure.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>

#include "VOKPrtGuard.h"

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

VOKPrtFeature* ShapeGeometry::MakeCopy(const VOKPrtFeature& source, const std::function<VOKPrtFeature*()>& addCopy,
                                       const double transform[12], std::string& why) const {
  const BodyState& state = StateAfter(&source);
  if (state.shape.IsNull()) {
    why = source.Name() + " has no shape to copy";
    return nullptr;
  }
  if (!IsRigid(transform)) {
    why = "the transformation is not rigid";
    return nullptr;
  }
  auto geometry = std::make_unique<ShapeGeometry>(GKind::Import);
  geometry->operation = MakeFromSource();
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
    const ShapeHistory history(moved);
    auto carry = [&](const std::vector<Designation>& from, const TopTools_IndexedMapOfShape& present,
                     std::vector<Designation>& to) {
      for (const Designation& d : from) {
        if (d.owner != &source) continue;
        for (const TopoDS_Shape& image : history.Modified(d.shape))
          if (const int at = present.FindIndex(image)) to.push_back({nullptr, d.number, present(at)});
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
  ElementNames& copyNames = geometry->names;
  SetShapeGeometry(*made, std::move(geometry));
  NamingTransaction binding;  // out of storage: the copy's names undone
  // The copy's faces and edges exist from now on, numbered as the source's
  // (a number gone in the source is gone in the copy); what the copied solid
  // has besides comes after them.
  for (int n = 1; n <= names.Last(ElementKind::Face); ++n)
    copyNames.Bind(ElementKind::Face, "source." + std::to_string(n), n);
  for (int n = 1; n <= names.Last(ElementKind::Edge); ++n)
    copyNames.Bind(ElementKind::Edge, "source." + std::to_string(n), n);
  binding.Commit();
  return made;
}

}  // namespace vok::modeler
