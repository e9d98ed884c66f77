// The host program end to end: whole outputs on the committed scenarios
// compared with committed expected files, and each kind of bad input with its
// exact message and exit status (nothing of a bad scenario may run).
//
// VOK_REFRESH_EXPECTED=1 makes the output tests rewrite their expected files
// (scripts/refresh-expected.sh).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostRun.h"

namespace fs = std::filesystem;
using namespace vok::host_test;

namespace {

const std::string kHost = VOK_HOST;
const std::string kScenarios = std::string(VOK_HOST_TESTS_DIR) + "/scenarios";
const std::string kExpected = std::string(VOK_HOST_TESTS_DIR) + "/expected";
const std::string kUsage =
    "usage: vokhost [--trace] [<scenario file>]\n"
    "  Runs the scenario (by default the bundled one) through the module VOKMecModUIUseItf.\n"
    "  --trace  also print every call the services receive\n";

// --- Whole outputs ---------------------------------------------------------------

struct OutputCase {
  const char* name;
  std::vector<std::string> args;  // run in the folder of the committed scenarios
  const char* expected;           // file in tests/host/expected
  friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
};

const OutputCase kOutputs[] = {
    {"Bundled", {}, "bracket.out"},
    {"BundledTraced", {"--trace"}, "bracket-trace.out"},
    {"EdgeCasesTraced", {"--trace", "edge-cases.vok"}, "edge-cases.out"},
};

class HostOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(HostOutput, MatchesTheExpectedFile) {
  const OutputCase& c = GetParam();
  ProgramRun run = RunProgram(kHost, c.args, kScenarios);
  std::string expected = kExpected + "/" + c.expected;
  if (::getenv("VOK_REFRESH_EXPECTED")) WriteText(expected, run.out);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, ReadText(expected)) << "refresh with scripts/refresh-expected.sh if the change is intended";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostOutput, testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The program carries the repository's scenario file, not a copy of its own.
TEST(HostBundledScenario, IsTheRepositoryFile) {
  fs::path file = VOK_BUNDLED_SCENARIO;
  ProgramRun bundled = RunProgram(kHost, {});
  ProgramRun given = RunProgram(kHost, {file.filename().string()}, file.parent_path().string());
  ASSERT_EQ(bundled.exit, 0) << bundled.err;
  EXPECT_EQ(given.exit, 0) << given.err;
  EXPECT_EQ(given.out, bundled.out);
}

// --- Bad scenarios -----------------------------------------------------------------

struct BadScenario {
  const char* name;
  std::string text;      // written to bad.vok
  std::string messages;  // what the program writes before its summary line
  int errors;
  friend void PrintTo(const BadScenario& c, std::ostream* os) { *os << c.name; }
};

const std::string kModel = "part P\nbody P/B\nfeature P/B/F 2 1\nagent a feature\n";  // lines 1-4

const BadScenario kBadScenarios[] = {
    {"UnknownVerb", "part P\nfrobnicate P\n", "bad.vok:2: unknown verb 'frobnicate'\n", 1},
    {"TooManyArguments", "part P Q\n",
     "bad.vok:1: wrong number of arguments for 'part': got 2, usage: part <part>\n", 1},
    {"TooFewArguments", kModel + "pick a\n",
     "bad.vok:5: wrong number of arguments for 'pick': got 1, usage: pick <agent> <path> [<modifier>]\n", 1},
    {"NoArgumentAtAll", "select-list\n",
     "bad.vok:1: wrong number of arguments for 'select-list': got 0, usage: select-list <agent> <path>...\n", 1},
    {"EmptyNameInPath", "part P\nbody P//B\n", "bad.vok:2: malformed path 'P//B': empty name\n", 1},
    {"BadCharacterInPath", kModel + "select a P/B$\n",
     "bad.vok:5: malformed path 'P/B$': character '$' not allowed in a name\n", 1},
    {"PathTooDeep", kModel + "acquire a P/B/F/Face.1/X\n",
     "bad.vok:5: malformed path 'P/B/F/Face.1/X': more than four names (part/body/feature/face or edge)\n", 1},
    {"UnknownPart", kModel + "edit Q\n", "bad.vok:5: unknown part 'Q' in path 'Q'\n", 1},
    {"UnknownBody", kModel + "pick a P/C/F\n", "bad.vok:5: unknown body 'C' in path 'P/C/F'\n", 1},
    {"UnknownFeature", kModel + "modify P/B/G\n", "bad.vok:5: unknown feature 'G' in path 'P/B/G'\n", 1},
    {"FaceOutOfRange", kModel + "pick a P/B/F/Face.3\n",
     "bad.vok:5: unknown face or edge 'Face.3' in path 'P/B/F/Face.3': F has faces Face.1 to Face.2 and edges "
     "Edge.1 to Edge.1\n",
     1},
    {"NotAFaceOrEdge", kModel + "pick a P/B/F/Vertex.1\n",
     "bad.vok:5: unknown face or edge 'Vertex.1' in path 'P/B/F/Vertex.1': F has faces Face.1 to Face.2 and edges "
     "Edge.1 to Edge.1\n",
     1},
    {"UnknownAgent", kModel + "select b P/B/F\n", "bad.vok:5: unknown agent 'b'\n", 1},
    {"DroppedAgent", kModel + "drop a\nselect a P/B/F\n", "bad.vok:6: unknown agent 'a'\n", 1},
    {"ImportVerbOnFeatureAgent", kModel + "created a P/B/F\n",
     "bad.vok:5: 'created' needs an import agent; 'a' is a feature agent\n", 1},
    {"MalformedIdentifier", "agent i import\nappid i {6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7}\n",
     "bad.vok:2: malformed identifier '{6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7}': "
     "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} with hexadecimal digits is expected\n",
     1},
    {"MalformedCount", "part P\nbody P/B\nfeature P/B/F six 1\n",
     "bad.vok:3: malformed number of faces 'six': a whole number from 0 to 1000 is expected\n", 1},
    {"MalformedModifier", kModel + "pick a P/B/F 1.5\n",
     "bad.vok:5: malformed modifier '1.5': a whole number is expected\n", 1},
    {"InputNotEarlier", "part P\nbody P/B\nfeature P/B/F 1 1 G\n",
     "bad.vok:3: input 'G' of 'F' is not an earlier feature of part 'P'\n", 1},
    {"DuplicatePart", "part P\npart P\n", "bad.vok:2: part 'P' already exists\n", 1},
    {"ModifyABody", kModel + "modify P/B\n", "bad.vok:5: 'modify' needs a feature; 'P/B' is a body\n", 1},
    {"UnknownAgentKind", "agent a selector\n",
     "bad.vok:1: unknown agent kind 'selector': 'feature' or 'import' is expected\n", 1},
    {"ControlCharacter", "part P\x01\n", "bad.vok:1: malformed part name 'P\\x01'\n", 1},
    // Every line is checked: all errors are reported, in line order.
    {"SeveralErrors", kModel + "pick a Q\n\n# fine\nselect a P/B/F\nupdate P extra\n",
     "bad.vok:5: unknown part 'Q' in path 'Q'\n"
     "bad.vok:9: wrong number of arguments for 'update': got 2, usage: update [<part>]\n",
     2},
};

class HostBadScenario : public testing::TestWithParam<BadScenario> {};

TEST_P(HostBadScenario, IsReportedWithFileAndLineAndNothingRuns) {
  const BadScenario& c = GetParam();
  TempFolder folder;
  WriteText(folder.path() + "/bad.vok", c.text);
  ProgramRun run = RunProgram(kHost, {"bad.vok"}, folder.path());
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.err, c.messages + "vokhost: " + std::to_string(c.errors) + " error(s) in bad.vok; nothing was run\n");
  EXPECT_EQ(run.out, "");  // not even a module was loaded
}

