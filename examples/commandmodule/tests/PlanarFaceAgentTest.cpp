// The planar-faces-only agent with the kit: the fake face and edge stand for
// the part modeler's elements, the services recorder for its services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VOKExmPlanarFaceAgent.h"
#include "VOKFakeElements.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKServicesRecorder.h"

namespace {

// snippet-begin: planar-test includes: gtest/gtest.h VOKExmPlanarFaceAgent.h VOKFakeElements.h VOKObject.h VOKPathElement.h VOKServicesRecorder.h
struct PlanarCase {
  const char* name;
  VOKBaseUnknown* (*make)();  // the picked element, one reference
  int valued;                 // what SetValueToSelect answers
};

const PlanarCase kPlanarCases[] = {
    {"PlanarFace", [] { return static_cast<VOKBaseUnknown*>(VOKFakeFace::Plane(0, 0, 1, 2400)); }, 1},
    {"CylindricalFace", [] { return static_cast<VOKBaseUnknown*>(VOKFakeFace::Cylinder(0, 0, 1, 3, 150)); }, 0},
    {"Edge", [] { return static_cast<VOKBaseUnknown*>(VOKFakeEdge::Line(60)); }, 0},
    {"NoFacts", [] { return static_cast<VOKBaseUnknown*>(new VOKObject("Feature", nullptr)); }, 0},
};

class PlanarFaceAgent : public testing::TestWithParam<PlanarCase> {};

TEST_P(PlanarFaceAgent, TakesPlanarFacesOnly) {
  VOKServicesRecorder services;  // accepts whatever reaches it
  VOKBaseUnknown* element = GetParam().make();
  auto* path = new VOKPathElement(element);
  services.Name(path, "Face.2");
  auto* agent = new VOKExmPlanarFaceAgent(VOKString("Face"));
  EXPECT_EQ(agent->SetValueToSelect(path), GetParam().valued);
  // A refusal leaves its words in the prompt, for the user.
  EXPECT_EQ(agent->GetPrompt(), GetParam().valued ? "" : VOKExmPlanarFaceAgent::kRefusal);
  // A refused path never reaches the services' processing.
  bool processed = false;
  for (const std::string& line : services.Log()) processed = processed || line.rfind("ProcessPath(", 0) == 0;
  EXPECT_EQ(processed, GetParam().valued == 1);
  agent->Release();
  path->Release();
  element->Release();
  EXPECT_EQ(services.ContextErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kit, PlanarFaceAgent, testing::ValuesIn(kPlanarCases),
                         [](const auto& info) { return std::string(info.param.name); });
// snippet-end: planar-test

TEST(PlanarFaceAgentFakes, SayWhatTheModelersElementsSay) {
  VOKFakeFace* face = VOKFakeFace::Cylinder(0, 0, 1, 3, 150);
  VOKFakeEdge* edge = VOKFakeEdge::Line(60);
  EXPECT_STREQ(face->IsA(), "VOKPrtFace");
  EXPECT_STREQ(edge->IsA(), "VOKPrtEdge");
  VOKPrtFaceFacts f;
  VOKPrtEdgeFacts e;
  EXPECT_TRUE(face->GetFaceFacts(f));
  EXPECT_EQ(f.type, VOKPrtFaceFacts::Type::Cylinder);
  EXPECT_EQ(f.radius, 3);
  EXPECT_FALSE(face->GetEdgeFacts(e));
  EXPECT_TRUE(edge->GetEdgeFacts(e));
  EXPECT_EQ(e.length, 60);
  EXPECT_FALSE(edge->GetFaceFacts(f));
  // QueryInterface hands the interface with a reference of its own.
  void* itf = nullptr;
  ASSERT_EQ(face->QueryInterface(IID_VOKIPrtElementFacts, &itf), S_OK);
  static_cast<VOKIPrtElementFacts*>(itf)->Release();
  face->Release();
  edge->Release();
}

}  // namespace
