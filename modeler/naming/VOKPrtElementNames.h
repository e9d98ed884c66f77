#pragma once
// The names of the faces and edges of geometric features (internal; sees
// Open CASCADE). A name is (owner feature, number); a feature numbers its
// elements by generation keys ("start", "side.2", "edge:P/Face.1|P/Face.3")
// through its ElementNames, and the names are carried from one body state to
// the next through the operations' histories (ShapeHistory).
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <BRepBuilderAPI_MakeShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

class VOKPrtFeature;

namespace vok::modeler {

// One element a name designates: the name is (owner, number) and a face (or
// an edge) of a body's shape. A name designating several elements (a split
// face) has several entries; an element several names designate (merged
// faces) appears in several.
struct Designation {
  VOKPrtFeature* owner = nullptr;
  int number = 0;
  TopoDS_Shape shape;
};

// A body's shape after a feature, and what its names designate in it.
struct BodyState {
  TopoDS_Shape shape;
  std::vector<Designation> faces;
  std::vector<Designation> edges;
  // The volume of `shape`'s solids when the boolean that made it measured
  // it (NaN otherwise), so that the next boolean need not measure it again.
  double volume = std::numeric_limits<double>::quiet_NaN();
};

enum class ElementKind { Face, Edge };

// A feature's generation keys and the numbers bound to them, and the one
// count of its faces and edges: a number is bound together with the face or
// edge object it names (the feature's Face.<n> / Edge.<n>), the object made
// first, so that there is never a name without its object nor an object
// without its name. Numbers are never reused: a key keeps its number for
// the feature's life. Out of storage, a binding throws std::bad_alloc and
// binds nothing.
class ElementNames {
 public:
  ElementNames() = default;
  ElementNames(const ElementNames&) = delete;
  ElementNames& operator=(const ElementNames&) = delete;

  // The feature whose elements the names are; before any binding.
  void Attach(VOKPrtFeature& owner) noexcept { owner_ = &owner; }

  // The number bound to `key`, bound now to the next one when new.
  int Number(ElementKind kind, const std::string& key);
  // Binds `key` to `number` (a loaded or copied element keeps its number),
  // unless the key has one already; the numbers up to it exist from then on.
  void Bind(ElementKind kind, const std::string& key, int number);
  // The highest number given out: the feature has Face.1 to Face.<Last>.
  // It is the count of the feature's face (edge) objects.
  int Last(ElementKind kind) const noexcept;
  // The number of `key`, 0 when it has none.
  int Find(ElementKind kind, const std::string& key) const noexcept;

 private:
  friend class NamingTransaction;
  std::map<std::string, int>& Map(ElementKind kind) noexcept { return kind == ElementKind::Face ? faces_ : edges_; }
  // Makes the objects up to `number`; on failure drops those it made.
  void Grow(ElementKind kind, int number);
  // Undoes a binding: the key's entry, and the objects above `last`.
  void Unbind(ElementKind kind, std::map<std::string, int>::iterator key, int last) noexcept;

  VOKPrtFeature* owner_ = nullptr;
  std::map<std::string, int> faces_, edges_;
};

// The bindings made while it is alive on this thread, undone when it goes
// without Commit(): a computation that throws (out of storage) leaves every
// feature's names as they were, whichever features it numbered. One made
// while another is alive is part of that one.
class NamingTransaction {
 public:
  NamingTransaction() noexcept;
  ~NamingTransaction();
  NamingTransaction(const NamingTransaction&) = delete;
  NamingTransaction& operator=(const NamingTransaction&) = delete;
  void Commit() noexcept { committed_ = true; }  // inside another: that one decides

 private:
  friend class ElementNames;
  struct Binding {
    ElementNames* names;
    ElementKind kind;
    std::map<std::string, int>::iterator key;
    int last;  // the count before the binding
  };
  // Records a binding, already made; undoes it when it cannot be recorded.
  static void Record(const Binding& b);
  std::vector<Binding> bindings_;
  NamingTransaction* outer_;
  bool committed_ = false;
};

// The names of a geometric feature (null for a feature without geometry).
ElementNames* NamesOf(const VOKPrtFeature& feature) noexcept;

// What an operation did to the shapes it was given, as Open CASCADE's
// Modified / Generated / IsDeleted tell it: the one place names read a
// history through.
class ShapeHistory {
 public:
  explicit ShapeHistory(BRepBuilderAPI_MakeShape& op) noexcept : op_(op) {}
  // What `in` designates after the operation, among the shapes of `present`
  // (the result's faces or edges): an element it deleted goes, one it
  // modified becomes its images that are present, one it left stays when it
  // is present. Appended to `out`, each (name, shape) once.
  void Carry(const std::vector<Designation>& in, const TopTools_IndexedMapOfShape& present,
             std::vector<Designation>& out) const;
  // The faces the operation generated from `from` (a profile's edge, a
  // filleted edge).
  std::vector<TopoDS_Shape> GeneratedFaces(const TopoDS_Shape& from) const;
  // The images of `shape` the operation made (empty: none, or left as it was).
  std::vector<TopoDS_Shape> Modified(const TopoDS_Shape& shape) const;
  // Whether the operation deleted or modified any of `shapes`.
  bool Touched(const TopTools_IndexedMapOfShape& shapes) const;

 private:
  BRepBuilderAPI_MakeShape& op_;
};

// The rank of a name among those designating one element: the lower
// feature (the order features were made in; orphans last), then the lower
// number. The best name of an element is the one of least rank.
std::pair<std::size_t, int> RankOf(const Designation& d) noexcept;
bool Before(const Designation& a, const Designation& b) noexcept;
// Per shape of `map` (1-based, as the map), its best name among `names`;
// null for a shape no name designates.
std::vector<const Designation*> BestNames(const std::vector<Designation>& names, const TopTools_IndexedMapOfShape& map);
// "<feature>/Face.<n>" (stem "Face") or "<feature>/Edge.<n>".
std::string NameText(const Designation& d, const char* stem);

// Names what no name designates yet in `state`: faces as "extra.<k>" in the
// order of TopExp::MapShapes, owned by `feature`, whose operation made them.
// Then every edge (seams and degenerated ones aside) by the names of the
// faces it joins, with an index for the second and later edge between the
// same faces: owned by the later feature of those faces (a section edge of a
// boolean by the feature that made it), so that an edge keeps its name as
// long as its faces keep theirs. `seeds` are edges of `feature` with the
// numbers they must keep (a loaded solid's, an import's).
void NameTheRest(VOKPrtFeature& feature, BodyState& state, const std::vector<Designation>& seeds = {});

// Whether an edge is a seam or degenerated (neither is named nor drawn).
bool IsSeamOrDegenerated(const TopoDS_Edge& e, const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces);

// Reads "Face.3" / "Edge.2" into its kind and number; false for anything else.
bool ParseLeaf(std::string_view leaf, ElementKind& kind, int& number);

}  // namespace vok::modeler
