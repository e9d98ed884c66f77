#pragma once
// A fake face and a fake edge for the tests of commands that read a picked
// element's geometry: each says what the part modeler's elements say through
// IsA() ("VOKPrtFace", "VOKPrtEdge") and offers VOKIPrtElementFacts with the
// facts it was made with. Header-only; counted objects like any other, made
// with one reference for the caller.
//
//   auto* top = VOKFakeFace::Plane(0, 0, 1, 2400);       // a planar face, normal +Z
//   auto* bore = VOKFakeFace::Cylinder(0, 0, 1, 3, 150);  // a cylinder of radius 3
//   auto* path = new VOKPathElement(top);                 // picked as a path's leaf
#include "VOKIPrtElementFacts.h"

// What the fake face and edge share: they answer VOKIPrtElementFacts.
class VOKFakeElement : public VOKIPrtElementFacts {
 public:
  // VOKIPrtElementFacts (itself, one more reference); the rest as any object.
  long QueryInterface(const GUID& iid, void** ppv) override {
    if (iid == IID_VOKIPrtElementFacts) {
      if (!ppv) return E_POINTER;
      AddRef();
      *ppv = static_cast<VOKIPrtElementFacts*>(this);
      return S_OK;
    }
    return VOKBaseUnknown::QueryInterface(iid, ppv);
  }
  using VOKBaseUnknown::QueryInterface;
};

// A face with the facts it was made with.
class VOKFakeFace final : public VOKFakeElement {
 public:
  // A face with these facts, one reference for the caller.
  explicit VOKFakeFace(const VOKPrtFaceFacts& facts) : facts_(facts) {}
  // A planar face of outward normal (nx, ny, nz) and this area.
  static VOKFakeFace* Plane(double nx, double ny, double nz, double area) {
    VOKPrtFaceFacts f;
    f.type = VOKPrtFaceFacts::Type::Plane;
    f.normal[0] = nx, f.normal[1] = ny, f.normal[2] = nz;
    f.area = area;
    return new VOKFakeFace(f);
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

 private:
  VOKPrtFaceFacts facts_;
};

// An edge with the facts it was made with.
class VOKFakeEdge final : public VOKFakeElement {
 public:
  // An edge with these facts, one reference for the caller.
  explicit VOKFakeEdge(const VOKPrtEdgeFacts& facts) : facts_(facts) {}
  // A straight edge of this length.
  static VOKFakeEdge* Line(double length) {
    VOKPrtEdgeFacts e;
    e.type = VOKPrtEdgeFacts::Type::Line;
    e.length = length;
    return new VOKFakeEdge(e);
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

 private:
  VOKPrtEdgeFacts facts_;
};