INSTANTIATE_TEST_SUITE_P(Table, HostBadScenario, testing::ValuesIn(kBadScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bad command lines -------------------------------------------------------------

struct BadUsage {
  const char* name;
  std::vector<std::string> args;  // run in an empty folder
  std::string err;
  int exit;
  friend void PrintTo(const BadUsage& c, std::ostream* os) { *os << c.name; }
};

const BadUsage kBadUsages[] = {
    {"UnknownOption", {"--verbose"}, "vokhost: unknown option '--verbose'\n" + kUsage, 2},
    {"TwoFiles", {"a.vok", "b.vok"}, "vokhost: one scenario file at most ('a.vok' and 'b.vok' given)\n" + kUsage, 2},
    {"MissingFile", {"missing.vok"}, "missing.vok: cannot read the scenario: No such file or directory\n", 2},
    {"Folder", {"."}, ".: cannot read the scenario: Is a directory\n", 2},
};

class HostBadUsage : public testing::TestWithParam<BadUsage> {};

TEST_P(HostBadUsage, IsReportedAndNothingRuns) {
  const BadUsage& c = GetParam();
  TempFolder folder;
  ProgramRun run = RunProgram(kHost, c.args, folder.path());
  EXPECT_EQ(run.exit, c.exit);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, HostBadUsage, testing::ValuesIn(kBadUsages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostUsage, HelpGoesToStandardOutput) {
  ProgramRun run = RunProgram(kHost, {"--help"});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, kUsage);
  EXPECT_EQ(run.err, "");
}

// A program that finds no module says which one and stops before the scenario.
TEST(HostModules, MissingModuleFailsBeforeTheScenario) {
  TempFolder folder;
  std::string lonely = folder.path() + "/vokhost";
  fs::copy_file(kHost, lonely);
  ProgramRun run = RunProgram(lonely, {});
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.err,
            "vokhost: cannot load module VOKMecModUIUseItf: module VOKMecModUIUseItf (libVOKMecModUIUseItf.so) "
            "not found in the search path\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
