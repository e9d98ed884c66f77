// vokhost --serve end to end, without a browser: the URL it prints, what a
// page's messages do over the WebSocket (the same session as a scenario
// file's), malformed messages, the end on SIGTERM, the record and its replay.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "HostRun.h"
#include "WorkbenchClient.h"

namespace {

using json = nlohmann::json;

// vokhost started with a pipe on its standard output.
class Served {
 public:
  explicit Served(std::vector<std::string> args) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      ::unsetenv("VOK_MODULE_PATH");
      std::vector<char*> argv{const_cast<char*>(VOK_HOST)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(VOK_HOST, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Served() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  // Reads the output until the serving line (empty when the program ended first).
  std::string Url() {
    std::smatch m;
    static const std::regex serving("serving (http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]+))\n");
    while (!std::regex_search(stdout_, m, serving))
      if (!ReadSome()) return {};
    port_ = static_cast<unsigned short>(std::stoi(m[2]));
    token_ = m[3];
    return m[1];
  }
  unsigned short Port() const { return port_; }
  const std::string& Token() const { return token_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  pid_t Pid() const { return pid_; }

  // Sends `sig` (0: none) and waits for the end; the exit status.
  int End(int sig) {
    if (sig) ::kill(pid_, sig);
    while (ReadSome()) {
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) stderr_.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    done_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Reads the standard error until it holds `text`; false when it ended first.
  bool ErrUntil(const std::string& text) {
    while (stderr_.find(text) == std::string::npos) {
      pollfd p{err_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return false;
      char buffer[4096];
      ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) return false;
      stderr_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // End(sig), but a program that does not end within a minute is killed: -1.
  int EndOrKill(int sig) {
    ::kill(pid_, sig);
    while (ReadSome()) {
    }
    int status = 0;
    for (int i = 0; i < 6000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(pid_, &status, WNOHANG) == 0 && ::kill(pid_, 0) == 0) return -1;  // the destructor kills it
    done_ = true;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) stderr_.append(buffer, static_cast<std::size_t>(n));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Out() const { return stdout_; }
  const std::string& Err() const { return stderr_; }

 private:
  bool ReadSome() {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    stdout_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool done_ = false;
  std::string stdout_, stderr_;
  unsigned short port_ = 0;
  std::string token_;
};

// The page's side of the socket: messages until one of `type`.
json Until(vok::test::Socket& s, const std::string& type) {
  for (;;) {
    std::optional<std::string> m = s.Read();
    if (!m) return json();
    if (s.LastWasBinary()) continue;
    json j = json::parse(*m, nullptr, false);
    if (j.value("type", "") == type) return j;
  }
}

json Act(vok::test::Socket& s, const std::string& message) {
  s.Send(message);
  return Until(s, "result");
}

TEST(Serve, PrintsAFreshTokenServesThePageAndEndsOnSigterm) {
  Served a({"--serve"}), b({"--serve"});
  ASSERT_NE(a.Url(), "") << a.Err();
  ASSERT_NE(b.Url(), "");
  EXPECT_EQ(a.Token().size(), 32u);
  EXPECT_NE(a.Token(), b.Token());
  vok::test::HttpAnswer page = vok::test::SendRaw(a.Port(), vok::test::Get("/?token=" + a.Token(), a.Host()));
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.response["Referrer-Policy"], "no-referrer");
  // The icon is inline and the script names the token: the browser asks for nothing without it.
  EXPECT_NE(page.body.find(R"(<link rel="icon" href="data:)"), std::string::npos);
  EXPECT_NE(page.body.find("app.js?token=" + a.Token()), std::string::npos);
  EXPECT_EQ(page.body.find("@TOKEN@"), std::string::npos);
  // The shipped script holds no test probe (the tests serve their own bundle).
  vok::test::HttpAnswer script = vok::test::SendRaw(a.Port(), vok::test::Get("/app.js?token=" + a.Token(), a.Host()));
  EXPECT_NE(script.body.find("WebSocket"), std::string::npos);
  EXPECT_EQ(script.body.find("vokWorkbench"), std::string::npos);
  for (const char* path : {"/app.js", "/diagram.js", "/licences.txt"})
    EXPECT_EQ(vok::test::SendRaw(a.Port(), vok::test::Get(path + ("?token=" + a.Token()), a.Host())).status, 200)
        << path;
  EXPECT_EQ(a.End(SIGTERM), 0) << a.Err();
  EXPECT_EQ(b.End(SIGINT), 0) << b.Err();
  // It ends as a scenario ends.
  EXPECT_NE(a.Out().find("\nend: 3 agent(s) and 2 part(s) released; "), std::string::npos);
  EXPECT_TRUE(a.Out().ends_with("objects alive: 0\n")) << a.Out();
}

TEST(Serve, AFailingScenarioServesNothing) {
  vok::test::TempFolder dir;
  vok::test::WriteText(dir.path() + "/bad.vok", "part P\nbody P/B\nfeature P/B/F 1 1\nagent a feature\ndrop a\n"
                                                "command VOKNoSuchCom\n");
  Served bad({"--serve", dir.path() + "/bad.vok"});
  EXPECT_EQ(bad.Url(), "");
  EXPECT_EQ(bad.End(0), 2);
  EXPECT_EQ(bad.Out().find("serving"), std::string::npos);
  Served usage({"--record", dir.path() + "/r.vok"});
  EXPECT_EQ(usage.End(0), 2);
  EXPECT_NE(usage.Err().find("--port, --listen and --record go with --serve"), std::string::npos);
  Served listen({"--serve", "--listen", "not-an-address"});
  EXPECT_EQ(listen.End(0), 1);
  EXPECT_NE(listen.Err().find("'not-an-address' is not an IP address"), std::string::npos) << listen.Err();
}

TEST(Serve, PageActionsRunAsScenarioLinesAndARecordReplays) {
  vok::test::TempFolder dir;
  const std::string record = dir.path() + "/session.vok", diagramFile = dir.path() + "/run.mmd";
  Served host({"--serve", "--record", record, "--sequence", diagramFile});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  json state = Until(s, "state");
  ASSERT_TRUE(state["agents"].is_array());
  EXPECT_EQ(state["agents"].back()["name"], "feat");  // the scenario's agents, the last made last
  EXPECT_EQ(state["agents"].back()["kind"], "feature");

  // Malformed messages: an error each, and the session goes on.
  for (const char* bad : {"{", R"({"op":"agent","name":"x\n update","kind":"feature"})", R"([1])"}) {
    s.Send(bad);
    json e = Until(s, "error");
    EXPECT_EQ(e["error"], "malformed") << bad;
  }
  json made = Act(s, R"({"id":1,"op":"agent","name":"pg","kind":"feature"})");
  EXPECT_EQ(made["id"], 1);
  EXPECT_TRUE(made["ok"].get<bool>()) << made.dump();
  EXPECT_NE(made["output"].get<std::string>().find("   pg is a VOKFeatureAgent"), std::string::npos);
  // Its own diagram: the action's lines, the participants they name declared first.
  const std::string diagram = made["sequence"];
  EXPECT_TRUE(diagram.starts_with("sequenceDiagram\n    participant p1 as Framework\n")) << diagram;
  EXPECT_NE(diagram.find("CreateAgentContext"), std::string::npos);

  json picked = Act(s, R"({"id":2,"op":"pick","agent":"pg","path":"Bracket/PartBody/Hole.1/Face.1"})");
  ASSERT_TRUE(picked["ok"].get<bool>()) << picked.dump();
  EXPECT_EQ(picked["picked"], "Bracket/PartBody/Hole.1/Face.1");
  EXPECT_EQ(picked["verdict"]["accepted"], true);
  EXPECT_EQ(picked["verdict"]["value"], "Bracket/PartBody/Hole.1");
  EXPECT_EQ(picked["verdict"]["featurized"], 1);
  json refused = Act(s, R"({"id":3,"op":"pick","agent":"pg","path":"Bracket/PartBody"})");
  EXPECT_EQ(refused["verdict"]["accepted"], false);
  EXPECT_NE(refused["verdict"]["agentError"], 0);
  // The refusal's words reach the page with the verdict, and its output.
  EXPECT_EQ(refused["verdict"]["reason"], "PartBody is a body, not a feature: pick one of its features");
  EXPECT_NE(refused["output"].get<std::string>().find("\n   reason: PartBody is a body, not a feature"),
            std::string::npos)
      << refused.dump();
  EXPECT_FALSE(picked["verdict"].contains("reason")) << "an accepted pick carries no reason";
  // A failed action: reported, recorded commented out, and the status stays 0.
  json failed = Act(s, R"({"id":4,"op":"pick","agent":"nobody","path":"Bracket"})");
  EXPECT_FALSE(failed["ok"].get<bool>());
  EXPECT_NE(failed["error"].get<std::string>().find("nobody"), std::string::npos);
  EXPECT_TRUE(Act(s, R"({"id":5,"op":"drop","agent":"pg"})")["ok"].get<bool>());
  json agents = Until(s, "state")["agents"];
  for (const json& a : agents) EXPECT_NE(a["name"], "pg");
  s.Close();
  ASSERT_EQ(host.End(SIGTERM), 0) << host.Err();

  // The pick's own diagram: the participants it names, declared first, then
  // its lines, which are the very lines --sequence wrote for it, in a row.
  const std::string run = vok::test::ReadText(diagramFile);
  const std::string own = picked["sequence"];
  std::size_t body = own.find("    Note right of p1: line ");
  ASSERT_NE(body, std::string::npos) << own;
  EXPECT_NE(run.find("\n" + own.substr(body)), std::string::npos) << own;
  for (std::size_t at = own.find("    participant "); at < body; at = own.find("    participant ", at + 1)) {
    std::string declaration = own.substr(at, own.find('\n', at) - at + 1);
    EXPECT_NE(run.find("\n" + declaration), std::string::npos) << declaration;
    std::string id = declaration.substr(16, declaration.find(' ', 16) - 16);
    EXPECT_NE(own.find(id, body), std::string::npos) << id << " is declared but takes no part";
  }

  const std::string text = vok::test::ReadText(record);
  EXPECT_TRUE(text.starts_with("# vokhost workbench session: vokhost --serve --record ")) << text;
  EXPECT_NE(text.find("\n#| part Bracket\n"), std::string::npos);
  EXPECT_NE(text.find("\npick pg Bracket/PartBody/Hole.1/Face.1\n# => line "), std::string::npos) << text;
  EXPECT_NE(text.find("\n# failed: pick nobody Bracket\n"), std::string::npos) << text;

  vok::test::ProgramRun check = vok::test::RunProgram(VOK_HOST, {"--check", record});
  EXPECT_EQ(check.exit, 0) << check.err;
  EXPECT_NE(check.out.find("check: 5 recorded action(s) replayed, every output as recorded"), std::string::npos)
      << check.out;
  // A difference: the replay stops at the first, naming the record's line.
  std::string changed = text;
  std::size_t at = changed.find("accepted; value Bracket/PartBody/Hole.1");
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, 9, "refused;");
  vok::test::WriteText(record, changed);
  vok::test::ProgramRun differs = vok::test::RunProgram(VOK_HOST, {"--check", record});
  EXPECT_EQ(differs.exit, 1);
  std::size_t pickLine = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(text.find("\npick pg")) + 1, '\n')) + 1;
  EXPECT_NE(differs.err.find(record + ":" + std::to_string(pickLine) + ": 'pick pg Bracket/PartBody/Hole.1/Face.1' differs"),
            std::string::npos)
      << differs.err;
  EXPECT_NE(differs.err.find("  recorded:    refused; value"), std::string::npos) << differs.err;
}

}  // namespace

namespace {

TEST(Serve, ARunningCommandsDialogAgentsAreListedAndPickWithThePage) {
  Served host({"--serve", "--module", "VOKHostTestCommands"});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  json state = Until(s, "state");
  std::vector<std::string> factories = state["factories"];
  EXPECT_NE(std::find(factories.begin(), factories.end(), "VOKTstPickCom"), factories.end());
  ASSERT_TRUE(Act(s, R"({"op":"command","factory":"VOKTstPickCom","part":"Bracket"})")["ok"].get<bool>());
  json agents = Until(s, "state")["agents"];
  ASSERT_GE(agents.size(), 2u);
  // The command's dialog agents, in the order it added them, made last.
  EXPECT_EQ(agents[agents.size() - 2]["name"], "VOKTstPickCom.feat");
  EXPECT_EQ(agents.back()["name"], "VOKTstPickCom.imp");
  EXPECT_EQ(agents.back()["kind"], "dialog");
  EXPECT_EQ(agents.back()["owner"], "VOKTstPickCom");
  json picked = Act(s, R"({"op":"pick","agent":"VOKTstPickCom.feat","path":"Bracket/PartBody/Pad.1/Face.2"})");
  EXPECT_TRUE(picked["ok"].get<bool>()) << picked.dump();
  EXPECT_EQ(picked["verdict"]["accepted"], true) << picked.dump();
  // The factories of the host's own scenario commands are not the page's to run.
  json own = Act(s, R"({"op":"command","factory":"VOKScnSessionCom"})");
  EXPECT_FALSE(own["ok"].get<bool>());
  // Nor the view's, with a part's name for its argument or none.
  for (const char* view : {R"({"op":"command","factory":"VOKScnViewCom","part":"Bracket"})",
                           R"({"op":"command","factory":"VOKScnViewCom"})"}) {
    json refused = Act(s, view);
    EXPECT_FALSE(refused["ok"].get<bool>()) << view;
    EXPECT_NE(refused["error"].get<std::string>().find("'VOKScnViewCom' is a factory of the host's scenario commands"),
              std::string::npos)
        << refused.dump();
  }
  EXPECT_TRUE(Act(s, R"({"op":"drop","agent":"VOKTstPickCom"})")["ok"].get<bool>());
  json left = Until(s, "state")["agents"];
  for (const json& a : left) EXPECT_NE(a["owner"], "VOKTstPickCom");
  s.Close();
  EXPECT_EQ(host.End(SIGTERM), 0) << host.Err();
  EXPECT_TRUE(host.Out().ends_with("objects alive: 0\n"));
}

}  // namespace

namespace {

TEST(Serve, ARecordReadsItsFilesBesideItself) {
  vok::test::TempFolder dir, elsewhere;
  vok::test::WriteText(dir.path() + "/make.vok", "part P\nbody P/B\npad P/B/Pad.1 sketch=rect:10,10 on=XY length=2\n"
                                                 "edit P\nupdate\nexport P p.step\n");
  ASSERT_EQ(vok::test::RunProgram(VOK_HOST, {dir.path() + "/make.vok"}, elsewhere.path()).exit, 0);
  vok::test::WriteText(dir.path() + "/s.vok", "load Q p.step\nedit Q\nagent a feature\n");
  Served host({"--serve", "--record", dir.path() + "/r.vok", dir.path() + "/s.vok"});
  ASSERT_NE(host.Url(), "") << host.Err();
  ASSERT_EQ(host.End(SIGTERM), 0) << host.Err();
  // Replayed from another folder: `load Q p.step` still finds the file beside the record.
  vok::test::ProgramRun check = vok::test::RunProgram(VOK_HOST, {"--check", dir.path() + "/r.vok"}, elsewhere.path());
  EXPECT_EQ(check.exit, 0) << check.err;
  EXPECT_NE(check.out.find("check: 0 recorded action(s) replayed"), std::string::npos) << check.out;
}

// A part Open CASCADE cannot mesh (a face bounded by an edge with no curve)
// is sent empty and the host says why on its standard error, once.
TEST(Serve, APartThatCannotBeMeshedIsReportedOnce) {
  vok::test::TempFolder dir;
  vok::test::WriteText(dir.path() + "/flat.brep", R"(DBRep_DrawableShape

CASCADE Topology V3, (c) Open Cascade
Locations 0
Curve2ds 0
Curves 0
Polygon3D 0
PolygonOnTriangulations 0
Surfaces 1
1 0 0 0 0 0 1 1 0 0 0 1 0 
Triangulations 0

TShapes 3
Ed
 2.22044604925031e-16 1 1 0
0

0101000
*
Wi

0101000
+3 0 *
Fa
0  1e-07 1 0

1101000
+2 0 *

+1 0 
)");
  vok::test::WriteText(dir.path() + "/s.vok", "load Flat " + dir.path() + "/flat.brep\n");
  Served host({"--serve", dir.path() + "/s.vok"});
  ASSERT_NE(host.Url(), "") << host.Err();
  for (int page = 0; page < 2; ++page) {
    vok::test::Socket s;
    ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
    json state = Until(s, "state");
    ASSERT_TRUE(state["tree"].is_array()) << state.dump();
    EXPECT_EQ(state["tree"][0]["name"], "Flat");
  }
  ASSERT_EQ(host.End(SIGTERM), 0) << host.Err();
  const std::string said = "vokhost: view: Flat cannot be meshed: BRepAdaptor_Curve::No geometry\n";
  const std::size_t at = host.Err().find(said);
  EXPECT_NE(at, std::string::npos) << host.Err();
  EXPECT_EQ(host.Err().find(said, at + 1), std::string::npos) << host.Err();
}

}  // namespace

namespace {

// A signal while a page's action runs stops the server once it ends; an
// action that never ends is ended by a second signal, at once.
TEST(Serve, ASecondSignalEndsAServerWhoseActionNeverEnds) {
  vok::test::TempFolder dir;
  const std::string record = dir.path() + "/r.vok";
  Served host({"--serve", "--record", record, "--module", "VOKWbTestHang"});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  Until(s, "state");
  ASSERT_TRUE(Act(s, R"({"op":"agent","name":"before","kind":"feature"})")["ok"].get<bool>());
  s.Send(R"({"op":"command","factory":"VOKTstHangCom"})");
  ASSERT_TRUE(host.ErrUntil("VOKTstHangCom: activated; it never ends\n")) << host.Err();
  ::kill(host.Pid(), SIGTERM);
  ASSERT_TRUE(host.ErrUntil("stopping once the running action ends")) << host.Err();
  EXPECT_EQ(host.EndOrKill(SIGINT), 1) << host.Err();
  EXPECT_NE(host.Err().find("vokhost: stopped at once by a second signal"), std::string::npos) << host.Err();
  // The record holds the action that ended before.
  EXPECT_NE(vok::test::ReadText(record).find("\nagent before feature\n"), std::string::npos);
}

// On a wildcard address: a warning, a URL that works here, and the page
// served to the loopback address it is reached on.
TEST(Serve, AWildcardAddressWarnsAndServesItsOwnAddresses) {
  Served host({"--serve", "--listen", "0.0.0.0"});
  ASSERT_NE(host.Url(), "") << host.Out() << host.Err();
  EXPECT_EQ(vok::test::SendRaw(host.Port(), vok::test::Get("/?token=" + host.Token(), host.Host())).status, 200);
  const std::string localhost = "localhost:" + std::to_string(host.Port());
  EXPECT_EQ(vok::test::SendRaw(host.Port(), vok::test::Get("/?token=" + host.Token(), localhost)).status, 200);
  ASSERT_EQ(host.End(SIGTERM), 0) << host.Err();
  EXPECT_NE(host.Err().find("vokhost: warning: listening on every address (0.0.0.0)"), std::string::npos)
      << host.Err();
}

// --record's file is checked, and its first bytes written, before anything is
// served: each case ends before the serving line, and the files the folder
// held keep their bytes. "@" stands for the folder, "PORT" for a port another
// socket holds.
struct RecordRefused {
  const char* name;
  std::vector<std::string> args;
  int exit;
  const char* error;  // a line the standard error holds
};

const RecordRefused kRecordRefused[] = {
    {"TheScenarioItself", {"--serve", "--record", "@/my.vok", "@/my.vok"}, 2,
     "vokhost: cannot write the record @/my.vok: it is the scenario itself\n"},
    {"TheDiagramsFile", {"--serve", "--record", "@/x", "--sequence", "@/x", "@/my.vok"}, 2,
     "vokhost: cannot write the record @/x: it is also --sequence's file\n"},
    {"AFullDevice", {"--serve", "--record", "/dev/full", "@/my.vok"}, 2,
     "vokhost: cannot write the record /dev/full: No space left on device\n"},
    {"AFolder", {"--serve", "--record", "@", "@/my.vok"}, 2, "vokhost: cannot write the record @: Is a directory\n"},
    {"TheStandardOutput", {"--serve", "--record", "-", "@/my.vok"}, 2,
     "vokhost: cannot write the record -: the standard output carries the run's report\n"},
    // Refused once the modules are loaded, after the record was opened.
    {"AScenarioNamingAnUnknownFactory", {"--serve", "--record", "@/r.vok", "@/bad.vok"}, 2,
     "bad.vok:2: no factory 'VOKNoSuchCom' is registered"},
    {"APortTaken", {"--serve", "--port", "PORT", "--record", "@/r.vok", "@/my.vok"}, 1,
     "vokhost: cannot listen on 127.0.0.1 port PORT: Address already in use\n"},
};

class ServeRecordRefused : public testing::TestWithParam<RecordRefused> {};

TEST_P(ServeRecordRefused, ServesNothingAndKeepsEveryFile) {
  const RecordRefused& c = GetParam();
  vok::test::TempFolder dir;
  const std::string scenario = "part P\nbody P/B\nagent a feature\n", earlier = "# an earlier record\n";
  vok::test::WriteText(dir.path() + "/my.vok", scenario);
  vok::test::WriteText(dir.path() + "/r.vok", earlier);
  vok::test::WriteText(dir.path() + "/x", earlier);
  vok::test::WriteText(dir.path() + "/bad.vok", "part P\ncommand VOKNoSuchCom\n");
  // A port held by a listening socket of this test.
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  auto expand = [&](std::string s) {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir.path());
    if (std::size_t at = s.find("PORT"); at != std::string::npos) s.replace(at, 4, port);
    return s;
  };
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a));

  Served host(args);
  const std::string url = host.Url();
  EXPECT_EQ(url, "") << "served although the record is refused";
  const int status = host.End(url.empty() ? 0 : SIGTERM);
  ::close(holder);
  EXPECT_EQ(status, c.exit) << host.Err();
  EXPECT_NE(host.Err().find(expand(c.error)), std::string::npos) << host.Err();
  EXPECT_EQ(vok::test::ReadText(dir.path() + "/my.vok"), scenario);
  EXPECT_EQ(vok::test::ReadText(dir.path() + "/r.vok"), earlier);
  EXPECT_EQ(vok::test::ReadText(dir.path() + "/x"), earlier);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bad.vok", "my.vok", "r.vok", "x"})) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, ServeRecordRefused, testing::ValuesIn(kRecordRefused),
                         [](const testing::TestParamInfo<RecordRefused>& i) { return std::string(i.param.name); });

// While serving, an earlier record keeps its bytes; the session's record
// takes its name when the server stops, with the file's mode.
TEST(Serve, AnEarlierRecordIsReplacedOnlyWhenTheSessionEnds) {
  vok::test::TempFolder dir;
  const std::string record = dir.path() + "/r.vok", earlier = "# an earlier record\n";
  vok::test::WriteText(record, earlier);
  ASSERT_EQ(::chmod(record.c_str(), 0640), 0);
  Served host({"--serve", "--record", record});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  ASSERT_TRUE(Act(s, R"({"op":"agent","name":"pg","kind":"feature"})")["ok"].get<bool>());
  EXPECT_EQ(vok::test::ReadText(record), earlier);
  s.Close();
  ASSERT_EQ(host.End(SIGTERM), 0) << host.Err();
  const std::string text = vok::test::ReadText(record);
  EXPECT_TRUE(text.starts_with("# vokhost workbench session: vokhost --serve --record ")) << text;
  EXPECT_NE(text.find("\nagent pg feature\n# => line "), std::string::npos) << text;
  struct stat st {};
  ASSERT_EQ(::stat(record.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace

namespace {

// A `set` makes its feature stale without changing any shape: the pages are
// told which faces are now stale (the page draws them so), before the update
// that recomputes them.
TEST(Serve, ASetWithoutAnUpdateRestatesTheFacesOfTheStaleFeature) {
  Served host({"--serve"});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  Until(s, "state");
  json set = Act(s, R"({"op":"set","feature":"Bracket/PartBody/Hole.1","parameter":"diameter","value":10})");
  ASSERT_TRUE(set["ok"].get<bool>()) << set.dump();
  // Everything the set sends comes before the answer to a later describe.
  s.Send(R"({"op":"describe","path":"Bracket"})");
  std::vector<json> restated;
  bool treeStale = false;
  for (;;) {
    std::optional<std::string> m = s.Read();
    ASSERT_TRUE(m) << "the socket closed";
    if (s.LastWasBinary()) continue;
    json j = json::parse(*m);
    if (j["type"] == "facts") break;
    if (j["type"] == "faces")
      for (const json& c : j["changes"]) restated.push_back(c);
    if (j["type"] == "tree") treeStale = j.dump().find(R"("state":"stale")") != std::string::npos;
  }
  EXPECT_TRUE(treeStale);
  std::size_t hole = 0;
  for (const json& c : restated) {
    if (!c["path"].get<std::string>().starts_with("Bracket/PartBody/Hole.1/")) continue;
    ++hole;
    EXPECT_EQ(c["state"], 1) << c.dump();
  }
  EXPECT_GT(hole, 0u) << "no faces message restated the hole's faces: " << json(restated).dump();
  s.Close();
  EXPECT_EQ(host.End(SIGTERM), 0) << host.Err();
}

}  // namespace

namespace {

// A page's `set` is read as a scenario line is: a value outside the modeling
// range is refused with the reader's message before the modeler sees it, and
// the session goes on. A circle of radius 1e200 then an update crashed the
// host inside Open CASCADE. (A polygon of more vertices than the bound does
// not fit in a page's value, 1024 characters at most.)
TEST(Serve, APagesValuesOutsideTheModelingRangeAreRefused) {
  Served host({"--serve"});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  Until(s, "state");
  const std::string size = " is outside the modeling range (a size, 1e-6 to 1e6 mm)";
  const std::string coordinate = " is outside the modeling range (a coordinate, -1e6 to 1e6 mm)";
  const struct {
    std::string message, error;
  } refused[] = {
      {R"({"op":"set","feature":"Bracket/PartBody/Pad.1","parameter":"sketch","value":"circle:1e200"})",
       "sketch=circle: radius 1e200" + size},
      {R"({"op":"set","feature":"Bracket/PartBody/Pad.1","parameter":"length","value":1e300})",
       "length=1e+300" + size},
      {R"({"op":"set","feature":"Bracket/PartBody/Hole.1","parameter":"diameter","value":1e-9})",
       "diameter=1e-09" + size},
      {R"({"op":"set","feature":"Bracket/PartBody/Hole.1","parameter":"at","value":"20,10,8e6"})",
       "at= z 8e6" + coordinate},
      {R"({"op":"set","feature":"Bracket/PartBody/Pad.1","parameter":"offset","value":-1e300})",
       "offset=-1e+300" + coordinate},
      {R"({"op":"set","feature":"Bracket/PartBody/Pad.1","parameter":"sketch","value":"polygon:0,0,1,0,1,-2e6"})",
       "sketch=polygon: vertex 3 y -2e6" + coordinate},
  };
  for (const auto& c : refused) {
    json r = Act(s, c.message);
    EXPECT_FALSE(r["ok"].get<bool>()) << c.message;
    const std::string error = r.value("error", "");
    EXPECT_TRUE(error.ends_with(": " + c.error)) << error;
  }
  json updated = Act(s, R"({"op":"update"})");
  EXPECT_TRUE(updated["ok"].get<bool>()) << updated.dump();
  s.Send(R"({"op":"describe","path":"Bracket"})");
  json describe = Until(s, "facts");
  const json& facts = describe["facts"];
  EXPECT_NE(std::find(facts.begin(), facts.end(), "  Pad.1 pad sketch=rect:60,40 on=XY length=8 computed"), facts.end())
      << describe.dump();
  json inRange = Act(s, R"({"op":"set","feature":"Bracket/PartBody/Pad.1","parameter":"length","value":1e6})");
  EXPECT_TRUE(inRange["ok"].get<bool>()) << inRange.dump();
  s.Close();
  EXPECT_EQ(host.End(SIGTERM), 0) << host.Err();
}

}  // namespace

namespace {

// What reaches the page after an action, up to the answer of a describe sent
// after it (messages keep their order): the text messages' types, and
// whether a mesh frame came.
struct AfterAction {
  json result;
  std::vector<std::string> types;
  bool frames = false;
  std::string tree;  // the last tree message, dumped
};
AfterAction RunAndFollow(vok::test::Socket& s, const std::string& action) {
  AfterAction after;
  after.result = Act(s, action);
  s.Send(R"({"op":"describe","path":"Bracket"})");
  for (;;) {
    std::optional<std::string> m = s.Read();
    if (!m) return after;
    if (s.LastWasBinary()) {
      after.frames = true;
      continue;
    }
    json j = json::parse(*m);
    if (j["type"] == "facts") return after;
    after.types.push_back(j["type"]);
    if (j["type"] == "tree") after.tree = j.dump();
  }
}

// The view follows the document, whatever the action: an agent's pick that
// imports a feature changes the document (the pages get the new tree), an
// action that changes nothing sends no view at all.
TEST(Serve, TheViewFollowsTheDocumentsRevisionNotTheVerb) {
  vok::test::TempFolder dir;
  vok::test::WriteText(dir.path() + "/two.vok",
                       "part Bracket\nbody Bracket/PartBody\npad Bracket/PartBody/Pad.1 sketch=rect:60,40 on=XY length=8\n"
                       "edit Bracket\nupdate\npart Plate\nbody Plate/PartBody\n"
                       "pad Plate/PartBody/Pad.1 sketch=rect:100,100 on=XY offset=-20 length=5\nedit Plate\nupdate\n"
                       "agent imp import\n");
  Served host({"--serve", dir.path() + "/two.vok"});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  Until(s, "state");

  AfterAction agent = RunAndFollow(s, R"({"op":"agent","name":"sel","kind":"feature"})");
  ASSERT_TRUE(agent.result["ok"].get<bool>()) << agent.result.dump();
  EXPECT_EQ(agent.types, std::vector<std::string>{"state"});
  EXPECT_FALSE(agent.frames);

  AfterAction refused = RunAndFollow(s, R"({"op":"pick","agent":"sel","path":"Bracket/PartBody"})");
  EXPECT_EQ(refused.types, std::vector<std::string>{"state"}) << refused.result.dump();
  EXPECT_FALSE(refused.frames);

  AfterAction imported = RunAndFollow(s, R"({"op":"pick","agent":"imp","path":"Bracket/PartBody/Pad.1"})");
  ASSERT_TRUE(imported.result["ok"].get<bool>()) << imported.result.dump();
  ASSERT_NE(imported.result["output"].get<std::string>().find("accepted"), std::string::npos)
      << imported.result.dump();
  EXPECT_NE(imported.tree.find(R"("name":"Pad.1@Bracket")"), std::string::npos)
      << "no tree with the copy after the pick that made it";
  s.Close();
  EXPECT_EQ(host.End(SIGTERM), 0) << host.Err();
}

// A page's `command` names only the factories the state lists (those of the
// modules --module loads): a registered factory of another module is refused
// before it runs, as an unregistered one is.
TEST(Serve, APageRunsOnlyTheListedFactories) {
  Served host({"--serve", "--module", "VOKHostTestCommands"});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  std::vector<std::string> listed = Until(s, "state")["factories"];
  ASSERT_EQ(std::find(listed.begin(), listed.end(), "VOKPrtUpdateCom"), listed.end());
  struct Case {
    const char* factory;
    const char* error;
  };
  for (const Case& c : {Case{"VOKPrtUpdateCom", "'VOKPrtUpdateCom' is not a factory the page may run"},
                        Case{"VOKNoSuchCom", "no factory 'VOKNoSuchCom' is registered"},
                        Case{"VOKScnModelCom", "'VOKScnModelCom' is a factory of the host's scenario commands"}}) {
    json refused = Act(s, std::string(R"({"op":"command","factory":")") + c.factory + R"(","part":"Bracket"})");
    EXPECT_FALSE(refused["ok"].get<bool>()) << refused.dump();
    EXPECT_NE(refused["error"].get<std::string>().find(c.error), std::string::npos) << refused.dump();
    // Refused before it ran: nothing of the command was made.
    EXPECT_EQ(refused["output"].get<std::string>().find("made by name"), std::string::npos) << refused.dump();
  }
  EXPECT_TRUE(Act(s, R"({"op":"command","factory":"VOKTstPickCom","part":"Bracket"})")["ok"].get<bool>());
  s.Close();
  EXPECT_EQ(host.End(SIGTERM), 0) << host.Err();
  EXPECT_TRUE(host.Out().ends_with("objects alive: 0\n"));
}

}  // namespace

namespace {

// The features of a part in a tree message ("tree" of a state or a tree message).
std::vector<std::string> FeaturesOf(const json& tree, const std::string& part) {
  std::vector<std::string> names;
  for (const json& p : tree) {
    if (p["name"] != part) continue;
    for (const json& b : p["bodies"])
      for (const json& f : b["features"]) names.push_back(b["name"].get<std::string>() + "/" + f["name"].get<std::string>());
  }
  return names;
}

// A pick with an import agent copies a feature into another part: the
// pages get the new tree with it (as after any change of the document),
// before the answer to a later describe; a pick that changes nothing sends
// no tree.
TEST(Serve, APickThatImportsSendsTheTreeWithTheCopy) {
  Served host({"--serve"});
  ASSERT_NE(host.Url(), "") << host.Err();
  vok::test::Socket s;
  ASSERT_EQ(s.Open(host.Port(), "/ws?token=" + host.Token(), host.Host(), "http://" + host.Host()), 101);
  const std::vector<std::string> before = FeaturesOf(Until(s, "state")["tree"], "Plate");
  ASSERT_FALSE(before.empty());

  // Read until the describe's answer; the trees sent meanwhile.
  auto treesUntilFacts = [&](const std::string& action) {
    s.Send(action);
    s.Send(R"({"op":"describe","path":"Plate"})");
    std::vector<json> trees;
    for (;;) {
      std::optional<std::string> m = s.Read();
      if (!m) {
        ADD_FAILURE() << "the socket closed";
        return trees;
      }
      if (s.LastWasBinary()) continue;
      json j = json::parse(*m);
      if (j["type"] == "result") {
        EXPECT_TRUE(j["ok"].get<bool>()) << j.dump();
      }
      if (j["type"] == "tree") trees.push_back(j["tree"]);
      if (j["type"] == "facts") return trees;
    }
  };
  std::vector<json> trees = treesUntilFacts(R"({"op":"pick","agent":"imp","path":"Bracket/PartBody/Pocket.1/Face.2"})");
  ASSERT_EQ(trees.size(), 1u);
  const std::vector<std::string> after = FeaturesOf(trees[0], "Plate");
  EXPECT_EQ(after.size(), before.size() + 1) << trees[0].dump();

  // The feature agent's pick acquires and changes nothing: no tree.
  EXPECT_TRUE(treesUntilFacts(R"({"op":"pick","agent":"feat","path":"Bracket/PartBody/Pocket.1/Face.2"})").empty());
  s.Close();
  EXPECT_EQ(host.End(SIGTERM), 0) << host.Err();
}

}  // namespace
