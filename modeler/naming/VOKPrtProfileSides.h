#pragma once
// The sides of a pad's or a pocket's profile across recomputes: each side of
// the new profile takes the key of the side of the previous computation it
// continues (README, "Names that survive a recompute"). Plain geometry in the
// sketch's plane, without Open CASCADE.
#include <functional>
#include <string>
#include <vector>

namespace vok::modeler {

// One side of a profile, in the sketch's coordinates: a segment from (x0, y0)
// to (x1, y1) in the outline's direction of travel, or a circle (one side).
struct ProfileSide {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool circle = false;
  int position = 0;  // its place in the sketch's order, from 0
  std::string key;   // "side.<k>", given by MatchSides
};

// The outline of a computation: its sides counter-clockwise (reversed when
// the sketch runs clockwise), and whether the sketch ran clockwise.
struct ProfileOutline {
  std::vector<ProfileSide> sides;
  bool clockwise = false;
};

// The outline of `sides` given in the sketch's order (their keys empty).
ProfileOutline Normalised(std::vector<ProfileSide> sides);

// A new side that continues several old sides of different keys: it gets a
// fresh key, and each of those old keys that no other new side continues is
// ambiguous (`with` the other keys it was merged with).
struct AmbiguousSide {
  std::string key;
  std::vector<std::string> with;
};

// Gives every side of `current` its key from `previous` (the last good
// computation's outline; empty at the first one, when side i of the sketch's
// order is "side.<i+1>"). A side without a counterpart gets `fresh()`, which
// must hand out keys bound to nothing yet, in the sketch's order of the sides
// that take them. Returns the old keys that became ambiguous. O(n m) for n
// and m sides; profiles have a few.
std::vector<AmbiguousSide> MatchSides(const ProfileOutline& previous, ProfileOutline& current,
                                      const std::function<std::string()>& fresh);

}  // namespace vok::modeler
