#include "VOKExmPlanarEdgeAgent.h"

#include "VOKIPrtElementTopology.h"
#include "VOKPathElement.h"

VOKExmPlanarEdgeAgent::VOKExmPlanarEdgeAgent(const VOKString& name)
    : VOKFeatureAgent(name, nullptr, 0, 0, VOKBaseUnknown_var(), 0) {}

// snippet-begin: planar-edge-rule includes: VOKExmPlanarEdgeAgent.h VOKIPrtElementTopology.h VOKPathElement.h
bool VOKExmPlanarEdgeAgent::IsConvexPlanarEdge(VOKPathElement* path) {
  VOKBaseUnknown* leaf = path ? path->GetLeaf() : nullptr;
  VOKIPrtElementTopology* topology = nullptr;
  if (!leaf ||
      FAILED(leaf->QueryInterface(IID_VOKIPrtElementTopology, reinterpret_cast<void**>(&topology))) || !topology)
    return false;
  VOKPrtEdgeTopology edge;
  const bool known = topology->GetEdgeTopology(edge);  // false for a face, or an edge that is gone
  topology->Release();  // QueryInterface gave one reference
  const auto planar = [](const VOKPrtEdgeSide& side) { return side.facts.type == VOKPrtFaceFacts::Type::Plane; };
  return known && edge.faceCount == 2 && planar(edge.sides[0]) && planar(edge.sides[1]) &&
         edge.junction == VOKPrtEdgeTopology::Junction::Convex;
}

VOKPathElement* VOKExmPlanarEdgeAgent::CheckPath(VOKPathElement* path, int modifier) {
  if (IsConvexPlanarEdge(path)) return VOKFeatureAgent::CheckPath(path, modifier);
  SetPrompt(kRefusal);  // the reason the user reads (the host prints it under "refused")
  return nullptr;
}
// snippet-end: planar-edge-rule

VOKPathElement* VOKExmPlanarEdgeAgent::ProcessPath(VOKPathElement* path, int modifier) {
  if (IsConvexPlanarEdge(path)) return VOKFeatureAgent::ProcessPath(path, modifier);
  SetPrompt(kRefusal);
  return nullptr;
}
