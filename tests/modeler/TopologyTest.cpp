// Where the faces and edges of real shapes sit, as a command reads it
// through VOKIPrtElementTopology: an edge's faces and how they meet, its
// ends; a face's edges, box and a point with its outward normal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VOKIPrtElementTopology.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"

namespace {

using vok::modeler::Parameters;
using Junction = VOKPrtEdgeTopology::Junction;

struct Doc {
  VOKPrtPart* part = VOKPrtPart::Create("P");
  VOKPrtBody* body = part->AddBody("PartBody");
  ~Doc() { part->Release(); }

  void Add(const std::string& name, const std::string& kind, Parameters p) {
    std::string error;
    EXPECT_TRUE(vok::modeler::AddShapeFeature(*body, name, kind, p, error)) << error;
  }
  void Update() {
    const VOKPrtUpdateReport r = part->Update(false, false);
    ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  }
  // The element's topology interface, from a path such as "P/PartBody/Pad.1/Face.2"; null when it offers none.
  VOKIPrtElementTopology* At(const std::string& path) {
    const std::string leaf = path.substr(path.rfind('/') + 1);
    const std::string rest = path.substr(0, path.rfind('/'));
    VOKPrtFeature* f = part->FindFeature(rest.substr(rest.rfind('/') + 1));
    VOKPrtSubElement* e = f ? f->FindSubElement(leaf) : nullptr;
    void* out = nullptr;
    if (!e || e->QueryInterface(IID_VOKIPrtElementTopology, &out) != S_OK) return nullptr;
    return static_cast<VOKIPrtElementTopology*>(out);
  }
  VOKPrtFaceTopology Face(const std::string& path) {
    VOKPrtFaceTopology t;
    VOKIPrtElementTopology* itf = At(path);
    EXPECT_TRUE(itf && itf->GetFaceTopology(t)) << path;
    if (itf) itf->Release();
    return t;
  }
  VOKPrtEdgeTopology Edge(const std::string& path) {
    VOKPrtEdgeTopology t;
    VOKIPrtElementTopology* itf = At(path);
    EXPECT_TRUE(itf && itf->GetEdgeTopology(t)) << path;
    if (itf) itf->Release();
    return t;
  }
  // The path of the edge `a` and `b` share; empty when none.
  std::string Between(const std::string& a, const std::string& b) {
    for (const std::string& e : Face(a).edges) {
      const VOKPrtEdgeTopology t = Edge(e);
      if (t.faceCount == 2 && ((t.sides[0].face == a && t.sides[1].face == b) ||
                               (t.sides[0].face == b && t.sides[1].face == a)))
        return e;
    }
    return {};
  }
};

// A 40 x 20 x 10 block centred on the origin: Face.1 its bottom (z = 0),
// Face.2 its top, Face.3 to Face.6 its sides from the one at y = -10 on.
void Block(Doc& d) { d.Add("Pad.1", "pad", {{"sketch", "rect:40,20"}, {"on", "XY"}, {"length", "10"}}); }

const char* kTop = "P/PartBody/Pad.1/Face.2";
const char* kFront = "P/PartBody/Pad.1/Face.3";  // y = -10

// The rule a command writes to round an edge: between two planar faces,
// convex there.
bool ConvexBetweenPlanes(const VOKPrtEdgeTopology& t) {
  return t.faceCount == 2 && t.junction == Junction::Convex &&
         t.sides[0].facts.type == VOKPrtFaceFacts::Type::Plane && t.sides[1].facts.type == VOKPrtFaceFacts::Type::Plane;
}

TEST(ElementTopology, ABlocksEdgesAreConvexBetweenTheirTwoPlanesAndItsFacesListThem) {
  Doc d;
  Block(d);
  d.Update();
  int edges = 0;
  for (int n = 1; n <= 6; ++n) {
    const std::string face = "P/PartBody/Pad.1/Face." + std::to_string(n);
    const VOKPrtFaceTopology f = d.Face(face);
    EXPECT_EQ(f.edges.size(), 4u) << face;
    for (const std::string& e : f.edges) {
      const VOKPrtEdgeTopology t = d.Edge(e);
      ++edges;
      EXPECT_TRUE(ConvexBetweenPlanes(t)) << e;
      // The face is one of its edge's two, and the edge's sides carry their faces' facts.
      EXPECT_TRUE(t.sides[0].face == face || t.sides[1].face == face) << e << " of " << face;
      for (const VOKPrtEdgeSide& side : t.sides) {
        VOKPrtFaceFacts direct;
        VOKIPrtElementTopology* itf = d.At(side.face);
        ASSERT_TRUE(itf) << side.face;
        EXPECT_TRUE(itf->GetFaceFacts(direct));
        itf->Release();
        EXPECT_EQ(side.facts.area, direct.area) << side.face;
        EXPECT_EQ(std::vector<double>(side.facts.normal, side.facts.normal + 3),
                  std::vector<double>(direct.normal, direct.normal + 3)) << side.face;
      }
      // A line: the direction runs from its start to its end, as long as the edge.
      VOKPrtEdgeFacts facts;
      VOKIPrtElementTopology* itf = d.At(e);
      ASSERT_TRUE(itf && itf->GetEdgeFacts(facts));
      itf->Release();
      const double span[3] = {t.end[0] - t.start[0], t.end[1] - t.start[1], t.end[2] - t.start[2]};
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(span[i], facts.length * t.direction[i], 1e-9) << e;
    }
  }
  EXPECT_EQ(edges, 24);  // each of the 12 edges seen from its two faces

  // The edge between the top and the front runs along X at y = -10, z = 10.
  const std::string topFront = d.Between(kTop, kFront);
  ASSERT_FALSE(topFront.empty());
  const VOKPrtEdgeTopology t = d.Edge(topFront);
  EXPECT_NEAR(std::fabs(t.direction[0]), 1, 1e-12);
  EXPECT_NEAR(std::min(t.start[0], t.end[0]), -20, 1e-9);
  EXPECT_NEAR(std::max(t.start[0], t.end[0]), 20, 1e-9);
  for (const double* p : {t.start, t.end}) {
    EXPECT_NEAR(p[1], -10, 1e-9);
    EXPECT_NEAR(p[2], 10, 1e-9);
  }

  // The top: its box, and its middle with the outward normal +Z.
  const VOKPrtFaceTopology top = d.Face(kTop);
  const double lo[3] = {-20, -10, 10}, hi[3] = {20, 10, 10}, middle[3] = {0, 0, 10}, up[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(top.boxMin[i], lo[i], 1e-9) << i;
    EXPECT_NEAR(top.boxMax[i], hi[i], 1e-9) << i;
    EXPECT_NEAR(top.point[i], middle[i], 1e-9) << i;
    EXPECT_NEAR(top.normal[i], up[i], 1e-12) << i;
  }
  // The bottom's normal points down, out of the material.
  EXPECT_NEAR(d.Face("P/PartBody/Pad.1/Face.1").normal[2], -1, 1e-12);
}

TEST(ElementTopology, AFilletsStraightEdgesAreSmoothBetweenACylinderAndAPlane) {
  Doc d;
  Block(d);
  d.Update();
  const std::string topFront = d.Between(kTop, kFront);
  ASSERT_FALSE(topFront.empty());
  d.Add("Fillet.1", "fillet", {{"edges", topFront.substr(std::string("P/PartBody/").size())}, {"radius", "2"}});
  d.Update();
  const std::string round = "P/PartBody/Fillet.1/Face.1";
  const VOKPrtFaceTopology f = d.Face(round);
  ASSERT_EQ(f.edges.size(), 4u);
  int smooth = 0, convex = 0;
  for (const std::string& e : f.edges) {
    const VOKPrtEdgeTopology t = d.Edge(e);
    ASSERT_EQ(t.faceCount, 2) << e;
    // One side is the fillet's cylinder, the other a plane of the block.
    const VOKPrtEdgeSide& other = t.sides[0].face == round ? t.sides[1] : t.sides[0];
    EXPECT_EQ((t.sides[0].face == round ? t.sides[0] : t.sides[1]).facts.type, VOKPrtFaceFacts::Type::Cylinder);
    EXPECT_EQ(other.facts.type, VOKPrtFaceFacts::Type::Plane) << e;
    EXPECT_FALSE(ConvexBetweenPlanes(t)) << e;  // the rule refuses every edge of the fillet
    if (t.junction == Junction::Smooth) {
      ++smooth;
      // The straight ones, tangent to the top and to the front, run along X.
      EXPECT_NEAR(std::fabs(t.direction[0]), 1, 1e-9) << e;
      EXPECT_TRUE(other.face == kTop || other.face == kFront) << e;
    } else if (t.junction == Junction::Convex) {
      ++convex;
      // The arcs, where the fillet meets the block's ends (x = +-20): no line, no direction.
      EXPECT_NEAR(std::fabs(t.start[0]), 20, 1e-9) << e;
      EXPECT_EQ(t.direction[0], 0);
    }
  }
  EXPECT_EQ(smooth, 2);
  EXPECT_EQ(convex, 2);
  // The cylinder's point lies on it, its normal leads out of the block (+Y goes in).
  EXPECT_LT(f.normal[1], 0);
  EXPECT_GT(f.normal[2], 0);
  const double axisY = -8, axisZ = 8;  // the fillet's axis runs along X at y = -8, z = 8
  EXPECT_NEAR(std::hypot(f.point[1] - axisY, f.point[2] - axisZ), 2, 1e-9);
}

TEST(ElementTopology, APocketsFloorEdgesAreConcaveAndItsRimConvex) {
  Doc d;
  Block(d);
  d.Add("Pocket.1", "pocket", {{"sketch", "rect:10,4"}, {"on", "Pad.1/Face.2"}, {"depth", "3"}});
  d.Update();
  int floorEdges = 0, rimEdges = 0;
  for (int n = 1; n <= 6; ++n) {
    const std::string face = "P/PartBody/Pocket.1/Face." + std::to_string(n);
    VOKIPrtElementTopology* itf = d.At(face);
    if (!itf) continue;
    VOKPrtFaceFacts facts;
    const bool there = itf->GetFaceFacts(facts);
    itf->Release();
    if (!there) continue;
    for (const std::string& e : d.Face(face).edges) {
      const VOKPrtEdgeTopology t = d.Edge(e);
      const bool rim = t.sides[0].face == kTop || t.sides[1].face == kTop;
      if (facts.normal[2] > 0.5) {  // the floor, facing up
        ++floorEdges;
        EXPECT_EQ(t.junction, Junction::Concave) << e;
        EXPECT_FALSE(ConvexBetweenPlanes(t)) << e;
      } else if (rim) {
        ++rimEdges;
        EXPECT_EQ(t.junction, Junction::Convex) << e;
        EXPECT_TRUE(ConvexBetweenPlanes(t)) << e;
      }
    }
  }
  EXPECT_EQ(floorEdges, 4);
  EXPECT_EQ(rimEdges, 4);
}

TEST(ElementTopology, IsAskedOfTheRightKindAndNotOfAGoneElement) {
  Doc d;
  Block(d);
  d.Add("Hole.1", "hole", {{"on", "Pad.1/Face.2"}, {"at", "0,0,10"}, {"diameter", "4"}, {"depth", "through"}});
  d.Update();
  VOKPrtEdgeTopology edge;
  VOKPrtFaceTopology face;
  VOKIPrtElementTopology* top = d.At(kTop);
  ASSERT_TRUE(top);
  EXPECT_FALSE(top->GetEdgeTopology(edge));
  EXPECT_EQ(edge.faceCount, 0);  // unchanged
  // The same object answers the facts' interface.
  void* facts = nullptr;
  ASSERT_EQ(top->QueryInterface(IID_VOKIPrtElementFacts, &facts), S_OK);
  EXPECT_EQ(facts, static_cast<VOKIPrtElementFacts*>(top));
  static_cast<VOKIPrtElementFacts*>(facts)->Release();
  // The top with a hole: its edges are the outer four and the hole's rim.
  ASSERT_TRUE(top->GetFaceTopology(face));
  EXPECT_EQ(face.edges.size(), 5u);
  top->Release();
  VOKIPrtElementTopology* bottom = d.At("P/PartBody/Hole.1/Face.2");  // through: gone
  ASSERT_TRUE(bottom);
  face.edges.assign(1, "unchanged");
  EXPECT_FALSE(bottom->GetFaceTopology(face));
  EXPECT_EQ(face.edges, std::vector<std::string>{"unchanged"});
  bottom->Release();
  // The hole's rim on the top is a circle, convex between the top and the wall.
  VOKIPrtElementTopology* wall = d.At("P/PartBody/Hole.1/Face.1");
  ASSERT_TRUE(wall);
  ASSERT_TRUE(wall->GetFaceTopology(face));
  wall->Release();
  bool rim = false;
  for (const std::string& e : face.edges) {
    const VOKPrtEdgeTopology t = d.Edge(e);
    if (t.sides[0].face != kTop && t.sides[1].face != kTop) continue;
    rim = true;
    EXPECT_EQ(t.junction, Junction::Convex) << e;
    EXPECT_FALSE(ConvexBetweenPlanes(t)) << e;
  }
  EXPECT_TRUE(rim);
}

TEST(ElementTopology, AFeatureMadeWithCountsOffersNone) {
  VOKPrtPart* part = VOKPrtPart::Create("L");
  VOKPrtFeature* f = part->AddBody("B")->AddFeature("F");
  f->AddSubElements(1, 1);
  void* out = nullptr;
  EXPECT_EQ(f->FindSubElement("Edge.1")->QueryInterface(IID_VOKIPrtElementTopology, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  part->Release();
}

}  // namespace
