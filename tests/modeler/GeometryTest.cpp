// The modeler on real shapes: files, the view (mesh, ray picks) and describe.
// Shapes are made with OCCT here and written to a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "VOKPrtGuard.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <Geom_Plane.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>
#include <Standard.hxx>
#include <Standard_ConstructionError.hxx>
#include <STEPControl_Writer.hxx>

namespace {

namespace fs = std::filesystem;
using vok::modeler::PickRay;

fs::path Scratch() {
  fs::path dir = fs::temp_directory_path() / ("vok-geometry-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

std::string WriteBox(const std::string& name, double dx, double dy, double dz) {
  const std::string file = (Scratch() / name).string();
  TopoDS_Shape box = BRepPrimAPI_MakeBox(dx, dy, dz).Shape();
  EXPECT_TRUE(BRepTools::Write(box, file.c_str()));
  return file;
}

struct Held {
  VOKPrtPart* part = nullptr;
  ~Held() {
    if (part) part->Release();
  }
};

std::vector<std::string> Describe(VOKPrtPart& part, const std::string& path) {
  std::vector<std::string> lines;
  std::string error;
  EXPECT_TRUE(vok::modeler::Describe(part, path, lines, error)) << error;
  return lines;
}

// OCCT's allocator raises Standard_OutOfMemory when it gets no memory (a
// request no address space can hold): the guard gives std::bad_alloc, the
// host's out-of-memory, and leaves the reason as it was; other OCCT failures
// are a failure with OCCT's message.
TEST(GeometryGuard, OcctOutOfMemoryBecomesBadAllocAndAFailureItsMessage) {
  std::string why = "untouched";
  bool madeAfter = false;
  EXPECT_THROW(vok::modeler::Guarded(why,
                                     [&] {
                                       Standard_Address block = Standard::Allocate(std::size_t{1} << 62);
                                       Standard::Free(block);
                                       madeAfter = true;
                                       return true;
                                     }),
               std::bad_alloc);
  EXPECT_FALSE(madeAfter);
  EXPECT_EQ(why, "untouched");

  EXPECT_FALSE(vok::modeler::Guarded(why, [] {
    throw Standard_ConstructionError("no plane through three collinear points");
    return true;
  }));
  EXPECT_EQ(why, "no plane through three collinear points");
}

TEST(GeometryFiles, LoadedBoxIsOneSolidNumberedInMapShapesOrder) {
  std::string reason;
  Held box{vok::modeler::LoadPart("Box", WriteBox("box.brep", 10, 20, 30), vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(box.part) << reason;
  ASSERT_EQ(box.part->Features().size(), 1u);
  VOKPrtFeature* solid = box.part->Features()[0];
  EXPECT_EQ(solid->Name(), "Solid.1");
  EXPECT_EQ(solid->Body()->Name(), "PartBody");
  EXPECT_FALSE(solid->IsStale());
  EXPECT_EQ(solid->CountOf(VOKPrtKind::Face), 6);
  EXPECT_EQ(solid->CountOf(VOKPrtKind::Edge), 12);
  auto lines = Describe(*box.part, "Box");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Box: 6 faces, 12 edges, volume 6000");
  EXPECT_EQ(lines[1].rfind("  Solid.1 solid file=", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 9), " computed");
  for (int i = 2; i < 8; ++i) EXPECT_EQ(lines[i], "    Face." + std::to_string(i - 1) + " plane");
  // MapShapes order of a made box: Face.1 the x = 0 face, its normal outward.
  EXPECT_EQ(Describe(*box.part, "Box/PartBody/Solid.1/Face.1")[0],
            "Box/PartBody/Solid.1/Face.1: plane, normal (-1, 0, 0), area 600, owner Solid.1");
  EXPECT_EQ(Describe(*box.part, "Box/PartBody/Solid.1/Edge.1")[0].rfind("Box/PartBody/Solid.1/Edge.1: line, length ", 0),
            0u);
  std::string why;
  EXPECT_FALSE(vok::modeler::ElementExists(*solid, "Face.7", why));
  EXPECT_EQ(why, "Solid.1 has Face.1 to Face.6");
}

TEST(GeometryFiles, ExportedStepLoadsBackWithTheSameFacesAndVolume) {
  std::string reason;
  Held box{vok::modeler::LoadPart("Box", WriteBox("box2.brep", 10, 20, 30), vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(box.part) << reason;
  const std::string out = (Scratch() / "box.step").string();
  ASSERT_TRUE(vok::modeler::ExportPart(*box.part, out, reason)) << reason;
  Held back{vok::modeler::LoadPart("Back", out, vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(back.part) << reason;
  EXPECT_EQ(Describe(*back.part, "Back")[0], "Back: 6 faces, 12 edges, volume 6000");
  // The header's timestamp is fixed: two exports are the same bytes.
  const std::string again = (Scratch() / "box-again.step").string();
  ASSERT_TRUE(vok::modeler::ExportPart(*box.part, again, reason)) << reason;
  auto bytes = [](const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(out), bytes(again));
  EXPECT_NE(bytes(out).find("2027-01-01T00:00:00"), std::string::npos);
}

struct BadFile {
  const char* name;
  const char* content;  // null: make a folder; "" an empty file
  const char* reason;
};

class GeometryBadFiles : public testing::TestWithParam<BadFile> {};

TEST_P(GeometryBadFiles, AreRefusedWithAWordedReasonAndLeaveNoPart) {
  const BadFile& c = GetParam();
  const fs::path path = Scratch() / c.name;
  fs::remove_all(path);
  if (!c.content) {
    fs::create_directories(path);
  } else if (std::string(c.name) != "missing.step") {
    std::ofstream(path, std::ios::binary) << c.content;
  }
  std::string reason;
  VOKPrtPart* part = vok::modeler::LoadPart("Bad", path.string(), 1000, reason);
  EXPECT_EQ(part, nullptr);
  if (part) part->Release();
  EXPECT_EQ(reason, c.reason);
  EXPECT_EQ(VOKPrtPart::Find("Bad"), nullptr);
}

const char kStepHeaderOnly[] =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('a','',(''),(''),'','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryBadFiles,
    testing::Values(BadFile{"missing.step", "", "no such file"}, BadFile{"empty.step", "", "empty file"},
                    BadFile{"folder.step", nullptr, "a folder, not a file"},
                    BadFile{"text.stp", "hello, this is not a part\n",
                            "not a STEP file, or truncated (it does not end with END-ISO-10303-21;)"},
                    BadFile{"truncated.step", "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),",
                            "not a STEP file, or truncated (it does not end with END-ISO-10303-21;)"},
                    BadFile{"nodata.STEP", kStepHeaderOnly, "no shape in it"},
                    BadFile{"text.brep", "hello\n", "not a BREP file, or truncated"},
                    BadFile{"text.IGS", "hello\n", "not an IGES file, or truncated (no terminate section at its end)"},
                    BadFile{"shape.obj", "v 0 0 0\n", "not a .step, .stp, .iges, .igs or .brep file"}),
    [](const testing::TestParamInfo<BadFile>& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(GeometryFiles, AFileOverTheLoadLimitIsRefused) {
  std::string reason;
  const std::string file = WriteBox("limit.brep", 1, 1, 1);
  VOKPrtPart* part = vok::modeler::LoadPart("Big", file, 100, reason);
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(reason, "larger than the load limit of 100 bytes (--max-load-bytes)");
}

// A part whose shape holds several solids (a file with two apart): its
// volume is theirs together, not the first one's.
TEST(GeometryFiles, TheVolumeOfSeveralSolidsCountsEverySolid) {
  BRep_Builder b;
  TopoDS_Compound two;
  b.MakeCompound(two);
  b.Add(two, BRepPrimAPI_MakeBox(10, 20, 30).Shape());
  b.Add(two, BRepPrimAPI_MakeBox(gp_Pnt(100, 0, 0), 1, 2, 3).Shape());
  b.Add(two, BRepPrimAPI_MakeBox(gp_Pnt(0, 100, 0), 2, 2, 2).Shape());
  const std::string file = (Scratch() / "three-solids.brep").string();
  ASSERT_TRUE(BRepTools::Write(two, file.c_str()));
  std::string reason;
  Held part{vok::modeler::LoadPart("Three", file, vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(part.part) << reason;
  EXPECT_EQ(Describe(*part.part, "Three")[0], "Three: 18 faces, 36 edges, volume 6014");
}

TEST(GeometryView, MeshNormalsPointOutwardAndFacesCarryTheirPaths) {
  std::string reason;
  Held box{vok::modeler::LoadPart("Box", WriteBox("box3.brep", 10, 20, 30), vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(box.part) << reason;
  vok::modeler::PartMesh mesh = vok::modeler::MeshOf(*box.part);
  ASSERT_EQ(mesh.faces.size(), 6u);
  EXPECT_EQ(mesh.edges.size(), 12u);
  EXPECT_NEAR(mesh.deflection, 1e-3 * std::sqrt(100.0 + 400 + 900), 1e-3);  // bounding boxes are enlarged a little
  ASSERT_EQ(mesh.indices.size(), mesh.triangleFaces.size() * 3);
  ASSERT_EQ(mesh.positions.size(), mesh.normals.size());
  for (std::size_t t = 0; t < mesh.triangleFaces.size(); ++t) {
    // Counter-clockwise seen from outside: the winding's normal and the
    // vertex normals point away from the box's centre.
    const std::uint32_t* v = &mesh.indices[t * 3];
    auto p = [&](int k, int a) { return double(mesh.positions[v[k] * 3 + a]); };
    const double e1[3] = {p(1, 0) - p(0, 0), p(1, 1) - p(0, 1), p(1, 2) - p(0, 2)};
    const double e2[3] = {p(2, 0) - p(0, 0), p(2, 1) - p(0, 1), p(2, 2) - p(0, 2)};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double c[3] = {(p(0, 0) + p(1, 0) + p(2, 0)) / 3 - 5, (p(0, 1) + p(1, 1) + p(2, 1)) / 3 - 10,
                         (p(0, 2) + p(1, 2) + p(2, 2)) / 3 - 15};
    EXPECT_GT(n[0] * c[0] + n[1] * c[1] + n[2] * c[2], 0) << "triangle " << t;
    const float* vn = &mesh.normals[v[0] * 3];
    EXPECT_GT(vn[0] * n[0] + vn[1] * n[1] + vn[2] * n[2], 0) << "triangle " << t;
  }
  EXPECT_EQ(mesh.faces[0].path, "Box/PartBody/Solid.1/Face.1");
  EXPECT_EQ(mesh.faces[0].state, vok::modeler::FeatureState::Computed);
  // The same shape meshed again keeps its generations.
  box.part->ShapeChanged();
  vok::modeler::PartMesh again = vok::modeler::MeshOf(*box.part);
  ASSERT_EQ(again.faces.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(again.faces[i].generation, mesh.faces[i].generation);
  EXPECT_NE(mesh.faces[0].generation, mesh.faces[1].generation);
}

// A face bounded by an edge with no curve at all: the file loads (it has a
// face), but Open CASCADE cannot follow the edge to mesh it. The mesh is
// empty, with the reason, never a half one.
TEST(GeometryView, APartOpenCascadeCannotMeshHasAnEmptyMeshWithTheReason) {
  BRep_Builder b;
  TopoDS_Face face;
  b.MakeFace(face, new Geom_Plane(gp_Pln()), 1e-7);
  TopoDS_Edge edge;
  b.MakeEdge(edge);
  TopoDS_Wire wire;
  b.MakeWire(wire);
  b.Add(wire, edge);
  b.Add(face, wire);
  const std::string file = (Scratch() / "curveless.brep").string();
  ASSERT_TRUE(BRepTools::Write(face, file.c_str()));
  std::string reason;
  Held part{vok::modeler::LoadPart("Flat", file, vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(part.part) << reason;
  vok::modeler::PartMesh mesh = vok::modeler::MeshOf(*part.part);
  EXPECT_EQ(mesh.part, "Flat");
  EXPECT_FALSE(mesh.failure.empty());
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.indices.empty());
  EXPECT_TRUE(mesh.faces.empty());
  EXPECT_TRUE(mesh.edges.empty());
  const double origin[3] = {0, 0, 10}, down[3] = {0, 0, -1};
  EXPECT_FALSE(vok::modeler::PickRay({part.part}, origin, down));
  EXPECT_NE(mesh.failure.find("No geometry"), std::string::npos) << mesh.failure;
}

TEST(GeometryView, RayPicksTheNearestFaceOrAnEdgeNearTheHit) {
  std::string reason;
  Held box{vok::modeler::LoadPart("Box", WriteBox("box4.brep", 10, 20, 30), vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(box.part) << reason;
  std::vector<VOKPrtPart*> parts{box.part};
  const double down[3] = {0, 0, -1};
  const double above[3] = {5, 10, 100};
  auto hit = PickRay(parts, above, down);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->t, 70, 1e-9);
  std::vector<std::string> lines;
  ASSERT_TRUE(vok::modeler::Describe(*box.part, hit->path, lines, reason)) << reason;
  EXPECT_NE(lines[0].find("normal (0, 0, 1)"), std::string::npos) << lines[0];
  // From below, the bottom face.
  const double up[3] = {0, 0, 2};
  const double below[3] = {5, 10, -1};
  auto bottom = PickRay(parts, below, up);
  ASSERT_TRUE(bottom);
  EXPECT_NEAR(bottom->t, 1, 1e-9);  // the direction need not be unit: t is in mm
  // Within 1e-3 of the diagonal of the edge x = 10, z = 30: the edge.
  const double nearEdge[3] = {10 - 0.01, 10, 100};
  auto edge = PickRay(parts, nearEdge, down);
  ASSERT_TRUE(edge);
  EXPECT_NE(edge->path.find("/Edge."), std::string::npos) << edge->path;
  ASSERT_TRUE(vok::modeler::Describe(*box.part, edge->path, lines, reason));
  EXPECT_NE(lines.back().find("line, length 20"), std::string::npos) << lines.back();
  // Beside the box, and pointing away: nothing.
  const double beside[3] = {50, 50, 100};
  EXPECT_FALSE(PickRay(parts, beside, down));
  const double away[3] = {0, 0, 1};
  EXPECT_FALSE(PickRay(parts, above, away));
  const double zero[3] = {0, 0, 0};
  EXPECT_FALSE(PickRay(parts, above, zero));
}

// Only what lies ahead of the origin is hit (t > 0): a triangle behind it is
// never taken, even the nearer one along the line, nor one through the
// origin itself. Two squares 10 apart make four triangles, too few for the
// picks' tree to part them, so that both are tried on every ray.
TEST(GeometryView, ARayNeverTakesATriangleBehindItsOrigin) {
  BRep_Builder b;
  TopoDS_Compound squares;
  b.MakeCompound(squares);
  b.Add(squares, BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), -5, 5, -5, 5).Face());
  b.Add(squares, BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 10), gp_Dir(0, 0, 1)), -5, 5, -5, 5).Face());
  const std::string file = (Scratch() / "two-squares.brep").string();
  ASSERT_TRUE(BRepTools::Write(squares, file.c_str()));
  std::string reason;
  Held sheets{vok::modeler::LoadPart("Sheets", file, vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(sheets.part) << reason;
  Held box{vok::modeler::LoadPart("Box", WriteBox("box-inside.brep", 10, 20, 30), vok::modeler::kDefaultMaxLoadBytes,
                                  reason)};
  ASSERT_TRUE(box.part) << reason;
  ASSERT_EQ(vok::modeler::MeshOf(*sheets.part).indices.size(), 4u * 3);

  struct Ray {
    const char* what;
    VOKPrtPart* part;
    double origin[3], direction[3];
    double t;           // the distance to the hit ahead
    const char* facts;  // the start of the hit face's describe, after its path
  };
  const Ray rays[] = {
      {"between the squares, down", sheets.part, {1, 1, 4}, {0, 0, -1}, 4, "plane, normal (0, 0, 1)"},
      {"between the squares, up", sheets.part, {1, 1, 6}, {0, 0, 1}, 4, "plane, normal (0, 0, 1)"},
      {"on the upper square, down", sheets.part, {1, 1, 10}, {0, 0, -1}, 10, "plane, normal (0, 0, 1)"},
      {"inside the box, down", box.part, {5, 10, 15}, {0, 0, -1}, 15, "plane, normal (0, 0, -1)"},
      {"inside the box, up", box.part, {5, 10, 20}, {0, 0, 1}, 10, "plane, normal (0, 0, 1)"},
      {"inside the box, along -x", box.part, {3, 10, 15}, {-1, 0, 0}, 3, "plane, normal (-1, 0, 0)"},
      {"inside the box, along +y", box.part, {5, 4, 15}, {0, 1, 0}, 16, "plane, normal (0, 1, 0)"},
      {"on the box's top, down", box.part, {5, 10, 30}, {0, 0, -1}, 30, "plane, normal (0, 0, -1)"},
  };
  for (const Ray& r : rays) {
    auto hit = PickRay({r.part}, r.origin, r.direction);
    ASSERT_TRUE(hit) << r.what;
    EXPECT_NEAR(hit->t, r.t, 1e-9) << r.what;
    const std::vector<std::string> lines = Describe(*r.part, hit->path);
    ASSERT_FALSE(lines.empty()) << r.what;
    EXPECT_EQ(lines[0].rfind(hit->path + ": " + r.facts, 0), 0u) << r.what << ": " << lines[0];
  }
  // Beyond the upper square, looking away: both behind, nothing.
  const double over[3] = {1, 1, 11}, up[3] = {0, 0, 1};
  EXPECT_FALSE(PickRay({sheets.part}, over, up));
}

// Near a corner of the box's top two edges are within the tolerance
// (1e-3 of the diagonal, about 0.037 mm): the nearer one is picked, whichever
// of them the top face lists first. At the same distance from both (offsets
// that are exact in binary, so the tie is exact) the lower number wins.
TEST(GeometryView, AmongEdgesWithinTheToleranceTheNearestWinsAndATieTheLowerNumber) {
  std::string reason;
  Held box{vok::modeler::LoadPart("Box", WriteBox("box-corners.brep", 10, 20, 30), vok::modeler::kDefaultMaxLoadBytes,
                                  reason)};
  ASSERT_TRUE(box.part) << reason;
  const std::vector<VOKPrtPart*> parts{box.part};
  const double down[3] = {0, 0, -1};
  auto pick = [&](double x, double y) {
    const double o[3] = {x, y, 100};
    auto hit = PickRay(parts, o, down);
    EXPECT_TRUE(hit) << x << " " << y;
    return hit ? hit->path : std::string("nothing");
  };
  auto number = [](const std::string& path) { return std::stoi(path.substr(path.rfind('.') + 1)); };
  struct Corner {
    double x, y;    // the corner of the top face
    double sx, sy;  // inward
  };
  const Corner corners[] = {{0, 0, 1, 1}, {10, 0, -1, 1}, {10, 20, -1, -1}, {0, 20, 1, -1}};
  for (const Corner& c : corners) {
    // The two edges met at the corner, each picked alone at its middle.
    const std::string alongY = pick(c.x + c.sx * 0.01, 10), alongX = pick(5, c.y + c.sy * 0.01);
    ASSERT_NE(alongY.find("/Edge."), std::string::npos) << alongY;
    ASSERT_NE(alongX.find("/Edge."), std::string::npos) << alongX;
    ASSERT_NE(alongY, alongX);
    EXPECT_EQ(pick(c.x + c.sx * 0.01, c.y + c.sy * 0.02), alongY) << "corner " << c.x << "," << c.y;
    EXPECT_EQ(pick(c.x + c.sx * 0.02, c.y + c.sy * 0.01), alongX) << "corner " << c.x << "," << c.y;
    EXPECT_EQ(pick(c.x + c.sx * 0.015625, c.y + c.sy * 0.015625), number(alongY) < number(alongX) ? alongY : alongX)
        << "corner " << c.x << "," << c.y;
  }
}

// A direction need not be unit, whatever its magnitude: its length squared
// overflows from about 1e154 and underflows to zero below about 1e-162, so a
// pick must not normalise it as it stands. Each ray is given at every scale,
// and must meet the same point at the same distance; a direction with a
// component that is not finite, or all zero, picks nothing.
TEST(GeometryView, RayDirectionsOfAnyMagnitudePickTheSamePoint) {
  std::string reason;
  Held box{vok::modeler::LoadPart("Box", WriteBox("box5.brep", 10, 20, 30), vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(box.part) << reason;
  const std::vector<VOKPrtPart*> parts{box.part};
  struct Ray {
    const char* what;
    double origin[3], direction[3], point[3];
  };
  const Ray rays[] = {
      {"straight down", {5, 10, 100}, {0, 0, -1}, {5, 10, 30}},
      {"slanted", {5, 10, 100}, {1, 2, -70}, {6, 12, 30}},
      {"at 45 degrees to every axis", {-65, -60, 100}, {1, 1, -1}, {5, 10, 30}},
      // Components far apart: the small one's square vanishes beside the
      // large one's at any scale, and must not matter.
      {"mixed magnitudes", {5, 10, 100}, {1e-300, -1e-290, -1}, {5, 10, 30}},
  };
  const double scales[] = {5e-324 /* the least subnormal */, 1e-310, 1e-300, 1e-200, 1e-160, 1,
                           1e160,  1e200,  1e300,  1.7e308 / 70};
  for (const Ray& r : rays)
    for (double scale : scales) {
      double d[3];
      for (int i = 0; i < 3; ++i) d[i] = r.direction[i] * scale;
      if (d[2] == 0) continue;  // the ray's falling part underflowed: not this ray any more
      auto hit = PickRay(parts, r.origin, d);
      ASSERT_TRUE(hit) << r.what << " x " << scale;
      const double expected = std::hypot(r.point[0] - r.origin[0], r.point[1] - r.origin[1], r.point[2] - r.origin[2]);
      EXPECT_NEAR(hit->t, expected, 1e-9 * expected) << r.what << " x " << scale;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(hit->point[i], r.point[i], 1e-9) << r.what << " x " << scale;
      EXPECT_EQ(hit->path, "Box/PartBody/Solid.1/Face." + std::to_string(6)) << r.what << " x " << scale;
    }
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double refused[][3] = {{0, 0, 0}, {0, 0, -0.0}, {0, 0, -inf}, {1, 0, -inf}, {nan, 0, -1}, {0, nan, 0},
                               {inf, inf, -inf}};
  const double above[3] = {5, 10, 100};
  for (const auto& d : refused) EXPECT_FALSE(PickRay(parts, above, d)) << d[0] << " " << d[1] << " " << d[2];
}

}  // namespace

namespace {

// Rays that meet a face exactly on the diagonal its two triangles share: a
// ray test that leaves a gap between neighbouring triangles lets some of
// them through to the far side of the box. Every ray must meet the near face,
// at the distance to the diagonal's point, from any direction it comes.
TEST(GeometryView, ARayOnAnEdgeTwoTrianglesShareMeetsTheNearFace) {
  const std::string file = (Scratch() / "offset-box.brep").string();
  ASSERT_TRUE(BRepTools::Write(BRepPrimAPI_MakeBox(gp_Pnt(0.125, 0.375, 0.625), 3.25, 7.125, 1.875).Shape(), file.c_str()));
  std::string reason;
  Held box{vok::modeler::LoadPart("Box", file, vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(box.part) << reason;
  const vok::modeler::PartMesh mesh = vok::modeler::MeshOf(*box.part);
  const std::vector<VOKPrtPart*> parts{box.part};
  int faces = 0;
  for (const vok::modeler::ViewFace& face : mesh.faces) {
    ASSERT_EQ(face.triangles, 2u) << face.path;  // a box's face: two triangles on a diagonal
    const std::uint32_t* a = &mesh.indices[face.firstTriangle * 3];
    const std::uint32_t* b = a + 3;
    std::vector<std::uint32_t> shared;
    for (int i = 0; i < 3; ++i)
      if (std::find(b, b + 3, a[i]) != b + 3) shared.push_back(a[i]);
    ASSERT_EQ(shared.size(), 2u) << face.path;
    double p[2][3], n[3];
    for (int k = 0; k < 3; ++k) {
      p[0][k] = mesh.positions[shared[0] * 3 + k];
      p[1][k] = mesh.positions[shared[1] * 3 + k];
      n[k] = mesh.normals[shared[0] * 3 + k];
    }
    // Straight in along the normal, and slanted three ways.
    const double tilts[][3] = {{0, 0, 0}, {0.3, 0.1, 0.2}, {-0.2, 0.45, 0.1}, {0.05, -0.3, -0.4}};
    for (const auto& tilt : tilts)
      for (int step = 1; step < 200; ++step) {
        const double s = step / 200.0, distance = 5 + step % 7;
        double on[3], d[3], o[3];
        for (int k = 0; k < 3; ++k) {
          on[k] = p[0][k] + s * (p[1][k] - p[0][k]);
          d[k] = -n[k] + tilt[k];
        }
        const double len = std::hypot(d[0], d[1], d[2]);
        for (int k = 0; k < 3; ++k) o[k] = on[k] - d[k] / len * distance;
        auto hit = PickRay(parts, o, d);
        ASSERT_TRUE(hit) << face.path << " s " << s;
        EXPECT_EQ(hit->path, face.path) << "s " << s << " tilt " << tilt[0] << " " << tilt[1] << " " << tilt[2];
        EXPECT_NEAR(hit->t, distance, 1e-9) << face.path << " s " << s;
      }
    ++faces;
  }
  EXPECT_EQ(faces, 6);
}

}  // namespace

// --- Public sample parts (Debian's occt-misc), when installed -------------------

namespace {

struct Sample {
  const char* file;
};

class GeometrySamples : public testing::TestWithParam<Sample> {};

// A sample loads with its faces numbered in MapShapes order, meshes, is
// picked from above its centre, and survives a STEP round trip (faces by
// count, the volume within 1e-3 relative).
TEST_P(GeometrySamples, LoadDescribePickAndRoundTrip) {
  const std::string file = std::string("/usr/share/opencascade/data/") + GetParam().file;
  if (!fs::exists(file)) GTEST_SKIP() << file << " is not installed (Debian package occt-misc): skipped";
  std::string reason;
  Held part{vok::modeler::LoadPart("Sample", file, vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(part.part) << reason;
  auto lines = Describe(*part.part, "Sample");
  const VOKPrtFeature* solid = part.part->Features().front();
  const int faces = solid->CountOf(VOKPrtKind::Face);
  ASSERT_GT(faces, 0);
  EXPECT_EQ(lines[0].rfind("Sample: " + std::to_string(faces) + " faces, ", 0), 0u) << lines[0];
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(2 + faces));
  vok::modeler::PartMesh mesh = vok::modeler::MeshOf(*part.part);
  EXPECT_EQ(mesh.faces.size(), static_cast<std::size_t>(faces));
  EXPECT_FALSE(mesh.indices.empty());
  // From far above the middle of the mesh's bounding box, straight down.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], mesh.positions[i]);
    hi[i % 3] = std::max(hi[i % 3], mesh.positions[i]);
  }
  // Aim at a vertex of the mesh's topmost triangle's first corner: a hit.
  std::size_t top = 0;
  for (std::size_t v = 0; v < mesh.positions.size() / 3; ++v)
    if (mesh.positions[v * 3 + 2] > mesh.positions[top * 3 + 2]) top = v;
  const double origin[3] = {mesh.positions[top * 3], mesh.positions[top * 3 + 1], hi[2] + 10.0};
  const double down[3] = {0, 0, -1};
  std::vector<VOKPrtPart*> parts{part.part};
  auto hit = PickRay(parts, origin, down);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->path.rfind("Sample/PartBody/Solid.1/", 0), 0u) << hit->path;
  const std::string out = (Scratch() / (std::string("sample-") + fs::path(file).stem().string() + ".step")).string();
  ASSERT_TRUE(vok::modeler::ExportPart(*part.part, out, reason)) << reason;
  Held back{vok::modeler::LoadPart("Back", out, vok::modeler::kDefaultMaxLoadBytes, reason)};
  ASSERT_TRUE(back.part) << reason;
  EXPECT_EQ(back.part->Features().front()->CountOf(VOKPrtKind::Face), faces);
  auto volume = [](const std::string& head) { return std::stod(head.substr(head.rfind(' ') + 1)); };
  const double v0 = volume(lines[0]), v1 = volume(Describe(*back.part, "Back")[0]);
  EXPECT_NEAR(v1, v0, 1e-3 * std::max(1.0, std::fabs(v0)));
}

INSTANTIATE_TEST_SUITE_P(OcctMisc, GeometrySamples,
                         testing::Values(Sample{"step/screw.step"}, Sample{"iges/bearing.iges"},
                                         Sample{"occ/Pump_Nut.brep"}),
                         [](const testing::TestParamInfo<Sample>& i) {
                           std::string n = fs::path(i.param.file).stem().string();
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
