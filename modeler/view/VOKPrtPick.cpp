// Ray picks on the parts' meshes: the nearest triangle through the BVH of
// each part's triangle set, then the nearest edge of its face within the
// tolerance.
#include <algorithm>
#include <cmath>
#include <limits>

#include "VOKPrtGuard.h"
#include "VOKPrtViewCache.h"

#include <BVH_Tree.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

namespace vok::modeler {

namespace {

// The ray in the frame where it runs along +Z through the origin: a triangle's
// vertices are moved by -origin, their Z axis is the ray's largest component
// (X and Y the next two, swapped when it is negative, so that the winding is
// kept), then sheared so that the ray becomes the Z axis. A triangle is hit
// when the three edge functions of its sheared vertices do not have mixed
// signs; each edge function depends on its two vertices and the ray only, and
// the two triangles that share an edge evaluate it from the same operands in
// the opposite order, so that they get exactly opposite values. A ray
// through the inside of the shared edge meets both (value zero, the same
// point up to rounding) or the one on its side, never neither.
struct ShearedRay {
  int kx = 0, ky = 1, kz = 2;
  double sx = 0, sy = 0, sz = 1;
  double org[3] = {0, 0, 0};

  ShearedRay(const gp_Pnt& o, const gp_Dir& d) : org{o.X(), o.Y(), o.Z()} {
    const double dir[3] = {d.X(), d.Y(), d.Z()};
    for (int a = 0; a < 3; ++a)
      if (std::fabs(dir[a]) > std::fabs(dir[kz])) kz = a;
    kx = (kz + 1) % 3;
    ky = (kx + 1) % 3;
    if (dir[kz] < 0) std::swap(kx, ky);
    sx = dir[kx] / dir[kz];
    sy = dir[ky] / dir[kz];
    sz = 1 / dir[kz];
  }

  // The distance along the (unit) ray to the triangle; false when the ray
  // misses it or runs in its plane.
  bool Hit(const BVH_Vec3d& v0, const BVH_Vec3d& v1, const BVH_Vec3d& v2, double& t) const {
    const double a[3] = {v0.x() - org[0], v0.y() - org[1], v0.z() - org[2]};
    const double b[3] = {v1.x() - org[0], v1.y() - org[1], v1.z() - org[2]};
    const double c[3] = {v2.x() - org[0], v2.y() - org[1], v2.z() - org[2]};
    const double ax = a[kx] - sx * a[kz], ay = a[ky] - sy * a[kz];
    const double bx = b[kx] - sx * b[kz], by = b[ky] - sy * b[kz];
    const double cx = c[kx] - sx * c[kz], cy = c[ky] - sy * c[kz];
    // Edge function of (p, q): q.x p.y - q.y p.x, the same form for each edge.
    const double u = cx * by - cy * bx;  // edge (b, c)
    const double v = ax * cy - ay * cx;  // edge (c, a)
    const double w = bx * ay - by * ax;  // edge (a, b)
    if ((u < 0 || v < 0 || w < 0) && (u > 0 || v > 0 || w > 0)) return false;
    const double det = u + v + w;
    if (det == 0) return false;
    t = (u * sz * a[kz] + v * sz * b[kz] + w * sz * c[kz]) / det;
    return true;
  }
};

// The nearest triangle hit (t > 0) in a BVH of triangles; false when none.
// Watertight: see ShearedRay.
bool Intersect(const BRepExtrema_TriangleSet& set, const gp_Pnt& o, const gp_Dir& d, double& bestT, int& bestFace) {
  const opencascade::handle<BVH_Tree<double, 3>>& tree = const_cast<BRepExtrema_TriangleSet&>(set).BVH();
  if (tree.IsNull() || tree->Length() == 0) return false;
  const double inv[3] = {d.X() != 0 ? 1 / d.X() : std::numeric_limits<double>::infinity(),
                         d.Y() != 0 ? 1 / d.Y() : std::numeric_limits<double>::infinity(),
                         d.Z() != 0 ? 1 / d.Z() : std::numeric_limits<double>::infinity()};
  const double org[3] = {o.X(), o.Y(), o.Z()};
  const ShearedRay ray(o, d);
  auto slab = [&](int node, double& entry) {
    const BVH_Vec3d& lo = tree->MinPoint(node);
    const BVH_Vec3d& hi = tree->MaxPoint(node);
    double t0 = 0, t1 = bestT;
    for (int a = 0; a < 3; ++a) {
      double l = (lo[a] - org[a]) * inv[a], h = (hi[a] - org[a]) * inv[a];
      if (std::isnan(l)) l = -std::numeric_limits<double>::infinity();
      if (std::isnan(h)) h = std::numeric_limits<double>::infinity();
      if (l > h) std::swap(l, h);
      t0 = std::max(t0, l);
      t1 = std::min(t1, h);
      if (t0 > t1) return false;
    }
    entry = t0;
    return true;
  };
  bool hit = false;
  int stack[64];
  int top = 0;
  double entry = 0;
  if (!slab(0, entry)) return false;
  stack[top++] = 0;
  while (top > 0) {
    const int node = stack[--top];
    if (tree->IsOuter(node)) {
      for (int p = tree->BegPrimitive(node); p <= tree->EndPrimitive(node); ++p) {
        BVH_Vec3d v0, v1, v2;
        set.GetVertices(p, v0, v1, v2);
        double t = 0;
        if (!ray.Hit(v0, v1, v2, t)) continue;
        if (t > 0 && t < bestT) {
          bestT = t;
          bestFace = set.GetFaceID(p);
          hit = true;
        }
      }
      continue;
    }
    const int a = tree->template Child<0>(node), b = tree->template Child<1>(node);
    double ta = 0, tb = 0;
    const bool ha = slab(a, ta), hb = slab(b, tb);
    if (top + 2 > 64) continue;  // deeper than any tree OCCT builds; never taken in practice
    if (ha && hb) {
      stack[top++] = ta < tb ? b : a;  // the nearer one on top
      stack[top++] = ta < tb ? a : b;
    } else if (ha) {
      stack[top++] = a;
    } else if (hb) {
      stack[top++] = b;
    }
  }
  return hit;
}

// `direction` at unit length in `unit`; false when a component is not finite
// or all are zero.
bool UnitDirection(const double direction[3], double unit[3]) noexcept {
  // Scaled by the largest component first: the squares of 1e200 overflow
  // and those of 1e-200 underflow to zero, while the scaled components lie
  // in [-1, 1] with one of them +-1, so that their length is in [1, sqrt 3].
  double largest = 0;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(direction[i])) return false;
    largest = std::max(largest, std::fabs(direction[i]));
  }
  if (!(largest > 0)) return false;
  double scaled[3], sum = 0;
  for (int i = 0; i < 3; ++i) {
    scaled[i] = direction[i] / largest;
    sum += scaled[i] * scaled[i];
  }
  const double length = std::sqrt(sum);
  for (int i = 0; i < 3; ++i) unit[i] = scaled[i] / length;
  return true;
}

