#include "VOKWbView.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

namespace vok::workbench {

namespace {

template <typename T>
void AppendBytes(std::string& key, const T* data, std::size_t count) {
  key.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

// Everything an edge's record holds but its id: an edge that differs in any
// of it gets a new id, so that the page, which keeps what it was sent, is
// sent it again.
std::string EdgeKey(const MeshEdge& e) {
  std::string key = e.path;
  key.push_back('\0');
  const std::uint32_t rank[4] = {e.feature, e.number, static_cast<std::uint32_t>(e.faces.size()),
                                 static_cast<std::uint32_t>(e.points.size())};
  AppendBytes(key, rank, 4);
  AppendBytes(key, &e.tolerance, 1);
  AppendBytes(key, e.faces.data(), e.faces.size());
  AppendBytes(key, e.points.data(), e.points.size());
  return key;
}

}  // namespace

ViewChange ViewDiff::Next(std::vector<ShownFace> faces, std::vector<MeshEdge> edges, bool full) {
  using json = nlohmann::json;
  // Ids: a face's by its shape, an edge's by its record. Only the ids of
  // what shows now are kept, so the maps stay the size of the document.
  std::unordered_map<std::uint64_t, std::uint32_t> faceIds;
  std::unordered_map<std::string, std::uint32_t> edgeIds;
  for (ShownFace& f : faces) {
    auto known = faceIds_.find(f.shape);
    f.mesh.id = known != faceIds_.end() ? known->second : nextId_++;
    faceIds[f.shape] = f.mesh.id;
    for (std::size_t e : f.edges)
      if (e < edges.size()) edges[e].faces.push_back(f.mesh.id);
  }
  for (MeshEdge& e : edges) {
    std::sort(e.faces.begin(), e.faces.end());
    e.faces.erase(std::unique(e.faces.begin(), e.faces.end()), e.faces.end());
    std::string key = EdgeKey(e);
    auto known = edgeIds_.find(key);
    e.id = known != edgeIds_.end() ? known->second : nextId_++;
    edgeIds[std::move(key)] = e.id;
  }
  faceIds_ = std::move(faceIds);
  edgeIds_ = std::move(edgeIds);

  std::vector<const MeshFace*> sendFaces;
  std::vector<const MeshEdge*> sendEdges;
  std::unordered_map<std::uint32_t, Sent> now;
  json changes = json::array();
  for (const ShownFace& shown : faces) {
    const MeshFace& f = shown.mesh;
    const auto state = static_cast<std::uint32_t>(f.state);
    now[f.id] = {f.path, state, f.feature};
    auto before = sent_.find(f.id);
    if (full || before == sent_.end())
      sendFaces.push_back(&f);
    else if (before->second.path != f.path || before->second.state != state || before->second.feature != f.feature)
      changes.push_back({{"id", f.id}, {"path", f.path}, {"state", state}, {"feature", f.feature}});
  }
  for (const MeshEdge& e : edges) {
    if (full || !sent_.count(e.id)) sendEdges.push_back(&e);
    now[e.id] = {e.path, 0, 0};
  }
  std::vector<std::uint32_t> removed;
  if (!full)
    for (const auto& [id, s] : sent_)
      if (!now.count(id)) removed.push_back(id);
  std::sort(removed.begin(), removed.end());
  sent_ = std::move(now);

  ViewChange change;
  if (full) change.binary.push_back(EncodeMarker(FrameKind::Reset));
  if (!removed.empty()) change.binary.push_back(EncodeRemoved(removed));
  if (!sendFaces.empty()) change.binary.push_back(EncodeFaces(sendFaces));
  if (!sendEdges.empty()) change.binary.push_back(EncodeEdges(sendEdges));
  if (full || !change.binary.empty()) change.binary.push_back(EncodeMarker(FrameKind::End));
  if (!changes.empty())
    change.facesJson = json{{"type", protocol::kMessageFaces}, {"changes", changes}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
  return change;
}

}  // namespace vok::workbench
