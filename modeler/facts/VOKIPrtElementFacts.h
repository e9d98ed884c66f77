#pragma once
// What a face or an edge handed out by the part modeler says of its
// geometry, in plain C++ types: a command asks the element for this
// interface (QueryInterface with IID_VOKIPrtElementFacts) and reads the
// facts it needs, without any of the modeler's geometry library. The part
// modeler enters the interface in the dictionary when it is loaded; its faces
// say "VOKPrtFace" and its edges "VOKPrtEdge" through IsA(). Header-only, so
// that a test kit's fake elements offer it too.
//
// Units are millimetres; directions are unit vectors.
#include "VOKBaseUnknown.h"

// {7A3E5C21-9B4D-4F60-A1C2-3D4E5F60718A}
inline constexpr IID IID_VOKIPrtElementFacts = {
    0x7A3E5C21, 0x9B4D, 0x4F60, {0xA1, 0xC2, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x8A}};

// The geometric facts of a face.
struct VOKPrtFaceFacts {
  // The kind of surface the face lies on.
  enum class Type { Plane, Cylinder, Cone, Sphere, Torus, BSpline, Other };
  Type type = Type::Other;        // its surface
  double normal[3] = {0, 0, 0};   // a plane's outward normal (the face's orientation applied)
  double axis[3] = {0, 0, 0};     // a cylinder's axis direction
  double origin[3] = {0, 0, 0};   // a point of a cylinder's axis
  double radius = 0;              // a cylinder's radius
  double area = 0;                // the area of all its pieces
  int pieces = 1;                 // how many faces of the body it designates (a split face: more than one)
};

// The geometric facts of an edge.
struct VOKPrtEdgeFacts {
  // The kind of curve the edge lies on.
  enum class Type { Line, Circle, Ellipse, BSpline, Other };
  Type type = Type::Other;        // its curve
  double axis[3] = {0, 0, 0};     // a circle's axis direction
  double origin[3] = {0, 0, 0};   // a circle's centre
  double radius = 0;              // a circle's radius
  double length = 0;              // the length of all its pieces
  int pieces = 1;                 // how many edges of the body it designates
};

// Offered by the faces and edges of a geometric feature (and by the test
// kit's fake face and edge).
class VOKIPrtElementFacts : public VOKBaseUnknown {
 public:
  // Fills `facts` and answers true when the element is a face that is
  // there; false (and `facts` unchanged) for an edge or a face that is gone.
  virtual bool GetFaceFacts(VOKPrtFaceFacts& facts) const = 0;
  // Fills `facts` and answers true when the element is an edge that is
  // there; false (and `facts` unchanged) otherwise.
  virtual bool GetEdgeFacts(VOKPrtEdgeFacts& facts) const = 0;

 protected:
  VOKIPrtElementFacts() = default;
  // The interface is a tear-off or a part of its element: never copied.
  VOKIPrtElementFacts(const VOKIPrtElementFacts&) = delete;
  // Never assigned.
  VOKIPrtElementFacts& operator=(const VOKIPrtElementFacts&) = delete;
};
