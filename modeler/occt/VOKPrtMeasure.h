#pragma once
// The facts of a face or an edge measured on its shapes (internal; sees
// Open CASCADE): the one computation that describe, the workbench page
// (through describe) and VOKIPrtElementFacts all read. A name may designate
// several pieces (a split face): the type and the axis come from the first,
// the area or length is that of them all.
#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>

#include "VOKIPrtElementFacts.h"
#include "VOKIPrtElementTopology.h"

namespace vok::modeler {

// The outward normal of a planar face: its surface's normal, X ^ Y of the
// plane's frame, turned by the face's orientation in its shell. The frame's
// main direction is not enough: a left-handed frame (the planes a chamfer
// makes can have one) has its main direction opposite to X ^ Y.
gp_Dir OutwardNormal(const TopoDS_Face& face, const gp_Pln& plane);

// The type of surface a face lies on.
VOKPrtFaceFacts::Type FaceType(const TopoDS_Shape& face);
// `pieces` are faces; not empty.
VOKPrtFaceFacts MeasureFace(const std::vector<TopoDS_Shape>& pieces);
// `pieces` are edges; not empty.
VOKPrtEdgeFacts MeasureEdge(const std::vector<TopoDS_Shape>& pieces);

// How faces `a` and `b`, which both bound `edge`, meet along it, judged at
// the middle of its curve on `a`: smooth when their outward normals there
// are within VOKPrtEdgeTopology::kSmoothAngle, otherwise convex or concave by
// the side of `b`'s normal against the direction that leads from the edge
// into `a` (the edge as `a` runs it, material on its left seen from
// outside). None when a normal is degenerate there or `a` does not hold the
// edge.
VOKPrtEdgeTopology::Junction JunctionOf(const TopoDS_Edge& edge, const TopoDS_Face& a, const TopoDS_Face& b);
// The end points of `edge` (its orientation applied) and, for a line, its
// direction from the first to the last, into `out`.
void MeasureEnds(const TopoDS_Edge& edge, VOKPrtEdgeTopology& out);
// The bounding box of `pieces` (faces; not empty), without tolerances, and
// a point on the first with the outward normal there: the middle of its
// parameter range when that lies inside it, otherwise a point Open CASCADE
// finds inside it.
void MeasureFaceSpot(const std::vector<TopoDS_Shape>& pieces, VOKPrtFaceTopology& out);

}  // namespace vok::modeler

namespace vok::modeler {

// The diagonal of the shape's bounding box; 0 for a null or empty shape.
double Diagonal(const TopoDS_Shape& shape);
// The volume of the shape's solids, every one counted; 0 for a null shape.
double VolumeOf(const TopoDS_Shape& shape);
// Whether the shape holds a solid.
bool HasSolid(const TopoDS_Shape& shape);

}  // namespace vok::modeler
