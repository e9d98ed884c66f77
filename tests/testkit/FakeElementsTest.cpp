// The kit's fake face and edge: one object answers the facts and the
// topology, each kind refuses the other kind's questions, and an edge made
// between two faces carries their paths and facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VOKFakeElements.h"

namespace {

using Junction = VOKPrtEdgeTopology::Junction;

TEST(FakeElements, AnswerTheFactsAndTheTopologyAsOneObject) {
  VOKFakeFace* face = VOKFakeFace::Plane(0, 0, 1, 800);
  VOKFakeEdge* edge = VOKFakeEdge::Line(60);
  for (VOKFakeElement* e : {static_cast<VOKFakeElement*>(face), static_cast<VOKFakeElement*>(edge)}) {
    void* facts = nullptr;
    void* topology = nullptr;
    ASSERT_EQ(e->QueryInterface(IID_VOKIPrtElementFacts, &facts), S_OK);
    ASSERT_EQ(e->QueryInterface(IID_VOKIPrtElementTopology, &topology), S_OK);
    EXPECT_EQ(facts, static_cast<VOKIPrtElementFacts*>(e));
    EXPECT_EQ(topology, static_cast<VOKIPrtElementTopology*>(e));
    EXPECT_EQ(e->QueryInterface(IID_VOKIPrtElementTopology, nullptr), E_POINTER);
    static_cast<VOKIPrtElementFacts*>(facts)->Release();
    static_cast<VOKIPrtElementTopology*>(topology)->Release();
  }
  // Each kind answers its own questions only, and leaves the other's answer as it was.
  VOKPrtEdgeTopology et;
  VOKPrtFaceTopology ft;
  et.faceCount = 7;
  ft.edges = {"unchanged"};
  EXPECT_FALSE(face->GetEdgeTopology(et));
  EXPECT_FALSE(edge->GetFaceTopology(ft));
  EXPECT_EQ(et.faceCount, 7);
  EXPECT_EQ(ft.edges, std::vector<std::string>{"unchanged"});
  ASSERT_TRUE(face->GetFaceTopology(ft));
  EXPECT_EQ(ft.normal[2], 1);  // a plane's topology normal is its facts' normal
  EXPECT_TRUE(ft.edges.empty());
  // A free line: no faces, its direction from its start to its end.
  ASSERT_TRUE(edge->GetEdgeTopology(et));
  EXPECT_EQ(et.faceCount, 0);
  EXPECT_EQ(et.junction, Junction::None);
  EXPECT_EQ(et.end[0] - et.start[0], 60 * et.direction[0]);
  face->Release();
  edge->Release();
}

TEST(FakeElements, AnEdgeBetweenTwoFacesCarriesTheirPathsAndFacts) {
  VOKFakeFace* top = VOKFakeFace::Plane(0, 0, 1, 800);
  VOKFakeFace* round = VOKFakeFace::Cylinder(1, 0, 0, 2, 125.6);
  VOKFakeEdge* edge = VOKFakeEdge::Between("P/B/Pad.1/Face.2", *top, "P/B/Fillet.1/Face.1", *round, Junction::Smooth, 40);
  top->Release();
  round->Release();  // the edge holds copies, not the faces
  VOKPrtEdgeTopology t;
  ASSERT_TRUE(edge->GetEdgeTopology(t));
  EXPECT_EQ(t.faceCount, 2);
  EXPECT_EQ(t.junction, Junction::Smooth);
  EXPECT_EQ(t.sides[0].face, "P/B/Pad.1/Face.2");
  EXPECT_EQ(t.sides[0].facts.type, VOKPrtFaceFacts::Type::Plane);
  EXPECT_EQ(t.sides[0].facts.normal[2], 1);
  EXPECT_EQ(t.sides[1].face, "P/B/Fillet.1/Face.1");
  EXPECT_EQ(t.sides[1].facts.type, VOKPrtFaceFacts::Type::Cylinder);
  EXPECT_EQ(t.sides[1].facts.radius, 2);
  EXPECT_EQ(t.end[0] - t.start[0], 40);
  VOKPrtEdgeFacts f;
  ASSERT_TRUE(edge->GetEdgeFacts(f));
  EXPECT_EQ(f.type, VOKPrtEdgeFacts::Type::Line);
  EXPECT_EQ(f.length, 40);
  edge->Release();
}

}  // namespace
