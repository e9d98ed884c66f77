/*
 * Turns the command line into an Options value, fetches the scenario text it selects, and holds
 * the stream the run is reported to. ParseOptions comes first; ReadScenario then takes the bundled
 * text, the standard input or a file, with ReadAll bounding what is read. For --check,
 * ReadRecordedRun reuses both: ReadScenario fetches the record, then ParseOptions reads the
 * command line stored in it. Failures are explained on the standard error where they are found, so
 * callers get only a status or false.
 */
#include "VOKHostOptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

// The bundled scenario (generated from host/scenarios/).
extern const char* const kVOKBundledScenarioName;
extern const char* const kVOKBundledScenarioText;

namespace vok::host {

using vok::scenario::LineNumber;
using vok::scenario::Printable;

namespace {

// The default sizes are written out as text: 67108864 is 64 << 20 and 268435456 is 256 << 20, the
// initial values in Options. A default changed there has to be changed here too.
constexpr const char* kUsage =
    "usage: vokhost [--trace] [--sequence FILE] [--module NAME]... [--max-bytes N]\n"
    "              [--max-load-bytes N] [--] [<scenario file>|-]\n"
    "       vokhost --serve [--port N] [--listen ADDRESS] [--record FILE] [other options] [<scenario file>]\n"
    "       vokhost --check FILE [--module NAME]...\n"
    "       vokhost --help | --version\n"
    "  Runs the scenario (by default the bundled one; '-': the standard input) through the module\n"
    "  VOKMecModUIUseItf.\n"
    "  --trace            also print every call the services receive\n"
    "  --sequence FILE    also write the run to FILE as a Mermaid sequence diagram ('-': the standard\n"
    "                     output, the report then going to the standard error)\n"
    "  --module NAME      load the module NAME (libNAME.so) after the modeler; repeatable\n"
    "  --max-bytes N      refuse a scenario larger than N bytes (default 67108864)\n"
    "  --max-load-bytes N refuse to load a part file larger than N bytes (default 268435456)\n"
    "  --serve            after the scenario, serve the workbench page until SIGINT or SIGTERM\n"
    "  --port N           the workbench's port (default 0: a free one)\n"
    "  --listen ADDRESS   listen on ADDRESS instead of 127.0.0.1 (unsafe: other machines may connect)\n"
    "  --record FILE      write the page's actions and their output to FILE, a scenario\n"
    "  --check FILE       replay a recorded session's page actions and fail at the first output that\n"
    "                     differs (with the modules --module names, never the record's)\n"
    "  --version          print the version and stop\n"
    "  --                 the next argument is the scenario, even when it starts with '-'\n"
    "  Exit status: 0 success, 1 a module or a step failed, 2 bad usage or a bad scenario (nothing ran),\n"
    "  3 objects of the model were left alive, 4 out of memory, 5 an unexpected exception.\n";


// A pointer, since a reference could not be switched to another stream. ReportTo keeps only the
// address, so the stream given to it must outlive later Report calls.
std::ostream* g_report = &std::cout;

// --- Scenario text -------------------------------------------------------------------

// The whole content of `f`, at most `maxBytes`; false with the reason. The
// file's identity goes to `identity`.
bool ReadAll(std::FILE* f, std::uint64_t maxBytes, std::string& text, std::string& error,
             std::optional<FileIdentity>& identity) {
  struct stat st {};
  // When fstat fails, `identity` stays as it was and the reading loop alone enforces the limit.
  if (::fstat(::fileno(f), &st) == 0) {
    identity = FileIdentity{st.st_dev, st.st_ino};
    // On Linux fopen accepts a directory for reading and only the read fails, so a directory is
    // turned away here with the system's own text.
    if (S_ISDIR(st.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    // Only a regular file's st_size is its length. A file of exactly maxBytes passes; one byte
    // more is refused before anything is read.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      error = "larger than " + std::to_string(maxBytes) + " bytes (--max-bytes raises the limit)";
      return false;
    }
  }
  // Each round keeps text.size() <= maxBytes, so the subtraction in the test cannot wrap, provided
  // `text` starts empty. With maxBytes 100000, a first full block of 65536 leaves 34464; a
  // following block of 40000 is refused before it is appended.
  char buffer[65536];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0) break;
    // Checked while reading: a device or a pipe has no size to look at first.
    if (n > maxBytes - text.size()) {
      error = "larger than " + std::to_string(maxBytes) + " bytes (--max-bytes raises the limit)";
      return false;
    }
    text.append(buffer, n);
  }
  // fread returns 0 at the end and on an error alike; ferror tells them apart. EIO stands in when
  // errno is 0, so the message does not read as success.
  if (std::ferror(f)) {
    error = std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

// The scenario's text, the name its messages use and the identity of its

}  // namespace

std::ostream& Report() { return *g_report; }
void ReportTo(std::ostream& out) { g_report = &out; }

// --- Command line ------------------------------------------------------------------

std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
  // Prints the reason and the usage, then gives the caller a status to stop with. Only the
  // std::nullopt at the end lets the run go on.
  auto bad = [](const std::string& why) {
    std::cerr << "vokhost: " << why << '\n' << kUsage;
    return std::optional<int>(kExitBadInput);
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone '-' and an empty argument are too short to be options, so they fall through to the
    // scenario name, as does everything after '--'.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::string name = arg, value;
      bool inlineValue = false;
      // Only long options are split, at the first '=': --port=80 gives the name --port and the
      // value 80. Flags test !inlineValue, so --trace=1 ends in the unknown option branch.
      if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inlineValue = true;
      }
      // Keeps an inline value, otherwise consumes the next argument by moving `i`, whatever that
      // argument starts with: this is how "--sequence -" gets its '-'.
      auto takeValue = [&]() -> bool {
        if (inlineValue) return true;
        if (i + 1 >= argc) return false;
        value = argv[++i];
        return true;
      };
      if (name == "--") {
        optionsEnded = true;
      } else if (name == "--trace" && !inlineValue) {
        o.trace = true;
      } else if ((name == "--help" || name == "-h") && !inlineValue) {
        // Stops at once: arguments after --help are not looked at, while a bad one before it has
        // already been refused.
        std::cout << kUsage;
        return kExitOk;
      } else if (name == "--version" && !inlineValue) {
        std::cout << "vokhost " VOK_VERSION "\n";
        return kExitOk;
      } else if (name == "--sequence") {
        if (!takeValue() || value.empty()) return bad("--sequence needs a file name");
        o.sequence = value;
      } else if (name == "--module") {
        if (!takeValue() || value.empty()) return bad("--module needs a module name");
        // Repeated names keep their command line order. Options with a single value keep the last
        // one given.
        o.modules.push_back(value);
      } else if (name == "--serve" && !inlineValue) {
        o.serve = true;
      } else if (name == "--port") {
        if (!takeValue() || !vok::scenario::ParseInteger(value, 0, 65535, o.port))
          return bad("--port needs a port number from 0 to 65535");
      } else if (name == "--listen") {
        if (!takeValue() || value.empty()) return bad("--listen needs an IP address");
        o.listen = value;
      } else if (name == "--record") {
        if (!takeValue() || value.empty()) return bad("--record needs a file name");
        o.record = value;
      } else if (name == "--check") {
        if (!takeValue() || value.empty()) return bad("--check needs a recorded session");
        o.check = value;
      } else if (name == "--max-bytes" || name == "--max-load-bytes") {
        if (!takeValue()) return bad(name + " needs a number of bytes");
        long n = 0;
        // One parse serves both limits. The lower bound refuses 0 and negative numbers, which
        // keeps the cast to an unsigned type exact.
        if (!vok::scenario::ParseInteger(value, 1, 999'999'999'999L, n))
          return bad(name + " needs a whole number of bytes from 1 to 999999999999, got '" + value + "'");
        (name == "--max-bytes" ? o.maxBytes : o.maxLoadBytes) = static_cast<std::uint64_t>(n);
      } else {
        return bad("unknown option '" + Printable(arg) + "'");
      }
      continue;
    }
    if (o.file) return bad("one scenario file at most ('" + Printable(*o.file) + "' and '" + Printable(arg) + "' given)");
    o.file = arg;
  }
  // Checked after the loop because --serve may come after the options that need it. Values are
  // compared with their defaults, so --port 0 passes without --serve.
  if ((o.record || o.port || o.listen != "127.0.0.1") && !o.serve)
    return bad("--port, --listen and --record go with --serve");
  if (o.serve && o.file && *o.file == "-") return bad("--serve reads no scenario from the standard input");
  // --module stays allowed beside --check: ReadRecordedRun needs those names to accept a record
  // made with modules.
  if (o.check && (o.serve || o.file)) return bad("--check takes the recorded session alone");
  return std::nullopt;
}
// file; false (reported) when it cannot be read.
bool ReadScenario(const Options& o, std::string& name, std::string& text, std::optional<FileIdentity>& identity) {
  // `identity` is left untouched here, as no file is opened for the bundled text.
  if (!o.file) {
    name = kVOKBundledScenarioName;
    text = kVOKBundledScenarioText;
    return true;
  }
  std::string error;
  bool ok;
  if (*o.file == "-") {
    name = "<stdin>";
    ok = ReadAll(stdin, o.maxBytes, text, error, identity);
  } else {
    // This name is only for messages; fopen gets the path unaltered. An empty path is shown as ''
    // so that the message still has a visible subject.
    name = o.file->empty() ? "''" : Printable(*o.file);
    std::FILE* f = std::fopen(o.file->c_str(), "rb");
    if (!f) {
      error = std::strerror(errno);
      ok = false;
    } else {
      ok = ReadAll(f, o.maxBytes, text, error, identity);
      std::fclose(f);
    }
  }
  if (!ok) std::cerr << name << ": cannot read the scenario: " << error << '\n';
  return ok;
}

// A recorded session's scenario, and the options of the run that recorded it
// that its output depends on (its trace, its load limit). Its modules are not
// taken from it: --check loads only those its own command line names, and a
// record made with a module that line does not name is refused (a record is
// a file anybody may hand over; loading a module runs its code).
bool ReadRecordedRun(Options& options, vok::workbench::Record& record, std::string& name, std::string& text) {
  // A separate Options with only the record's path set: the caller's options stay undisturbed, and
  // the record is read under the default size limit.
  Options file;
  file.file = *options.check;
  std::string recorded;
  std::optional<FileIdentity> identity;
  if (!ReadScenario(file, name, recorded, identity)) return false;
  std::string error;
  if (!vok::workbench::ReadRecord(recorded, *options.check, record, error)) {
    std::cerr << error << '\n';
    return false;
  }
  std::vector<std::string> args;
  if (!vok::workbench::SplitCommandLine(record.commandLine, args) || args.empty()) {
    std::cerr << *options.check << ":1: the recorded command line cannot be read\n";
    return false;
  }
  // These pointers refer to the strings in `args`, which must not grow or move while `argv` is in
  // use. No null entry is added, since ParseOptions goes by argc.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Options recordedOptions;
  // A recorded --help or --version would print to the standard output; without a buffer that text
  // is dropped. Putting the buffer back also clears the stream's error state.
  std::streambuf* quiet = std::cout.rdbuf(nullptr);
  std::optional<int> stop = ParseOptions(static_cast<int>(argv.size()), argv.data(), recordedOptions);
  std::cout.rdbuf(quiet);
  // Status 0 counts too: a line that only asked for help has no run to replay.
  if (stop) {
    std::cerr << *options.check << ":1: the recorded command line is not a run of the workbench\n";
    return false;
  }
  for (const std::string& m : recordedOptions.modules)
    if (std::find(options.modules.begin(), options.modules.end(), m) == options.modules.end()) {
      std::cerr << *options.check << ":1: the record was made with --module " << Printable(m)
                << ", which --check loads only when its own command line names it\n";
      return false;
    }
  options.trace = recordedOptions.trace;
  options.maxLoadBytes = recordedOptions.maxLoadBytes;
  name = record.scenarioName;
  text = record.scenarioText;
  return true;
}

void ReportErrors(const std::string& name, const std::vector<vok::scenario::Diagnostic>& errors,
                  LineNumber stoppedAt) {
  for (const auto& e : errors) std::cerr << vok::scenario::Describe(name, e) << '\n';
  // 0 means reading did not stop early. The extra message is not part of the count printed below
  // it.
  if (stoppedAt)
    std::cerr << vok::scenario::Describe(name, {stoppedAt, "reading stopped after " + std::to_string(errors.size()) +
                                                               " errors"})
              << '\n';
  std::cerr << "vokhost: " << errors.size() << " error(s) in " << name << "; nothing was run\n";
}

}  // namespace vok::host
