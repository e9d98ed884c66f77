// vokhost --check on hand-made records: it replays only what a page can do,
// and loads only the modules its own command line names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HostRun.h"

namespace fs = std::filesystem;

namespace vok::test {
namespace {

const std::string kHost = VOK_HOST;

std::string Record(const std::string& commandLine, const std::string& actions) {
  return "# vokhost workbench session: " + commandLine +
         "\n# scenario s.vok:\n#| part P\n#| agent a feature\n# end of the scenario\n" + actions;
}

// Each of these lines would run (write a file, load one, make a part...) if
// --check replayed it; a page never makes them. Refused, naming the line,
// before anything runs: the file the export names keeps its content.
TEST(HostCheck, ALineNoPageMakesIsRefusedBeforeAnythingRuns) {
  TempFolder dir;
  const std::string notes = dir.path() + "/notes.txt";
  const std::string bad[] = {
      "export P " + notes,
      "load Q " + notes,
      "part Q",
      "describe P",
      "pick a P 3",               // a modifier
      "agent b feature extra",    // a word no page writes
      "agent b feature  functional",  // two blanks
      "set P/B/F length 1#x",     // a comment
      "update P\x1b[2J",          // a control byte, shown escaped
  };
  for (const std::string& line : bad) {
    WriteText(notes, "my notes\n");
    WriteText(dir.path() + "/r.vok", Record("vokhost --serve s.vok",
                                            "agent b feature\n# => line 3: agent b feature\n" + line + "\n# => x\n"));
    ProgramRun run = RunProgram(kHost, {"--check", "r.vok"}, dir.path());
    EXPECT_EQ(run.exit, 2) << line << "\n" << run.err;
    EXPECT_TRUE(run.err.starts_with("r.vok:8: '")) << run.err;
    EXPECT_NE(run.err.find("' is not a page's action: "), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("; --check replays only those\n")) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "shown escaped";
    EXPECT_EQ(run.out, "") << "nothing loaded, nothing ran";
    EXPECT_EQ(ReadText(notes), "my notes\n") << line;
    EXPECT_FALSE(fs::exists(dir.path() + "/Q")) << line;
  }
  ProgramRun run = RunProgram(kHost, {"--check", "r.vok"}, dir.path());
  EXPECT_EQ(run.err, "r.vok:8: 'update P\\x1b[2J' is not a page's action: a name or path of letters, digits and _ . "
                     "- / @ { } is expected; --check replays only those\n");
  WriteText(dir.path() + "/r.vok", Record("vokhost --serve s.vok", "export P " + notes + "\n"));
  run = RunProgram(kHost, {"--check", "r.vok"}, dir.path());
  EXPECT_EQ(run.err, "r.vok:6: 'export P " + notes +
                         "' is not a page's action: not an action of the page (agent, pick, select-list, set, "
                         "update, command, drop); --check replays only those\n");
  // Nor does the record's scenario export (it runs before the actions).
  WriteText(dir.path() + "/s.vok", "# vokhost workbench session: vokhost --serve s.vok\n# scenario s.vok:\n"
                                   "#| part P\n#|  export\tP " + notes + " # x\n# end of the scenario\n");
  run = RunProgram(kHost, {"--check", "s.vok"}, dir.path());
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.err, "s.vok:4: the record's scenario writes a file ('export'); --check writes none\n");
  EXPECT_EQ(ReadText(notes), "my notes\n");
}

// The record's command line says which modules made it; --check loads none
// of them unless its own command line names them.
TEST(HostCheck, ItLoadsOnlyTheModulesItsOwnCommandLineNames) {
  TempFolder dir;
  // A module that ends the program as it loads: named by the record alone, never loaded.
  WriteText(dir.path() + "/exit.vok", Record("vokhost --serve --module VOKHostTestExit s.vok", ""));
  ProgramRun run = RunProgram(kHost, {"--check", "exit.vok"}, dir.path());
  EXPECT_EQ(run.exit, 2) << run.err;
  EXPECT_EQ(run.err, "exit.vok:1: the record was made with --module VOKHostTestExit, which --check loads only when its "
                     "own command line names it\n");
  EXPECT_EQ(run.out, "");

  WriteText(dir.path() + "/r.vok", Record("vokhost --serve --module VOKHostTestCommands s.vok", ""));
  run = RunProgram(kHost, {"--check", "r.vok"}, dir.path());
  EXPECT_EQ(run.exit, 2) << run.err;
  run = RunProgram(kHost, {"--check", "r.vok", "--module", "VOKHostTestCommands"}, dir.path());
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("check: 0 recorded action(s) replayed"), std::string::npos) << run.out;
  // A module the record does not name may be given too.
  WriteText(dir.path() + "/plain.vok", Record("vokhost --serve s.vok", ""));
  run = RunProgram(kHost, {"--module", "VOKHostTestCommands", "--check", "plain.vok"}, dir.path());
  EXPECT_EQ(run.exit, 0) << run.err;
}

}  // namespace
}  // namespace vok::test
