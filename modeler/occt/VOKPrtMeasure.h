#pragma once
// The facts of a face or an edge measured on its shapes (internal; sees
// Open CASCADE): the one computation that describe, the workbench page
// (through describe) and VOKIPrtElementFacts all read. A name may designate
// several pieces (a split face): the type and the axis come from the first,
// the area or length is that of them all.
#include <vector>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pln.hxx>

#include "VOKIPrtElementFacts.h"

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

}  // namespace vok::modeler

namespace vok::modeler {

// The diagonal of the shape's bounding box; 0 for a null or empty shape.
double Diagonal(const TopoDS_Shape& shape);
// The volume of the shape's solids, every one counted; 0 for a null shape.
double VolumeOf(const TopoDS_Shape& shape);
// Whether the shape holds a solid.
bool HasSolid(const TopoDS_Shape& shape);

}  // namespace vok::modeler
