// The scenario reader as a pure function: what it makes of good text, its
// limits, and how it reports each mistake once. Its messages for bad text in
// general are checked through the host (HostScenarioTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "VOKScenario.h"

namespace vs = vok::scenario;

namespace vok::test {
namespace {

std::vector<vs::LineNumber> ErrorLines(const vs::Result& r) {
  std::vector<vs::LineNumber> lines;
  for (const auto& e : r.errors) lines.push_back(e.line);
  return lines;
}

std::string Messages(const vs::Result& r) {
  std::string all;
  for (const auto& e : r.errors) all += vs::Describe("s", e) + "\n";
  return all;
}

// A scenario text and every message the reader gives for it.
struct TextCase {
  const char* name;
  std::string text;
  std::string messages;
};

void ExpectMessages(std::initializer_list<TextCase> cases, const std::string& prefix = {},
                    const vs::Options& options = vs::Options()) {
  for (const TextCase& c : cases) EXPECT_EQ(Messages(vs::Read(prefix + c.text, options)), c.messages) << c.name;
}

TEST(ScenarioReader, StepsKeepTheirLineVerbAndArgumentsWithoutCommentsOrExtraBlanks) {
  vs::Result r = vs::Read(
      "# a comment line\r\n"
      "part   P\t# trailing comment\r\n"
      "\n"
      "body P/B\n"
      "feature P/B/F 2 3\n"
      "agent a feature functional\n"
      "select-list a P/B/F/Face.2 P/B/F/Edge.3 P\n"
      "update");  // no final newline
  ASSERT_TRUE(r.ok()) << r.errors.front().message;
  ASSERT_EQ(r.steps.size(), 6u);
  EXPECT_EQ(r.steps[0].line, 2);
  EXPECT_EQ(r.steps[0].verb, vs::Verb::Part);
  EXPECT_EQ(r.steps[0].args, (std::vector<std::string>{"P"}));
  EXPECT_EQ(r.steps[0].text, "part P");
  EXPECT_EQ(r.steps[4].line, 7);
  EXPECT_EQ(r.steps[4].verb, vs::Verb::SelectList);
  EXPECT_EQ(r.steps[4].args, (std::vector<std::string>{"a", "P/B/F/Face.2", "P/B/F/Edge.3", "P"}));
  EXPECT_EQ(r.steps[5].line, 8);
  EXPECT_EQ(r.steps[5].verb, vs::Verb::Update);
  EXPECT_TRUE(r.steps[5].args.empty());
}

// Every way of ending lines numbers them the same; a byte order mark before
// the first line is not part of it.
TEST(ScenarioReader, LineEndsAndAByteOrderMark) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"LF", "part P\n\nbody P/B\nfrob\n"},
      {"CRLF", "part P\r\n\r\nbody P/B\r\nfrob\r\n"},
      {"CR", "part P\r\rbody P/B\rfrob\r"},
      {"Mixed", "part P\r\n\rbody P/B\nfrob"},
      {"ByteOrderMark", "\xEF\xBB\xBFpart P\n\nbody P/B\nfrob\n"},
  };
  for (const Case& c : cases) {
    vs::Result r = vs::Read(c.text);
    EXPECT_EQ(Messages(r), "s:4: unknown verb 'frob'\n") << c.name;
  }
  vs::Result good = vs::Read("\xEF\xBB\xBFpart P\rbody P/B\r");
  ASSERT_TRUE(good.ok()) << Messages(good);
  EXPECT_EQ(good.steps[1].line, 2);
  // A mark anywhere else is an error like any other byte.
  EXPECT_EQ(Messages(vs::Read("part P\n\xEF\xBB\xBFpart Q\n")), "s:2: unknown verb '\\xef\\xbb\\xbfpart'\n");
}

