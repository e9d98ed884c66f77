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
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vok::shapeparams {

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

// Whether `value` has the form `key` takes in `kind`; `why` says what is wrong.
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
    Sketch s;
    return ParseSketch(value, s) || bad("rect:<w>,<h>[,<cx>,<cy>], circle:<r>[,<cx>,<cy>] or polygon:<x>,<y>,...");
  }
  if (key == "on") {
    if (kind != Kind::Hole && (value == "XY" || value == "YZ" || value == "ZX")) return true;
    return ParseElement(value, "Face", feature, number) ||
           bad(kind == Kind::Hole ? "<feature>/Face.<n>" : "XY, YZ, ZX or <feature>/Face.<n>");
  }
  if (key == "offset") return ParseDecimal(value, d) || bad("a decimal");
  if (key == "at") return (ParseDecimals(value, v) && v.size() == 3) || bad("<x>,<y>,<z>");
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
  return (ParseDecimal(value, d) && d > 0) ||
         bad(key == "depth" && kind == Kind::Hole ? "a decimal > 0 or through" : "a decimal > 0");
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
