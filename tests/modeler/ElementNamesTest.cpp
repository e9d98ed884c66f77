// Naming at its own level: a feature's ElementNames (keys to numbers, the
// one count of its face and edge objects, what a failed allocation leaves)
// and the history adapter over Open CASCADE's operations. Built from the
// layers below the features only (occt, document, naming), which also shows
// that they stand without the layers above.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "VOKPrtElementNames.h"
#include "VOKPrtFeatureGeometry.h"
#include "VOKPrtModel.h"
#include "VOKPrtProfileSides.h"
#include "VOKRuntimeProbe.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>

namespace {

using namespace vok::modeler;  // the naming layer under test

constexpr ElementKind kFace = ElementKind::Face;
constexpr ElementKind kEdge = ElementKind::Edge;

// The smallest geometry a feature can hold: its names.
class NamesOnly final : public FeatureGeometry {
 public:
  bool Compute(VOKPrtFeature&, std::string&) override { return true; }
  VOKPrtFeature* MakeCopy(const VOKPrtFeature&, const std::function<VOKPrtFeature*()>&, const double[12],
                          std::string&) const override {
    return nullptr;
  }
  bool Facts(const VOKPrtFeature&, const std::string&, VOKPrtFaceFacts*, VOKPrtEdgeFacts*) const override {
    return false;
  }
  ElementNames& Names() noexcept override { return names; }
  ElementNames names;
};

struct Doc {
  VOKPrtPart* part = VOKPrtPart::Create("P");
  VOKPrtBody* body = part->AddBody("PartBody");
  ~Doc() {
    VOKProbe::ClearFaults();
    part->Release();
  }
  VOKPrtFeature& Add(const std::string& name) {
    VOKPrtFeature* f = body->AddFeature(name);
    auto* g = new NamesOnly;
    g->names.Attach(*f);
    f->SetGeometry(g);
    return *f;
  }
};

ElementNames& Names(VOKPrtFeature& f) { return f.Geometry()->Names(); }

// The face (edge) objects of `f` by name, in order: what a path can reach.
std::vector<std::string> Objects(const VOKPrtFeature& f, VOKPrtKind kind) {
  std::vector<std::string> names;
  for (const VOKPrtSubElement* s : f.SubElements())
    if (s->Kind() == kind) names.push_back(s->Name());
  return names;
}

TEST(ElementNames, KeysGetTheNextNumberOnceAndEachNumberItsObject) {
  Doc doc;
  VOKPrtFeature& f = doc.Add("Pad.1");
  ElementNames& n = Names(f);
  EXPECT_EQ(n.Number(kFace, "start"), 1);
  EXPECT_EQ(n.Number(kFace, "end"), 2);
  EXPECT_EQ(n.Number(kFace, "start"), 1);  // bound once
  EXPECT_EQ(n.Number(kEdge, "edge:a|b"), 1);  // edges count apart
  EXPECT_EQ(n.Find(kFace, "end"), 2);
  EXPECT_EQ(n.Find(kFace, "side.1"), 0);
  EXPECT_EQ(n.Last(kFace), 2);
  EXPECT_EQ(Objects(f, VOKPrtKind::Face), (std::vector<std::string>{"Face.1", "Face.2"}));
  EXPECT_EQ(Objects(f, VOKPrtKind::Edge), (std::vector<std::string>{"Edge.1"}));
}

TEST(ElementNames, NumbersAreNeverReused) {
  Doc doc;
  VOKPrtFeature& f = doc.Add("Solid.1");
  ElementNames& n = Names(f);
  n.Bind(kFace, "source", 6);  // a loaded solid's six faces
  EXPECT_EQ(n.Last(kFace), 6);
  EXPECT_EQ(f.CountOf(VOKPrtKind::Face), 6);
  n.Bind(kFace, "source.3", 3);  // below the last: a key for a number that exists
  n.Bind(kFace, "source", 9);    // bound already: kept
  EXPECT_EQ(n.Find(kFace, "source.3"), 3);
  EXPECT_EQ(n.Find(kFace, "source"), 6);
  EXPECT_EQ(n.Number(kFace, "extra.1"), 7);
  EXPECT_EQ(Objects(f, VOKPrtKind::Face).back(), "Face.7");
}

// Each allocation of a binding failed in turn: the binding throws and leaves
// the names and the objects as they were, or succeeds whole.
TEST(ElementNames, AFailedAllocationBindsNothing) {
  for (long k = 0;; ++k) {
    Doc doc;
    VOKPrtFeature& f = doc.Add("Pad.1");
    ElementNames& n = Names(f);
    n.Number(kFace, "start");
    VOKProbe::Reset();
    VOKProbe::FailAllocations(k, 1);
    bool threw = false;
    try {
      n.Bind(kFace, "source", 4);  // three objects to make
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = VOKProbe::Snapshot().failedAllocations > 0;
    VOKProbe::ClearFaults();
    VOKProbe::Reset();
    EXPECT_EQ(threw, failed) << k;
    if (threw) {
      EXPECT_EQ(n.Find(kFace, "source"), 0) << k;
      EXPECT_EQ(n.Last(kFace), 1) << k;
      EXPECT_EQ(Objects(f, VOKPrtKind::Face), (std::vector<std::string>{"Face.1"})) << k;
      EXPECT_EQ(n.Number(kFace, "end"), 2) << k;  // the count went back with the objects
      continue;
    }
    EXPECT_EQ(n.Find(kFace, "source"), 4);
    EXPECT_EQ(Objects(f, VOKPrtKind::Face).size(), 4u);
    EXPECT_GE(k, 3);  // every one of the three objects was failed once
    break;
  }
}

TEST(ElementNames, ATransactionLeftWithoutCommitUndoesEveryFeaturesBindings) {
  Doc doc;
  VOKPrtFeature& a = doc.Add("Pad.1");
  VOKPrtFeature& b = doc.Add("Pocket.1");
  Names(a).Number(kFace, "start");
  Names(a).Number(kEdge, "edge:x");
  for (bool commit : {false, true}) {
    {
      NamingTransaction t;
      Names(b).Number(kFace, "start");
      Names(a).Number(kEdge, "edge:y");  // a later operation names an edge of an earlier feature
      Names(a).Number(kEdge, "edge:x");  // bound before: not the transaction's
      {
        NamingTransaction inner;  // part of the outer one
        Names(b).Bind(kEdge, "source", 2);
      }
      if (commit) t.Commit();
    }
    EXPECT_EQ(Names(a).Find(kEdge, "edge:x"), 1);
    EXPECT_EQ(Names(a).Find(kEdge, "edge:y"), commit ? 2 : 0);
    EXPECT_EQ(Names(b).Find(kFace, "start"), commit ? 1 : 0);
    EXPECT_EQ(Names(b).Find(kEdge, "source"), commit ? 2 : 0);
    EXPECT_EQ(a.CountOf(VOKPrtKind::Edge), commit ? 2 : 1);
    EXPECT_EQ(b.CountOf(VOKPrtKind::Face), commit ? 1 : 0);
    EXPECT_EQ(b.CountOf(VOKPrtKind::Edge), commit ? 2 : 0);
  }
}

// --- The history adapter -----------------------------------------------------

// The faces of a 10 x 10 x 10 box at the origin, each named (owner, its
// index in the box's face map).
struct NamedBox {
  explicit NamedBox(VOKPrtFeature* owner) {
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) names.push_back({owner, i, faces(i)});
  }
  // The number of the face whose centre is `x, y, z`.
  int At(double x, double y, double z) const {
    for (const Designation& d : names) {
      Bnd_Box box;
      BRepBndLib::Add(d.shape, box);
      double x0, y0, z0, x1, y1, z1;
      box.Get(x0, y0, z0, x1, y1, z1);
      if (std::abs((x0 + x1) / 2 - x) < 1e-6 && std::abs((y0 + y1) / 2 - y) < 1e-6 &&
          std::abs((z0 + z1) / 2 - z) < 1e-6)
        return d.number;
    }
    return 0;
  }
  TopoDS_Shape shape = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  TopTools_IndexedMapOfShape faces;
  std::vector<Designation> names;
};

std::vector<Designation> CarriedOf(const std::vector<Designation>& carried, int number) {
  std::vector<Designation> of;
  for (const Designation& d : carried)
    if (d.number == number) of.push_back(d);
  return of;
}

TEST(ShapeHistory, CarriesEachNameToWhatBecameOfItsShape) {
  Doc doc;
  VOKPrtFeature& f = doc.Add("Pad.1");
  const NamedBox box(&f);
  const int top = box.At(5, 5, 10), bottom = box.At(5, 5, 0), left = box.At(0, 5, 5), right = box.At(10, 5, 5);
  ASSERT_TRUE(top && bottom && left && right);
  struct Case {
    const char* what;
    TopoDS_Shape tool;
    int topPieces, rightPieces;  // what the top and the right face become: 0 gone
  };
  const Case cases[] = {
      // A slot through the middle of the top, along Y: the top in two, the
      // sides unchanged.
      {"split", BRepPrimAPI_MakeBox(gp_Pnt(4, -1, 5), gp_Pnt(6, 11, 11)).Shape(), 2, 1},
      // A notch in one corner of the top: the top modified (one piece), the
      // right side modified.
      {"modified", BRepPrimAPI_MakeBox(gp_Pnt(8, 8, 8), gp_Pnt(11, 11, 11)).Shape(), 1, 1},
      // The right end cut away whole: the right face gone.
      {"deleted", BRepPrimAPI_MakeBox(gp_Pnt(8, -1, -1), gp_Pnt(11, 11, 11)).Shape(), 1, 0},
  };
  for (const Case& c : cases) {
    BRepAlgoAPI_Cut cut(box.shape, c.tool);
    ASSERT_TRUE(cut.IsDone()) << c.what;
    TopTools_IndexedMapOfShape present;
    TopExp::MapShapes(cut.Shape(), TopAbs_FACE, present);
    std::vector<Designation> out;
    const ShapeHistory history(cut);
    history.Carry(box.names, present, out);
    history.Carry(box.names, present, out);  // again: each (name, shape) once
    EXPECT_EQ(CarriedOf(out, top).size(), std::size_t(c.topPieces)) << c.what;
    EXPECT_EQ(CarriedOf(out, right).size(), std::size_t(c.rightPieces)) << c.what;
    // The bottom stays one piece (shorter when the end goes); the left side
    // is not touched: the same shape.
    EXPECT_EQ(CarriedOf(out, bottom).size(), 1u) << c.what;
    ASSERT_EQ(CarriedOf(out, left).size(), 1u) << c.what;
    EXPECT_TRUE(CarriedOf(out, left)[0].shape.IsSame(box.faces(left))) << c.what;
    // Everything carried is in the result, under the owner it had.
    for (const Designation& d : out) {
      EXPECT_TRUE(present.Contains(d.shape)) << c.what;
      EXPECT_EQ(d.owner, &f) << c.what;
    }
    TopTools_IndexedMapOfShape before;
    TopExp::MapShapes(box.shape, TopAbs_FACE, before);
    EXPECT_TRUE(history.Touched(before)) << c.what;
  }
}

TEST(ShapeHistory, TellsTheFacesGeneratedFromAProfilesEdges) {
  BRepBuilderAPI_MakePolygon square(gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0), gp_Pnt(4, 4, 0), gp_Pnt(0, 4, 0), true);
  const TopoDS_Face profile = BRepBuilderAPI_MakeFace(square.Wire(), true).Face();
  BRepPrimAPI_MakePrism prism(profile, gp_Vec(0, 0, 3));
  ASSERT_TRUE(prism.IsDone());
  const ShapeHistory history(prism);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(prism.Shape(), TopAbs_FACE, faces);
  int sides = 0;
  for (BRepTools_WireExplorer x(square.Wire()); x.More(); x.Next()) {
    const std::vector<TopoDS_Shape> generated = history.GeneratedFaces(x.Current());
    ASSERT_EQ(generated.size(), 1u);  // one side per edge, faces only (no edges)
    EXPECT_TRUE(faces.Contains(generated[0]));
    ++sides;
  }
  EXPECT_EQ(sides, 4);
  // A vertex generates an edge, not a face.
  EXPECT_TRUE(history.GeneratedFaces(square.FirstVertex()).empty());
}