// Line numbers past 2^31 (a text read as a part of a longer one).
TEST(ScenarioReader, LineNumbersAreSixtyFourBits) {
  vs::Options o;
  o.firstLine = 3'000'000'000;
  vs::Result r = vs::Read("part P\nfrob\n", o);
  EXPECT_EQ(Messages(r), "s:3000000001: unknown verb 'frob'\n");
  vs::Result ok = vs::Read("part P\nbody P/B\n", o);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.steps[1].line, 3'000'000'001);
}

TEST(ScenarioReader, AnyErrorLeavesNoStep) {
  vs::Result r = vs::Read("part P\nbody P/B\nbody P/B\nedit P\n");
  EXPECT_EQ(ErrorLines(r), (std::vector<vs::LineNumber>{3}));
  EXPECT_TRUE(r.steps.empty());
}

TEST(ScenarioReader, NamesAreCheckedInOrderOfTheLines) {
  // A part used before it is made, an agent after it is dropped, and a name
  // made again after the drop.
  vs::Result r = vs::Read("edit P\npart P\nagent a import\ndrop a\ncreated a P\nagent a feature\nselect a P\n");
  EXPECT_EQ(ErrorLines(r), (std::vector<vs::LineNumber>{1, 5}));
}

// Each mistake is reported once: a failed line still declares what it makes,
// and a name reported unknown is not reported again.
TEST(ScenarioReader, EachMistakeIsReportedOnce) {
  ExpectMessages({
      {"BadPartLine", "part P extra\nbody P/B\nfeature P/B/F 1 1\nedit P\nagent a feature\npick a P/B/F/Face.1\n",
       "s:1: wrong number of arguments for 'part': got 2, usage: part <part>\n"},
      {"BadFeatureCounts", "part P\nbody P/B\nfeature P/B/F x 1\nagent a feature\npick a P/B/F/Edge.1\nmodify P/B/F\n",
       "s:3: malformed number of faces 'x': a whole number from 0 to 1000 is expected\n"},
      {"FeatureOnAnUnknownBody", "part P\nfeature P/C/F 1 1\nfeature P/C/G 1 1 F\nmodify P/C/G\n",
       "s:2: unknown body 'C' in path 'P/C/F'\n"},
      {"UnknownPartUsedTwice", "agent a feature\npick a Q/B\nselect a Q/B/F\nedit Q\n",
       "s:2: unknown part 'Q' in path 'Q/B'\n"},
      {"UnknownInput", "part P\nbody P/B\nfeature P/B/F 1 1 G\nmodify P/B/G\nfeature P/B/H 1 1 G\n",
       "s:3: input 'G' of 'F' is not an earlier feature of part 'P'\n"},
      {"BadAgentLine", "agent a selector\npick a P\ntree a on\n",
       "s:1: unknown agent kind 'selector': 'feature' or 'import' is expected\n"
       "s:2: unknown part 'P' in path 'P'\n"},
      {"UnknownAgentUsedTwice", "part P\nselect b P\ntree b on\n", "s:2: unknown agent 'b'\n"},
      // A name whose line failed may be made by a later line.
      {"FailedNameMadeLater", "part P x\npart P\nbody P/B\nbody P/B\n", "s:1: wrong number of arguments for 'part': "
                                                                       "got 2, usage: part <part>\n"
                                                                       "s:4: body 'P/B' already exists\n"},
      // Distinct mistakes on a known feature are each reported.
      {"FaceOutOfRangeTwice", "part P\nbody P/B\nfeature P/B/F 1 1\nagent a feature\npick a P/B/F/Face.2\n"
                              "pick a P/B/F/Face.3\n",
       "s:5: unknown face or edge 'Face.2' in path 'P/B/F/Face.2': F has faces Face.1 to Face.1 and edges Edge.1 to "
       "Edge.1\n"
       "s:6: unknown face or edge 'Face.3' in path 'P/B/F/Face.3': F has faces Face.1 to Face.1 and edges Edge.1 to "
       "Edge.1\n"},
  });
}

