// Fuzzes the host's scenario reader: any text is read without a crash,
// undefined behaviour or a leak, and what the reader answers holds together:
// errors or steps, never both; lines in order and within the text; messages
// on one printable line; an accepted scenario written back in its steps'
// normal form reads back to the same steps; and the helpers agree with
// themselves (a parsed identifier or integer prints back to what parses to
// the same value, a split path joins back to the text).
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "VOKScenario.h"

namespace sc = vok::scenario;

#define VOK_FUZZ_CHECK(condition)                                               \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

namespace {

bool OnePrintableLine(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return true;
}

std::string Registry(const sc::Identifier& id) {
  char b[40];
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.data1, id.data2, id.data3,
                id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6],
                id.data4[7]);
  return b;
}

bool Same(const sc::Identifier& a, const sc::Identifier& b) {
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3;
}

void CheckRead(std::string_view text) {
  const sc::Result r = sc::Read(text);
  int lines = 1;
  for (char c : text) lines += c == '\n';

  VOK_FUZZ_CHECK(r.ok() == r.errors.empty());
  if (!r.ok()) VOK_FUZZ_CHECK(r.steps.empty());
  int last = 0;
  for (const sc::Diagnostic& d : r.errors) {
    VOK_FUZZ_CHECK(d.line >= 1 && d.line <= lines);
    VOK_FUZZ_CHECK(d.line >= last);
    last = d.line;
    VOK_FUZZ_CHECK(!d.message.empty());
    VOK_FUZZ_CHECK(OnePrintableLine(d.message));
    VOK_FUZZ_CHECK(OnePrintableLine(sc::Describe("scenario.vok", d)));
  }
  last = 0;
  std::string normal;
  for (const sc::Step& s : r.steps) {
    VOK_FUZZ_CHECK(s.line > last && s.line <= lines);
    last = s.line;
    std::string text1(sc::VerbName(s.verb));
    for (const std::string& a : s.args) {
      VOK_FUZZ_CHECK(!a.empty());
      text1 += " " + a;
    }
    VOK_FUZZ_CHECK(s.text == text1);
    VOK_FUZZ_CHECK(!sc::Usage(s.verb).empty());
    normal += s.text + "\n";
  }
  if (!r.ok()) return;
  // The normal form reads back to the same steps, one per line.
  const sc::Result again = sc::Read(normal);
  VOK_FUZZ_CHECK(again.ok());
  VOK_FUZZ_CHECK(again.steps.size() == r.steps.size());
  for (std::size_t i = 0; i < r.steps.size(); ++i) {
    VOK_FUZZ_CHECK(again.steps[i].verb == r.steps[i].verb);
    VOK_FUZZ_CHECK(again.steps[i].args == r.steps[i].args);
    VOK_FUZZ_CHECK(again.steps[i].line == static_cast<int>(i) + 1);
  }
}

void CheckHelpers(std::string_view text) {
  sc::Identifier id;
  if (sc::ParseIdentifier(text, id)) {
    sc::Identifier back;
    VOK_FUZZ_CHECK(sc::ParseIdentifier(Registry(id), back));
    VOK_FUZZ_CHECK(Same(id, back));
  }
  long value = 0;
  if (sc::ParseInteger(text, LONG_MIN, LONG_MAX, value)) {
    long back = 0;
    VOK_FUZZ_CHECK(sc::ParseInteger(std::to_string(value), LONG_MIN, LONG_MAX, back));
    VOK_FUZZ_CHECK(back == value);
    long bounded = 0;
    VOK_FUZZ_CHECK(!sc::ParseInteger(text, value + 1, LONG_MAX, bounded) || value == LONG_MAX);
  }
  const auto names = sc::SplitPath(text);
  std::string path;
  for (std::size_t i = 0; i < names.size(); ++i) path += (i ? "/" : "") + names[i];
  VOK_FUZZ_CHECK(path == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRead(text);
  CheckHelpers(text);
  return 0;
}
