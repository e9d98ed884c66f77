// Naming: the numbers features give their elements, and the names carried
// through the operations' histories.
#include "VOKPrtElementNames.h"

#include <algorithm>
#include <limits>

#include "VOKPrtFeatureGeometry.h"
#include "VOKPrtModel.h"
#include "VOKShapeParams.h"

#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_ListIteratorOfListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

namespace vok::modeler {

namespace {

// The feature's position in its part (constant time); orphans last.
std::size_t Position(const VOKPrtFeature* f) noexcept {
  return f && f->Part() ? f->IndexInPart() : std::numeric_limits<std::size_t>::max();
}

// The outermost transaction open on this thread, or null; each thread records only its own
// bindings.
thread_local NamingTransaction* current = nullptr;

VOKPrtKind KindOf(ElementKind kind) noexcept { return kind == ElementKind::Face ? VOKPrtKind::Face : VOKPrtKind::Edge; }

}  // namespace

// Only the outermost transaction registers itself. A nested one does nothing but remember it, so
// bindings made inside the nested one are kept or undone by the outer one's outcome.
NamingTransaction::NamingTransaction() noexcept : outer_(current) {
  if (!outer_) current = this;
}

NamingTransaction::~NamingTransaction() {
  if (outer_) return;  // inside another: that one records and undoes
  current = nullptr;
  if (committed_) return;
  // Newest first, since each record holds the count from before its own binding. With 4 faces,
  // binding 5 and then 7 records 4 and 5; undoing drops back to 5, then to 4. The stored map
  // iterators stay valid while other keys come and go.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) it->names->Unbind(it->kind, it->key, it->last);
}

// Outside a transaction a binding is final at once. If the record cannot be stored, the binding is
// taken back here, because no destructor would know of it.
void NamingTransaction::Record(const Binding& b) {
  if (!current) return;
  try {
    current->bindings_.push_back(b);
  } catch (...) {
    b.names->Unbind(b.kind, b.key, b.last);
    throw;
  }
}

int ElementNames::Last(ElementKind kind) const noexcept { return owner_ ? owner_->CountOf(KindOf(kind)) : 0; }

// Makes sub-elements until the owner has `number` of them; a number already reached makes none. On
// failure the count returns to what it was.
void ElementNames::Grow(ElementKind kind, int number) {
  const int before = Last(kind);
  try {
    while (Last(kind) < number) owner_->MakeSubElement(KindOf(kind));
  } catch (...) {
    while (Last(kind) > before) owner_->DropLastSubElement(KindOf(kind));
    throw;
  }
}

void ElementNames::Unbind(ElementKind kind, std::map<std::string, int>::iterator key, int last) noexcept {
  Map(kind).erase(key);
  while (Last(kind) > last) owner_->DropLastSubElement(KindOf(kind));
}

// A known key keeps its number, which holds names steady from one computation to the next. A new
// key gets the number after the last: with 6 faces, 7.
int ElementNames::Number(ElementKind kind, const std::string& key) {
  auto& numbers = Map(kind);
  if (auto it = numbers.find(key); it != numbers.end()) return it->second;
  const int last = Last(kind);
  Bind(kind, key, last + 1);
  return last + 1;
}

// A key already bound keeps its old number and the one given is ignored. A number past the end
// also makes those between: with 4 edges, binding 7 makes 5, 6 and 7, and the next new key gets 8.
void ElementNames::Bind(ElementKind kind, const std::string& key, int number) {
  auto& numbers = Map(kind);
  if (numbers.count(key)) return;
  const int last = Last(kind);
  Grow(kind, number);  // the objects first: a failure binds nothing
  std::map<std::string, int>::iterator at;
  try {
    at = numbers.emplace(key, number).first;
  } catch (...) {
    while (Last(kind) > last) owner_->DropLastSubElement(KindOf(kind));
    throw;
  }
  NamingTransaction::Record({this, kind, at, last});
}

int ElementNames::Find(ElementKind kind, const std::string& key) const noexcept {
  const auto& numbers = kind == ElementKind::Face ? faces_ : edges_;
  auto it = numbers.find(key);
  return it == numbers.end() ? 0 : it->second;
}

ElementNames* NamesOf(const VOKPrtFeature& feature) noexcept {
  FeatureGeometry* g = feature.Geometry();
  return g ? &g->Names() : nullptr;
}

// Appends to `out` the names that survive the operation. A deleted shape loses its name, an
// unmodified one keeps it, and a face split in two passes the same owner and number to both
// pieces.
void ShapeHistory::Carry(const std::vector<Designation>& in, const TopTools_IndexedMapOfShape& present,
                         std::vector<Designation>& out) const {
  auto add = [&](const Designation& d, const TopoDS_Shape& s) {
    const int at = present.FindIndex(s);
    if (at == 0) return;
    // The result's own instance is stored, as the lookup ignores orientation and the history's
    // copy may be oriented otherwise.
    const TopoDS_Shape& kept = present(at);
    for (const Designation& o : out)
      if (o.owner == d.owner && o.number == d.number && o.shape.IsSame(kept)) return;
    out.push_back({d.owner, d.number, kept});
  };
  for (const Designation& d : in) {
    if (op_.IsDeleted(d.shape)) continue;
    const TopTools_ListOfShape& images = op_.Modified(d.shape);
    if (images.IsEmpty()) {
      add(d, d.shape);
      continue;
    }
    for (TopTools_ListIteratorOfListOfShape it(images); it.More(); it.Next()) add(d, it.Value());
  }
}

std::vector<TopoDS_Shape> ShapeHistory::GeneratedFaces(const TopoDS_Shape& from) const {
  std::vector<TopoDS_Shape> faces;
  for (TopTools_ListIteratorOfListOfShape it(op_.Generated(from)); it.More(); it.Next())
    if (it.Value().ShapeType() == TopAbs_FACE) faces.push_back(it.Value());
  return faces;
}

std::vector<TopoDS_Shape> ShapeHistory::Modified(const TopoDS_Shape& shape) const {
  std::vector<TopoDS_Shape> images;
  for (TopTools_ListIteratorOfListOfShape it(op_.Modified(shape)); it.More(); it.Next()) images.push_back(it.Value());
  return images;
}

bool ShapeHistory::Touched(const TopTools_IndexedMapOfShape& shapes) const {
  for (int i = 1; i <= shapes.Extent(); ++i)
    if (op_.IsDeleted(shapes(i)) || !op_.Modified(shapes(i)).IsEmpty()) return true;
  return false;
}

// Pairs compare by feature position first, then number: (2, 5) comes before (3, 1).
std::pair<std::size_t, int> RankOf(const Designation& d) noexcept {
  return {Position(d.owner), d.number};
}

bool Before(const Designation& a, const Designation& b) noexcept { return RankOf(a) < RankOf(b); }

// Indexed like `map`, from 1, so slot 0 stays null, as does a shape without a name. The pointers
// lead into `names` and are lost when that vector grows.
std::vector<const Designation*> BestNames(const std::vector<Designation>& names, const TopTools_IndexedMapOfShape& map) {
  std::vector<const Designation*> best(static_cast<std::size_t>(map.Extent()) + 1, nullptr);
  for (const Designation& d : names)
    if (const int at = map.FindIndex(d.shape); at && (!best[at] || Before(d, *best[at]))) best[at] = &d;
  return best;
}

std::string NameText(const Designation& d, const char* stem) {
  return d.owner->Name() + "/" + stem + "." + std::to_string(d.number);
}

bool IsSeamOrDegenerated(const TopoDS_Edge& e, const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces) {
  if (BRep_Tool::Degenerated(e)) return true;
  const int at = edgeFaces.FindIndex(e);
  if (at == 0) return false;
  for (TopTools_ListIteratorOfListOfShape it(edgeFaces(at)); it.More(); it.Next())
    if (BRep_Tool::IsClosed(e, TopoDS::Face(it.Value()))) return true;
  return false;
}

// Faces must be named first, because each edge's key is built from the names of the faces beside
// it. The feature must have geometry.
void NameTheRest(VOKPrtFeature& feature, BodyState& state, const std::vector<Designation>& seeds) {
  ElementNames& names = *NamesOf(feature);
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(state.shape, TopAbs_FACE, faces);
  TopExp::MapShapes(state.shape, TopAbs_EDGE, edges);
  std::vector<const Designation*> best = BestNames(state.faces, faces);
  int extra = 0;
  for (int i = 1; i <= faces.Extent(); ++i)
    if (!best[i]) {
      ++extra;
      // This may move the vector and leave `best` dangling; the loop only tests its entries for
      // null.
      state.faces.push_back({&feature, names.Number(ElementKind::Face, "extra." + std::to_string(extra)), faces(i)});
    }
  // Again: the vector moved, and the new names count for the edges' keys.
  best = BestNames(state.faces, faces);
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(state.shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  struct Keyed {
    int at;
    VOKPrtFeature* owner;
    std::string key;
  };
  std::vector<Keyed> keyed;
  // From an edge's index in `edges` to its place in `keyed`; -1 for a seam or degenerated edge,
  // which gets no name.
  std::vector<int> keyedAt(static_cast<std::size_t>(edges.Extent()) + 1, -1);
  std::map<std::string, int> seen;
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(edges(i));
    if (IsSeamOrDegenerated(e, edgeFaces)) continue;
    std::vector<std::string> sides;
    VOKPrtFeature* owner = nullptr;
    if (const int at = edgeFaces.FindIndex(e))
      for (TopTools_ListIteratorOfListOfShape it(edgeFaces(at)); it.More(); it.Next())
        if (const int f = faces.FindIndex(it.Value()); f && best[f]) {
          sides.push_back(NameText(*best[f], "Face"));
          // The edge belongs to the latest feature among its faces' owners.
          if (!owner || Position(best[f]->owner) > Position(owner)) owner = best[f]->owner;
        }
    // Sorted so that the key does not depend on the order of the faces; two pieces of one split
    // face count as one side.
    std::sort(sides.begin(), sides.end());
    sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
    std::string key = "edge:";
    for (std::size_t k = 0; k < sides.size(); ++k) key += (k ? "|" : "") + sides[k];
    // Edges between the same faces are told apart by map order: the first keeps the plain key, the
    // second gets "#2".
    const int n = ++seen[key];
    if (n > 1) key += "#" + std::to_string(n);
    keyedAt[i] = static_cast<int>(keyed.size());
    keyed.push_back({i, owner ? owner : &feature, std::move(key)});
  }
  // Seeds bind their numbers before the loop below, where Number would give those keys the next
  // free ones. Keys owned by another feature are left alone.
  for (const Designation& d : seeds)
    if (const int at = edges.FindIndex(d.shape); at && keyedAt[at] >= 0) {
      const Keyed& k = keyed[static_cast<std::size_t>(keyedAt[at])];
      if (k.owner == &feature) names.Bind(ElementKind::Edge, k.key, d.number);
    }
  state.edges.clear();
  // The number comes from the owner's table, so this can add an edge to an earlier feature.
  for (const Keyed& k : keyed)
    state.edges.push_back({k.owner, NamesOf(*k.owner)->Number(ElementKind::Edge, k.key), edges(k.at)});
}

bool ParseLeaf(std::string_view leaf, ElementKind& kind, int& number) {
  namespace sp = vok::shapeparams;
  std::string owner;
  long n = 0;
  // The parser expects an owner before the slash, so a dummy one is put in front and the owner it
  // returns is dropped.
  const std::string probe = "x/" + std::string(leaf);
  if (sp::ParseElement(probe, "Face", owner, n)) kind = ElementKind::Face;
  else if (sp::ParseElement(probe, "Edge", owner, n)) kind = ElementKind::Edge;
  else return false;
  number = static_cast<int>(n);
  return true;
}

}  // namespace vok::modeler
