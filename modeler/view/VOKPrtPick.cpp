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

// The nearest triangle hit (t > 0) in a BVH of triangles; false when none.
bool Intersect(const BRepExtrema_TriangleSet& set, const gp_Pnt& o, const gp_Dir& d, double& bestT, int& bestFace) {
  const opencascade::handle<BVH_Tree<double, 3>>& tree = const_cast<BRepExtrema_TriangleSet&>(set).BVH();
  if (tree.IsNull() || tree->Length() == 0) return false;
  const double inv[3] = {d.X() != 0 ? 1 / d.X() : std::numeric_limits<double>::infinity(),
                         d.Y() != 0 ? 1 / d.Y() : std::numeric_limits<double>::infinity(),
                         d.Z() != 0 ? 1 / d.Z() : std::numeric_limits<double>::infinity()};
  const double org[3] = {o.X(), o.Y(), o.Z()}, dir[3] = {d.X(), d.Y(), d.Z()};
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
        const double e1[3] = {v1.x() - v0.x(), v1.y() - v0.y(), v1.z() - v0.z()};
        const double e2[3] = {v2.x() - v0.x(), v2.y() - v0.y(), v2.z() - v0.z()};
        const double pv[3] = {dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2],
                              dir[0] * e2[1] - dir[1] * e2[0]};
        const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
        if (std::fabs(det) < 1e-300) continue;
        const double id = 1 / det;
        const double tv[3] = {org[0] - v0.x(), org[1] - v0.y(), org[2] - v0.z()};
        const double u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) * id;
        if (u < 0 || u > 1) continue;
        const double qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                              tv[0] * e1[1] - tv[1] * e1[0]};
        const double v = (dir[0] * qv[0] + dir[1] * qv[1] + dir[2] * qv[2]) * id;
        if (v < 0 || u + v > 1) continue;
        const double t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) * id;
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
