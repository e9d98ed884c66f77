// The view's diff: what a page is sent after a change of the document, from
// the document as the host shows it (no modeler here: faces and edges made
// by hand). The frames are read back as a page reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "VOKWbView.h"

namespace {

using namespace vok::workbench;
using json = nlohmann::json;

// What a page reads of a change: the ids of each kind of frame, the edges' records.
struct Read {
  std::vector<std::uint32_t> kinds, faces, edges, removed;
  std::map<std::uint32_t, MeshEdge> edgeRecords;
  std::map<std::uint32_t, std::uint32_t> faceStates;
};

Read ReadFrames(const std::vector<std::string>& frames) {
  Read r;
  for (const std::string& f : frames) {
    std::size_t at = 0;
    auto u32 = [&] {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(f.at(at + static_cast<std::size_t>(i)));
      at += 4;
      return v;
    };
    auto text = [&] {
      std::uint32_t n = u32();
      std::string s = f.substr(at, n);
      at += (n + 3) & ~3u;
      return s;
    };
    EXPECT_EQ(f.substr(0, 4), "VOKM");
    at = 4;
    EXPECT_EQ(u32(), protocol::kFrameVersion);
    const std::uint32_t kind = u32(), count = u32();
    r.kinds.push_back(kind);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (kind == static_cast<std::uint32_t>(FrameKind::Faces)) {
        const std::uint32_t id = u32();
        r.faces.push_back(id);
        r.faceStates[id] = u32();
        u32();
        text();
        const std::uint32_t vertices = u32(), triangles = u32();
        at += 4 * (6 * vertices + 3 * triangles);
      } else if (kind == static_cast<std::uint32_t>(FrameKind::Edges)) {
        MeshEdge e;
        e.id = u32();
        e.path = text();
        e.feature = u32();
        e.number = u32();
        const std::uint64_t low = u32(), high = u32(), bits = low | high << 32;
        std::memcpy(&e.tolerance, &bits, 8);
        for (std::uint32_t k = u32(); k > 0; --k) e.faces.push_back(u32());
        for (std::uint32_t k = 3 * u32(); k > 0; --k) {
          const std::uint32_t p = u32();
          float v;
          std::memcpy(&v, &p, 4);
          e.points.push_back(v);
        }
        r.edges.push_back(e.id);
        r.edgeRecords[e.id] = e;
      } else if (kind == static_cast<std::uint32_t>(FrameKind::Removed)) {
        r.removed.push_back(u32());
      }
    }
    EXPECT_EQ(at, f.size()) << "a frame of kind " << kind << " read to its end";
  }
  return r;
}

constexpr std::uint32_t kReset = static_cast<std::uint32_t>(FrameKind::Reset);
constexpr std::uint32_t kFaces = static_cast<std::uint32_t>(FrameKind::Faces);
constexpr std::uint32_t kEdges = static_cast<std::uint32_t>(FrameKind::Edges);
constexpr std::uint32_t kRemoved = static_cast<std::uint32_t>(FrameKind::Removed);
constexpr std::uint32_t kEnd = static_cast<std::uint32_t>(FrameKind::End);

// A square of two triangles, Face.<n> of P/B/F, bounded by the edges listed.
ShownFace Face(std::uint64_t shape, int n, std::vector<std::size_t> edges, FaceState state = FaceState::Computed) {
  ShownFace f;
  f.shape = shape;
  f.mesh.path = "P/B/F/Face." + std::to_string(n);
  f.mesh.state = state;
  f.mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  f.mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  f.mesh.indices = {0, 1, 2, 0, 2, 3};
  f.edges = std::move(edges);
  return f;
}

MeshEdge Edge(int n, std::vector<float> points) {
  MeshEdge e;
  e.path = "P/B/F/Edge." + std::to_string(n);
  e.number = static_cast<std::uint32_t>(n);
  e.tolerance = 0.01;
  e.points = std::move(points);
  return e;
}

// Two faces sharing Edge.1; Edge.2 bounds the second only.
struct TwoFaces {
  std::vector<ShownFace> faces = {Face(10, 1, {0}), Face(11, 2, {0, 1})};
  std::vector<MeshEdge> edges = {Edge(1, {0, 1, 0, 1, 1, 0}), Edge(2, {1, 0, 0, 1, 1, 0})};
};

TEST(ViewDiff, AFullViewSendsEverythingWithEachEdgesFacesAndNothingWhenUnchanged) {
  ViewDiff diff;
  TwoFaces doc;
  ViewChange full = diff.Next(doc.faces, doc.edges, true);
  Read r = ReadFrames(full.binary);
  EXPECT_EQ(r.kinds, (std::vector<std::uint32_t>{kReset, kFaces, kEdges, kEnd}));
  ASSERT_EQ(r.faces.size(), 2u);
  ASSERT_EQ(r.edges.size(), 2u);
  EXPECT_EQ(r.edgeRecords[r.edges[0]].faces, r.faces);  // shared by both, in id order
  EXPECT_EQ(r.edgeRecords[r.edges[1]].faces, std::vector<std::uint32_t>{r.faces[1]});
  EXPECT_EQ(r.edgeRecords[r.edges[1]].number, 2u);
  EXPECT_EQ(r.edgeRecords[r.edges[1]].tolerance, 0.01);
  EXPECT_EQ(full.facesJson, "");

  ViewChange same = diff.Next(doc.faces, doc.edges, false);
  EXPECT_TRUE(same.binary.empty());
  EXPECT_EQ(same.facesJson, "");
  // A second page: everything again, under the same ids.
  Read again = ReadFrames(diff.Next(doc.faces, doc.edges, true).binary);
  EXPECT_EQ(again.faces, r.faces);
  EXPECT_EQ(again.edges, r.edges);
}

