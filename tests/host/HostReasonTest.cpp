// What the host prints under a refused verdict: the refusal's words, one
// kind of refusal per case, for picks, valuations and acquisitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostRun.h"

namespace vok::test {
namespace {

const std::string kHost = VOK_HOST;

struct ReasonCase {
  const char* name;
  std::string setup;   // the lines before the step
  std::string step;    // the step refused
  std::string reason;  // what the host prints under its verdict ("" : no reason line)
  const char* verdict = "refused";  // the verdict line's first word
  std::vector<std::string> options = {};
  friend void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }
};

// Two parts of plain features, the current editor on P, a feature agent and
// an import agent made there (it imports into P).
const std::string kPlain =
    "part P\nbody P/B\nfeature P/B/F 1 1\nbody P/E\npart Q\nbody Q/B\nfeature Q/B/G 1 1\nedit P\n"
    "agent sel feature\nagent imp import\n";
// A computed block in P, a second one in Q left stale, an import agent into Q.
const std::string kSolids =
    "part P\nbody P/B\npad P/B/Pad.1 sketch=rect:40,20 on=XY length=10\nedit P\nupdate\n"
    "part Q\nbody Q/B\npad Q/B/Pad.2 sketch=rect:40,20 on=XY length=5\nedit Q\nagent imp import\n";

const ReasonCase kReasons[] = {
    {"PickOfAPart", kPlain, "pick sel P", "P is a part, not a feature: pick a feature, a face or an edge"},
    {"PickOfABody", kPlain, "pick sel P/B", "B is a body, not a feature: pick one of its features"},
    {"PickOfAnEmptyBody", kPlain, "pick sel P/E", "E is a body, not a feature (it has none yet)"},
    {"FunctionalPickOfAnEmptyBody", kPlain + "agent fun feature functional\n", "pick fun P/E",
     "E is a body, not a feature (it has none yet)"},
    {"ImportFromItsOwnPart", kPlain, "pick imp P/B/F",
     "F is already in P, the part the agent imports into: pick one of another part"},
    {"ImportWithNoPartEdited", "part Q\nbody Q/B\nfeature Q/B/G 1 1\nagent imp import\n", "pick imp Q/B/G",
     "the import agent has no part to import into (no part was edited when it was made)"},
    {"ImportThroughATransformationNotRigid", kSolids + "transform imp 2 0 0 0 0 1 0 0 0 0 1 0\n", "pick imp P/B/Pad.1",
     "the agent's transformation is not rigid: a copy of Pad.1 cannot be moved by it"},
    {"ImportOfAFeatureWithNoSolidYet", kSolids + "edit P\nagent imp2 import\n", "pick imp2 Q/B/Pad.2",
     "Pad.2 has no solid to copy: its body has none computed yet (update Q first)"},
    // Valuations and an acquisition word their refusals the same way.
    {"SelectOfABody", kPlain, "select sel P/B", "B is a body, not a feature: pick one of its features"},
    {"SelectListWithOneRefused", kPlain, "select-list sel P/B/F Q",
     "Q is a part, not a feature: pick a feature, a face or an edge", "accepted"},
    {"AcquireOfABody", kPlain, "acquire sel Q/B", "B is a body, not a feature: pick one of its features"},
    {"SelectForImportFromItsOwnPart", kPlain, "select imp P/B/F",
     "F is already in P, the part the agent imports into: pick one of another part"},
    // A command's agent whose override refuses: its own words, on a pick
    // and on a valuation; a path it lets through gets the modeler's.
    {"OverridesOwnWordsOnAPick", kPlain + "command VOKTstFaceCom\n", "pick VOKTstFaceCom.face P/B/F/Edge.1",
     "a face will do, not a VOKPrtEdge", "refused", {"--module", "VOKHostTestCommands"}},
    {"OverridesOwnWordsOnASelect", kPlain + "command VOKTstFaceCom\n", "select VOKTstFaceCom.face P/B/F",
     "a face will do, not a VOKPrtFeature", "refused", {"--module", "VOKHostTestCommands"}},
    // An accepted step prints none, even after a refusal of the same agent.
    {"AcceptedAfterARefusal", kPlain + "pick sel P\n", "pick sel P/B/F", "", "accepted"},
};

class HostReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(HostReason, IsPrintedUnderTheVerdict) {
  const ReasonCase& c = GetParam();
  TempFolder folder;
  WriteText(folder.path() + "/reason.vok", c.setup + c.step + "\n");
  std::vector<std::string> args = c.options;
  args.push_back("reason.vok");
  ProgramRun run = RunProgram(kHost, args, folder.path());
  ASSERT_EQ(run.exit, 0) << run.err << run.out;
  // The step's report: its echoed line up to the next echoed line or the end.
  const std::size_t echo = run.out.find(": " + c.step + "\n");
  ASSERT_NE(echo, std::string::npos) << run.out;
  std::size_t end = run.out.find("\nline ", echo);
  if (end == std::string::npos) end = run.out.find("\nend: ", echo);
  const std::string report = run.out.substr(echo, end - echo + 1);
  const std::size_t verdict = report.find("\n   " + std::string(c.verdict) + "; ");
  ASSERT_NE(verdict, std::string::npos) << report;
  const std::size_t next = report.find('\n', verdict + 1);
  const std::string after = report.substr(next + 1);
  if (c.reason.empty())
    EXPECT_EQ(report.find("reason:"), std::string::npos) << report;
  else
    EXPECT_EQ(after, "   reason: " + c.reason + "\n") << report;
}

INSTANTIATE_TEST_SUITE_P(Table, HostReason, testing::ValuesIn(kReasons),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
