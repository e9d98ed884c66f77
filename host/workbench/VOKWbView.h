#pragma once
// What the pages have of the document, and the frames that bring them to
// what it is now. The host describes the document as it shows now (each
// face with a key that stays the same while its shape does, each edge with
// the faces it bounds); the diff gives ids (a face keeps its id while its
// key stays, an edge while nothing the page holds of it changes) and sends
// only what changed: faces and edges new or moved in mesh frames, the ids
// gone, and the faces whose shape stayed but whose state, path or feature
// changed in a "faces" message.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "VOKWbMesh.h"

namespace vok::workbench {

struct ShownFace {
  std::uint64_t shape = 0;         // the same value while the face's shape is the same
  MeshFace mesh;                   // its id is given by the diff
  std::vector<std::size_t> edges;  // the edges it is bounded by, as indices into the view's edges
};

struct ViewChange {
  std::vector<std::string> binary;  // mesh frames, in order; empty when nothing changed
  std::string facesJson;            // a "faces" message, or empty
};

class ViewDiff {
 public:
  // `full`: everything, for a new page (the pages' baseline from then on);
  // else only what differs from the last call. Edges' ids and `faces` are
  // given here.
  ViewChange Next(std::vector<ShownFace> faces, std::vector<MeshEdge> edges, bool full);

 private:
  struct Sent {
    std::string path;
    std::uint32_t state = 0, feature = 0;
  };
  std::uint32_t nextId_ = 1;
  std::unordered_map<std::uint64_t, std::uint32_t> faceIds_;  // by shape
  std::unordered_map<std::string, std::uint32_t> edgeIds_;    // by everything an edge frame holds
  std::unordered_map<std::uint32_t, Sent> sent_;              // what the pages have, by id
};

}  // namespace vok::workbench
