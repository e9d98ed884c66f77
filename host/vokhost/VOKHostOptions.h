#pragma once
// vokhost's command line, the scenario's text and the recorded session
// --check replays: what the program is asked to do, read before anything
// is loaded. Usage and exit statuses: kUsage.
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "VOKOutputFile.h"
#include "VOKScenario.h"
#include "VOKWbSession.h"

namespace vok::host {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;      // a module could not be loaded or registered incompletely, or a step failed
inline constexpr int kExitBadInput = 2;    // bad usage or a bad scenario: nothing of it ran
inline constexpr int kExitLeft = 3;        // objects of the model were left alive
inline constexpr int kExitNoMemory = 4;    // out of memory
inline constexpr int kExitUnexpected = 5;  // an exception nothing expected

inline constexpr std::uint64_t kDefaultMaxBytes = 64ull << 20;

struct Options {
  bool trace = false;
  std::optional<std::string> file;  // none: the bundled scenario; "-": the standard input
  std::optional<std::string> sequence;
  std::vector<std::string> modules;
  std::uint64_t maxBytes = kDefaultMaxBytes;
  std::uint64_t maxLoadBytes = std::uint64_t{256} << 20;
  bool serve = false;
  long port = 0;
  std::string listen = "127.0.0.1";
  std::optional<std::string> record, check;
};


// Where the run is reported: the standard output, or the standard error when
// the sequence diagram takes the standard output (ReportTo).
std::ostream& Report();
void ReportTo(std::ostream& out);

// Parses the command line; an exit status when the program must stop.
std::optional<int> ParseOptions(int argc, char** argv, Options& o);

// The scenario's text, the name its messages use and the identity of its
// file; false (reported) when it cannot be read.
bool ReadScenario(const Options& o, std::string& name, std::string& text, std::optional<FileIdentity>& identity);

// A recorded session's scenario, and the options of the run that recorded it
// that its output depends on; false (reported) when it cannot be replayed.
bool ReadRecordedRun(Options& options, vok::workbench::Record& record, std::string& name, std::string& text);

// The reading errors of a scenario, to the standard error.
void ReportErrors(const std::string& name, const std::vector<vok::scenario::Diagnostic>& errors,
                  vok::scenario::LineNumber stoppedAt);

}  // namespace vok::host
