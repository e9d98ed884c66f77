#include "VOKWbSession.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "VOKOutputFile.h"
#include "VOKWbPage.h"
#include "VOKWbServer.h"

namespace vok::workbench {

namespace {

using json = nlohmann::json;

// The status of a program a second signal ended: an action did not end.
constexpr int kForcedStopStatus = 1;

// For the network thread, which may not use the main thread's streams.
void WriteError(const char* text) {
  ssize_t ignored = ::write(2, text, std::strlen(text));
  (void)ignored;
}

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A record's line in a message: printable ASCII as is, any other byte as
// \xNN, cut after 80 bytes.
std::string Shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 80)) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  return text.size() > 80 ? out + "..." : out;
}

std::string RayText(const Ray& r) {
  std::string s;
  char number[40];
  for (double v : r) {
    std::snprintf(number, sizeof number, "%.17g", v);
    s.append(s.empty() ? "" : " ").append(number);
  }
  return s;
}

// What one page action did, as the page and the record see it.
struct Done {
  std::string line;  // the scenario line (for a failed ray pick: the line without its path)
  std::optional<Ray> ray;
  StepResult result;
  std::string picked;                // a pick's path
  std::vector<std::string> facts;    // `describe <picked>`
};

// Runs one action through the host: rays resolved first, then the line.
Done RunAction(const Action& action, Host& host) {
  Done d;
  std::vector<std::string> resolved;
  for (const Ray& ray : action.rays) {
    std::string path, why;
    if (!host.RayPick(ray, path, why)) {
      d.ray = ray;
      d.line = ScenarioLine(action, resolved);
      d.result.error = why.empty() ? "the ray picks nothing" : why;
      d.result.output = "error: " + d.result.error + "\n";
      return d;
    }
    resolved.push_back(path);
  }
  if (action.op == Action::Op::Pick && action.rays.size() == 1) d.ray = action.rays[0];
  d.line = ScenarioLine(action, resolved);
  d.result = host.RunLine(d.line);
  if (action.op == Action::Op::Pick) {
    d.picked = action.rays.empty() ? action.paths[0] : resolved[0];
    std::string ignored;
    if (d.result.ok) host.Describe(d.picked, d.facts, ignored);
  }
  return d;
}

// Taken while an action's record is written, and by a forced stop that
// puts the record in place from the server's thread.
std::mutex& RecordLock() {
  static std::mutex lock;
  return lock;
}

// The record's text for one action.
std::string RecordText(const Done& d) {
  std::string text = d.result.ok ? d.line : "# failed: " + d.line;
  if (d.ray) text += "   # ray " + RayText(*d.ray);
  text += '\n';
  for (const std::string& l : Lines(d.result.output)) text += l.empty() ? "# =>\n" : "# => " + l + "\n";
  return text;
}

json AgentsJson(Host& host) {
  json agents = json::array();
  for (const AgentEntry& a : host.Agents())
    agents.push_back({{"name", a.name}, {"kind", a.kind}, {"owner", a.owner}});
  return agents;
}

json ResultJson(const Done& d, std::optional<std::int64_t> id) {
  json j = {{"type", protocol::kMessageResult}, {"line", d.line}, {"ok", d.result.ok}, {"output", d.result.output},
            {"error", d.result.error}, {"sequence", d.result.sequence}};
  if (id) j["id"] = *id;
  if (!d.picked.empty()) j["picked"] = d.picked;
  if (d.result.verdict) {
    char context[24];
    std::snprintf(context, sizeof context, "0x%lx", d.result.context);
    j["verdict"] = {{"accepted", d.result.accepted}, {"value", d.result.value}, {"agentError", d.result.agentError},
                    {"context", context}, {"featurized", d.result.featurized}};
    if (!d.result.reason.empty()) j["verdict"]["reason"] = d.result.reason;
  }
  if (!d.facts.empty()) j["facts"] = d.facts;
  return j;
}

class Session {
 public:
  // The pages' baseline is the host's last View, taken before the session starts.
  Session(Server& server, Host& host, vok::OutputFile* record)
      : server_(server), host_(host), record_(record), viewed_(host.Revision()) {}

  bool recordFailed = false;
  std::string recordError;  // why, once the record failed

