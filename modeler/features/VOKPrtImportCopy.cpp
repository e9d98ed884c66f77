// The copy an import makes of a geometric feature: its body's solid after
// it, moved, with the numbers of the source's own faces and edges.
#include "VOKPrtGuard.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapeGeometry.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <TopExp.hxx>
#include <gp_Trsf.hxx>

namespace vok::modeler {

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
