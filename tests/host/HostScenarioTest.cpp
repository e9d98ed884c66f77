// The host program end to end: whole outputs and sequence diagrams on the
// committed scenarios compared with committed expected files, and each kind
// of bad input with its exact message and exit status (nothing of a bad
// scenario may run).
//
// VOK_REFRESH_EXPECTED=1 makes the output tests rewrite their expected files
// (scripts/refresh-expected.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostRun.h"

namespace fs = std::filesystem;

namespace vok::test {
namespace {

const std::string kHost = VOK_HOST;
const std::string kScenarios = std::string(VOK_HOST_TESTS_DIR) + "/scenarios";
const std::string kExpected = std::string(VOK_HOST_TESTS_DIR) + "/expected";
const std::string kUserModule = "VOKHostTestCommands";  // tests/host/commands

// What --help prints, which a usage error repeats.
const std::string& Usage() {
  static const std::string usage = RunProgram(kHost, {"--help"}).out;
  return usage;
}

bool Refreshing() { return ::getenv("VOK_REFRESH_EXPECTED") != nullptr; }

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
    // A user's module: its factories shown, its commands made by name, their
    // agents driven, the one alive at the end ended by the host.
    {"UserCommandsTraced", {"--module", kUserModule, "--trace", "commands.vok"}, "commands.out"},
};

class HostOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(HostOutput, MatchesTheExpectedFile) {
  const OutputCase& c = GetParam();
  ProgramRun run = RunProgram(kHost, c.args, kScenarios);
  std::string expected = kExpected + "/" + c.expected;
  if (Refreshing()) WriteText(expected, run.out);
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

// --- The diagram's file ----------------------------------------------------------------

// Nothing named by --sequence is emptied, removed or replaced unless a diagram
// is produced; what is written there is the whole diagram, and no temporary
// file is left behind.
struct DiagramTarget {
  const char* name;
  std::string scenario;  // written to run.vok
  std::vector<std::string> before;  // arguments before "--sequence out.mmd run.vok"
  int exit;
  bool replaced;  // out.mmd holds the diagram afterwards (else its old content)
  friend void PrintTo(const DiagramTarget& c, std::ostream* os) { *os << c.name; }
};

const char kOld[] = "what the file held before\n";

const DiagramTarget kDiagramTargets[] = {
    {"RunCompletes", "part P\n", {}, 0, true},
    {"AStepFails", "part P\ncommand VOKTstNothingCom\n", {"--module", kUserModule}, 1, true},
    {"AModuleIsMissing", "part P\n", {"--module", "VOKNoSuchModule"}, 1, false},
    {"AnUnknownFactory", "part P\ncommand VOKNoSuchCom\n", {}, 2, false},
};

class HostDiagramTarget : public testing::TestWithParam<DiagramTarget> {
 protected:
  // The diagram of a run of `c`, written to a fresh file by the same program.
  static std::string Fresh(const DiagramTarget& c, const std::string& folder) {
    std::vector<std::string> args = c.before;
    args.insert(args.end(), {"--sequence", "fresh.mmd", "run.vok"});
    RunProgram(kHost, args, folder);
    std::string text = ReadText(folder + "/fresh.mmd");
    fs::remove(folder + "/fresh.mmd");
    return text;
  }
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(HostDiagramTarget, AnExistingFileIsReplacedOnlyByADiagram) {
  const DiagramTarget& c = GetParam();
  TempFolder folder;
  WriteText(folder.path() + "/run.vok", c.scenario);
  std::string diagram = Fresh(c, folder.path());
  EXPECT_EQ(!diagram.empty(), c.replaced);
  WriteText(folder.path() + "/out.mmd", kOld);
  ::chmod((folder.path() + "/out.mmd").c_str(), 0640);
  std::vector<std::string> args = c.before;
  args.insert(args.end(), {"--sequence", "out.mmd", "run.vok"});
  ProgramRun run = RunProgram(kHost, args, folder.path());
  EXPECT_EQ(run.exit, c.exit) << run.err;
  EXPECT_EQ(ReadText(folder.path() + "/out.mmd"), c.replaced ? diagram : std::string(kOld));
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() + "/out.mmd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
  EXPECT_EQ(Files(folder.path()), (std::vector<std::string>{"out.mmd", "run.vok"}));
}

// A symbolic link stays a link; its target is what is written, or kept.
TEST_P(HostDiagramTarget, ALinkStaysAndItsTargetIsReplacedOnlyByADiagram) {
  const DiagramTarget& c = GetParam();
  TempFolder folder;
  fs::create_directory(folder.path() + "/elsewhere");
  WriteText(folder.path() + "/run.vok", c.scenario);
  std::string diagram = Fresh(c, folder.path());
  WriteText(folder.path() + "/elsewhere/target.mmd", kOld);
  fs::create_symlink("elsewhere/target.mmd", folder.path() + "/out.mmd");
  std::vector<std::string> args = c.before;
  args.insert(args.end(), {"--sequence", "out.mmd", "run.vok"});
  ProgramRun run = RunProgram(kHost, args, folder.path());
  EXPECT_EQ(run.exit, c.exit) << run.err;
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/out.mmd"));
  EXPECT_EQ(ReadText(folder.path() + "/elsewhere/target.mmd"), c.replaced ? diagram : std::string(kOld));
  EXPECT_EQ(Files(folder.path() + "/elsewhere"), std::vector<std::string>{"target.mmd"});
}

// A pipe (like a device) is written in place: never removed, never replaced
// by a file.
TEST_P(HostDiagramTarget, APipeIsWrittenInPlaceAndNeverRemoved) {
  const DiagramTarget& c = GetParam();
  TempFolder folder;
  WriteText(folder.path() + "/run.vok", c.scenario);
  std::string diagram = Fresh(c, folder.path());
  std::string pipe = folder.path() + "/out.mmd";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opened for reading first, so that the host's opening does not wait; the
  // small diagrams here fit in the pipe's buffer.
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::vector<std::string> args = c.before;
  args.insert(args.end(), {"--sequence", "out.mmd", "run.vok"});
  ProgramRun run = RunProgram(kHost, args, folder.path());
  EXPECT_EQ(run.exit, c.exit) << run.err;
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0) << "the pipe was removed";
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (c.replaced) {
    EXPECT_EQ(received, diagram);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostDiagramTarget, testing::ValuesIn(kDiagramTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// The scenario itself, under its name or through a link, is refused as the
// diagram's file before anything runs, and keeps its content.
TEST(HostDiagramTarget, TheScenarioItselfIsRefused) {
  TempFolder folder;
  const std::string scenario = "part P\nbody P/B\n";
  WriteText(folder.path() + "/run.vok", scenario);
  fs::create_symlink("run.vok", folder.path() + "/link.mmd");
  for (const char* target : {"run.vok", "link.mmd", "./run.vok"}) {
    ProgramRun run = RunProgram(kHost, {"--sequence", target, "run.vok"}, folder.path());
    EXPECT_EQ(run.exit, 2) << target;
    EXPECT_EQ(run.err, std::string("vokhost: cannot write the sequence diagram to ") + target +
                           ": it is the scenario itself\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadText(folder.path() + "/run.vok"), scenario);
  }
  ProgramRun folderTarget = RunProgram(kHost, {"--sequence", ".", "run.vok"}, folder.path());
  EXPECT_EQ(folderTarget.exit, 2);
  EXPECT_EQ(folderTarget.err, "vokhost: cannot write the sequence diagram to .: Is a directory\n");
  EXPECT_TRUE(fs::is_directory(folder.path()));
}

// The temporary diagram is made in the folder of a link's target, where it
// is renamed: made beside the link, its rename fails when the two folders
// are on different file systems (as root, who may write anywhere, the link
// is put on another file system) or the link's folder cannot be written
// (otherwise). Either way the target takes the diagram and the link stays.
TEST(HostDiagramTarget, ATemporaryFileForALinkIsMadeBesideTheLinksTarget) {
  TempFolder folder;
  const std::string targets = folder.path() + "/targets";
  fs::create_directory(targets);
  WriteText(folder.path() + "/run.vok", "part P\nbody P/B\n");
  std::string links;
  struct Cleanup {
    std::string links;
    bool own = false;
    ~Cleanup() {
      std::error_code ignored;
      if (links.empty()) return;
      fs::permissions(links, fs::perms::owner_all, ignored);
      if (own) fs::remove_all(links, ignored);
    }
  } cleanup;
  if (::geteuid() == 0) {
    struct stat here {}, shm {};
    std::string pattern = "/dev/shm/vok-links-XXXXXX";
    if (::stat(folder.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
        !::mkdtemp(pattern.data()))
      GTEST_SKIP() << "run as root without a second file system at /dev/shm";
    links = cleanup.links = pattern;
    cleanup.own = true;
  } else {
    links = cleanup.links = folder.path() + "/links";
    fs::create_directory(links);
  }
  WriteText(targets + "/target.mmd", kOld);
  fs::create_symlink(targets + "/target.mmd", links + "/out.mmd");
  if (::geteuid() != 0) fs::permissions(links, fs::perms::owner_read | fs::perms::owner_exec);

  ProgramRun fresh = RunProgram(kHost, {"--sequence", "fresh.mmd", "run.vok"}, folder.path());
  ASSERT_EQ(fresh.exit, 0) << fresh.err;
  ProgramRun run = RunProgram(kHost, {"--sequence", links + "/out.mmd", "run.vok"}, folder.path());
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::is_symlink(links + "/out.mmd"));
  EXPECT_EQ(ReadText(targets + "/target.mmd"), ReadText(folder.path() + "/fresh.mmd"));
  std::vector<std::string> left;
  for (const std::string& dir : {links, targets})
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"out.mmd", "target.mmd"}));
}

// A diagram larger than a pipe holds is written whole to a pipe: the host
// waits for its reader rather than going on when the pipe is full. The
// reader here takes nothing until the writer has stopped (50 ms without a
// new byte) or the run has ended, so that a writer that does not wait finds
// the pipe full and loses what it writes; one that waits loses nothing,
// however long the reader takes.
TEST(HostDiagramTarget, ALargeDiagramToAPipeIsNotCutShort) {
  TempFolder folder;
  std::string scenario = "part P\n";
  for (int i = 0; i < 5000; ++i) scenario += "body P/B" + std::to_string(i) + "\n";
  WriteText(folder.path() + "/run.vok", scenario);
  ProgramRun fresh = RunProgram(kHost, {"--sequence", "fresh.mmd", "run.vok"}, folder.path());
  ASSERT_EQ(fresh.exit, 0) << fresh.err;
  const std::string diagram = ReadText(folder.path() + "/fresh.mmd");
  ASSERT_GT(diagram.size(), std::size_t{200000});

  const std::string pipe = folder.path() + "/out.mmd";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::atomic<bool> ended{false};
  std::string received;
  std::thread drain([&] {
    int lastQueued = 0;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
      const bool end = ended.load();
      int queued = 0;
      ::ioctl(reader, FIONREAD, &queued);
      if (queued != lastQueued) {
        lastQueued = queued;
        since = std::chrono::steady_clock::now();
      }
      if (end || (queued > 0 && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(50))) {
        char buffer[8192];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, std::size_t(n));
        lastQueued = 0;
        if (end) return;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  ProgramRun run = RunProgram(kHost, {"--sequence", "out.mmd", "run.vok"}, folder.path());
  ended = true;
  drain.join();
  ::close(reader);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(received.size(), diagram.size());
  EXPECT_TRUE(received == diagram);
}

// A diagram that cannot be written whole (here beyond a file-size limit that
// the report fits in) fails the run with the system's reason and leaves the
// file as it was, its mode too, with no temporary file beside it.
TEST(HostDiagramTarget, ADiagramWhoseWritingFailedLeavesTheFileAsItWas) {
  TempFolder folder;
  WriteText(folder.path() + "/out.mmd", kOld);
  ASSERT_EQ(::chmod((folder.path() + "/out.mmd").c_str(), 0640), 0);
  // The bundled run: a report of about 7 KB, a diagram of about 13 KB.
  RunOptions options{folder.path()};
  options.fileSize = 10000;
  ProgramRun run = RunProgram(kHost, {"--sequence", "out.mmd"}, options);
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.err, "vokhost: cannot write the sequence diagram to out.mmd: File too large\n");
  EXPECT_NE(run.out.find("\nobjects alive: 0\n"), std::string::npos) << "the run went to its end";
  EXPECT_EQ(ReadText(folder.path() + "/out.mmd"), kOld);
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() + "/out.mmd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder.path())) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"out.mmd"});
}

// '-' writes the diagram to the standard output; the run's report then goes
// to the standard error, so that each stream holds one thing.
TEST(HostDiagramTarget, DashIsTheStandardOutput) {
  TempFolder folder;
  ProgramRun file = RunProgram(kHost, {"--sequence", folder.path() + "/run.mmd"});
  ProgramRun dash = RunProgram(kHost, {"--sequence", "-"});
  ASSERT_EQ(file.exit, 0) << file.err;
  EXPECT_EQ(dash.exit, 0) << dash.err;
  EXPECT_EQ(dash.out, ReadText(folder.path() + "/run.mmd"));
  EXPECT_EQ(dash.err, file.out);
  EXPECT_FALSE(fs::exists(folder.path() + "/-"));
}

// --- export --------------------------------------------------------------------

// `export B <target>` at line 6 of run.vok, with <target> holding `before`
// (null: no such file; "run.vok" is the scenario itself) with `mode`. A
// failure leaves the target's bytes and mode as they were and no temporary
// file behind; a success replaces both bytes at once and keeps the mode.
struct ExportCase {
  const char* name;
  const char* target;
  const char* before;
  mode_t mode;
  long fileSize;  // the file-size limit of the run (0: none)
  int exit;
  const char* error;  // the run's standard error after "run.vok:6: cannot export B to <target>: "
};

const ExportCase kExportCases[] = {
    {"TheScenarioItself", "run.vok", nullptr, 0644, 0, 1, "cannot be written: it is the scenario itself\n"},
    // 8 KiB: the report fits, the part's STEP text (about 15 KB) does not.
    {"AWriteBeyondTheSizeLimitKeepsTheOldFile", "out.step", "earlier export\n", 0640, 8192, 1,
     "cannot be written: File too large\n"},
    {"AMissingFolderSaysWhy", "none/out.step", nullptr, 0, 0, 1, "cannot be written: No such file or directory\n"},
    {"AFolderSaysWhy", "sub", nullptr, 0, 0, 1, "cannot be written: Is a directory\n"},
    {"AnExistingFileIsReplacedAndKeepsItsMode", "out.step", "earlier export\n", 0640, 0, 0, nullptr},
    {"ANewFileIsMade", "new.step", nullptr, 0, 0, 0, nullptr},
};

class HostExport : public testing::TestWithParam<ExportCase> {};

TEST_P(HostExport, NeverLeavesAHalfWrittenFile) {
  const ExportCase& c = GetParam();
  TempFolder folder;
  const std::string scenario = std::string("part B\nbody B/PartBody\npad B/PartBody/Pad.1 sketch=rect:60,40 on=XY "
                                           "length=8\nedit B\nupdate\nexport B ") + c.target + "\n";
  const std::string run = folder.path() + "/run.vok", target = folder.path() + "/" + c.target;
  WriteText(run, scenario);
  fs::create_directory(folder.path() + "/sub");
  const std::string before = c.before ? c.before : std::string(c.target) == "run.vok" ? scenario : "";
  if (c.before) WriteText(target, c.before);
  if (c.mode) {
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
  }

  RunOptions options{folder.path()};
  options.fileSize = c.fileSize;
  ProgramRun r = RunProgram(kHost, {"run.vok"}, options);
  EXPECT_EQ(r.exit, c.exit) << r.err;
  struct stat st {};
  if (c.error) {
    EXPECT_EQ(r.err, std::string("run.vok:6: cannot export B to ") + c.target + ": " + c.error);
    if (!before.empty()) {
      EXPECT_EQ(ReadText(target), before);
    }
  } else {
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(std::string("   B written to ") + c.target + " (STEP)\n"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadText(target).starts_with("ISO-10303-21;\nHEADER;")) << ReadText(target).substr(0, 80);
  }
  if (c.mode) {
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "run.vok" || name == "sub" || name == c.target) << "left behind: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostExport, testing::ValuesIn(kExportCases),
                         [](const testing::TestParamInfo<ExportCase>& i) { return std::string(i.param.name); });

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

// --- Sequence diagrams ---------------------------------------------------------------

struct SequenceCase {
  const char* name;
  std::vector<std::string> args;  // --sequence FILE is added; run in the folder of the committed scenarios
  const char* expected;           // file in tests/host/expected
  friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

const SequenceCase kSequences[] = {
    {"Bundled", {}, "bracket.mmd"},
    {"UserCommands", {"--module", kUserModule, "commands.vok"}, "commands.mmd"},
};

class HostSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(HostSequence, MatchesTheExpectedFile) {
  const SequenceCase& c = GetParam();
  TempFolder folder;
  std::string written = folder.path() + "/run.mmd";
  std::vector<std::string> args{"--sequence", written};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ProgramRun run = RunProgram(kHost, args, kScenarios);
  std::string expected = kExpected + "/" + c.expected;
  if (Refreshing()) WriteText(expected, ReadText(written));
  EXPECT_EQ(run.exit, 0) << run.err;
  // The diagram adds to the output; it changes nothing of it.
  ProgramRun plain = RunProgram(kHost, c.args, kScenarios);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(ReadText(written), ReadText(expected)) << "refresh with scripts/refresh-expected.sh if the change is intended";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostSequence, testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// The diagram shows the services calls that --trace prints, each once and in
// the same order (context releases included), whoever makes them.
TEST_P(HostSequence, ShowsTheTracedServicesCallsInTheirOrder) {
  const SequenceCase& c = GetParam();
  TempFolder folder;
  std::string written = folder.path() + "/run.mmd";
  std::vector<std::string> args{"--trace", "--sequence", written};
  args.insert(args.end(), c.args.begin(), c.args.end());
  ProgramRun run = RunProgram(kHost, args, kScenarios);
  ASSERT_EQ(run.exit, 0) << run.err;
  // "     svc2: CheckPath(ctx2, P/B/F, 0) -> accepted" -> "svc2: CheckPath(ctx2, P/B/F, 0)"
  std::vector<std::string> traced;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("     svc", 0) != 0) continue;
    line = line.substr(5);
    traced.push_back(line.substr(0, line.find(" -> ")));
  }
  // "    p3->>p4: CheckPath(...)" where p4 is declared "as svcN"
  std::map<std::string, std::string> labels;
  std::vector<std::string> drawn;
  std::istringstream diagram(ReadText(written));
  for (std::string line; std::getline(diagram, line);) {
    if (line.rfind("    participant ", 0) == 0) {
      std::size_t as = line.find(" as ");
      labels[line.substr(16, as - 16)] = line.substr(as + 4);
      continue;
    }
    std::size_t arrow = line.find("->>"), colon = line.find(": ");
    if (arrow == std::string::npos || line.find("-->>") != std::string::npos || colon == std::string::npos) continue;
    const std::string& to = labels[line.substr(arrow + 3, colon - arrow - 3)];
    if (to.rfind("svc", 0) == 0) drawn.push_back(to + ": " + line.substr(colon + 2));
  }
  EXPECT_FALSE(traced.empty());
  EXPECT_EQ(drawn, traced);
}

// A command made by another command (here VOKPrtUpdateCom, made and activated
// by VOKTstUpdateCom) is a participant of its own, which owns its context.
TEST(HostSequence, ACommandMadeByACommandIsItsOwnParticipant) {
  TempFolder folder;
  WriteText(folder.path() + "/nested.vok", "part P\nbody P/B\nfeature P/B/F 1 1\ncommand VOKTstUpdateCom P\n");
  ProgramRun run = RunProgram(kHost, {"--module", kUserModule, "--sequence", "run.mmd", "nested.vok"}, folder.path());
  ASSERT_EQ(run.exit, 0) << run.err;
  std::string text = ReadText(folder.path() + "/run.mmd");
  EXPECT_NE(text.find("    participant p3 as VOKTstUpdateCom\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    participant p4 as VOKPrtUpdateCom (made by VOKTstUpdateCom)\n"
                      "    p3->>p4: new VOKPrtUpdateCom\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    p4->>p5: CreateUpdateContextFromName(\"P\")\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    p4->>p5: RunUpdate(ctx1, 0, 1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    p4->>p5: ReleaseUpdateContext(ctx1)\n    Note over p4: destroyed\n"), std::string::npos)
      << text;
}

// The page that shows the bundled scenario's diagram shows the current one.
TEST(HostSequence, TheDocumentedDiagramIsTheBundledRun) {
  const std::string page = std::string(VOK_SOURCE_DIR) + "/docs/bracket-sequence.md";
  std::string text = ReadText(page);
  const std::string open = "```mermaid\n", close = "```\n";
  std::size_t from = text.find(open);
  std::size_t to = from == std::string::npos ? from : text.find(close, from + open.size());
  ASSERT_NE(to, std::string::npos) << page << " has no mermaid block";
  std::string expected = ReadText(kExpected + "/bracket.mmd");
  if (Refreshing()) {
    text.replace(from + open.size(), to - from - open.size(), expected);
    WriteText(page, text);
  } else {
    EXPECT_EQ(text.substr(from + open.size(), to - from - open.size()), expected)
        << "refresh with scripts/refresh-expected.sh";
  }
}

// Random bytes give at most 100 errors and one line that says reading stopped.
TEST(HostBadScenarioLimit, ReadingStopsAfterOneHundredErrors) {
  TempFolder folder;
  std::string text, messages;
  for (int i = 1; i <= 150; ++i) {
    text += "frob\n";
    if (i <= 100) messages += "bad.vok:" + std::to_string(i) + ": unknown verb 'frob'\n";
  }
  WriteText(folder.path() + "/bad.vok", text);
  ProgramRun run = RunProgram(kHost, {"bad.vok"}, folder.path());
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.err, messages +
                         "bad.vok:100: reading stopped after 100 errors\n"
                         "vokhost: 100 error(s) in bad.vok; nothing was run\n");
}

// --- Bad command lines and unreadable scenarios ---------------------------------------

struct BadUsage {
  const char* name;
  std::vector<std::string> args;  // run in an empty folder holding nine.vok (9 bytes)
  std::string err;                // the usage text follows when `usage`
  bool usage;
  friend void PrintTo(const BadUsage& c, std::ostream* os) { *os << c.name; }
};

const BadUsage kBadUsages[] = {
    {"UnknownOption", {"--verbose"}, "vokhost: unknown option '--verbose'\n", true},
    {"ValueGivenToAFlag", {"--trace=yes"}, "vokhost: unknown option '--trace=yes'\n", true},
    {"TwoFiles", {"a.vok", "b.vok"}, "vokhost: one scenario file at most ('a.vok' and 'b.vok' given)\n", true},
    {"SequenceWithoutFile", {"--sequence"}, "vokhost: --sequence needs a file name\n", true},
    {"ModuleWithoutName", {"--module="}, "vokhost: --module needs a module name\n", true},
    {"MaxBytesWithoutValue", {"--max-bytes"}, "vokhost: --max-bytes needs a number of bytes\n", true},
    {"MaxBytesZero", {"--max-bytes", "0"},
     "vokhost: --max-bytes needs a whole number of bytes from 1 to 999999999999, got '0'\n", true},
    {"MaxBytesTooLarge", {"--max-bytes", "1000000000000"},
     "vokhost: --max-bytes needs a whole number of bytes from 1 to 999999999999, got '1000000000000'\n", true},
    {"MaxBytesNotANumber", {"--max-bytes=1k"},
     "vokhost: --max-bytes needs a whole number of bytes from 1 to 999999999999, got '1k'\n", true},
    {"MissingFile", {"missing.vok"}, "missing.vok: cannot read the scenario: No such file or directory\n", false},
    // An empty name is a file that cannot be read, not the bundled scenario.
    {"EmptyName", {""}, "'': cannot read the scenario: No such file or directory\n", false},
    {"Folder", {"."}, ".: cannot read the scenario: Is a directory\n", false},
    {"LargerThanTheLimit", {"--max-bytes", "8", "nine.vok"},
     "nine.vok: cannot read the scenario: larger than 8 bytes (--max-bytes raises the limit)\n", false},
    // A device has no size: the limit holds while reading.
    {"EndlessDeviceDefaultLimit", {"/dev/zero"},
     "/dev/zero: cannot read the scenario: larger than 67108864 bytes (--max-bytes raises the limit)\n", false},
    {"EndlessDeviceSmallLimit", {"--max-bytes=100000", "/dev/zero"},
     "/dev/zero: cannot read the scenario: larger than 100000 bytes (--max-bytes raises the limit)\n", false},
    {"SequenceNotWritable", {"--sequence", "no/such/folder/run.mmd", "nine.vok"},
     "vokhost: cannot write the sequence diagram to no/such/folder/run.mmd: No such file or directory\n", false},
};

class HostBadUsage : public testing::TestWithParam<BadUsage> {};

TEST_P(HostBadUsage, IsReportedAndNothingRuns) {
  const BadUsage& c = GetParam();
  TempFolder folder;
  WriteText(folder.path() + "/nine.vok", "part Pxy\n");
  ProgramRun run = RunProgram(kHost, c.args, folder.path());
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.err, c.err + (c.usage ? Usage() : std::string()));
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Table, HostBadUsage, testing::ValuesIn(kBadUsages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostUsage, HelpAndVersionGoToStandardOutput) {
  ProgramRun help = RunProgram(kHost, {"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_EQ(help.out.rfind("usage: vokhost ", 0), 0u) << help.out;
  for (const char* option : {"--trace", "--sequence FILE", "--module NAME", "--max-bytes N", "--version", "--"})
    EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  EXPECT_EQ(help.err, "");
  ProgramRun version = RunProgram(kHost, {"--version", "missing.vok"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, "vokhost " VOK_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

// The limit is on the size: a scenario of exactly the limit runs.
TEST(HostInput, AScenarioOfExactlyTheLimitRuns) {
  TempFolder folder;
  WriteText(folder.path() + "/nine.vok", "part Pxy\n");
  ProgramRun run = RunProgram(kHost, {"--max-bytes", "9", "nine.vok"}, folder.path());
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("scenario nine.vok: 1 step(s)\nline 1: part Pxy\n"), std::string::npos) << run.out;
}

// On a pipe, which has no size to look at first, the limit holds to the
// byte as well: at the limit it runs, one byte more is refused, whether the
// input ends within the first read or several reads later.
TEST(HostInput, TheLimitHoldsExactlyOnAPipe) {
  for (std::size_t limit : {std::size_t{9}, std::size_t{65536}, std::size_t{65537}, std::size_t{200000}}) {
    for (std::size_t size : {limit, limit + 1}) {
      // "part P\n", then a comment filling up to `size` bytes.
      std::string text = "part P\n#";
      text.append(size - text.size() - 1, 'x');
      text += '\n';
      ASSERT_EQ(text.size(), size);
      ProgramRun run =
          RunProgram(kHost, {"--max-bytes", std::to_string(limit), "-"}, RunOptions{{}, text.c_str()});
      if (size == limit) {
        EXPECT_EQ(run.exit, 0) << limit << ": " << run.err;
        EXPECT_NE(run.out.find("scenario <stdin>: 1 step(s)\n"), std::string::npos) << limit;
      } else {
        EXPECT_EQ(run.exit, 2) << limit;
        EXPECT_EQ(run.err, "<stdin>: cannot read the scenario: larger than " + std::to_string(limit) +
                               " bytes (--max-bytes raises the limit)\n")
            << limit;
      }
    }
  }
}

// The same through a real pipe, which has no size to refuse by before the
// reading: the limit holds as the bytes come, within the first read or
// several reads later, for an input just over the limit and one far over it.
TEST(HostInput, TheLimitHoldsOnARealPipe) {
  struct Case {
    std::size_t limit, size;
  };
  const Case cases[] = {{9, 9},           {9, 10},         {65536, 65536},   {65536, 65537},
                        {200000, 200000}, {200000, 200001}, {100000, 1 << 20}};
  for (const Case& c : cases) {
    std::string text = "part P\n#";
    text.append(c.size - text.size() - 1, 'x');
    text += '\n';
    RunOptions options;
    options.input = text.c_str();
    options.inputThroughPipe = true;
    ProgramRun run = RunProgram(kHost, {"--max-bytes", std::to_string(c.limit), "-"}, options);
    if (c.size <= c.limit) {
      EXPECT_EQ(run.exit, 0) << c.limit << " " << c.size << ": " << run.err;
      EXPECT_NE(run.out.find("scenario <stdin>: 1 step(s)\n"), std::string::npos) << c.limit << " " << c.size;
    } else {
      EXPECT_EQ(run.exit, 2) << c.limit << " " << c.size;
      EXPECT_EQ(run.err, "<stdin>: cannot read the scenario: larger than " + std::to_string(c.limit) +
                             " bytes (--max-bytes raises the limit)\n")
          << c.limit << " " << c.size;
      EXPECT_EQ(run.out, "") << c.limit << " " << c.size;
    }
  }
}

TEST(HostInput, DashIsTheStandardInputAndDoubleDashEndsTheOptions) {
  const char* scenario = "\xEF\xBB\xBFpart P\rbody P/B\r";  // a byte order mark and CR line ends
  ProgramRun piped = RunProgram(kHost, {"-"}, RunOptions{{}, scenario});
  EXPECT_EQ(piped.exit, 0) << piped.err;
  EXPECT_NE(piped.out.find("scenario <stdin>: 2 step(s)\nline 1: part P\n   part P made\nline 2: body P/B\n"),
            std::string::npos)
      << piped.out;

  ProgramRun bad = RunProgram(kHost, {"--", "-"}, RunOptions{{}, "part P\nfrob\n"});
  EXPECT_EQ(bad.exit, 2);
  EXPECT_EQ(bad.err, "<stdin>:2: unknown verb 'frob'\nvokhost: 1 error(s) in <stdin>; nothing was run\n");

  TempFolder folder;
  WriteText(folder.path() + "/-odd.vok", "part P\n");
  ProgramRun odd = RunProgram(kHost, {"--trace", "--", "-odd.vok"}, folder.path());
  EXPECT_EQ(odd.exit, 0) << odd.err;
  EXPECT_NE(odd.out.find("scenario -odd.vok: 1 step(s)\n"), std::string::npos) << odd.out;
}

// Out of memory ends the program with its message and status, whatever
// allocation fails. Sanitizers reserve more address space than any limit
// that would make the program run out, so they skip this.
TEST(HostInput, OutOfMemoryIsReportedWithItsStatus) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limits do not apply under sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "address space limits do not apply under sanitizers";
#endif
#endif
  TempFolder folder;
  std::string text;
  for (int i = 0; i < 700000; ++i) text += "part P" + std::to_string(i) + "\n";  // about 9 MiB
  WriteText(folder.path() + "/big.vok", text);
  ProgramRun run = RunProgram(kHost, {"big.vok"}, RunOptions{folder.path(), nullptr, 64L << 20});
  EXPECT_EQ(run.exit, 4) << run.err;
  EXPECT_EQ(run.err, "vokhost: out of memory\n");
}

// Running out of memory in the middle of a run leaves the diagram's file as it
// was, and no temporary file beside it. (Skipped under sanitizers, as above.)
TEST(HostInput, OutOfMemoryDuringTheRunLeavesTheDiagramFileAsItWas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limits do not apply under sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "address space limits do not apply under sanitizers";
#endif
#endif
  TempFolder folder;
  std::string text = "part P\nbody P/B\n";  // small to read, about 2 million faces to make
  for (int i = 0; i < 1990; ++i) text += "feature P/B/F" + std::to_string(i) + " 1000 0\n";
  WriteText(folder.path() + "/big.vok", text);
  WriteText(folder.path() + "/out.mmd", kOld);
  ProgramRun run =
      RunProgram(kHost, {"--sequence", "out.mmd", "big.vok"}, RunOptions{folder.path(), nullptr, 128L << 20});
  EXPECT_EQ(run.exit, 4) << run.err;
  EXPECT_EQ(run.err, "vokhost: out of memory\n");
  EXPECT_NE(run.out.find("\nline 3: feature P/B/F0 1000 0\n"), std::string::npos) << "the run had started";
  EXPECT_EQ(ReadText(folder.path() + "/out.mmd"), kOld);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder.path())) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"big.vok", "out.mmd"}));
}

// --- Many parts ----------------------------------------------------------------------

// Parts are found by name however long after they were made and however many
// were made in between: each gets a body and a feature in an order unrelated
// to the order of making, while more parts are still being made, and each
// change reports the part its feature really belongs to.
TEST(HostManyParts, EachIsFoundByItsNameInAnyOrder) {
  constexpr int kParts = 400;
  std::vector<int> order(kParts);
  for (int i = 0; i < kParts; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::string text;
  int made = 0;
  std::vector<std::string> expected;
  for (int k : order) {
    while (made <= k + kParts / 4 && made < kParts) text += "part P" + std::to_string(made++) + "\n";
    const std::string p = "P" + std::to_string(k);
    text += "body " + p + "/M\nfeature " + p + "/M/F 1 1\nmodify " + p + "/M/F\n";
    expected.push_back("   F changed; stale in " + p + ": F");
  }
  TempFolder folder;
  WriteText(folder.path() + "/many.vok", text);
  ProgramRun run = RunProgram(kHost, {"many.vok"}, folder.path());
  ASSERT_EQ(run.exit, 0) << run.err;
  std::vector<std::string> changes;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find(" changed; stale in ") != std::string::npos) changes.push_back(line);
  EXPECT_EQ(changes, expected);
  EXPECT_NE(run.out.find("end: 0 agent(s) and 400 part(s) released"), std::string::npos) << run.out;
}

// --- Modules ---------------------------------------------------------------------------

// A program that finds no module says which one, where it looked and how to
// look elsewhere, and stops before the scenario.
TEST(HostModules, AMissingModuleNamesTheFoldersSearched) {
  TempFolder folder;
  std::string lonely = folder.path() + "/vokhost";
  fs::copy_file(kHost, lonely);
  // The platform libraries it links come along (its run path is its own
  // folder); the modules it loads by name do not.
  const fs::path bin = fs::path(kHost).parent_path();
  for (const char* library : {"libVOKObjectRuntime.so.1", "libVOKInteractiveFramework.so.1"})
    fs::copy_file(bin / library, folder.path() + "/" + library);
  ProgramRun run = RunProgram(lonely, {});
  EXPECT_EQ(run.exit, 1);
  std::string folders = "  " + folder.path() + "\n  " + folder.path() + "/" VOK_HOST_MODULE_DIR "\n";
  EXPECT_EQ(run.err, "vokhost: cannot load module VOKMecModUIUseItf: libVOKMecModUIUseItf.so is in none of the "
                     "folders searched:\n" + folders +
                     "  (VOK_MODULE_PATH, a list of folders separated by ':', is searched first)\n");
  EXPECT_EQ(run.out, "");

  ProgramRun user = RunProgram(kHost, {"--module", "VOKNoSuchModule"});
  EXPECT_EQ(user.exit, 1);
  EXPECT_EQ(user.err.rfind("vokhost: cannot load module VOKNoSuchModule: libVOKNoSuchModule.so is in none of the "
                           "folders searched:\n", 0),
            0u)
      << user.err;
  EXPECT_EQ(user.out.find("scenario "), std::string::npos) << "nothing of the scenario may run";
}

// A module that misbehaves while it loads fails the run with a message that
// names it; nothing of the scenario runs.
struct HostileModule {
  const char* name;
  std::vector<std::string> args;
  std::string err;  // the whole standard error
  friend void PrintTo(const HostileModule& c, std::ostream* os) { *os << c.name; }
};

const HostileModule kHostileModules[] = {
    {"InitializerCallsExit", {"--module", "VOKHostTestExit"},
     "vokhost: cannot load module VOKHostTestExit: it ended the program while it was being loaded (an initializer "
     "called exit); nothing was run\n"},
    // A factory under the name another module holds is refused, and the
    // module that tried fails the run.
    {"TakesOverAFactory", {"--module", "VOKHostTestTakeover"},
     "vokhost: module VOKHostTestTakeover: factory VOKPrtUpdateCom refused: libVOKMecModUIUseItf.so holds it\n"},
    {"InitializerThrows", {"--module", "VOKHostTestThrow"},
     "vokhost: cannot load module VOKHostTestThrow: an exception escaped its initialization: planted initializer "
     "failure; nothing was run\n"},
    {"RegistrationEntryThrows", {"--module", "VOKHostTestEntry"},
     "vokhost: module VOKHostTestEntry: registration entry 1 threw: planted entry failure\n"
     "vokhost: module VOKHostTestEntry loaded with 1 failed registration entry; nothing was run\n"},
    // A path is not a module name, whether or not a library lies there.
    {"ParentFolder", {"--module", "../VOKHostTestCommands"},
     "vokhost: cannot load module ../VOKHostTestCommands: invalid module name (letters, digits, '_', '.' and '-'; "
     "never a path)\n"},
    {"AbsolutePath", {"--module", "/abs/libX.so"},
     "vokhost: cannot load module /abs/libX.so: invalid module name (letters, digits, '_', '.' and '-'; never a "
     "path)\n"},
    {"Subfolder", {"--module", "a/b"},
     "vokhost: cannot load module a/b: invalid module name (letters, digits, '_', '.' and '-'; never a path)\n"},
    {"ControlCharacters", {"--module", "a\nb:1: forged\x1b[2J"},
     "vokhost: cannot load module a\\x0ab:1: forged\\x1b[2J: invalid module name (letters, digits, '_', '.' and '-'; "
     "never a path)\n"},
};

class HostHostileModule : public testing::TestWithParam<HostileModule> {};

TEST_P(HostHostileModule, FailsTheRunAndNamesTheModule) {
  const HostileModule& c = GetParam();
  TempFolder folder;
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--sequence", "run.mmd"});
  ProgramRun run = RunProgram(kHost, args, folder.path());
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out.find("scenario "), std::string::npos) << "nothing of the scenario may run";
  EXPECT_TRUE(fs::is_empty(folder.path())) << "no diagram, and no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Table, HostHostileModule, testing::ValuesIn(kHostileModules),
                         [](const auto& info) { return std::string(info.param.name); });

