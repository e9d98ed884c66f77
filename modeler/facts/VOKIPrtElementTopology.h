#pragma once
// Where a face or an edge handed out by the part modeler sits among its
// neighbours, in plain C++ types: what a command needs to decide on an
// element beyond its own geometry (VOKIPrtElementFacts). An edge gives its
// two faces (their paths and facts), how they meet along it (convex, concave
// or smooth), its end points and a line's direction; a face gives its edges
// (their paths), its bounding box and a point on it with the outward normal
// there. A command asks the element for this interface (QueryInterface with
// IID_VOKIPrtElementTopology); it extends VOKIPrtElementFacts, so that the
// one object answers both. The part modeler enters it in the dictionary when
// it is loaded. Header-only, so that a test kit's fake elements offer it too.
//
// Read from the body's current shape at each call, as the facts are. Paths
// are those a pick gives ("<part>/<body>/<feature>/Face.N"): the element's
// best name when several designate it. Units are millimetres; directions
// are unit vectors.
#include <string>
#include <vector>

#include "VOKIPrtElementFacts.h"

// {7A3E5C22-9B4D-4F60-A1C2-3D4E5F60718B}
inline constexpr IID IID_VOKIPrtElementTopology = {
    0x7A3E5C22, 0x9B4D, 0x4F60, {0xA1, 0xC2, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x8B}};

// One of the faces an edge bounds.
struct VOKPrtEdgeSide {
  std::string face;       // its path
  VOKPrtFaceFacts facts;  // its facts, as GetFaceFacts gives them
};

// Where an edge sits.
struct VOKPrtEdgeTopology {
  // How the edge's two faces meet along it, seen from outside the material:
  // Convex (an outer edge of a block: the material's angle is under 180
  // degrees), Concave (the floor edge of a pocket: over 180), Smooth
  // (tangent: the outward normals agree within kSmoothAngle, as where a
  // fillet meets a plane), None (the edge bounds fewer or more than two
  // faces, a free edge of a shell say).
  enum class Junction { None, Convex, Concave, Smooth };
  // The largest angle, in radians, between the two outward normals at the
  // edge's middle for which the faces meet smoothly.
  static constexpr double kSmoothAngle = 1e-4;

  int faceCount = 0;        // how many faces it bounds (its sides hold the first two)
  VOKPrtEdgeSide sides[2];  // its faces, in the order of the body's shape
  Junction junction = Junction::None;
  double start[3] = {0, 0, 0};      // its first end point (an edge of several pieces: its first piece's)
  double end[3] = {0, 0, 0};        // its last end point (a closed edge: the first again)
  double direction[3] = {0, 0, 0};  // a line's unit direction from start to end; zero for other curves
};

// Where a face sits.
struct VOKPrtFaceTopology {
  std::vector<std::string> edges;  // the paths of the edges that bound it, each once (seams left out)
  double boxMin[3] = {0, 0, 0};    // its axis-aligned bounding box, all its pieces
  double boxMax[3] = {0, 0, 0};
  double point[3] = {0, 0, 0};     // a point on it (a split face: on its first piece)
  double normal[3] = {0, 0, 0};    // the outward normal there (the face's orientation applied)
};

// Offered by the faces and edges of a geometric feature (and by the test
// kit's fake face and edge), with the facts.
class VOKIPrtElementTopology : public VOKIPrtElementFacts {
 public:
  // Fills `topology` and answers true when the element is an edge that is
  // there; false (and `topology` unchanged) for a face or an edge that is gone.
  virtual bool GetEdgeTopology(VOKPrtEdgeTopology& topology) const = 0;
  // Fills `topology` and answers true when the element is a face that is
  // there; false (and `topology` unchanged) otherwise.
  virtual bool GetFaceTopology(VOKPrtFaceTopology& topology) const = 0;

 protected:
  VOKIPrtElementTopology() = default;
};
