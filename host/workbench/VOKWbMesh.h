#pragma once
// The mesh frames the host sends the page (binary WebSocket frames), in a
// format of the workbench's own; docs/workbench-protocol.md describes it and
// protocol.json holds its magic, version, kinds and states. Every number is
// little-endian; a frame starts with "VOKM", the version, its kind and a
// count:
//   reset    the page drops every face and edge (count 0)
//   faces    count faces: id, state, feature index, path, vertex count,
//            triangle count, positions, normals, indices
//   edges    count edges: id, path, feature index, number, pick tolerance (f64),
//            face count, the ids of the faces it bounds, point count, points
//   removed  count ids of faces or edges that went away
//   end      the end of a full view or of a change (count 0)
// A path is its byte count then its bytes, padded with zeros to 4 bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "VOKWbConstants.h"

namespace vok::workbench {

enum class FaceState : std::uint32_t {
  Computed = protocol::kFaceStateComputed,
  Stale = protocol::kFaceStateStale,
  Failed = protocol::kFaceStateFailed,
};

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
  // The host's ray pick, repeated by the page's hover: among the edges of the
  // face a ray meets, the nearest within `tolerance` (mm) of the hit point,
  // ties to the lower (feature, number).
  std::uint32_t feature = 0;  // the feature's index in its part
  std::uint32_t number = 0;   // N of Edge.N
  double tolerance = 0;  // sent as f64: the page compares distances with it as the host does
  std::vector<std::uint32_t> faces;  // the ids of the faces it bounds
  std::vector<float> points;  // 3 per point of the polyline
};

enum class FrameKind : std::uint32_t {
  Reset = protocol::kFrameKindReset,
  Faces = protocol::kFrameKindFaces,
  Edges = protocol::kFrameKindEdges,
  Removed = protocol::kFrameKindRemoved,
  End = protocol::kFrameKindEnd,
};

std::string EncodeMarker(FrameKind kind);  // Reset or End
std::string EncodeFaces(const std::vector<const MeshFace*>& faces);
std::string EncodeEdges(const std::vector<const MeshEdge*>& edges);
std::string EncodeRemoved(const std::vector<std::uint32_t>& ids);

}  // namespace vok::workbench
