// The mesh frames byte for byte, and the record's reading: what --check
// relies on to replay a session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VOKWbMesh.h"
#include "VOKWbSession.h"

namespace {

using namespace vok::workbench;

// Builds the value from the highest byte down, so the result does not depend on the machine's byte
// order: bytes 04 03 02 01 give 0x01020304. The cast to unsigned char keeps bytes from 0x80 up
// from being sign-extended. All four bytes must lie inside the string.
std::uint32_t U32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}
// Copies the bits instead of casting a pointer, which would break the aliasing and alignment
// rules.
float F32(const std::string& s, std::size_t at) {
  std::uint32_t bits = U32(s, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The header takes 16 bytes: magic, version, kind, count. A face follows with id, state, feature,
// path length, the path padded to a multiple of 4, two counts, then positions, normals and
// indices. With a 12-byte path the first face takes 120 bytes and the second starts at 136; its
// 13-byte path pads to 16, so it takes 124 and the frame ends at 260.
TEST(MeshFrames, FacesCarryPathStateAndGeometryLittleEndian) {
  MeshFace f;
  // Four different bytes, so a wrong byte order shows.
  f.id = 0x01020304;
  f.state = FaceState::Failed;
  f.feature = 3;
  f.path = "P/B/F/Face.1";  // 12 bytes: no padding
  f.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  f.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  f.indices = {0, 1, 2};
  MeshFace g = f;
  g.id = 9;
  g.path = "P/B/F/Face.10";  // 13 bytes: 3 of padding
  std::string frame = EncodeFaces({&f, &g});
  ASSERT_EQ(frame.substr(0, 4), "VOKM");
  EXPECT_EQ(U32(frame, 4), 2u);  // the version
  EXPECT_EQ(U32(frame, 8), static_cast<std::uint32_t>(FrameKind::Faces));
  EXPECT_EQ(U32(frame, 12), 2u);
  EXPECT_EQ(static_cast<unsigned char>(frame[16]), 0x04);  // little-endian id
  EXPECT_EQ(U32(frame, 20), 2u);                           // failed
  EXPECT_EQ(U32(frame, 24), 3u);
  EXPECT_EQ(U32(frame, 28), 12u);
  EXPECT_EQ(frame.substr(32, 12), f.path);
  EXPECT_EQ(U32(frame, 44), 3u);  // vertices
  EXPECT_EQ(U32(frame, 48), 1u);  // triangles
  // A vertex is three 4-byte floats. The positions fill 36 bytes from offset 52, the normals the
  // next 36, and the indices start at 52 + 72.
  EXPECT_EQ(F32(frame, 52 + 12), 1.0f);            // second vertex x
  EXPECT_EQ(F32(frame, 52 + 36 + 8), 1.0f);        // first normal z
  EXPECT_EQ(U32(frame, 52 + 72 + 8), 2u);          // third index
  const std::size_t second = 52 + 72 + 12;
  EXPECT_EQ(U32(frame, second), 9u);
  EXPECT_EQ(U32(frame, second + 12), 13u);
  EXPECT_EQ(frame.substr(second + 16, 13), g.path);
  EXPECT_EQ(frame.substr(second + 29, 3), std::string(3, '\0'));
  EXPECT_EQ(frame.size(), second + 32 + 8 + 72 + 12);
}

// The 12-byte path needs no padding, so the feature lands at 36. Two face ids fill 56 to 63, and
// two points of 12 bytes each bring the frame from 68 to 92.
TEST(MeshFrames, EdgesRemovalsAndMarkers) {
  MeshEdge e;
  e.id = 5;
  e.path = "P/B/F/Edge.2";
  e.feature = 4;
  e.number = 2;
  e.tolerance = 0.1;
  e.faces = {7, 9};
  e.points = {0, 0, 0, 2, 0, 0};
  std::string edges = EncodeEdges({&e});
  EXPECT_EQ(U32(edges, 8), static_cast<std::uint32_t>(FrameKind::Edges));
  EXPECT_EQ(U32(edges, 36), 4u);      // feature
  EXPECT_EQ(U32(edges, 40), 2u);      // number
  // The tolerance is a 64-bit double at offset 44, read as two 32-bit halves, low half first. Its
  // bits are carried whole, so comparing with 0.1 exactly is right.
  const std::uint64_t bits = U32(edges, 44) | std::uint64_t{U32(edges, 48)} << 32;
  double tolerance;
  std::memcpy(&tolerance, &bits, 8);
  EXPECT_EQ(tolerance, 0.1);          // pick tolerance, f64
  EXPECT_EQ(U32(edges, 52), 2u);      // faces
  EXPECT_EQ(U32(edges, 60), 9u);
  EXPECT_EQ(U32(edges, 64), 2u);      // points
  EXPECT_EQ(F32(edges, 68 + 12), 2.0f);
  EXPECT_EQ(edges.size(), 68u + 24u);
  // The 16-byte header and two 4-byte ids. A marker is the header alone.
  std::string removed = EncodeRemoved({7, 8});
  EXPECT_EQ(removed.size(), 24u);
  EXPECT_EQ(U32(removed, 20), 8u);
  EXPECT_EQ(EncodeMarker(FrameKind::End).size(), 16u);
  EXPECT_EQ(U32(EncodeMarker(FrameKind::Reset), 8), 1u);
}

// The arguments cover what quoting can lose: a space, a quote, a backslash and an empty argument,
// which would vanish if written bare. An unclosed quote is refused, not closed silently.
TEST(Record, CommandLinesRoundTrip) {
  const std::vector<std::string> args = {"vokhost", "--serve", "--record", "my file.vok", "it's", "", "a\\b", "x=y"};
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + QuoteArgument(a);
  std::vector<std::string> back;
  ASSERT_TRUE(SplitCommandLine(line, back));
  EXPECT_EQ(back, args);
  EXPECT_FALSE(SplitCommandLine("vokhost 'open", back));
}

TEST(Record, ReadsTheScenarioTheActionsAndTheirOutput) {
  const std::string text =
      "# vokhost workbench session: vokhost --serve --module M s.vok\n"
      "# scenario s.vok:\n"
      "#| part P\n"
      "#|\n"
      "#| body P/B   # a comment\n"
      "# end of the scenario\n"
      "agent a feature\n"
      "# => line 4: agent a feature\n"
      "# =>    a is a VOKFeatureAgent\n"
      "# =>\n"
      "# a comment of the user's\n"
      "pick a P/B/F/Face.1   # ray 0 0.5 100 0 0 -1\n"
      "# => line 5: pick a P/B/F/Face.1\n"
      "# failed: pick a   # ray 1e+300 0 0 0 0 1\n"
      "# => error: the ray picks nothing\n";
  // A bare "#|" stands for an empty scenario line and a bare "# =>" for an empty output line. One
  // space after the marker is dropped and further ones kept, hence the three spaces before "a is".
  // The user's comment joins neither the actions nor the output, and a trailing ray is split off
  // the line into its own six numbers.
  Record r;
  std::string error;
  ASSERT_TRUE(ReadRecord(text, "r.vok", r, error)) << error;
  EXPECT_EQ(r.commandLine, "vokhost --serve --module M s.vok");
  EXPECT_EQ(r.scenarioName, "s.vok");
  EXPECT_EQ(r.scenarioText, "part P\n\nbody P/B   # a comment\n");
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].line, "agent a feature");
  // Counted from 1 over the whole record, the scenario's lines included.
  EXPECT_EQ(r.entries[0].fileLine, 7);
  EXPECT_EQ(r.entries[0].expected, (std::vector<std::string>{"line 4: agent a feature", "   a is a VOKFeatureAgent", ""}));
  EXPECT_EQ(r.entries[1].line, "pick a P/B/F/Face.1");
  ASSERT_TRUE(r.entries[1].ray);
  EXPECT_EQ((*r.entries[1].ray)[1], 0.5);
  EXPECT_EQ((*r.entries[1].ray)[5], -1);
  EXPECT_TRUE(r.entries[2].failed);
  EXPECT_EQ(r.entries[2].line, "pick a");
  EXPECT_EQ((*r.entries[2].ray)[0], 1e300);
}

// Line numbers in the errors start at 1. A scenario that never ends is reported one past the last
// line, so three lines give 4. The same `error` serves all four calls, and the exact comparisons
// show that each message replaces the one before.
TEST(Record, RefusesWhatIsNotARecord) {
  Record r;
  std::string error;
  EXPECT_FALSE(ReadRecord("part P\n", "r.vok", r, error));
  EXPECT_EQ(error, "r.vok:1: not a recorded workbench session");
  EXPECT_FALSE(ReadRecord("# vokhost workbench session: vokhost\n# scenario s:\n#| part P\n", "r.vok", r, error));
  EXPECT_EQ(error, "r.vok:4: the record's scenario does not end");
  EXPECT_FALSE(ReadRecord("# vokhost workbench session: vokhost\n# scenario s:\npart P\n", "r.vok", r, error));
  EXPECT_EQ(error, "r.vok:3: a line of the record's scenario must start with '#| '");
  EXPECT_FALSE(ReadRecord("# vokhost workbench session: vokhost\n# scenario s:\n# end of the scenario\n# => x\n", "r.vok",
                          r, error));
  EXPECT_EQ(error, "r.vok:4: output before any action");
}

}  // namespace