// Names from the command line and the file system reach a message escaped:
// a newline cannot forge a second "file:line:" message, nor an escape byte
// reach the terminal.
TEST(HostNames, ArePrintedEscaped) {
  TempFolder folder;
  const std::string forged = "bad.vok:1: forged\n\x1b[31m.vok";
  WriteText(folder.path() + "/" + forged, "part P\nfrob\n");
  ProgramRun bad = RunProgram(kHost, {forged}, folder.path());
  EXPECT_EQ(bad.exit, 2);
  EXPECT_EQ(bad.err, "bad.vok:1: forged\\x0a\\x1b[31m.vok:2: unknown verb 'frob'\n"
                     "vokhost: 1 error(s) in bad.vok:1: forged\\x0a\\x1b[31m.vok; nothing was run\n");

  ProgramRun missing = RunProgram(kHost, {"no\nsuch.vok"}, folder.path());
  EXPECT_EQ(missing.exit, 2);
  EXPECT_EQ(missing.err, "no\\x0asuch.vok: cannot read the scenario: No such file or directory\n");

  ProgramRun diagram = RunProgram(kHost, {"--sequence", "no/such\n/run.mmd"}, folder.path());
  EXPECT_EQ(diagram.exit, 2);
  EXPECT_EQ(diagram.err, "vokhost: cannot write the sequence diagram to no/such\\x0a/run.mmd: No such file or "
                         "directory\n");

  ProgramRun option = RunProgram(kHost, {"--x\x1b"}, folder.path());
  EXPECT_EQ(option.exit, 2);
  EXPECT_EQ(option.err, "vokhost: unknown option '--x\\x1b'\n" + Usage());

  // The folders searched: a program copied into a folder with a newline in its name.
  const std::string odd = folder.path() + "/odd\nfolder";
  fs::create_directory(odd);
  fs::copy_file(kHost, odd + "/vokhost");
  const fs::path bin = fs::path(kHost).parent_path();
  for (const char* library : {"libVOKObjectRuntime.so.1", "libVOKInteractiveFramework.so.1"})
    fs::copy_file(bin / library, odd + "/" + library);
  ProgramRun lonely = RunProgram(odd + "/vokhost", {});
  EXPECT_EQ(lonely.exit, 1);
  EXPECT_NE(lonely.err.find("\n  " + folder.path() + "/odd\\x0afolder\n"), std::string::npos) << lonely.err;
}