TEST(ViewDiff, AnEdgeThatMovedIsResentUnderANewIdAndItsOldIdRemoved) {
  // Each way an edge can change while its path stays: its points, the faces
  // it bounds (one of them remade), its tolerance, its feature.
  struct Case {
    const char* what;
    void (*change)(TwoFaces&);
    bool faceResent;
  };
  const Case cases[] = {
      {"moved", [](TwoFaces& d) { d.edges[1].points[0] = 2; }, false},
      {"a face it bounds remade", [](TwoFaces& d) { d.faces[1].shape = 12; }, true},
      {"the part's tolerance", [](TwoFaces& d) { d.edges[1].tolerance = 0.02; }, false},
      {"its feature's index", [](TwoFaces& d) { d.edges[1].feature = 3; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewDiff diff;
    TwoFaces doc;
    Read before = ReadFrames(diff.Next(doc.faces, doc.edges, true).binary);
    c.change(doc);
    ViewChange change = diff.Next(doc.faces, doc.edges, false);
    Read r = ReadFrames(change.binary);
    ASSERT_FALSE(r.edges.empty());
    const std::uint32_t moved = r.edges.back();
    EXPECT_EQ(r.edgeRecords[moved].path, "P/B/F/Edge.2");
    EXPECT_NE(moved, before.edges[1]);
    EXPECT_NE(std::find(r.removed.begin(), r.removed.end(), before.edges[1]), r.removed.end());
    EXPECT_EQ(r.kinds.back(), kEnd);
    EXPECT_EQ(r.faces.size(), c.faceResent ? 1u : 0u);
    // What stayed keeps its id and is not sent again.
    EXPECT_EQ(std::find(r.removed.begin(), r.removed.end(), before.faces[0]), r.removed.end());
    if (!c.faceResent) {
      EXPECT_EQ(r.edges.size(), 1u);
    }
  }
}

TEST(ViewDiff, AFaceWhoseFeatureOnlyChangedStateIsRestatedWithoutItsGeometry) {
  ViewDiff diff;
  TwoFaces doc;
  Read before = ReadFrames(diff.Next(doc.faces, doc.edges, true).binary);
  doc.faces[1].mesh.state = FaceState::Stale;
  ViewChange stale = diff.Next(doc.faces, doc.edges, false);
  EXPECT_TRUE(stale.binary.empty()) << "no geometry for a face whose shape stayed";
  json j = json::parse(stale.facesJson);
  EXPECT_EQ(j["type"], "faces");
  ASSERT_EQ(j["changes"].size(), 1u);
  EXPECT_EQ(j["changes"][0]["id"], before.faces[1]);
  EXPECT_EQ(j["changes"][0]["state"], protocol::kFaceStateStale);
  EXPECT_EQ(j["changes"][0]["path"], "P/B/F/Face.2");
  // Told once: the same state again changes nothing; a rename and a new feature index are told.
  EXPECT_EQ(diff.Next(doc.faces, doc.edges, false).facesJson, "");
  doc.faces[0].mesh.path = "P/B/G/Face.1";
  doc.faces[0].mesh.feature = 1;
  json renamed = json::parse(diff.Next(doc.faces, doc.edges, false).facesJson);
  ASSERT_EQ(renamed["changes"].size(), 1u);
  EXPECT_EQ(renamed["changes"][0]["path"], "P/B/G/Face.1");
  EXPECT_EQ(renamed["changes"][0]["feature"], 1);
  // A full view carries the state in the faces' records, and no "faces" message.
  doc.faces[1].mesh.state = FaceState::Failed;
  ViewChange full = diff.Next(doc.faces, doc.edges, true);
  EXPECT_EQ(full.facesJson, "");
  EXPECT_EQ(ReadFrames(full.binary).faceStates[before.faces[1]], protocol::kFaceStateFailed);
}

TEST(ViewDiff, FacesGoneAreRemovedAndANewShapeGetsANewId) {
  ViewDiff diff;
  TwoFaces doc;
  Read before = ReadFrames(diff.Next(doc.faces, doc.edges, true).binary);
  doc.faces.pop_back();
  doc.edges.pop_back();
  Read r = ReadFrames(diff.Next(doc.faces, doc.edges, false).binary);
  // The second face and Edge.2 went; Edge.1 now bounds one face: a new record.
  EXPECT_EQ(r.kinds, (std::vector<std::uint32_t>{kRemoved, kEdges, kEnd}));
  EXPECT_NE(std::find(r.removed.begin(), r.removed.end(), before.faces[1]), r.removed.end());
  EXPECT_NE(std::find(r.removed.begin(), r.removed.end(), before.edges[1]), r.removed.end());
  EXPECT_EQ(r.edgeRecords[r.edges[0]].faces, std::vector<std::uint32_t>{before.faces[0]});
  // A shape that comes back is a new shape: a new id, never a reused one.
  doc.faces.push_back(Face(11, 2, {}));
  Read back = ReadFrames(diff.Next(doc.faces, doc.edges, false).binary);
  ASSERT_EQ(back.faces.size(), 1u);
  EXPECT_GT(back.faces[0], before.edges[1]);
}

}  // namespace
