#pragma once
// A fake face and a fake edge for the tests of commands that read a picked
// element's geometry: each says what the part modeler's elements say through
// IsA() ("VOKPrtFace", "VOKPrtEdge") and offers VOKIPrtElementFacts and
// VOKIPrtElementTopology with the facts and the topology it was made with.
// Header-only; counted objects like any other, made with one reference for
// the caller.
//
//   auto* top = VOKFakeFace::Plane(0, 0, 1, 2400);       // a planar face, normal +Z
//   auto* bore = VOKFakeFace::Cylinder(0, 0, 1, 3, 150);  // a cylinder of radius 3
//   auto* rim = VOKFakeEdge::Between("P/PartBody/Pad.1/Face.2", *top, "P/PartBody/Hole.1/Face.1", *bore,
//                                    VOKPrtEdgeTopology::Junction::Convex);  // a straight edge between them
//   auto* path = new VOKPathElement(top);                 // picked as a path's leaf
#include "VOKIPrtElementTopology.h"

// What the fake face and edge share: they answer VOKIPrtElementFacts and
// VOKIPrtElementTopology (the one object, as the modeler's elements do).
class VOKFakeElement : public VOKIPrtElementTopology {
 public:
  // Either interface (itself, one more reference); the rest as any object.
  long QueryInterface(const GUID& iid, void** ppv) override {
    if (iid == IID_VOKIPrtElementFacts || iid == IID_VOKIPrtElementTopology) {
      if (!ppv) return E_POINTER;
      AddRef();
      *ppv = static_cast<VOKIPrtElementTopology*>(this);
      return S_OK;
    }
    return VOKBaseUnknown::QueryInterface(iid, ppv);
  }
  using VOKBaseUnknown::QueryInterface;
};

// A face with the facts it was made with.
class VOKFakeFace final : public VOKFakeElement {
 public:
  // A face with these facts and this topology (by default no edges, a
  // box, point and normal of zeros), one reference for the caller.
  explicit VOKFakeFace(const VOKPrtFaceFacts& facts, const VOKPrtFaceTopology& topology = {})
      : facts_(facts), topology_(topology) {}
  // A planar face of outward normal (nx, ny, nz) and this area, its
  // topology's normal the same (at the origin, no edges).
  static VOKFakeFace* Plane(double nx, double ny, double nz, double area) {
    VOKPrtFaceFacts f;
    f.type = VOKPrtFaceFacts::Type::Plane;
    f.normal[0] = nx, f.normal[1] = ny, f.normal[2] = nz;
    f.area = area;
    VOKPrtFaceTopology t;
    t.normal[0] = nx, t.normal[1] = ny, t.normal[2] = nz;
    return new VOKFakeFace(f, t);
  }
  // A cylindrical face of axis direction (ax, ay, az) through the origin, this radius and area.
  static VOKFakeFace* Cylinder(double ax, double ay, double az, double radius, double area) {
    VOKPrtFaceFacts f;
    f.type = VOKPrtFaceFacts::Type::Cylinder;
    f.axis[0] = ax, f.axis[1] = ay, f.axis[2] = az;
    f.radius = radius;
    f.area = area;
    return new VOKFakeFace(f);
  }
  // "VOKPrtFace", as the part modeler's faces.
  const char* IsA() const override { return "VOKPrtFace"; }
  // The facts it was made with.
  bool GetFaceFacts(VOKPrtFaceFacts& facts) const override {
    facts = facts_;
    return true;
  }
  // A face has no edge facts.
  bool GetEdgeFacts(VOKPrtEdgeFacts&) const override { return false; }
  // A face has no edge topology.
  bool GetEdgeTopology(VOKPrtEdgeTopology&) const override { return false; }
  // The topology it was made with.
  bool GetFaceTopology(VOKPrtFaceTopology& topology) const override {
    topology = topology_;
    return true;
  }
  // The facts it was made with, for an edge that bounds it (VOKFakeEdge::Between).
  const VOKPrtFaceFacts& Facts() const { return facts_; }

 private:
  VOKPrtFaceFacts facts_;
  VOKPrtFaceTopology topology_;
};

// An edge with the facts it was made with.
class VOKFakeEdge final : public VOKFakeElement {
 public:
  // An edge with these facts and this topology (by default between no
  // faces, junction None, ends and direction of zeros), one reference for
  // the caller.
  explicit VOKFakeEdge(const VOKPrtEdgeFacts& facts, const VOKPrtEdgeTopology& topology = {})
      : facts_(facts), topology_(topology) {}
  // A straight edge of this length, from the origin along +X, between no faces.
  static VOKFakeEdge* Line(double length) {
    VOKPrtEdgeFacts e;
    e.type = VOKPrtEdgeFacts::Type::Line;
    e.length = length;
    VOKPrtEdgeTopology t;
    t.end[0] = length;
    t.direction[0] = 1;
    return new VOKFakeEdge(e, t);
  }
  // A straight edge of this length, from the origin along +X, between the
  // faces at `path0` and `path1` (whose facts it gives as its sides'),
  // meeting there as `junction` says.
  static VOKFakeEdge* Between(const char* path0, const VOKFakeFace& face0, const char* path1,
                              const VOKFakeFace& face1, VOKPrtEdgeTopology::Junction junction, double length = 10) {
    VOKPrtEdgeFacts e;
    e.type = VOKPrtEdgeFacts::Type::Line;
    e.length = length;
    VOKPrtEdgeTopology t;
    t.faceCount = 2;
    t.sides[0] = {path0, face0.Facts()};
    t.sides[1] = {path1, face1.Facts()};
    t.junction = junction;
    t.end[0] = length;
    t.direction[0] = 1;
    return new VOKFakeEdge(e, t);
  }
  // "VOKPrtEdge", as the part modeler's edges.
  const char* IsA() const override { return "VOKPrtEdge"; }
  // An edge has no face facts.
  bool GetFaceFacts(VOKPrtFaceFacts&) const override { return false; }
  // The facts it was made with.
  bool GetEdgeFacts(VOKPrtEdgeFacts& facts) const override {
    facts = facts_;
    return true;
  }
  // The topology it was made with.
  bool GetEdgeTopology(VOKPrtEdgeTopology& topology) const override {
    topology = topology_;
    return true;
  }
  // An edge has no face topology.
  bool GetFaceTopology(VOKPrtFaceTopology&) const override { return false; }

 private:
  VOKPrtEdgeFacts facts_;
  VOKPrtEdgeTopology topology_;
};
