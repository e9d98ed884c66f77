// The page's messages read into actions and scenario lines: what is accepted
// becomes exactly one line, and nothing of the page's text can add a step, a
// comment or an option to it.
#include <gtest/gtest.h>

#include <string>

#include "VOKWbProtocol.h"

namespace {

using vok::workbench::Action;
using vok::workbench::ParseMessage;
using vok::workbench::ScenarioLine;

// A message and the one scenario line it must become. An empty line marks a message that is
// accepted but is no step of a scenario, as hello and describe are.
struct Accepted {
  const char* message;
  const char* line;  // with each ray resolved to "R<n>"
};

// The id never reaches the line, `functional` adds a word, and numbers are written without
// needless digits: 12.5 stays 12.5 and 3 stays 3.
const Accepted kAccepted[] = {
    {R"({"op":"agent","name":"a1","kind":"feature"})", "agent a1 feature"},
    {R"({"id":7,"op":"agent","name":"a1","kind":"import","functional":true})", "agent a1 import functional"},
    {R"({"op":"pick","agent":"sel","path":"Bracket/PartBody/Pad.1/Face.3"})", "pick sel Bracket/PartBody/Pad.1/Face.3"},
    {R"({"op":"pick","agent":"VOKFooCom.a","ray":[0,0,100,0,0,-1]})", "pick VOKFooCom.a R0"},
    {R"({"op":"select-list","agent":"sel","rays":[[1,2,3,0,1,0],[1,2,3,1e-3,0,0]]})", "select-list sel R0 R1"},
    {R"({"op":"set","feature":"Bracket/PartBody/Pad.1","parameter":"length","value":12.5})",
     "set Bracket/PartBody/Pad.1 length 12.5"},
    {R"({"op":"set","feature":"P/B/F","parameter":"n","value":3})", "set P/B/F n 3"},
    {R"({"op":"set","feature":"P/B/Hole.1","parameter":"at","value":"20,10,8"})", "set P/B/Hole.1 at 20,10,8"},
    {R"({"op":"update"})", "update"},
    {R"({"op":"update","part":"Bracket"})", "update Bracket"},
    {R"({"op":"command","factory":"VOKTstPickCom","part":"Bracket"})", "command VOKTstPickCom Bracket"},
    {R"({"op":"drop","agent":"sel"})", "drop sel"},
    {R"({"op":"hello"})", ""},
    {R"({"op":"describe","path":"Bracket/PartBody/Pad.1"})", ""},
};

class AcceptedMessage : public ::testing::TestWithParam<Accepted> {};

// Follows a message the whole way: parsed into an action, its rays replaced by resolved names,
// then written as a line.
TEST_P(AcceptedMessage, BecomesOneScenarioLine) {
  Action a;
  std::string error;
  ASSERT_TRUE(ParseMessage(GetParam().message, a, error)) << error;
  std::vector<std::string> resolved;
  // Stands in for real picking: each ray gets its index as a name, so the order of the rays shows
  // in the line. Two rays give "select-list sel R0 R1".
  for (std::size_t i = 0; i < a.rays.size(); ++i) resolved.push_back("R" + std::to_string(i));
  const std::string line = ScenarioLine(a, resolved);
  EXPECT_EQ(line, GetParam().line);
  // What --check replays: every line a page makes, and the same line with
  // its rays unresolved (recorded when a ray picked nothing).
  std::string why;
  // Messages without a line have nothing to replay, so the page-line check does not apply to them.
  if (!line.empty()) {
    EXPECT_TRUE(vok::workbench::IsPageLine(line, why)) << line << ": " << why;
    EXPECT_TRUE(vok::workbench::IsPageLine(ScenarioLine(a, {}), why)) << ScenarioLine(a, {}) << ": " << why;
  }
}

// Cases are named by their index, since the messages hold characters a test name may not; message3
// is the fourth row.
INSTANTIATE_TEST_SUITE_P(Messages, AcceptedMessage, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return "message" + std::to_string(info.index); });

// An empty reason turns the case round: the message must then be accepted.
struct Refused {
  const char* message;
  const char* reason;  // a part of the error
};