TEST(ElementNames, TheBestNameOfAnElementIsTheLowerFeatureThenTheLowerNumber) {
  Doc doc;
  VOKPrtFeature& a = doc.Add("Pad.1");
  VOKPrtFeature& b = doc.Add("Pad.2");
  const NamedBox box(&a);
  std::vector<Designation> names = {{&b, 1, box.faces(1)}, {&a, 5, box.faces(1)}, {&a, 3, box.faces(1)},
                                    {&b, 2, box.faces(2)}};
  const auto best = BestNames(names, box.faces);
  ASSERT_EQ(best.size(), std::size_t(box.faces.Extent()) + 1);
  ASSERT_TRUE(best[1] && best[2]);
  EXPECT_EQ(NameText(*best[1], "Face"), "Pad.1/Face.3");
  EXPECT_EQ(NameText(*best[2], "Face"), "Pad.2/Face.2");
  EXPECT_EQ(best[3], nullptr);  // no name
}

// The sides of a sketch given as its vertices (x y pairs), in its order.
ProfileOutline Outline(const std::vector<double>& v) {
  std::vector<ProfileSide> sides;
  const std::size_t n = v.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    sides.push_back({v[2 * i], v[2 * i + 1], v[2 * j], v[2 * j + 1], false, static_cast<int>(i), {}});
  }
  return Normalised(std::move(sides));
}

