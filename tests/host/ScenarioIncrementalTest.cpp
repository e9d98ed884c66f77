// The scenario reader a piece at a time (vok::scenario::Reader): read line by
// line it answers what reading the whole text answers, and a provisional
// line that is undone leaves no trace, on every scenario the project has.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "HostRun.h"
#include "VOKScenario.h"

namespace vs = vok::scenario;
namespace fs = std::filesystem;

namespace vok::test {
namespace {

std::string Shown(const vs::Result& r) {
  std::string out;
  for (const vs::Step& s : r.steps)
    out += std::to_string(s.line) + (s.ofCommand ? " (of a command) " : " ") + std::string(vs::VerbName(s.verb)) +
           " [" + std::to_string(s.args.size()) + "] " + s.text + "\n";
  for (const vs::Diagnostic& d : r.errors) out += vs::Describe("s", d) + "\n";
  if (r.stoppedAt) out += "stopped at " + std::to_string(r.stoppedAt) + "\n";
  return out;
}

void Append(vs::Result& into, vs::Result&& piece) {
  for (vs::Step& s : piece.steps) into.steps.push_back(std::move(s));
  for (vs::Diagnostic& d : piece.errors) into.errors.push_back(std::move(d));
  if (piece.stoppedAt) into.stoppedAt = piece.stoppedAt;
}

// The text cut after each line end, as the reader counts them.
std::vector<std::string> Pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (crlf) ++i;
    if (text[i] == '\n' || text[i] == '\r') {
      pieces.emplace_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}

// Every text of the project that is a scenario, good or bad.
std::vector<std::pair<std::string, std::string>> Scenarios() {
  std::vector<std::pair<std::string, std::string>> all;
  for (const char* dir : {"/tests/fuzz/corpus/scenario", "/tests/host/scenarios", "/host/scenarios",
                          "/tests/workbench/scenarios"})
    for (const auto& e : fs::directory_iterator(std::string(VOK_SOURCE_DIR) + dir))
      if (e.is_regular_file()) all.emplace_back(e.path().filename().string(), ReadText(e.path().string()));
  // What the files may not show: a byte order mark, every line end, reading
  // stopped by too many errors, import copies, drops and names made again.
  std::string many;
  for (int i = 0; i < 120; ++i) many += "frob " + std::to_string(i) + "\n";
  all.emplace_back("mark and line ends", "\xEF\xBB\xBFpart P\r\n\rbody P/B\rfeature P/B/F 2 2\nfrob\r\nedit P");
  all.emplace_back("too many errors", "part P\n" + many + "part Q\n");
  all.emplace_back("names", "part P\nbody P/B\nfeature P/B/F 1 1\npart Q\nbody Q/C\nedit Q\nagent i import\n"
                            "select i P/B/F\npick i Q/C/F@P/Face.1\ndrop i\nselect i P\nagent i feature\n"
                            "command K\npick K.a P/B\ndrop K\npick K.a P\npart P\npart R x\npart R\n"
                            "load P p.step\nload S s.step\nbody S/B2\nfeature S/B2/G 1 1 Solid.1\n");
  return all;
}

TEST(ScenarioIncremental, ReadLineByLineItIsTheWholeTextRead) {
  for (const auto& [name, text] : Scenarios()) {
    const std::string whole = Shown(vs::Read(text));
    const std::vector<std::string> pieces = Pieces(text);

    // Read a line at a time, the text borrowed.
    vs::Reader borrowed;
    vs::Result a;
    for (const std::string& p : pieces) borrowed.Read(p, a);
    if (!a.ok()) a.steps.clear();
    EXPECT_EQ(Shown(a), whole) << name << ", read line by line";

    // Each line first tried and undone, then read: the trial leaves no trace.
    vs::Reader tried;
    vs::Result b;
    for (const std::string& p : pieces) {
      tried.Try(p);
      tried.Undo();
      tried.ReadKept(p, b);
    }
    if (!b.ok()) b.steps.clear();
    EXPECT_EQ(Shown(b), whole) << name << ", each line tried and undone first";

    // Each line tried and kept when accepted; a refused one is as if never
    // tried, and read again it says what the whole text says of it.
    vs::Reader kept;
    vs::Result c;
    for (const std::string& p : pieces) {
      vs::Result r = kept.Try(p);
      if (r.ok()) {
        kept.Keep();
        Append(c, std::move(r));
      } else {
        EXPECT_TRUE(r.steps.empty()) << name;
        kept.ReadKept(p, c);
      }
    }
    if (!c.ok()) c.steps.clear();
    EXPECT_EQ(Shown(c), whole) << name << ", each line tried, kept when accepted";
  }
}

// A refused line, and an accepted line undone, change nothing: the next
// line reads as if they had never been tried (where reading them as part of
// the text would have declared their names).
TEST(ScenarioIncremental, AnUndoneOrRefusedLineChangesNothing) {
  struct Case {
    const char* name;
    std::string before, tried, after, messages;  // `after`'s messages once `tried` is undone
  } cases[] = {
      {"RefusedAgentLeavesItsNameUnknown", "part P\n", "pick nobody P\n", "select nobody P\n",
       "s:2: unknown agent 'nobody'\n"},
      {"UndoneAgentIsNotMade", "part P\n", "agent a feature\n", "select a P\n", "s:2: unknown agent 'a'\n"},
      {"UndoneDropKeepsTheAgent", "part P\nagent a feature\n", "drop a\n", "select a P\n", ""},
      {"UndoneCommandIsNotMade", "part P\n", "command K P\n", "pick K.a P\n", "s:2: unknown agent 'K.a'\n"},
      {"UndoneDropKeepsTheCommand", "part P\ncommand K P\n", "drop K\n", "pick K.a P\n", ""},
      {"UndonePartIsNotMade", "", "part P\n", "agent a feature\nselect a P\n", "s:2: unknown part 'P' in path 'P'\n"},
      {"UndoneBodyIsNotMade", "part P\n", "body P/B\n", "body P/B\n", ""},
      {"UndoneFeatureIsNotMade", "part P\nbody P/B\n", "feature P/B/F 1 1\n", "modify P/B/F\n",
       "s:3: unknown feature 'F' in path 'P/B/F'\n"},
      // A part whose line failed may be made again; so it stays once its load is undone.
      {"UndoneLoadKeepsTheFailedPart", "part P\nbody P/B\npart P x\n", "load P p.step\n", "part P\n", ""},
      {"UndoneEditKeepsTheEditedPart",
       "part P\nbody P/B\nfeature P/B/F 1 1\npart Q\nbody Q/C\nedit Q\n", "edit P\n",
       "agent i import\nselect i P/B/F\nmodify Q/C/F@P\n", ""},
      {"UndoneImportMakesNoCopy", "part P\nbody P/B\nfeature P/B/F 1 1\npart Q\nbody Q/C\nedit Q\nagent i import\n",
       "select i P/B/F\n", "modify Q/C/F@P\n", "s:8: unknown feature 'F@P' in path 'Q/C/F@P'\n"},
  };
  for (const Case& c : cases) {
    vs::Reader reader;
    vs::Result before;
    reader.ReadKept(c.before, before);
    const vs::LineNumber next = reader.NextLine();
    vs::Result tried = reader.Try(c.tried);
    if (tried.ok()) reader.Undo();
    EXPECT_EQ(reader.NextLine(), next) << c.name;
    vs::Result after;
    reader.ReadKept(c.after, after);
    std::string messages;
    for (const vs::Diagnostic& d : after.errors) messages += vs::Describe("s", d) + "\n";
    EXPECT_EQ(messages, c.messages) << c.name;
  }
}

TEST(ScenarioIncremental, ReservedFactoriesAreRefusedByName) {
  constexpr std::array<std::string_view, 2> reserved{"VOKHostOwnCom", "VOKHostViewCom"};
  vs::Options options;
  options.reservedFactories = reserved;
  EXPECT_EQ(Shown(vs::Read("part P\ncommand VOKHostViewCom P\n", options)),
            "s:2: 'VOKHostViewCom' is a factory of the host's scenario commands\n");
  EXPECT_EQ(Shown(vs::Read("command VOKHostOwnCom\n", options)),
            "s:1: 'VOKHostOwnCom' is a factory of the host's scenario commands\n");
  EXPECT_TRUE(vs::Read("command VOKHostOwnComX\n", options).ok());
  EXPECT_TRUE(vs::Read("command VOKHostOwnCom\n").ok()) << "no list, nothing reserved";
}

}  // namespace
}  // namespace vok::test
