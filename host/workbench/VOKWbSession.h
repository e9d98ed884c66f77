#pragma once
// The workbench session: on the main thread, it takes the page's messages
// from the server's queue, runs each action as one scenario line through the
// host (the same code that runs a scenario file), answers the page, tells the
// other pages, and records the session when asked. `--check` replays a
// recorded session through the same host and compares the output.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "VOKWbProtocol.h"

namespace vok {
class OutputFile;
}

namespace vok::workbench {

// What one scenario line did.
struct StepResult {
  bool ok = false;
  std::string output;    // what the host printed for it (the echoed line, its report, the error)
  std::string error;     // why it failed
  std::string sequence;  // its own sequence diagram (participants it names, then its lines), or empty
  // An agent step that reports the agent's value (pick, select-list):
  bool verdict = false;
  bool accepted = false;
  std::string value;     // the agent's value path, empty when none
  long agentError = 0;
  unsigned long context = 0;
  long featurized = 0;
  std::string reason;    // a refusal's words, empty when none were given
};

struct AgentEntry {
  std::string name;   // as a scenario names it ("sel", "VOKFooCom.a")
  std::string kind;   // "feature", "import", or "dialog" for a command's agent
  std::string owner;  // "scenario" or the command's factory
};

// The document as a viewer sees it: serialized by the host's view of the
// modeler. Empty until the host has one.
struct ViewFrames {
  std::vector<std::string> binary;  // mesh frames (docs/workbench-protocol.md)
  std::string treeJson;             // the feature tree, a JSON array; empty when unchanged
  std::string facesJson;            // a "faces" message: faces whose state or name changed; or empty
};

// What the session needs of the host; everything runs on the main thread.
class Host {
 public:
  virtual ~Host() = default;
  // Reads `line` against the lines run before it and runs it.
  virtual StepResult RunLine(const std::string& line) = 0;
  // The agents alive, in order of making (the last made last).
  virtual std::vector<AgentEntry> Agents() = 0;
  // The command factories a page may run (those of the loaded user modules).
  virtual std::vector<std::string> Factories() = 0;
  // The path a ray picks, the same rule `pick <agent> ray ...` uses; false when it picks nothing.
  virtual bool RayPick(const Ray& ray, std::string& path, std::string& error) = 0;
  // `describe <path>`'s facts, one per line; false with the reason.
  virtual bool Describe(const std::string& path, std::vector<std::string>& facts, std::string& error) = 0;
  // The document's revision: it changes with anything View shows, so that
  // equal revisions need no view update.
  virtual std::uint64_t Revision() = 0;
  // The whole document for a new page (full = true) or what changed since
  // the last call (full = false: faces of a new shape, faces gone).
  virtual ViewFrames View(bool full) = 0;
};

struct ServeOptions {
  std::string listen = "127.0.0.1";
  unsigned short port = 0;
  // The record, opened and holding its header (RecordHeader) before the
  // server starts, so that a record that cannot be written serves nothing;
  // each action is written to it as it is done. Null: no record.
  vok::OutputFile* record = nullptr;
  std::string recordName;  // its name, for messages
};

// What a record starts with: the command line and the initial scenario.
std::string RecordHeader(const std::string& commandLine, const std::string& scenarioName,
                         const std::string& scenarioText);

// Serves until SIGINT or SIGTERM. Returns 0, or 1 when the server could not
// start or the record could not be written (the reason written to `err`);
// the caller commits the record on 0 and discards it otherwise. A signal
// that comes while an action runs stops the server when it ends; a second
// one ends the program at once with status 1 (at_quick_exit handlers run,
// and the record is committed holding every action that ended).
int Serve(const ServeOptions& options, Host& host, std::ostream& out, std::ostream& err);

// A recorded session read back.
struct Record {
  std::string commandLine;  // the recorded program's arguments, shell-quoted
  std::string scenarioName;
  std::string scenarioText;
  struct Entry {
    std::int64_t fileLine = 0;   // where the action stands in the file
    std::string line;            // the scenario line
    bool failed = false;         // recorded as failed
    std::optional<Ray> ray;      // a ray pick's ray
    std::vector<std::string> expected;  // the "# =>" lines
  };
  std::vector<Entry> entries;
};
// Reads a record; false with "<file>:<line>: <reason>".
bool ReadRecord(const std::string& text, const std::string& name, Record& record, std::string& error);
// The arguments of a shell-quoted command line as the record writes it.
bool SplitCommandLine(const std::string& text, std::vector<std::string>& args);
std::string QuoteArgument(const std::string& arg);

// Replays the entries through `host`; 0 when every output matches, 1 at the
// first difference (reported to `err` with the record's line).
int Check(const Record& record, const std::string& name, Host& host, std::ostream& out, std::ostream& err);

}  // namespace vok::workbench
