#pragma once
// The parameters of the geometric features, as a scenario line writes them
// (`<key>=<value>`) and `set` changes them: which keys each kind takes and
// the form of each value. Shared by the scenario reader, which checks a line
// by form only, and the modeler, which reads the values. Standard library only.
//
//   pad     sketch= on= [offset=] length=      fused with the body
//   pocket  sketch= on= [offset=] depth=       cut from the body
//   hole    on= at= diameter= depth=           cut against the face's outward normal
//   fillet  edges= radius=
//   chamfer edges= distance=
//
//   sketch   rect:<w>,<h>[,<cx>,<cy>] | circle:<r>[,<cx>,<cy>] | polygon:<x>,<y>,<x>,<y>,<x>,<y>[,...]
//            in the frame's X and Y, mm; a polygon is closed by the modeler
//   on       XY | YZ | ZX (a base plane: Z along world Z, X, Y) | <feature>/Face.<n> (a planar face)
//   offset   a decimal, along the base plane's Z (a base plane only)
//   length, depth, diameter, radius, distance   a decimal > 0 (a hole's depth may be `through`)
//   at       <x>,<y>,<z>: a point on the hole's face
//   edges    <feature>/Edge.<n>[,<feature>/Edge.<n>...]
//
// Decimals are C-locale: [-]digits[.digits][(e|E)[+|-]digits], or [-].digits.
//
// The modeling range: every value is checked against it here, where the
// reader, the page's actions (read as scenario lines) and the modeler all
// look, so that Open CASCADE never sees a magnitude it cannot compute with
// (a circle of radius 1e200 crashes it; a depth of 1e300 gives a wrong solid).
//   a size (length, depth, diameter, radius, distance, a rect's sides,
//   a circle's radius)                      kSmallestSize to kLargestSize mm
//   a coordinate (a sketch's vertices and centre, a hole's point, an offset,
//   a transformation's translation)         -kLargestCoordinate to kLargestCoordinate mm, zero included
//   a polygon                               at most kMostPolygonVertices vertices
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vok::shapeparams {

inline constexpr double kSmallestSize = 1e-6;
inline constexpr double kLargestSize = 1e6;
inline constexpr double kLargestCoordinate = 1e6;
inline constexpr std::size_t kMostPolygonVertices = 1000;

enum class Kind { Pad, Pocket, Hole, Fillet, Chamfer };

inline bool KindOf(std::string_view word, Kind& kind) {
  static constexpr std::string_view names[] = {"pad", "pocket", "hole", "fillet", "chamfer"};
  for (int i = 0; i < 5; ++i)
    if (word == names[i]) {
      kind = static_cast<Kind>(i);
      return true;
    }
  return false;
}

inline std::string_view KindName(Kind kind) {
  static constexpr std::string_view names[] = {"pad", "pocket", "hole", "fillet", "chamfer"};
  return names[static_cast<int>(kind)];
}

struct KeySpec {
  std::string_view key;
  bool required;
};

// The keys a kind takes, in the order describe prints them.
inline std::vector<KeySpec> KeysOf(Kind kind) {
  switch (kind) {
    case Kind::Pad: return {{"sketch", true}, {"on", true}, {"offset", false}, {"length", true}};
    case Kind::Pocket: return {{"sketch", true}, {"on", true}, {"offset", false}, {"depth", true}};
    case Kind::Hole: return {{"on", true}, {"at", true}, {"diameter", true}, {"depth", true}};
    case Kind::Fillet: return {{"edges", true}, {"radius", true}};
    case Kind::Chamfer: return {{"edges", true}, {"distance", true}};
  }
  return {};
}

// A C-locale decimal, finite.
inline bool ParseDecimal(std::string_view text, double& out) {
  std::size_t i = 0, n = text.size();
  if (i < n && text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t e = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++e;
    if (e == 0) return false;
  }
  if (i != n) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + n, v);
  if (ec != std::errc() || end != text.data() + n || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Comma-separated decimals.
inline bool ParseDecimals(std::string_view text, std::vector<double>& out) {
  out.clear();
  for (;;) {
    std::size_t comma = text.find(',');
    double v = 0;
    if (!ParseDecimal(text.substr(0, comma), v)) return false;
    out.push_back(v);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// "<feature>/<Face|Edge>.<n>": the feature's name and the number.
inline bool ParseElement(std::string_view text, std::string_view stem, std::string& feature, long& number) {
  std::size_t slash = text.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  std::string_view leaf = text.substr(slash + 1);
  if (leaf.size() <= stem.size() + 1 || leaf.substr(0, stem.size()) != stem || leaf[stem.size()] != '.') return false;
  std::string_view digits = leaf.substr(stem.size() + 1);
  if (digits.size() > 9 || digits[0] == '0') return false;
  long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  for (char c : text.substr(0, slash))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-' || c == '@' || c == '#'))
      return false;
  feature = std::string(text.substr(0, slash));
  number = v;
  return true;
}

struct Sketch {
  enum class Shape { Rect, Circle, Polygon } shape = Shape::Rect;
  std::vector<double> values;  // rect w h cx cy; circle r cx cy; polygon x y ...
};

inline bool ParseSketch(std::string_view text, Sketch& out) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view shape = text.substr(0, colon);
  std::vector<double> v;
  if (!ParseDecimals(text.substr(colon + 1), v)) return false;
  if (shape == "rect") {
    if ((v.size() != 2 && v.size() != 4) || v[0] <= 0 || v[1] <= 0) return false;
    if (v.size() == 2) v.insert(v.end(), {0.0, 0.0});
    out.shape = Sketch::Shape::Rect;
  } else if (shape == "circle") {
    if ((v.size() != 1 && v.size() != 3) || v[0] <= 0) return false;
    if (v.size() == 1) v.insert(v.end(), {0.0, 0.0});
    out.shape = Sketch::Shape::Circle;
  } else if (shape == "polygon") {
    if (v.size() < 6 || v.size() % 2 != 0) return false;
    out.shape = Sketch::Shape::Polygon;
  } else {
    return false;
  }
  out.values = std::move(v);
  return true;
}

// A number as written, shortened for a message (a decimal may be written with
// any number of digits).
inline std::string ShownNumber(std::string_view text) {
  return text.size() <= 32 ? std::string(text) : std::string(text.substr(0, 32)) + "...";
}

// Whether `value` (written `text`) is a size, or a coordinate, in the modeling
// range; otherwise `why` names `what`, the value and the range.
inline bool SizeInRange(std::string_view what, std::string_view text, double value, std::string& why) {
  if (value >= kSmallestSize && value <= kLargestSize) return true;
  why = std::string(what) + ShownNumber(text) + " is outside the modeling range (a size, 1e-6 to 1e6 mm)";
  return false;
}

inline bool CoordinateInRange(std::string_view what, std::string_view text, double value, std::string& why) {
  if (std::fabs(value) <= kLargestCoordinate) return true;
  why = std::string(what) + ShownNumber(text) + " is outside the modeling range (a coordinate, -1e6 to 1e6 mm)";
  return false;
}

// The comma-separated pieces of a list of decimals, as written.
inline std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    std::size_t comma = text.find(',');
    pieces.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

// A well-formed sketch's numbers in the modeling range.
inline bool SketchInRange(std::string_view text, const Sketch& s, std::string& why) {
  const std::vector<std::string_view> written = Pieces(text.substr(text.find(':') + 1));
  auto size = [&](std::size_t i, const char* what) { return SizeInRange(what, written[i], s.values[i], why); };
  auto coordinate = [&](std::size_t i, const std::string& what) {
    return i >= written.size() || CoordinateInRange(what, written[i], s.values[i], why);
  };
  switch (s.shape) {
    case Sketch::Shape::Rect:
      return size(0, "sketch=rect: width ") && size(1, "sketch=rect: height ") &&
             coordinate(2, "sketch=rect: centre x ") && coordinate(3, "sketch=rect: centre y ");
    case Sketch::Shape::Circle:
      return size(0, "sketch=circle: radius ") && coordinate(1, "sketch=circle: centre x ") &&
             coordinate(2, "sketch=circle: centre y ");
    case Sketch::Shape::Polygon:
      for (std::size_t i = 0; i < s.values.size(); ++i)
        if (!coordinate(i, "sketch=polygon: vertex " + std::to_string(i / 2 + 1) + (i % 2 ? " y " : " x ")))
          return false;
      return true;
  }
  return true;
}

// Whether the translation of a 3x4 row-major transformation is in the
// modeling range; `written` its twelve coefficients as written.
inline bool TranslationInRange(const double coefficients[12], const std::string_view written[12], std::string& why) {
  static constexpr const char* names[] = {"translation t0 ", "translation t1 ", "translation t2 "};
  for (int i = 0; i < 3; ++i)
    if (!CoordinateInRange(names[i], written[4 * i + 3], coefficients[4 * i + 3], why)) return false;
  return true;
}

// Whether `value` has the form `key` takes in `kind` and its numbers are in
// the modeling range; `why` says what is wrong.
inline bool CheckValue(Kind kind, std::string_view key, std::string_view value, std::string& why) {
  bool known = false;
  for (const KeySpec& k : KeysOf(kind)) known = known || k.key == key;
  if (!known) {
    why = "unknown parameter '" + std::string(key) + "' of a " + std::string(KindName(kind));
    return false;
  }
  auto bad = [&](const char* form) {
    why = "bad value '" + std::string(value) + "' for " + std::string(key) + " (" + form + ")";
    return false;
  };
  double d = 0;
  std::vector<double> v;
  std::string feature;
  long number = 0;
  if (key == "sketch") {
    // Bounded before the numbers are parsed: a polygon's cost grows with its
    // vertices (50 000 take a minute and gigabytes at the first mesh).
    if (value.substr(0, 8) == "polygon:") {
      const std::size_t numbers = static_cast<std::size_t>(std::count(value.begin(), value.end(), ',')) + 1;
      if (numbers > 2 * kMostPolygonVertices) {
        why = "sketch=polygon: " + std::to_string((numbers + 1) / 2) + " vertices; at most " +
              std::to_string(kMostPolygonVertices);
        return false;
      }
    }
    Sketch s;
    if (!ParseSketch(value, s))
      return bad("rect:<w>,<h>[,<cx>,<cy>], circle:<r>[,<cx>,<cy>] or polygon:<x>,<y>,...");
    return SketchInRange(value, s, why);
  }
  if (key == "on") {
    if (kind != Kind::Hole && (value == "XY" || value == "YZ" || value == "ZX")) return true;
    return ParseElement(value, "Face", feature, number) ||
           bad(kind == Kind::Hole ? "<feature>/Face.<n>" : "XY, YZ, ZX or <feature>/Face.<n>");
  }
  if (key == "offset") return ParseDecimal(value, d) ? CoordinateInRange("offset=", value, d, why) : bad("a decimal");
  if (key == "at") {
    if (!ParseDecimals(value, v) || v.size() != 3) return bad("<x>,<y>,<z>");
    const std::vector<std::string_view> written = Pieces(value);
    return CoordinateInRange("at= x ", written[0], v[0], why) && CoordinateInRange("at= y ", written[1], v[1], why) &&
           CoordinateInRange("at= z ", written[2], v[2], why);
  }
  if (key == "edges") {
    std::string_view rest = value;
    for (;;) {
      std::size_t comma = rest.find(',');
      if (!ParseElement(rest.substr(0, comma), "Edge", feature, number))
        return bad("<feature>/Edge.<n>[,<feature>/Edge.<n>...]");
      if (comma == std::string_view::npos) return true;
      rest.remove_prefix(comma + 1);
    }
  }
  if (key == "depth" && kind == Kind::Hole && value == "through") return true;
  if (!ParseDecimal(value, d) || !(d > 0))
    return bad(key == "depth" && kind == Kind::Hole ? "a decimal > 0 or through" : "a decimal > 0");
  return SizeInRange(std::string(key) + "=", value, d, why);
}

// The features whose elements a value names (`on` and `edges`).
inline std::vector<std::string> FeaturesNamed(std::string_view key, std::string_view value) {
  std::vector<std::string> names;
  if (key != "on" && key != "edges") return names;
  std::string_view rest = value;
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string feature;
    long number = 0;
    if (ParseElement(rest.substr(0, comma), key == "on" ? "Face" : "Edge", feature, number)) names.push_back(feature);
    if (comma == std::string_view::npos) return names;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace vok::shapeparams
