// Fuzzes the host's scenario reader: any text is read without a crash,
// undefined behaviour or a leak, and what the reader answers holds together:
// errors or steps, never both; lines in order and within the text; messages
// on one printable line, at most the error limit of them; an accepted
// scenario written back in its steps' normal form reads back to the same
// steps; and the helpers agree with themselves (a parsed identifier or
// integer or decimal prints back to what parses to the same value, a split path joins
// back to the text); and read a line at a time, each line first tried and
// undone, it answers the same. Inputs go up to 1 MiB (scripts/checks/fuzz.sh).
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "VOKScenario.h"
#include "VOKTextFormat.h"
#include "VOKFuzzCheck.h"

namespace sc = vok::scenario;

namespace {

bool OnePrintableLine(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return true;
}

std::string Registry(const sc::Identifier& id) {
  GUID g{id.data1, id.data2, id.data3, {}};
  for (int i = 0; i < 8; ++i) g.Data4[i] = id.data4[i];
  return VOKGuidText(g);
}

// Whether argument `i` of a step of `verb` is a path.
bool IsPath(sc::Verb verb, std::size_t i) {
  switch (verb) {
    case sc::Verb::Body:
    case sc::Verb::Publish:
    case sc::Verb::Edit:
    case sc::Verb::Modify:
    case sc::Verb::Update: return i == 0;
    case sc::Verb::Feature: return i == 0;
    case sc::Verb::Pick:
    case sc::Verb::Acquire:
    case sc::Verb::Select:
    case sc::Verb::Created:
    case sc::Verb::Command: return i == 1;
    case sc::Verb::SelectList: return i >= 1;
    default: return false;
  }
}

// Lines as the reader counts them: LF, CR LF and a lone CR each end one.
sc::LineNumber Lines(std::string_view text) {
  sc::LineNumber lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  return lines;
}

bool Same(const sc::Identifier& a, const sc::Identifier& b) {
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3;
}

void CheckRead(std::string_view text) {
  const sc::Result r = sc::Read(text);
  const sc::LineNumber lines = Lines(text);
  const sc::Limits limits;

  VOK_FUZZ_CHECK(r.ok() == r.errors.empty());
  if (!r.ok()) VOK_FUZZ_CHECK(r.steps.empty());
  VOK_FUZZ_CHECK(r.errors.size() <= limits.maxErrors);
  VOK_FUZZ_CHECK((r.stoppedAt != 0) == (r.errors.size() == limits.maxErrors));
  if (r.stoppedAt) VOK_FUZZ_CHECK(r.stoppedAt == r.errors.back().line);
  sc::LineNumber last = 0;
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
    // An accepted path has at most four names, each within the limit.
    for (std::size_t i = 0; i < s.args.size(); ++i)
      if (IsPath(s.verb, i))
        for (const std::string& name : sc::SplitPath(s.args[i])) {
          VOK_FUZZ_CHECK(!name.empty() && name.find('/') == std::string::npos);
          VOK_FUZZ_CHECK(name.size() <= limits.maxNameLength);
        }
    // A ray pick's six numbers, and a transformation's twelve, are decimals.
    if (sc::IsRayPick(s) || s.verb == sc::Verb::Transform)
      for (std::size_t i = sc::IsRayPick(s) ? 2 : 1; i < s.args.size(); ++i) {
        double d = 0;
        VOK_FUZZ_CHECK(sc::ParseDecimal(s.args[i], d));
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
    VOK_FUZZ_CHECK(again.steps[i].ofCommand == r.steps[i].ofCommand);
    VOK_FUZZ_CHECK(again.steps[i].line == static_cast<sc::LineNumber>(i) + 1);
  }
}

// Read a line at a time, each line first tried and undone, the reader
// answers what it answers for the whole text: a trial leaves no trace.
void CheckPieces(std::string_view text, const sc::Result& whole) {
  sc::Reader reader;
  sc::Result pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    const std::size_t end = i < text.size() ? i + 1 : i;
    if (end == start) break;
    const std::string line(text.substr(start, end - start));
    sc::Result tried = reader.Try(line);
    VOK_FUZZ_CHECK(tried.ok() || tried.steps.empty());
    reader.Undo();
    reader.ReadKept(line, pieces);
    start = end;
  }
  if (!pieces.ok()) pieces.steps.clear();
  VOK_FUZZ_CHECK(pieces.stoppedAt == whole.stoppedAt);
  VOK_FUZZ_CHECK(pieces.errors.size() == whole.errors.size());
  for (std::size_t i = 0; i < whole.errors.size(); ++i) {
    VOK_FUZZ_CHECK(pieces.errors[i].line == whole.errors[i].line);
    VOK_FUZZ_CHECK(pieces.errors[i].message == whole.errors[i].message);
  }
  VOK_FUZZ_CHECK(pieces.steps.size() == whole.steps.size());
  for (std::size_t i = 0; i < whole.steps.size(); ++i) {
    VOK_FUZZ_CHECK(pieces.steps[i].line == whole.steps[i].line);
    VOK_FUZZ_CHECK(pieces.steps[i].text == whole.steps[i].text);
    VOK_FUZZ_CHECK(pieces.steps[i].ofCommand == whole.steps[i].ofCommand);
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
  // A decimal prints back (shortest round trip) to what parses to the same value.
  double decimal = 0;
  if (sc::ParseDecimal(text, decimal)) {
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.17g", decimal);
    double back = 0;
    const std::string_view p(printed);
    VOK_FUZZ_CHECK(sc::ParseDecimal(p, back));
    VOK_FUZZ_CHECK(back == decimal);
  }
  const auto names = sc::SplitPath(text);
  VOK_FUZZ_CHECK(names.size() >= 1 && names.size() <= 4);
  std::string path;
  for (std::size_t i = 0; i < names.size(); ++i) path += (i ? "/" : "") + names[i];
  VOK_FUZZ_CHECK(path == text);
  std::string_view command, agent;
  if (sc::SplitCommandAgent(text, command, agent)) {
    VOK_FUZZ_CHECK(!command.empty() && !agent.empty() && command.find('.') == std::string_view::npos);
    VOK_FUZZ_CHECK(command.size() + 1 + agent.size() == text.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRead(text);
  CheckPieces(text, sc::Read(text));
  CheckHelpers(text);
  return 0;
}