TEST(ScenarioReader, ReadingStopsAtTheErrorLimit) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "frob\n";
  vs::Result r = vs::Read(text);
  EXPECT_EQ(r.errors.size(), 100u);
  EXPECT_EQ(r.errors.back().line, 100);
  EXPECT_EQ(r.stoppedAt, 100);
  vs::Result few = vs::Read("frob\nfrob\n");
  EXPECT_EQ(few.stoppedAt, 0);
}

// Limits are checked at read time, before anything is made for what a line asks.
TEST(ScenarioReader, Limits) {
  vs::Options small;
  small.limits.maxNameLength = 8;
  small.limits.maxCount = 10;
  small.limits.maxSubElements = 25;
  ExpectMessages({
      {"NameAtTheLimit", "part P2345678\n", ""},
      {"NameTooLong", "part P23456789\n", "s:1: malformed part name 'P23456789': longer than 8 characters\n"},
      {"NameTooLongInAPath", "part P\nbody P/B23456789\n",
       "s:2: malformed path 'P/B23456789': a name longer than 8 characters\n"},
      {"CountAtTheLimit", "part P\nbody P/B\nfeature P/B/F 10 10\n", ""},
      {"CountTooLarge", "part P\nbody P/B\nfeature P/B/F 11 0\n",
       "s:3: malformed number of faces '11': a whole number from 0 to 10 is expected\n"},
      {"TooManyFacesAndEdges", "part P\nbody P/B\nfeature P/B/F 10 10\nfeature P/B/G 3 2\nfeature P/B/H 0 1\n",
       "s:5: more than 25 faces and edges in the scenario (import copies included)\n"},
      // An import copy's faces and edges count too.
      {"CopiesCount", "part P\nbody P/B\nfeature P/B/F 10 10\npart Q\nbody Q/B\nedit Q\nagent i import\npick i P/B/F\n",
       "s:8: more than 25 faces and edges in the scenario (import copies included)\n"},
  }, {}, small);
}

