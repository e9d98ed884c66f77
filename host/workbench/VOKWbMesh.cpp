/*
 * Lays out faces, edges and ids as the byte strings sent to the page. Each encoder starts a
 * Writer, whose constructor puts the header, appends its items field by field, then takes the
 * string out. No field is tagged, so the order of the calls is itself the format.
 */
#include "VOKWbMesh.h"

#include <cstring>

namespace vok::workbench {

namespace {

// All that Writer appends is a multiple of four bytes long, so numbers stay at offsets divisible
// by four.
static_assert(protocol::kFrameMagic.size() == 4, "a frame starts with four bytes");

class Writer {
 public:
  Writer(FrameKind kind, std::size_t count) {
    out_.append(protocol::kFrameMagic);
    U32(protocol::kFrameVersion);
    U32(static_cast<std::uint32_t>(kind));
    U32(static_cast<std::uint32_t>(count));
  }
  void U32(std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out_.append(reinterpret_cast<const char*>(b), 4);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      U32(bits);
    }
  }
  void F64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Low half first, as little-endian needs; the offset may not be a multiple of eight.
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
  }
  void Ints(const std::vector<std::uint32_t>& v) {
    for (std::uint32_t i : v) U32(i);
  }
  void Text(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out_.append(s);
    // The outer % 4 turns a padding of 4 into 0: 5 bytes get 3 zeros, 8 get none. The count before
    // them leaves the padding out.
    out_.append((4 - s.size() % 4) % 4, '\0');
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace

std::string EncodeMarker(FrameKind kind) { return Writer(kind, 0).Take(); }

std::string EncodeFaces(const std::vector<const MeshFace*>& faces) {
  Writer w(FrameKind::Faces, faces.size());
  for (const MeshFace* f : faces) {
    w.U32(f->id);
    w.U32(static_cast<std::uint32_t>(f->state));
    w.U32(f->feature);
    w.Text(f->path);
    // Counts vertices, not floats: 12 floats are 4 vertices. Normals get no count, so they must be
    // as many as the positions.
    w.U32(static_cast<std::uint32_t>(f->positions.size() / 3));
    w.U32(static_cast<std::uint32_t>(f->indices.size() / 3));
    w.Floats(f->positions);
    w.Floats(f->normals);
    w.Ints(f->indices);
  }
  return w.Take();
}

std::string EncodeEdges(const std::vector<const MeshEdge*>& edges) {
  Writer w(FrameKind::Edges, edges.size());
  for (const MeshEdge* e : edges) {
    w.U32(e->id);
    w.Text(e->path);
    w.U32(e->feature);
    w.U32(e->number);
    w.F64(e->tolerance);
    w.U32(static_cast<std::uint32_t>(e->faces.size()));
    w.Ints(e->faces);
    w.U32(static_cast<std::uint32_t>(e->points.size() / 3));
    w.Floats(e->points);
  }
  return w.Take();
}

std::string EncodeRemoved(const std::vector<std::uint32_t>& ids) {
  Writer w(FrameKind::Removed, ids.size());
  w.Ints(ids);
  return w.Take();
}

}  // namespace vok::workbench