  // Every message of one event; false once the session must end.
  bool Handle(const Event& e) {
    switch (e.kind) {
      case Event::Kind::Stop: return false;
      case Event::Kind::Closed: return true;
      case Event::Kind::Opened: Welcome(e.connection); return true;
      case Event::Kind::Message: break;
    }
    Action action;
    std::string error;
    if (!ParseMessage(e.text, action, error)) {
      server_.SendText(e.connection, Dump({{"type", protocol::kMessageError}, {"error", "malformed"}, {"message", error}}));
      return true;
    }
    switch (action.op) {
      case Action::Op::Hello: Welcome(e.connection); return true;
      case Action::Op::Describe: {
        std::vector<std::string> facts;
        bool ok = host_.Describe(action.paths[0], facts, error);
        json j = {{"type", protocol::kMessageFacts}, {"path", action.paths[0]}, {"ok", ok}, {"facts", facts}, {"error", error}};
        if (action.id) j["id"] = *action.id;
        server_.SendText(e.connection, Dump(j));
        return true;
      }
      default: break;
    }
    Done d = RunAction(action, host_);
    if (record_ && !recordFailed) {
      std::lock_guard<std::mutex> hold(RecordLock());
      if (!record_->WriteNow(RecordText(d), recordError)) recordFailed = true;
    }
    json result = ResultJson(d, action.id);
    server_.SendText(e.connection, Dump(result));
    result.erase("id");
    others_ = Dump(result);
    lastResult_ = others_;
    for (std::uint64_t c : open_)
      if (c != e.connection) server_.SendText(c, others_);
    // What the action changed: the agents, and the document when its
    // revision moved, whatever the action was.
    server_.BroadcastText(Dump({{"type", protocol::kMessageState}, {"agents", AgentsJson(host_)}}));
    if (host_.Revision() != viewed_) SendView();
    return true;
  }

  void Opened(std::uint64_t c) { open_.push_back(c); }
  void Closed(std::uint64_t c) { std::erase(open_, c); }

 private:
  void Welcome(std::uint64_t c) {
    // What changed since the pages had the document goes to them first: the
    // new page's whole view is then everybody's baseline.
    if (open_.size() > 1) SendView();
    viewed_ = host_.Revision();
    ViewFrames view = host_.View(true);
    json state = {{"type", protocol::kMessageState}, {"agents", AgentsJson(host_)}, {"factories", host_.Factories()}};
    state["tree"] = view.treeJson.empty() ? json::array() : json::parse(view.treeJson, nullptr, false);
    server_.SendText(c, Dump(state));
    for (std::string& frame : view.binary)
      server_.SendBinary(c, std::make_shared<const std::string>(std::move(frame)));
    if (!lastResult_.empty()) server_.SendText(c, lastResult_);
  }

  // What changed in the document, to every page.
  void SendView() {
    viewed_ = host_.Revision();
    ViewFrames view = host_.View(false);
    if (!view.treeJson.empty())
      server_.BroadcastText(Dump({{"type", protocol::kMessageTree}, {"tree", json::parse(view.treeJson, nullptr, false)}}));
    if (!view.facesJson.empty()) server_.BroadcastText(view.facesJson);
    for (std::string& frame : view.binary) {
      auto bytes = std::make_shared<const std::string>(std::move(frame));
      for (std::uint64_t o : open_) server_.SendBinary(o, bytes);
    }
  }

  Server& server_;
  Host& host_;
  vok::OutputFile* record_;
  std::vector<std::uint64_t> open_;
  std::string others_, lastResult_;
  std::uint64_t viewed_;  // the document's revision when the pages last got it
};

}  // namespace

std::string QuoteArgument(const std::string& arg) {
  bool plain = !arg.empty();
  for (char c : arg)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_-./=:,@+", c))) plain = false;
  if (plain) return arg;
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool SplitCommandLine(const std::string& text, std::vector<std::string>& args) {
  args.clear();
  std::string word;
  bool inWord = false, quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\'') quoted = false;
      else word += c;
    } else if (c == '\'') {
      quoted = inWord = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      inWord = true;
    } else if (c == ' ') {
      if (inWord) args.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return false;
  if (inWord) args.push_back(word);
  return true;
}

namespace {
constexpr const char kHeader[] = "# vokhost workbench session: ";
constexpr const char kScenarioStart[] = "# scenario ";
constexpr const char kScenarioLine[] = "#| ";
constexpr const char kScenarioEnd[] = "# end of the scenario";
constexpr const char kFailed[] = "# failed: ";
constexpr const char kExpected[] = "# =>";
constexpr const char kRay[] = "   # ray ";
}  // namespace