// Sizes and coordinates are refused outside the modeling range where the line
// is read, naming the parameter, its value as written and the range; the
// bounds themselves are taken. A polygon's vertices are bounded before its
// numbers are parsed.
TEST(ScenarioReader, ValuesOutsideTheModelingRange) {
  const std::string model =
      "part P\nbody P/B\npad P/B/Pad.1 sketch=rect:40,30 on=XY length=16\nagent i import\n";  // lines 1-4
  const std::string size = " is outside the modeling range (a size, 1e-6 to 1e6 mm)\n";
  const std::string coordinate = " is outside the modeling range (a coordinate, -1e6 to 1e6 mm)\n";
  auto polygon = [](int vertices, const char* last) {
    std::string v = "polygon:0,0";
    for (int i = 1; i < vertices; ++i) v += "," + std::to_string(i) + "," + std::to_string(i % 2);
    return v + last;
  };
  ExpectMessages({
      {"AtTheBounds",
       "pad P/B/Pad.2 sketch=rect:1e6,0.000001,-1e6,1e6 on=XY offset=-1e6 length=1e6\n"
       "hole P/B/Hole.1 on=Pad.1/Face.2 at=0,1e-300,-1e6 diameter=1e-6 depth=1e6\n"
       "set P/B/Pad.1 sketch circle:1e6,0,0\n"
       "transform i 1 0 0 1e6 0 1 0 -1e6 0 0 1 0\n",
       ""},
      {"CircleOfItsCrash", "set P/B/Pad.1 sketch circle:1e200\n", "s:5: sketch=circle: radius 1e200" + size},
      {"CircleCentre", "set P/B/Pad.1 sketch circle:1,0,-1.5e6\n", "s:5: sketch=circle: centre y -1.5e6" + coordinate},
      {"RectWidth", "set P/B/Pad.1 sketch rect:1e-7,1\n", "s:5: sketch=rect: width 1e-7" + size},
      {"RectHeight", "set P/B/Pad.1 sketch rect:1,2e6\n", "s:5: sketch=rect: height 2e6" + size},
      {"RectCentre", "set P/B/Pad.1 sketch rect:1,1,1000001,0\n", "s:5: sketch=rect: centre x 1000001" + coordinate},
      {"PolygonVertex", "set P/B/Pad.1 sketch polygon:0,0,1,0,1,-1e7\n", "s:5: sketch=polygon: vertex 3 y -1e7" + coordinate},
      {"Length", "pad P/B/Pad.2 sketch=rect:1,1 on=XY length=1e300\n", "s:5: length=1e300" + size},
      {"Offset", "pad P/B/Pad.2 sketch=rect:1,1 on=XY offset=1e300 length=1\n", "s:5: offset=1e300" + coordinate},
      {"Depth", "pocket P/B/Pocket.1 sketch=rect:1,1 on=XY depth=0.0000000001\n", "s:5: depth=0.0000000001" + size},
      {"LengthJustOver", "set P/B/Pad.1 length 1000000.1\n", "s:5: length=1000000.1" + size},
      {"HoleDepth", "hole P/B/H on=Pad.1/Face.2 at=0,0,16 diameter=2 depth=1e300\n", "s:5: depth=1e300" + size},
      {"HoleDiameter", "hole P/B/H on=Pad.1/Face.2 at=0,0,16 diameter=1e-9 depth=through\n", "s:5: diameter=1e-9" + size},
      {"HolePoint", "hole P/B/H on=Pad.1/Face.2 at=0,2e6,16 diameter=1 depth=1\n", "s:5: at= y 2e6" + coordinate},
      {"FilletRadius", "fillet P/B/F edges=Pad.1/Edge.1 radius=1e7\n", "s:5: radius=1e7" + size},
      {"ChamferDistance", "chamfer P/B/C edges=Pad.1/Edge.1 distance=5e-7\n", "s:5: distance=5e-7" + size},
      {"Translation", "transform i 1 0 0 0 0 1 0 0 0 0 1 -1e300\n", "s:5: translation t2 -1e300" + coordinate},
      {"LongNumberShortened", "set P/B/Pad.1 length 1" + std::string(100, '0') + "\n",
       "s:5: length=1" + std::string(31, '0') + "..." + size},
      {"PolygonAtTheBound", "set P/B/Pad.1 sketch " + polygon(1000, "") + "\n", ""},
      {"PolygonOverTheBound", "set P/B/Pad.1 sketch " + polygon(1001, "") + "\n",
       "s:5: sketch=polygon: 1001 vertices; at most 1000\n"},
      // Counted by its commas, before any number is parsed.
      {"PolygonOfAMillionCommas", "set P/B/Pad.1 sketch polygon:" + std::string(1 << 20, ',') + "\n",
       "s:5: sketch=polygon: 524289 vertices; at most 1000\n"},
  }, model);
}

// A path of a million names is refused at its fifth, and the default limits
// admit large scenarios.
TEST(ScenarioReader, LongLinesAndLargeScenarios) {
  vs::Result deep = vs::Read("part P\nedit " + std::string(1 << 20, '/') + "\n");
  EXPECT_EQ(Messages(deep), "s:2: malformed path '" + std::string(80, '/') + "...': empty name\n");
  vs::Result five = vs::Read("part P\nedit P/B/F/Face.1/X" + std::string(1 << 20, 'x') + "\n");
  EXPECT_NE(Messages(five).find(": more than four names"), std::string::npos) << Messages(five);

  std::string chain = "part P\nbody P/B\nfeature P/B/F0 6 12\n";
  for (int i = 1; i < 20000; ++i)
    chain += "feature P/B/F" + std::to_string(i) + " 6 12 F" + std::to_string(i - 1) + "\n";
  chain += "edit P\nupdate\n";
  vs::Result r = vs::Read(chain);
  EXPECT_TRUE(r.ok()) << Messages(r);
  EXPECT_EQ(r.steps.size(), 20004u);
}

