#pragma once
// A feature agent that accepts an edge to round: a straight or curved edge
// between two planar faces, convex there (an outer edge of a block). The
// rule reads the picked element's topology (VOKIPrtElementTopology, offered
// by the part modeler's faces and edges): a fillet's straight edge, between
// its cylinder and a plane, is refused, and so is a pocket's floor edge
// (concave), a face, or anything that offers no topology, before the
// services see it. What the agent keeps once it accepts is what the
// services make of the edge (its feature).
#include "VOKFeatureAgent.h"

class VOKExmPlanarEdgeAgent : public VOKFeatureAgent {
 public:
  explicit VOKExmPlanarEdgeAgent(const VOKString& name);

  // The words of a refusal, left in the agent's prompt.
  static constexpr const char kRefusal[] = "not a convex edge between two flat faces: pick an outer edge of a block";

  // Whether the leaf of `path` is an edge between two planar faces, convex there.
  static bool IsConvexPlanarEdge(VOKPathElement* path);

  // Refuses (null, kRefusal as the prompt) a path whose leaf is not such an
  // edge; otherwise the services' check, as the base class does it.
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override;
  // The same rule when the agent is valued from a path.
  VOKPathElement* ProcessPath(VOKPathElement* path, int modifier) override;
};