std::string RecordHeader(const std::string& commandLine, const std::string& scenarioName,
                         const std::string& scenarioText) {
  std::string header = kHeader + commandLine + '\n' + kScenarioStart + scenarioName + ":\n";
  for (const std::string& l : Lines(scenarioText)) header += (l.empty() ? "#|" : kScenarioLine + l) + '\n';
  return header + kScenarioEnd + '\n';
}

int Serve(const ServeOptions& options, Host& host, std::ostream& out, std::ostream& err) {
  ServerConfig config;
  config.listen = options.listen;
  config.port = options.port;
  if (!MakeToken(config.token)) {
    err << "vokhost: cannot read the system's random source for the token: " << std::strerror(errno) << '\n';
    return 1;
  }
  config.resources = PageResources();
  // A signal during an action waits for its end; a second one ends the
  // program at once. Each ended action's record is already flushed.
  config.stopDelayed = [](int) {
    WriteError("vokhost: stopping once the running action ends (a second SIGINT or SIGTERM stops at once)\n");
  };
  // The forced stop runs on the server's thread while the action's thread
  // is stuck in its action: the record, complete up to the last action that
  // ended (the lock waits out one being written), is put in place first.
  config.forcedStop = [record = options.record](int) {
    std::string why;
    if (record) {
      std::lock_guard<std::mutex> hold(RecordLock());
      if (!record->Commit(why)) WriteError(("vokhost: cannot write the record: " + why + "\n").c_str());
    }
    WriteError("vokhost: stopped at once by a second signal; the record holds every action that ended\n");
    std::quick_exit(kForcedStopStatus);
  };
  // The page names its script with the token: the browser asks for nothing without it.
  std::string page(config.resources["/"].body);
  for (std::size_t at = page.find("@TOKEN@"); at != std::string::npos; at = page.find("@TOKEN@", at))
    page.replace(at, 7, config.token);
  config.resources["/"].body = page;
  // The document is meshed before anything is served: the first page gets it at once.
  host.View(true);
  Server server(config);
  std::string error;
  if (!server.Start(error)) {
    err << "vokhost: " << error << '\n';
    return 1;
  }
  const bool v6 = config.listen.find(':') != std::string::npos;
  // On a wildcard address the URL names this machine's loopback one, which
  // the server answers to as to every address of its own.
  std::string shown = config.listen;
  if (IsWildcard(config.listen)) {
    shown = v6 ? "::1" : "127.0.0.1";
    err << "vokhost: warning: listening on every address (" << config.listen
        << "): any machine that reaches this one may connect; the page answers to Host localhost or an IP "
           "address of this machine that the connection arrived on, with the port\n";
  }
  out << "serving http://" << (v6 ? "[" + shown + "]" : shown) << ':' << server.Port() << "/?token=" << config.token
      << std::endl;

  Session session(server, host, options.record);
  for (;;) {
    Event e = server.Next();
    if (e.kind == Event::Kind::Opened) session.Opened(e.connection);
    if (e.kind == Event::Kind::Closed) session.Closed(e.connection);
    if (!session.Handle(e)) break;
  }
  server.Stop();
  out << "workbench: stopped" << std::endl;
  if (session.recordFailed) {
    err << "vokhost: cannot write the record " << options.recordName << ": " << session.recordError << '\n';
    return 1;
  }
  return 0;
}

