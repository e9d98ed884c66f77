#pragma once
// The mesh frames the host sends the page (binary WebSocket frames), in a
// format of the workbench's own; docs/workbench-protocol.md describes it.
// Every number is little-endian; a frame starts with "VOKM", the version
// (1), its kind and a count:
//   kind 1 reset    the page drops every face and edge (count 0)
//   kind 2 faces    count faces: id, state, feature index, path, vertex
//                   count, triangle count, positions, normals, indices
//   kind 3 edges    count edges: id, path, point count, points
//   kind 4 removed  count ids of faces or edges that went away
//   kind 5 end      the end of a full view (count 0)
// A path is its byte count then its bytes, padded with zeros to 4 bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace vok::workbench {

enum class FaceState : std::uint32_t { Computed = 0, Stale = 1, Failed = 2 };

struct MeshFace {
  std::uint32_t id = 0;  // stable while the face's shape stays the same
  FaceState state = FaceState::Computed;
  std::uint32_t feature = 0;  // the feature's index in its part, for its colour
  std::string path;           // "<part>/<body>/<feature>/Face.N"
  std::vector<float> positions, normals;  // 3 per vertex
  std::vector<std::uint32_t> indices;     // 3 per triangle
};

struct MeshEdge {
  std::uint32_t id = 0;
  std::string path;           // "<part>/<body>/<feature>/Edge.N"
  std::vector<float> points;  // 3 per point of the polyline
};

enum class FrameKind : std::uint32_t { Reset = 1, Faces = 2, Edges = 3, Removed = 4, End = 5 };

std::string EncodeMarker(FrameKind kind);  // Reset or End
std::string EncodeFaces(const std::vector<const MeshFace*>& faces);
std::string EncodeEdges(const std::vector<const MeshEdge*>& edges);
std::string EncodeRemoved(const std::vector<std::uint32_t>& ids);

}  // namespace vok::workbench