double DistanceToPolyline(const std::vector<float>& pts, const gp_Pnt& p) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 5 < pts.size() + 3 && i + 3 < pts.size(); i += 3) {
    const gp_Pnt a(pts[i], pts[i + 1], pts[i + 2]), b(pts[i + 3], pts[i + 4], pts[i + 5]);
    const gp_Vec ab(a, b), ap(a, p);
    const double len2 = ab.SquareMagnitude();
    double t = len2 > 0 ? ap.Dot(ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, p.Distance(a.Translated(ab * t)));
  }
  if (pts.size() == 3) best = p.Distance(gp_Pnt(pts[0], pts[1], pts[2]));
  return best;
}

}  // namespace

std::optional<RayPick> PickRay(const std::vector<VOKPrtPart*>& parts, const double origin[3],
                               const double direction[3]) {
  double unit[3];
  if (!UnitDirection(direction, unit)) return std::nullopt;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(origin[i])) return std::nullopt;
  const gp_Pnt o(origin[0], origin[1], origin[2]);
  const gp_Dir d(unit[0], unit[1], unit[2]);
  double bestT = std::numeric_limits<double>::infinity();
  PartView* bestView = nullptr;
  int bestFace = -1;
  for (VOKPrtPart* part : parts) {
    if (!part) continue;
    PartView& view = ViewOf(*part);
    if (view.triangles.IsNull()) continue;
    int face = -1;
    double t = bestT;
    std::string why;
    bool hit = false;
    Guarded(why, [&] { return hit = Intersect(*view.triangles, o, d, t, face); });
    if (hit && t < bestT && face >= 0 && static_cast<std::size_t>(face) < view.mesh.faces.size()) {
      bestT = t;
      bestView = &view;
      bestFace = face;
    }
  }
  if (!bestView) return std::nullopt;
  RayPick pick;
  pick.t = bestT;
  const gp_Pnt hit = o.Translated(gp_Vec(d) * bestT);
  pick.point[0] = hit.X();
  pick.point[1] = hit.Y();
  pick.point[2] = hit.Z();
  pick.path = bestView->mesh.faces[static_cast<std::size_t>(bestFace)].path;
  const double tolerance = bestView->mesh.edgeTolerance;
  double bestDistance = std::numeric_limits<double>::infinity();
  std::uint32_t bestEdge = ~0u;
  for (std::uint32_t e : bestView->faceEdges[static_cast<std::size_t>(bestFace)]) {
    const double dist = DistanceToPolyline(bestView->mesh.edges[e].points, hit);
    if (dist > tolerance) continue;
    if (bestEdge == ~0u || dist < bestDistance ||
        (dist == bestDistance && bestView->edgeRank[e] < bestView->edgeRank[bestEdge])) {
      bestEdge = e;
      bestDistance = dist;
    }
  }
  if (bestEdge != ~0u) pick.path = bestView->mesh.edges[bestEdge].path;
  return pick;
}

}  // namespace vok::modeler