// A copy an import may make is named <feature>@<part> in the first body of
// the importing agent's part, once an agent that may import took its source.
TEST(ScenarioReader, ImportCopiesCanBeNamed) {
  const std::string model =
      "part Shaft\nbody Shaft/Main\nfeature Shaft/Main/Keyway.1 2 4\npart Hub\nbody Hub/First\nbody Hub/Second\n"
      "edit Hub\n";  // lines 1-7
  ExpectMessages({
      {"AfterAPick", "agent i import\npick i Shaft/Main/Keyway.1/Edge.4\npick i Hub/First/Keyway.1@Shaft/Face.2\n"
                     "modify Hub/First/Keyway.1@Shaft\nfeature Hub/Second/Boss 1 1 Keyway.1@Shaft\n",
       ""},
      {"AfterASelectList", "agent i import\nselect-list i Shaft/Main/Keyway.1\nselect i Hub/First/Keyway.1@Shaft\n", ""},
      {"AFunctionalPickOnABody", "agent i import functional\npick i Shaft/Main\nselect i Hub/First/Keyway.1@Shaft\n", ""},
      {"ACommandsAgent", "command VOKFooCom\npick VOKFooCom.any Shaft/Main/Keyway.1\nselect VOKFooCom.any Hub/First/Keyway.1@Shaft\n", ""},
      {"NotBeforeThePick", "agent i import\npick i Hub/First/Keyway.1@Shaft\n",
       "s:9: unknown feature 'Keyway.1@Shaft' in path 'Hub/First/Keyway.1@Shaft'\n"},
      {"NotInAnotherBody", "agent i import\npick i Shaft/Main/Keyway.1\npick i Hub/Second/Keyway.1@Shaft\n",
       "s:10: unknown feature 'Keyway.1@Shaft' in path 'Hub/Second/Keyway.1@Shaft'\n"},
      {"NotByAFeatureAgent", "agent a feature\npick a Shaft/Main/Keyway.1\npick a Hub/First/Keyway.1@Shaft\n",
       "s:10: unknown feature 'Keyway.1@Shaft' in path 'Hub/First/Keyway.1@Shaft'\n"},
      {"NotFromItsOwnPart", "agent i import\nedit Shaft\npick i Hub/First\nfeature Hub/First/Rib 1 1\n"
                            "pick i Hub/First/Rib\npick i Hub/First/Rib@Hub\n",
       "s:13: unknown feature 'Rib@Hub' in path 'Hub/First/Rib@Hub'\n"},
      {"NotMadeByAFeatureLine", "feature Hub/First/Keyway.1@Shaft 1 1\n",
       "s:8: malformed feature name 'Keyway.1@Shaft'\n"},
  }, model);
}

// A command made by an earlier line names its dialog agents <command>.<agent>
// (their kind is known only when the step runs) until it is dropped.
TEST(ScenarioReader, CommandsAndTheirAgents) {
  vs::Result r = vs::Read(
      "part P\ncommand VOKFooCom P\npick VOKFooCom.sel P\nappid VOKFooCom.imp {6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7F}\n"
      "drop VOKFooCom\ncommand VOKFooCom\n");
  ASSERT_TRUE(r.ok()) << Messages(r);
  EXPECT_TRUE(r.steps[2].ofCommand);
  EXPECT_TRUE(r.steps[3].ofCommand);
  EXPECT_TRUE(r.steps[4].ofCommand) << "drop ends the command";
  EXPECT_EQ(r.steps[5].args, (std::vector<std::string>{"VOKFooCom"}));

  ExpectMessages({
      {"AfterTheDrop", "command C\ndrop C\ntree C.a on\n", "s:3: unknown agent 'C.a'\n"},
      {"DropAnAgentOfACommand", "command C\ndrop C.a\n",
       "s:2: 'drop' cannot destroy 'C.a', a dialog agent of command 'C'; 'drop C' ends the command\n"},
      {"AgentNamedLikeACommandsAgent", "command C\nagent C.a feature\n",
       "s:2: agent 'C.a' has the name of a command or of a command's agent\n"},
      {"CommandNamedLikeAnAgent", "agent a feature\ncommand a\n", "s:2: command 'a' has the name of an agent\n"},
      {"FactoryWithADot", "command C.x\n", "s:1: malformed factory name 'C.x': '.' separates a command from its agents\n"},
      {"UnknownPart", "command C Q\n", "s:1: unknown part 'Q' in path 'Q'\n"},
      {"ScenarioAgentsStillChecked", "command C\nagent a feature\ncreated a P\n",
       "s:3: 'created' needs an import agent; 'a' is a feature agent\n"},
  });
}