bool ReadRecord(const std::string& text, const std::string& name, Record& record, std::string& error) {
  record = Record();
  std::vector<std::string> lines = Lines(text);
  auto fail = [&](std::size_t at, const std::string& why) {
    error = name + ":" + std::to_string(at + 1) + ": " + why;
    return false;
  };
  std::size_t i = 0;
  if (lines.empty() || lines[0].rfind(kHeader, 0) != 0) return fail(0, "not a recorded workbench session");
  record.commandLine = lines[0].substr(sizeof kHeader - 1);
  if (lines.size() < 2 || lines[1].rfind(kScenarioStart, 0) != 0 || lines[1].back() != ':')
    return fail(1, "the record's scenario is missing");
  record.scenarioName = lines[1].substr(sizeof kScenarioStart - 1, lines[1].size() - sizeof kScenarioStart);
  for (i = 2; i < lines.size() && lines[i] != kScenarioEnd; ++i) {
    if (lines[i] == "#|") {
      record.scenarioText += "\n";
      continue;
    }
    if (lines[i].rfind(kScenarioLine, 0) != 0) return fail(i, "a line of the record's scenario must start with '#| '");
    const std::string line = lines[i].substr(3);
    // A replay writes no file: a scenario that exports is not replayed.
    const std::size_t verb = line.find_first_not_of(" \t\v\f");
    if (verb != std::string::npos && line.compare(verb, 6, "export") == 0 &&
        (verb + 6 == line.size() || std::strchr(" \t\v\f#\r", line[verb + 6])))
      return fail(i, "the record's scenario writes a file ('export'); --check writes none");
    record.scenarioText += line + "\n";
  }
  if (i == lines.size()) return fail(i, "the record's scenario does not end");
  for (++i; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind(kExpected, 0) == 0) {
      if (record.entries.empty()) return fail(i, "output before any action");
      record.entries.back().expected.push_back(l.size() > 5 ? l.substr(5) : std::string());
      continue;
    }
    if (l.empty()) continue;
    Record::Entry entry;
    entry.fileLine = static_cast<std::int64_t>(i + 1);
    std::string body = l;
    if (body.rfind(kFailed, 0) == 0) {
      entry.failed = true;
      body = body.substr(sizeof kFailed - 1);
    } else if (body[0] == '#') {
      continue;  // a comment of the user's
    }
    if (std::size_t r = body.find(kRay); r != std::string::npos) {
      std::istringstream numbers(body.substr(r + sizeof kRay - 1));
      Ray ray{};
      for (double& v : ray) numbers >> v;
      if (!numbers && !numbers.eof()) return fail(i, "a ray is six numbers");
      entry.ray = ray;
      body = body.substr(0, r);
    }
    // Only what a page can do is replayed: a hand-made line that would
    // write a file, load one or run anything else is refused before anything runs.
    std::string why;
    if (!IsPageLine(body, why))
      return fail(i, "'" + Shown(body) + "' is not a page's action: " + why + "; --check replays only those");
    entry.line = body;
    record.entries.push_back(std::move(entry));
  }
  return true;
}

int Check(const Record& record, const std::string& name, Host& host, std::ostream& out, std::ostream& err) {
  std::size_t n = 0;
  for (const Record::Entry& entry : record.entries) {
    StepResult result;
    std::string line = entry.line;
    if (entry.ray) {
      // The ray is cast again: the path it picks now must be the recorded one.
      std::string path, why;
      if (!host.RayPick(*entry.ray, path, why)) {
        result.error = why.empty() ? "the ray picks nothing" : why;
        result.output = "error: " + result.error + "\n";
      } else {
        std::size_t lastSpace = line.rfind(' ');
        std::string recorded = entry.failed ? std::string() : line.substr(lastSpace + 1);
        if (entry.failed || path != recorded) {
          err << name << ":" << entry.fileLine << ": the ray now picks " << path << ", the record says "
              << (recorded.empty() ? std::string("nothing") : recorded) << '\n';
          return 1;
        }
        result = host.RunLine(line);
      }
    } else {
      result = host.RunLine(line);
    }
    std::vector<std::string> got = Lines(result.output);
    std::size_t k = 0;
    for (; k < got.size() || k < entry.expected.size(); ++k) {
      const std::string* want = k < entry.expected.size() ? &entry.expected[k] : nullptr;
      const std::string* now = k < got.size() ? &got[k] : nullptr;
      if (want && now && *want == *now) continue;
      err << name << ":" << entry.fileLine << ": '" << line << "' differs from the record at its output line "
          << k + 1 << ":\n  recorded: " << (want ? *want : std::string("(nothing)"))
          << "\n  now:      " << (now ? *now : std::string("(nothing)")) << '\n';
      return 1;
    }
    if (result.ok == entry.failed) {
      err << name << ":" << entry.fileLine << ": '" << line << "' " << (result.ok ? "ran" : "failed")
          << " where the record says it " << (entry.failed ? "failed" : "ran") << '\n';
      return 1;
    }
    ++n;
  }
  out << "check: " << n << " recorded action(s) replayed, every output as recorded" << std::endl;
  return 0;
}

}  // namespace vok::workbench