// A space, a newline or a # in a name is refused, since it would add a word, a step or a comment
// to the line. The error for an op holding a newline shows '?' in place of the op's text. 1e999
// overflows a double and fails as JSON, while a ray of six zeros is well formed but has no
// direction. `functional` must be a true boolean, not 1.
const Refused kRefused[] = {
    {"", "not JSON"},
    {"{", "not JSON"},
    {"[1,2]", "a JSON object"},
    {R"("op")", "a JSON object"},
    {R"({"op":1})", "'op'"},
    {R"({})", "'op'"},
    {R"({"op":"format-disk"})", "unknown op"},
    {R"({"op":"pick\n"})", "unknown op '?'"},
    {R"({"op":"agent","name":"a b","kind":"feature"})", "'name' must be"},
    {R"({"op":"agent","name":"a\nupdate","kind":"feature"})", "'name' must be"},
    {R"({"op":"agent","name":"a#x","kind":"feature"})", "'name' must be"},
    {R"({"op":"agent","name":"","kind":"feature"})", "'name' must be"},
    {R"({"op":"agent","name":"a","kind":"feature x"})", "'kind' must be"},
    {R"({"op":"agent","name":"a","kind":"other"})", "'kind' is"},
    {R"({"op":"agent","name":"a","kind":"feature","functional":1})", "'functional'"},
    {R"({"op":"agent","name":7,"kind":"feature"})", "must be a string"},
    {R"({"op":"pick","agent":"sel"})", "needs 'ray' or 'path'"},
    {R"({"op":"pick","agent":"sel","ray":[0,0,0,0,0,0]})", "direction"},
    {R"({"op":"pick","agent":"sel","ray":[0,0,0,0,0]})", "six numbers"},
    {R"({"op":"pick","agent":"sel","ray":[0,0,0,0,0,"1"]})", "six numbers"},
    {R"({"op":"pick","agent":"sel","ray":[0,0,1e999,0,0,1]})", "not JSON"},
    {R"({"op":"pick","agent":"sel","ray":[0,0,0,0,0,1],"path":"P"})", "not both"},
    {R"({"op":"select-list","agent":"sel","rays":[]})", "non-empty"},
    {R"({"op":"set","feature":"P/B/F","parameter":"n"})", "'value' is missing"},
    {R"({"op":"set","feature":"P/B/F","parameter":"n","value":[1]})", "number or a word"},
    {R"({"op":"set","feature":"P/B/F","parameter":"n","value":"1 2"})", "number or a word"},
    {R"({"op":"command","factory":"--module"})", ""},  // a word: the reader refuses it as a factory
    {R"({"op":"drop"})", "'agent' is missing"},
    {R"({"id":"1","op":"hello"})", "'id'"},
};

class RefusedMessage : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedMessage, GivesAReason) {
  Action a;
  std::string error;
  bool ok = ParseMessage(GetParam().message, a, error);
  // Handled apart because searching for an empty reason would succeed in any error text and prove
  // nothing.
  if (std::string(GetParam().reason).empty()) {
    // Accepted as words; what it names is the reader's to judge.
    EXPECT_TRUE(ok) << error;
    return;
  }
  EXPECT_FALSE(ok);
  // Looks for a part of the error only, so the wording around it may change.
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Messages, RefusedMessage, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return "message" + std::to_string(info.index); });

// The brackets are never closed, so a parser would answer "not JSON". Getting the depth message
// instead shows that the nesting is measured first, before a parser could recurse 100000 levels.
// The unknown member "x" is itself no reason to refuse a message, as the accepted case shows.
TEST(Protocol, DeepNestingIsRefusedBeforeParsing) {
  std::string deep(100000, '[');
  Action a;
  std::string error;
  EXPECT_FALSE(ParseMessage(R"({"op":"hello","x":)" + deep, a, error));
  EXPECT_EQ(error, "nested deeper than 16 levels");
  // Brackets inside strings are not nesting.
  EXPECT_TRUE(ParseMessage(R"({"op":"hello","x":")" + deep + R"("})", a, error)) << error;
}

// 257 valid rays, one more than the limit, so the count alone is the reason for the refusal. The
// first ray goes without a comma to keep the array valid JSON.
TEST(Protocol, ManyPicksAreBounded) {
  std::string rays;
  for (int i = 0; i < 257; ++i) rays += std::string(i ? "," : "") + "[0,0,0,0,0,1]";
  Action a;
  std::string error;
  EXPECT_FALSE(ParseMessage(R"({"op":"select-list","agent":"s","rays":[)" + rays + "]}", a, error));
  EXPECT_EQ(error, "at most 256 picks in a list");
}

}  // namespace