TEST(ScenarioReader, IdentifierInRegistryForm) {
  vs::Identifier id;
  ASSERT_TRUE(vs::ParseIdentifier("{6b1d2a7e-3C4F-4E59-8A10-2F3B4C5D6E7F}", id));
  EXPECT_EQ(id.data1, 0x6B1D2A7Eu);
  EXPECT_EQ(id.data2, 0x3C4Fu);
  EXPECT_EQ(id.data3, 0x4E59u);
  const std::uint8_t tail[8] = {0x8A, 0x10, 0x2F, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F};
  EXPECT_EQ(std::memcmp(id.data4, tail, 8), 0);
  for (const char* bad : {"6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7F", "{6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7G}",
                          "{6B1D2A7E3-C4F-4E59-8A10-2F3B4C5D6E7F}", "{6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7F}x"})
    EXPECT_FALSE(vs::ParseIdentifier(bad, id)) << bad;
}

TEST(ScenarioReader, IntegersWithinBounds) {
  long v = 99;
  EXPECT_TRUE(vs::ParseInteger("-2147483648", -2147483647L - 1, 2147483647L, v));
  EXPECT_EQ(v, -2147483647L - 1);
  for (const char* bad : {"", "-", "2147483648", "1e3", "+1", "0x10", "99999999999999"})
    EXPECT_FALSE(vs::ParseInteger(bad, -2147483647L - 1, 2147483647L, v)) << bad;
  EXPECT_FALSE(vs::ParseInteger("1001", 0, 1000, v));
}

TEST(ScenarioReader, SplitPathKeepsAtMostFourNames) {
  EXPECT_EQ(vs::SplitPath("P/B/F/Face.1"), (std::vector<std::string>{"P", "B", "F", "Face.1"}));
  EXPECT_EQ(vs::SplitPath("a/b/c/d/e/f"), (std::vector<std::string>{"a", "b", "c", "d/e/f"}));
  EXPECT_EQ(vs::SplitPath(""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace vok::test

namespace vok::test {
namespace {

// The verb table: each verb is read under its own name, and a line with a
// number of arguments its row refuses names that verb and its usage (two
// rows with one name, or a usage in the wrong row, would show here).
TEST(ScenarioReader, EachVerbIsReadUnderItsNameWithItsUsage) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < vs::kVerbCount; ++i) {
    const auto verb = static_cast<vs::Verb>(i);
    const std::string name(vs::VerbName(verb));
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    names.push_back(vs::VerbName(verb));
    EXPECT_EQ(std::string(vs::Usage(verb)).rfind(name + (vs::Usage(verb).size() > name.size() ? " " : ""), 0), 0u)
        << name << ": " << vs::Usage(verb);
    // No argument, or more than any bounded row takes: every row refuses one
    // of the two (each needs one or is bounded), with its own usage.
    int refused = 0;
    for (int count : {0, 20}) {
      std::string line = name;
      for (int k = 0; k < count; ++k) line += " a";
      vs::Result r = vs::Read(line + "\n");
      if (r.errors.empty() || r.errors[0].message.rfind("wrong number of arguments", 0) != 0) continue;
      ++refused;
      EXPECT_EQ(r.errors[0].message, "wrong number of arguments for '" + name + "': got " + std::to_string(count) +
                                         ", usage: " + std::string(vs::Usage(verb)));
    }
    EXPECT_GE(refused, 1) << name;
  }
}

}  // namespace
}  // namespace vok::test
