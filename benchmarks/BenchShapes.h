#pragma once
// Shapes the modeler benchmarks and the part generator make with Open CASCADE
// themselves (no CAD file is kept in the tree), and their STEP files.
//
// The plate: a square plate 10 mm thick with a grid of n x n through holes,
// 6 + n * n faces (the plate's six, one cylindrical wall per hole). Its STEP
// file grows about 3.9 KB per hole (the 18 x 18 plate: 330 faces, 1.3 MB).
#include <cstdio>
#include <string>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

namespace vok::bench {

inline constexpr double kPlatePitch = 10;      // mm between hole centres
inline constexpr double kPlateThickness = 10;  // mm
inline constexpr double kHoleDiameter = 6;     // mm

// OCCT's readers, writers and algorithms report through the default
// messenger: its printers go, so that a benchmark's output stays its own.
inline void QuietOcct() { Message::DefaultMessenger()->ChangePrinters().Clear(); }

// The plate with an n x n grid of holes (n >= 0), its corner at the origin,
// (n + 1) * kPlatePitch wide: a face with a hole per circle, extruded (no
// boolean operation, so that a large grid takes seconds, not minutes). A null
// shape when OCCT fails.
inline TopoDS_Shape MakeHolePlate(int n) {
  const double width = (n + 1) * kPlatePitch;
  BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(width, 0, 0), gp_Pnt(width, width, 0),
                                     gp_Pnt(0, width, 0), true);
  BRepBuilderAPI_MakeFace face(gp_Pln(gp::XOY()), outline.Wire(), true);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      gp_Circ circle(gp_Ax2(gp_Pnt(i * kPlatePitch, j * kPlatePitch, 0), gp::DZ()), kHoleDiameter / 2);
      TopoDS_Wire hole = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
      face.Add(TopoDS::Wire(hole.Reversed()));  // inner wires run clockwise
    }
  if (!face.IsDone()) return TopoDS_Shape();
  BRepPrimAPI_MakePrism prism(face.Face(), gp_Vec(0, 0, kPlateThickness));
  if (!prism.IsDone()) return TopoDS_Shape();
  return prism.Shape();
}

// Writes `shape` as a STEP file (AP214, millimetres). False when OCCT refuses.
inline bool WriteStep(const TopoDS_Shape& shape, const std::string& file) {
  STEPControl_Writer writer;
  Interface_Static::SetCVal("write.step.unit", "MM");
  if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) return false;
  return writer.Write(file.c_str()) == IFSelect_RetDone;
}

}  // namespace vok::bench
