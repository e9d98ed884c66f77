#pragma once
// A feature agent that accepts planar faces only: a command that sketches on
// a face, say, asks its user for one. The rule reads the picked element's
// geometric facts (VOKIPrtElementFacts, offered by the part modeler's faces
// and edges); anything that offers none, an edge, or a face of another kind
// is refused before the services see it. What the agent keeps once it
// accepts is what the services make of the face (its feature).
#include "VOKFeatureAgent.h"

class VOKExmPlanarFaceAgent : public VOKFeatureAgent {
 public:
  explicit VOKExmPlanarFaceAgent(const VOKString& name);

  // The words of a refusal, left in the agent's prompt.
  static constexpr const char kRefusal[] = "not a planar face: pick a flat face";

  // Whether the leaf of `path` is a planar face.
  static bool IsPlanarFace(VOKPathElement* path);

  // Refuses (null, kRefusal as the prompt) a path whose leaf is not a planar
  // face; otherwise the services' check, as the base class does it.
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override;
  // The same rule when the agent is valued from a path.
  VOKPathElement* ProcessPath(VOKPathElement* path, int modifier) override;
};
