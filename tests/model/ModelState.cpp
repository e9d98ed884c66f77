/*
 * Turns random words into services answers, predicts which constructions keep services or throw,
 * and builds and compares the text of services calls. DrawAnswers draws the words of one step and
 * DecodeAnswer cuts each into bit fields. Both predictions of a throw rest on KeepsServices, since
 * the services can throw only where they were obtained. Line formats a call, and Matches compares
 * an actual call with an expected one that may leave one name open.
 */
#include "ModelState.h"

#include <rapidcheck.h>

#include <utility>

#include "VOKTextFormat.h"

namespace vok::test::lifecycle {

// Only the address counts: it is never null and stays the same for the whole run, so a context
// variable holding it differs from a cleared one.
ServicesContext Scribble() {
  static int garbage;
  return &garbage;
}

Tally& RunTally() {
  static Tally tally;
  return tally;
}

std::string PathName(int path) { return path < 0 ? "null" : kPaths[path].name; }
std::string ElementName(int element) { return element < 0 ? "null" : kElements[element].name; }
std::string SetName(int set) { return set < 0 ? "null" : kSets[set].name; }
std::string NotificationName(int notification) {
  return notification < 0 ? "null" : kNotifications[notification].name;
}

// --- Services answers ------------------------------------------------------------

Answer DecodeAnswer(std::uint64_t r) {
  // Takes count bits starting at bit from. The word 11, binary 01011, has 3 in its low three bits,
  // which selects Out::Path, and 1 in the next two, which makes the path P2.
  auto bits = [&](int from, int count) { return static_cast<int>((r >> from) & ((1u << count) - 1)); };
  // Entry 0 has to stay Leave, because shrinking drives the words towards 0.
  static constexpr Out kOuts[8] = {Out::Leave, Out::Given, Out::New, Out::Path,
                                   Out::Null,  Out::Given, Out::New, Out::Path};
  static constexpr int kValues[8] = {0, 1, 7, 0x400, 0x401, -3, 0x12, 255};
  static constexpr long kStatus[8] = {0, 0, 1, 5, E_FAIL, -1, 0, 3};
  static constexpr unsigned long kBits[4] = {0, kFunctionalBit, kFunctionalBit | 1, 2};
  Answer a;
  a.out = kOuts[bits(0, 3)];
  a.fixed = bits(3, 2);
  a.throws = bits(5, 4) == 0xF;
  if (int t = bits(9, 2); t == 1 || t == 2) a.text = t == 1 ? "t1" : "t2";
  if (bits(11, 1)) a.modifier = bits(12, 3) - 1;
  if (bits(15, 1)) a.value = kValues[bits(16, 3)];
  a.status = kStatus[bits(19, 3)];
  if (bits(22, 1)) a.bits = kBits[bits(23, 2)];
  if (bits(25, 2) == 3) {
    Rec::DecodingState d;
    d.agentError = bits(27, 2) == 0 ? 0 : bits(27, 2) == 1 ? 3 : -8;
    d.errorMask = bits(29, 1);
    d.contextWord = bits(30, 1) ? kPublicationBit : bits(31, 1) ? 0x12 : 0;
    d.featurized = static_cast<unsigned char>(bits(32, 1));
    d.auxValue = bits(33, 2);
    d.auxFlag = static_cast<unsigned char>(bits(35, 1));
    a.decoding = d;
  }
  // Three bits give 0 to 7; values from kElementCount up keep the default -1, which stands for
  // null.
  if (int e = bits(36, 3); e < kElementCount) a.element = e;
  return a;
}

std::vector<Answer> DrawAnswers() {
  // The count is fixed at six, so shrinking changes the words but not their number. The
  // dereference draws at once and therefore works only while a property is running.
  auto words = *rc::gen::container<std::vector<std::uint64_t>>(6, rc::gen::arbitrary<std::uint64_t>());
  std::vector<Answer> answers;
  for (std::uint64_t w : words) answers.push_back(DecodeAnswer(w));
  return answers;
}

const char* Name(Out out) {
  static constexpr std::pair<Out, const char*> kNames[] = {{Out::Leave, "leave"},
                                                           {Out::Null, "null"},
                                                           {Out::Given, "given"},
                                                           {Out::New, "new"},
                                                           {Out::Path, "path"}};
  for (const auto& [o, name] : kNames)
    if (o == out) return name;
  return "?";
}

void ShowAnswers(std::ostream& os, const std::vector<Answer>& answers) {
  os << " answers[";
  for (const Answer& a : answers) {
    os << " " << Name(a.out);
    if (a.out == Out::Path) os << ":" << PathName(a.fixed);
    if (a.throws) os << "!throw";
  }
  os << " ]";
}

// --- Construction modes ------------------------------------------------------------

const char* Name(Make mode) {
  switch (mode) {
#define VOK_LIFECYCLE_NAME(id, text) \
  case Make::id:                     \
    return text;
    VOK_LIFECYCLE_MAKE_MODES(VOK_LIFECYCLE_NAME)
#undef VOK_LIFECYCLE_NAME
  }
  return "?";
}

// The excluded modes fail before a services instance is held. CreateThrows and NoContext are not
// among them, as they go wrong later, at the context, when the services are already there.
bool KeepsServices(Make m, bool registered) {
  return registered && m != Make::NoStorage && m != Make::NoStorageForComponent &&
         m != Make::NoStorageForInterface && m != Make::ComponentThrows;
}

bool AgentConstructionThrows(Make m, bool registered, bool import, unsigned long flags) {
  if (m == Make::ComponentThrows) return true;
  // Without services no call is made that could throw, so this comes before the two modes below.
  // ComponentThrows is tested earlier because KeepsServices is false for it too.
  if (!KeepsServices(m, registered)) return false;
  if (m == Make::CreateThrows) return true;
  return m == Make::SetImportModeThrows && !import && !(flags & VOKFeatureAgent::ImportModeBit);
}

bool CommandConstructionThrows(Make m, bool registered) {
  return m == Make::ComponentThrows || (m == Make::CreateThrows && KeepsServices(m, registered));
}

// --- Services calls as the recorder logs them ------------------------------------------

std::string Line(const char* op, std::initializer_list<std::string> args) {
  std::string s = std::string(op) + "(";
  const char* sep = "";
  for (const std::string& a : args) s += sep + a, sep = ", ";
  return s + ")";
}

std::string Num(long v) { return std::to_string(v); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Hex(int v) { return VOKHexText(static_cast<unsigned>(v)); }

std::string FirstArgument(const std::string& text) {
  auto open = text.find('(');
  auto end = text.find_first_of(",)", open);
  return text.substr(open + 1, end - open - 1);
}

std::string Join(const Log& log) {
  std::string s;
  for (const auto& l : log) s += "\n    " + l;
  return s.empty() ? "\n    (nothing)" : s;
}

// The expected text "Op(*, P1)" splits into "Op(" and ", P1)", so the actual "Op(C3, P1)" leaves
// the name C3 and matches. "Op(C3, E1, P1)" leaves "C3, E1", which fails because a name may hold
// no separator.
bool Matches(const std::string& actual, const std::string& expected) {
  const auto star = expected.find("(*");
  if (star == std::string::npos) return actual == expected;
  const std::string prefix = expected.substr(0, star + 1);
  const std::string suffix = expected.substr(star + 2);
  // Equal sizes would mean an empty name, and in a shorter text the prefix and suffix could
  // overlap.
  if (actual.size() <= prefix.size() + suffix.size()) return false;
  if (actual.compare(0, prefix.size(), prefix) != 0) return false;
  if (actual.compare(actual.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string name = actual.substr(prefix.size(), actual.size() - prefix.size() - suffix.size());
  return name.find_first_of(",() ") == std::string::npos;
}

}  // namespace vok::test::lifecycle
