// Matching a profile's sides to those of the previous computation.
#include "VOKPrtProfileSides.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vok::modeler {

namespace {

// Whether `n` continues `o`: both on one support line (n's ends within `tol`
// of o's line), the same direction of travel, and their segments overlapping
// by more than `tol`.
bool Continues(const ProfileSide& n, const ProfileSide& o, double tol) {
  if (n.circle || o.circle) return false;
  const double dx = o.x1 - o.x0, dy = o.y1 - o.y0;
  const double length = std::hypot(dx, dy);
  if (!(length > tol)) return false;
  const double ux = dx / length, uy = dy / length;
  auto across = [&](double x, double y) { return std::fabs(ux * (y - o.y0) - uy * (x - o.x0)); };
  auto along = [&](double x, double y) { return ux * (x - o.x0) + uy * (y - o.y0); };
  if (across(n.x0, n.y0) > tol || across(n.x1, n.y1) > tol) return false;
  const double t0 = along(n.x0, n.y0), t1 = along(n.x1, n.y1);
  if (!(t1 > t0)) return false;  // the other direction of travel
  return std::min(t1, length) - std::max(t0, 0.0) > tol;
}

// The size of both outlines: the larger side of the box around their ends.
double SizeOf(const ProfileOutline& a, const ProfileOutline& b) {
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const ProfileOutline* o : {&a, &b})
    for (const ProfileSide& s : o->sides) {
      lo[0] = std::min({lo[0], s.x0, s.x1}), hi[0] = std::max({hi[0], s.x0, s.x1});
      lo[1] = std::min({lo[1], s.y0, s.y1}), hi[1] = std::max({hi[1], s.y0, s.y1});
    }
  return std::max(hi[0] - lo[0], hi[1] - lo[1]);
}

}  // namespace

ProfileOutline Normalised(std::vector<ProfileSide> sides) {
  ProfileOutline outline;
  double twiceArea = 0;
  for (const ProfileSide& s : sides)
    if (!s.circle) twiceArea += s.x0 * s.y1 - s.x1 * s.y0;
  if (twiceArea < 0) {
    std::reverse(sides.begin(), sides.end());
    for (ProfileSide& s : sides) std::swap(s.x0, s.x1), std::swap(s.y0, s.y1);
    outline.clockwise = true;
  }
  outline.sides = std::move(sides);
  return outline;
}

std::vector<AmbiguousSide> MatchSides(const ProfileOutline& previous, ProfileOutline& current,
                                      const std::function<std::string()>& fresh) {
  std::vector<ProfileSide>& now = current.sides;
  const std::vector<ProfileSide>& old = previous.sides;
  const std::size_t n = now.size(), m = old.size();
  if (m == 0) {  // the first computation: the sketch's order
    for (ProfileSide& s : now) s.key = "side." + std::to_string(s.position + 1);
    return {};
  }
  for (ProfileSide& s : now) s.key.clear();
  // A circle's one side keeps its key while the profile is a circle.
  if (n == 1 && now[0].circle) {
    now[0].key = m == 1 && old[0].circle ? old[0].key : fresh();
    return {};
  }
  const double tol = 1e-7 * SizeOf(previous, current);
  // By support line: the old sides each new side continues.
  std::vector<std::vector<std::size_t>> continued(n);
  std::vector<int> continuedBy(m, 0);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < m; ++i)
      if (Continues(now[j], old[i], tol)) continued[j].push_back(i), ++continuedBy[i];
  std::vector<std::size_t> ambiguous;
  bool anyMatch = false, oneToOne = true;
  for (std::size_t j = 0; j < n; ++j) {
    std::set<std::string> keys;
    for (std::size_t i : continued[j]) keys.insert(old[i].key);
    if (keys.size() == 1) now[j].key = *keys.begin();
    else if (keys.size() > 1) ambiguous.push_back(j);
    anyMatch = anyMatch || !keys.empty();
    oneToOne = oneToOne && continued[j].size() <= 1;
  }
  for (int c : continuedBy) oneToOne = oneToOne && c <= 1;
  // By place in the outline, when the vertex count is unchanged: sides that
  // moved (a resized outline) keep the keys of the sides at their places.
  if (n == m && ambiguous.empty() && oneToOne) {
    if (!anyMatch) {
      if (current.clockwise == previous.clockwise)
        for (ProfileSide& s : now)
          for (const ProfileSide& o : old)
            if (o.position == s.position && !o.circle && !s.circle) s.key = o.key;
    } else {
      // The one cyclic shift every line match agrees on, if there is one.
      std::set<std::size_t> shifts;
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i : continued[j]) shifts.insert((j + n - i) % n);
      if (shifts.size() == 1)
        for (std::size_t j = 0; j < n; ++j) {
          const std::size_t i = (j + n - *shifts.begin()) % n;
          if (now[j].key.empty() && continuedBy[i] == 0 && !now[j].circle && !old[i].circle) now[j].key = old[i].key;
        }
    }
  }
  // The rest are new sides: fresh keys in the sketch's order.
  std::vector<ProfileSide*> unkeyed;
  for (ProfileSide& s : now)
    if (s.key.empty()) unkeyed.push_back(&s);
  std::sort(unkeyed.begin(), unkeyed.end(), [](auto* a, auto* b) { return a->position < b->position; });
  for (ProfileSide* s : unkeyed) s->key = fresh();
  // An old key continued only by merged sides is ambiguous.
  std::vector<AmbiguousSide> out;
  for (std::size_t j : ambiguous) {
    std::set<std::string> keys;
    for (std::size_t i : continued[j]) keys.insert(old[i].key);
    for (const std::string& k : keys) {
      bool held = false;
      for (const ProfileSide& s : now) held = held || s.key == k;
      bool listed = false;
      for (const AmbiguousSide& a : out) listed = listed || a.key == k;
      if (held || listed) continue;
      AmbiguousSide a{k, {}};
      for (const std::string& other : keys)
        if (other != k) a.with.push_back(other);
      out.push_back(std::move(a));
    }
  }
  return out;
}

}  // namespace vok::modeler