// Keys per side in the sketch's order.
std::vector<std::string> KeysInSketchOrder(const ProfileOutline& o) {
  std::vector<std::string> keys(o.sides.size());
  for (const ProfileSide& s : o.sides) keys[static_cast<std::size_t>(s.position)] = s.key;
  return keys;
}

// What the geometric table cannot see: the order fresh keys are handed out
// in (the sketch's, whichever way it runs), and a circle's one side.
TEST(ProfileSides, NewSidesTakeFreshKeysInTheSketchsOrderAndACircleKeepsItsKey) {
  ProfileOutline before = Outline({-20, -10, 20, -10, 20, 10, -20, 10});
  int next = 5;
  auto fresh = [&] { return "side." + std::to_string(next++); };
  ASSERT_TRUE(MatchSides({}, before, fresh).empty());
  EXPECT_EQ(KeysInSketchOrder(before), (std::vector<std::string>{"side.1", "side.2", "side.3", "side.4"}));
  // Clockwise, a roof in place of the top: its two slopes are new, the
  // first in the sketch's order taking the first fresh key.
  ProfileOutline roof = Outline({-20, 10, 0, 15, 20, 10, 20, -10, -20, -10});
  ASSERT_TRUE(roof.clockwise);
  ASSERT_TRUE(MatchSides(before, roof, fresh).empty());
  EXPECT_EQ(KeysInSketchOrder(roof), (std::vector<std::string>{"side.5", "side.6", "side.2", "side.1", "side.4"}));

  ProfileOutline circle, larger, square = Outline({0, 0, 1, 0, 1, 1, 0, 1});
  circle.sides = {{10, 0, 10, 0, true, 0, {}}};
  larger.sides = {{12, 0, 12, 0, true, 0, {}}};
  MatchSides({}, circle, fresh);
  MatchSides(circle, larger, fresh);
  EXPECT_EQ(larger.sides[0].key, "side.1");
  // A polygon after it continues nothing: all new.
  MatchSides(larger, square, fresh);
  EXPECT_EQ(KeysInSketchOrder(square), (std::vector<std::string>{"side.7", "side.8", "side.9", "side.10"}));
}

}  // namespace
