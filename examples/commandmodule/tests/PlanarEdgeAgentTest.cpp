// The convex-edge-between-planes agent with the kit: the fake faces and
// edges stand for the part modeler's elements (their topology included), the
// services recorder for its services.
#include <gtest/gtest.h>

#include <string>

#include "VOKExmPlanarEdgeAgent.h"
#include "VOKFakeElements.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKServicesRecorder.h"

namespace {

// snippet-begin: planar-edge-test includes: gtest/gtest.h VOKExmPlanarEdgeAgent.h VOKFakeElements.h VOKObject.h VOKPathElement.h VOKServicesRecorder.h
using Junction = VOKPrtEdgeTopology::Junction;

// A straight edge between two fake faces that meet as `junction` says.
VOKBaseUnknown* EdgeBetween(VOKFakeFace* a, VOKFakeFace* b, Junction junction) {
  VOKFakeEdge* edge = VOKFakeEdge::Between("Block/PartBody/Pad.1/Face.2", *a, "Block/PartBody/Fillet.1/Face.1", *b,
                                           junction);
  a->Release();  // the edge keeps their paths and facts, not the faces
  b->Release();
  return edge;
}
VOKFakeFace* Plane() { return VOKFakeFace::Plane(0, 0, 1, 800); }
VOKFakeFace* Cylinder() { return VOKFakeFace::Cylinder(1, 0, 0, 2, 62.8); }

struct EdgeCase {
  const char* name;
  VOKBaseUnknown* (*make)();  // the picked element, one reference
  int valued;                 // what SetValueToSelect answers
};

const EdgeCase kEdgeCases[] = {
    {"BlocksEdge", [] { return EdgeBetween(Plane(), Plane(), Junction::Convex); }, 1},
    {"FilletsStraightEdge", [] { return EdgeBetween(Plane(), Cylinder(), Junction::Smooth); }, 0},
    {"HolesRim", [] { return EdgeBetween(Plane(), Cylinder(), Junction::Convex); }, 0},
    {"PocketsFloorEdge", [] { return EdgeBetween(Plane(), Plane(), Junction::Concave); }, 0},
    {"FreeEdge", [] { return static_cast<VOKBaseUnknown*>(VOKFakeEdge::Line(60)); }, 0},
    {"Face", [] { return static_cast<VOKBaseUnknown*>(Plane()); }, 0},
    {"NoTopology", [] { return static_cast<VOKBaseUnknown*>(new VOKObject("Feature", nullptr)); }, 0},
};

class PlanarEdgeAgent : public testing::TestWithParam<EdgeCase> {};

TEST_P(PlanarEdgeAgent, TakesConvexEdgesBetweenTwoPlanesOnly) {
  VOKServicesRecorder services;  // accepts whatever reaches it
  VOKBaseUnknown* element = GetParam().make();
  auto* path = new VOKPathElement(element);
  services.Name(path, "Edge.1");
  auto* agent = new VOKExmPlanarEdgeAgent(VOKString("Edge"));
  EXPECT_EQ(agent->SetValueToSelect(path), GetParam().valued);
  EXPECT_EQ(agent->GetPrompt(), GetParam().valued ? "" : VOKExmPlanarEdgeAgent::kRefusal);
  // A refused path never reaches the services' processing.
  bool processed = false;
  for (const std::string& line : services.Log()) processed = processed || line.rfind("ProcessPath(", 0) == 0;
  EXPECT_EQ(processed, GetParam().valued == 1);
  agent->Release();
  path->Release();
  element->Release();
  EXPECT_EQ(services.ContextErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kit, PlanarEdgeAgent, testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });
// snippet-end: planar-edge-test

}  // namespace
