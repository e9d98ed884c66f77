// The reader's entry points (Read, Reader) and the helpers for what it
// accepted. The checks live in VOKScenarioChecker.h and VOKScenarioVerbs.cpp.
#include "VOKScenario.h"

#include <memory>

#include "VOKScenarioChecker.h"
#include "VOKShapeParams.h"

namespace vok::scenario {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

class Reader::State : public detail::Checker {
 public:
  using Checker::Checker;
};

Reader::Reader(const Options& options) : state_(std::make_unique<State>(options)) {}
Reader::~Reader() = default;

bool Reader::Read(std::string_view text, Result& into) {
  state_->Commit();
  return state_->Text(text, into);
}

bool Reader::ReadKept(std::string text, Result& into) {
  state_->Commit();
  return state_->Text(state_->Keep(std::move(text)), into);
}

Result Reader::Try(std::string text) {
  Result result;
  state_->Begin();
  try {
    state_->Text(state_->Keep(std::move(text)), result);
  } catch (...) {
    state_->Undo();
    throw;
  }
  if (!result.ok()) {
    state_->Undo();
    result.steps.clear();
  }
  return result;
}

void Reader::Keep() noexcept { state_->Commit(); }
void Reader::Undo() noexcept { state_->Undo(); }
LineNumber Reader::NextLine() const noexcept { return state_->NextLine(); }

Result Read(std::string_view text, const Options& options) {
  Result result;
  Reader(options).Read(text, result);
  if (!result.ok()) result.steps.clear();
  return result;
}

std::string Describe(std::string_view file, const Diagnostic& d) {
  return detail::Cat(Printable(file), ":", std::to_string(d.line), ": ", d.message);
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

bool ParseDecimal(std::string_view text, double& out) { return shapeparams::ParseDecimal(text, out); }

bool IsRayPick(const Step& step) { return step.verb == Verb::Pick && step.args.size() == 8 && step.args[1] == "ray"; }

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t at = 0;
  for (;;) {
    std::size_t slash = names.size() == 3 ? std::string_view::npos : path.find('/', at);
    names.emplace_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) return names;
    at = slash + 1;
  }
}

bool SplitCommandAgent(std::string_view name, std::string_view& command, std::string_view& agent) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  command = name.substr(0, dot);
  agent = name.substr(dot + 1);
  return true;
}

bool ParseIdentifier(std::string_view t, Identifier& out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
  std::uint8_t bytes[16];
  int n = 0;
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (t[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  out.data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
              static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  out.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  out.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) out.data4[i] = bytes[8 + i];
  return true;
}

bool ParseInteger(std::string_view t, long min, long max, long& out) {
  bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  if (t.empty() || t.size() > 12) return false;
  long value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace vok::scenario