// --- Commands made by name -------------------------------------------------------------

struct CommandFailure {
  const char* name;
  std::string text;  // written to bad.vok, run with the user's module
  std::string err;   // the whole standard error
  int exit;
  friend void PrintTo(const CommandFailure& c, std::ostream* os) { *os << c.name; }
};

const std::string kParts = "part P\nbody P/B\nfeature P/B/F 1 1\npart Q\nbody Q/B\nfeature Q/B/G 1 1\nedit P\n";  // 7 lines

const CommandFailure kCommandFailures[] = {
    // Checked once the modules are loaded, before anything runs.
    {"UnknownFactory", "command VOKNoSuchCom\n",
     "bad.vok:1: no factory 'VOKNoSuchCom' is registered (--module loads the module of one)\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    // A misspelt factory: the nearest registered name is suggested.
    {"MisspeltFactory", "part P\ncommand VOKTstPikCom P\ncommand VOKtstoncecom\n",
     "bad.vok:2: no factory 'VOKTstPikCom' is registered; did you mean 'VOKTstPickCom'? (--module loads the module "
     "of one)\n"
     "bad.vok:3: no factory 'VOKtstoncecom' is registered; did you mean 'VOKTstOnceCom'? (--module loads the module "
     "of one)\n"
     "vokhost: 2 error(s) in bad.vok; nothing was run\n",
     2},
    {"TheHostsOwnFactory", "part P\ncommand VOKScnModelCom P\n",
     "bad.vok:2: 'VOKScnModelCom' is a factory of the host's scenario commands\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    // The view's factory too, whose argument a part's name is not.
    {"TheHostsViewFactory", "part P\ncommand VOKScnViewCom P\ncommand VOKScnViewCom\n",
     "bad.vok:2: 'VOKScnViewCom' is a factory of the host's scenario commands\n"
     "bad.vok:3: 'VOKScnViewCom' is a factory of the host's scenario commands\n"
     "vokhost: 2 error(s) in bad.vok; nothing was run\n",
     2},
    // Found out when the step runs: the run stops there, and leaves nothing alive.
    {"FactoryMakesNothing", "command VOKTstNothingCom\n", "bad.vok:1: the factory VOKTstNothingCom made nothing\n", 1},
    {"FactoryMakesNoCommand", "command VOKTstSetCom\n",
     "bad.vok:1: the factory VOKTstSetCom made a VOKSO, not a command\n", 1},
    {"ActivationThrows", "command VOKTstThrowCom\n", "bad.vok:1: an exception escaped: boom\n", 1},
    {"NoSuchDialogAgent", kParts + "command VOKTstPickCom\npick VOKTstPickCom.other P/B/F\n",
     "bad.vok:9: command VOKTstPickCom has no dialog agent other; its dialog agents: feat, imp\n", 1},
    {"TheCommandEnded", kParts + "command VOKTstOnceCom\nselect VOKTstOnceCom.feat P/B/F\n",
     "bad.vok:9: command VOKTstOnceCom is not alive: it ended after its activation at line 8\n", 1},
    {"ImportVerbOnAFeatureAgent", kParts + "command VOKTstPickCom\ncreated VOKTstPickCom.feat P/B/F\n",
     "bad.vok:9: VOKTstPickCom.feat is a VOKFeatureAgent, not an import agent\n", 1},
    // The reader lets a line name the copy that a command's agent may make
    // (it cannot know the agent's kind); this one is a feature agent.
    {"ACopyThatWasNotMade",
     "part P\nbody P/B\nfeature P/B/F 1 1\npart Q\nbody Q/B\nedit Q\ncommand VOKTstPickCom\n"
     "pick VOKTstPickCom.feat P/B/F\nagent a feature\npick a Q/B/F@P\n",
     "bad.vok:10: nothing at Q/B/F@P (an import that did not happen?)\n", 1},
    {"BuiltOnACopyThatWasNotMade",
     "part P\nbody P/B\nfeature P/B/F 1 1\npart Q\nbody Q/B\nedit Q\ncommand VOKTstPickCom\n"
     "pick VOKTstPickCom.feat P/B/F\nfeature Q/B/H 1 1 F@P\n",
     "bad.vok:9: no feature F@P in Q (an import that did not happen?)\n", 1},
};

class HostCommandFailure : public testing::TestWithParam<CommandFailure> {};

TEST_P(HostCommandFailure, IsReportedWithItsLine) {
  const CommandFailure& c = GetParam();
  TempFolder folder;
  WriteText(folder.path() + "/bad.vok", c.text);
  ProgramRun run = RunProgram(kHost, {"--module", kUserModule, "--sequence", "run.mmd", "bad.vok"}, folder.path());
  EXPECT_EQ(run.exit, c.exit) << run.err;
  EXPECT_EQ(run.err, c.err);
  if (c.exit == 1) {
    EXPECT_NE(run.out.find("\nobjects alive: 0\n"), std::string::npos) << run.out;
    // What ran is in the diagram, up to the failed step.
    EXPECT_EQ(ReadText(folder.path() + "/run.mmd").rfind("sequenceDiagram\n", 0), 0u);
  } else {
    EXPECT_EQ(run.out.find("\nscenario "), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder.path() + "/run.mmd")) << "nothing ran, so no diagram";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostCommandFailure, testing::ValuesIn(kCommandFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
