// vokhost: loads the module VOKMecModUIUseItf by name, shows what it
// registered, loads the part modeler (the services), the modules a user
// names and the scenario commands, then runs a scenario through those
// commands, acting as the framework for the commands a scenario makes by
// name. Usage and exit statuses: kUsage below.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKOutputFile.h"
#include "VOKDictionary.h"
#include "VOKFrameworkTrace.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKObject.h"
#include "VOKPathElementAgent.h"
#include "VOKRuntimeProbe.h"
#include "VOKScenario.h"
#include "VOKScenarioCommands.h"
#include "VOKSequence.h"
#include "VOKStepGuard.h"
#include "VOKTextFormat.h"
#include "VOKWbSession.h"
#include "VOKWorkbenchHost.h"

// The bundled scenario (generated from host/scenarios/).
extern const char* const kVOKBundledScenarioName;
extern const char* const kVOKBundledScenarioText;

namespace vok::host {

namespace {

using vok::scenario::LineNumber;
using vok::scenario::Printable;
using vok::scenario::Step;
using vok::scenario::Verb;
using vok::host::WorkbenchHooks;
using vok::host::WorkbenchHost;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;      // a module could not be loaded or registered incompletely, or a step failed
constexpr int kExitBadInput = 2;    // bad usage or a bad scenario: nothing of it ran
constexpr int kExitLeft = 3;        // objects of the model were left alive
constexpr int kExitNoMemory = 4;    // out of memory
constexpr int kExitUnexpected = 5;  // an exception nothing expected

constexpr std::uint64_t kDefaultMaxBytes = 64ull << 20;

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

// The seven interfaces the module declares, and its factories.
constexpr const char* kInterfaces[] = {
    "VOKIVOKMmrLgcl3DShpWksAddin", "VOKIVOKMmrLgcl3DShpWksConfiguration", "VOKIMmiTemporaryVisProperties",
    "VOKIMmiUseFeatureAgentServices", "VOKIMmiUseUpdateComServices", "VOKIPrtWksAddin", "VOKIPrtWksConfiguration",
};
constexpr const char* kUpdateFactory = "VOKPrtUpdateCom";
constexpr const char* kServicesLateType = VOKMmrUIUseServicesLateType;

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
// the sequence diagram takes the standard output.
std::ostream* g_report = &std::cout;
std::ostream& Report() { return *g_report; }

// Dictionary factories hand their object back as a VOKBaseUnknown*.
VOKCommand* AsCommand(void* made) { return dynamic_cast<VOKCommand*>(static_cast<VOKBaseUnknown*>(made)); }

// --- Command line ------------------------------------------------------------------

// Parses the command line; an exit status when the program must stop.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
  auto bad = [](const std::string& why) {
    std::cerr << "vokhost: " << why << '\n' << kUsage;
    return std::optional<int>(kExitBadInput);
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::string name = arg, value;
      bool inlineValue = false;
      if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inlineValue = true;
      }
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
      } else if (name == "--max-bytes") {
        if (!takeValue()) return bad("--max-bytes needs a number of bytes");
        long n = 0;
        if (!vok::scenario::ParseInteger(value, 1, 999'999'999'999L, n))
          return bad("--max-bytes needs a whole number of bytes from 1 to 999999999999, got '" + value + "'");
        o.maxBytes = static_cast<std::uint64_t>(n);
      } else if (name == "--max-load-bytes") {
        if (!takeValue()) return bad("--max-load-bytes needs a number of bytes");
        long n = 0;
        if (!vok::scenario::ParseInteger(value, 1, 999'999'999'999L, n))
          return bad("--max-load-bytes needs a whole number of bytes from 1 to 999999999999, got '" + value + "'");
        o.maxLoadBytes = static_cast<std::uint64_t>(n);
      } else {
        return bad("unknown option '" + Printable(arg) + "'");
      }
      continue;
    }
    if (o.file) return bad("one scenario file at most ('" + Printable(*o.file) + "' and '" + Printable(arg) + "' given)");
    o.file = arg;
  }
  if ((o.record || o.port || o.listen != "127.0.0.1") && !o.serve)
    return bad("--port, --listen and --record go with --serve");
  if (o.serve && o.file && *o.file == "-") return bad("--serve reads no scenario from the standard input");
  if (o.check && (o.serve || o.file)) return bad("--check takes the recorded session alone");
  return std::nullopt;
}

// --- Scenario text -------------------------------------------------------------------

// The whole content of `f`, at most `maxBytes`; false with the reason. The
// file's identity goes to `identity`.
bool ReadAll(std::FILE* f, std::uint64_t maxBytes, std::string& text, std::string& error,
             std::optional<FileIdentity>& identity) {
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0) {
    identity = FileIdentity{st.st_dev, st.st_ino};
    if (S_ISDIR(st.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      error = "larger than " + std::to_string(maxBytes) + " bytes (--max-bytes raises the limit)";
      return false;
    }
  }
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
  if (std::ferror(f)) {
    error = std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

// The scenario's text, the name its messages use and the identity of its
// file; false (reported) when it cannot be read.
bool ReadScenario(const Options& o, std::string& name, std::string& text, std::optional<FileIdentity>& identity) {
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
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Options recordedOptions;
  std::streambuf* quiet = std::cout.rdbuf(nullptr);
  std::optional<int> stop = ParseOptions(static_cast<int>(argv.size()), argv.data(), recordedOptions);
  std::cout.rdbuf(quiet);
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
  if (stoppedAt)
    std::cerr << vok::scenario::Describe(name, {stoppedAt, "reading stopped after " + std::to_string(errors.size()) +
                                                               " errors"})
              << '\n';
  std::cerr << "vokhost: " << errors.size() << " error(s) in " << name << "; nothing was run\n";
}

// --- Modules -------------------------------------------------------------------------

bool ShowInterface(const VOKMetaClass* meta, bool registeredById) {
  const VOKMetaClass* base = meta->GetBaseMetaClass();
  auto shown = [](const char* text) { return text ? Printable(text) : std::string("none"); };
  Report() << "  interface " << shown(meta->GetClassName()) << " " << VOKGuidText(meta->GetClassId()) << ", base "
           << (base ? shown(base->GetClassName()) : "none") << ", framework " << shown(meta->GetFWname())
            << (registeredById ? "" : ", NOT registered under its identifier") << '\n';
  return registeredById;
}

// One interface as the dictionary knows it; false when it is missing.
bool ShowInterface(const char* name) {
  const info_dic* entry = VOKFindDictionaryEntry(name);
  auto* meta = entry ? static_cast<const VOKMetaClass*>(entry->object) : nullptr;
  if (!meta || !entry->classId) {
    Report() << "  interface " << name << ": not in the dictionary\n";
    return false;
  }
  return ShowInterface(meta, VOKFillDictionary::Find(*entry->classId) == meta);
}

bool ShowFactory(const char* name) {
  bool found = VOKFillDictionary::FindFactory(name) != nullptr;
  Report() << "  factory " << Printable(name) << (found ? "" : ": not registered") << '\n';
  return found;
}

// The module being loaded, for the ends of the program no caller sees: an
// initializer of the module that calls exit, or one whose exception escapes
// the loader. Printable, fixed storage: read by the exit handler.
char g_loading[512];
volatile std::sig_atomic_t g_isLoading = 0;

class Loading {
 public:
  explicit Loading(const std::string& name) {
    std::string shown = Printable(name).substr(0, sizeof g_loading - 1);
    std::memcpy(g_loading, shown.c_str(), shown.size() + 1);
    g_isLoading = 1;
  }
  ~Loading() { g_isLoading = 0; }
  Loading(const Loading&) = delete;
  Loading& operator=(const Loading&) = delete;
};

void WriteError(const char* text) {
  ssize_t ignored = ::write(2, text, std::strlen(text));
  (void)ignored;
}

// Registered with atexit and at_quick_exit: an exit while a module loads is
// that module ending the program, which says so and fails; every exit leaves
// no temporary diagram behind.
void AtExit() {
  OutputFile::DiscardAtExit();
  if (!g_isLoading) return;
  std::fflush(stdout);
  WriteError("vokhost: cannot load module ");
  WriteError(g_loading);
  WriteError(": it ended the program while it was being loaded (an initializer called exit); nothing was run\n");
  ::_exit(kExitFailed);
}

// What ends the program when a module's initializer throws: the exception
// passed through the system's loader, whose state is unknown, so the process
// ends at once, naming the module and the exception.
[[noreturn]] void LoadingThrew(const char* what) {
  OutputFile::DiscardAtExit();
  Report().flush();
  std::fflush(stdout);
  WriteError("vokhost: cannot load module ");
  WriteError(g_loading);
  WriteError(": an exception escaped its initialization");
  if (what) {
    WriteError(": ");
    WriteError(Printable(what).c_str());
  }
  WriteError("; nothing was run\n");
  ::_exit(kExitFailed);
}

// Loads a module by name and tells how many registration functions its
// module object called; false (with a message) when it cannot be loaded.
bool LoadModule(const std::string& name) {
  if (!VOKModuleLoader::IsModuleName(name.c_str())) {
    std::cerr << "vokhost: cannot load module " << Printable(name)
              << ": invalid module name (letters, digits, '_', '.' and '-'; never a path)\n";
    return false;
  }
  std::vector<std::string> folders = VOKModuleLoader::SearchPath();
  const std::string file = "lib" + name + ".so";
  bool present = std::any_of(folders.begin(), folders.end(),
                             [&](const std::string& f) { return ::access((f + "/" + file).c_str(), R_OK) == 0; });
  if (!present) {
    std::cerr << "vokhost: cannot load module " << name << ": " << file << " is in none of the folders searched:\n";
    for (const std::string& f : folders) std::cerr << "  " << Printable(f) << '\n';
    std::cerr << "  (VOK_MODULE_PATH, a list of folders separated by ':', is searched first)\n";
    return false;
  }
  std::vector<const VOKOMModule*> before = VOKOMModule::Modules();
  VOKModuleLoader::Result r;
  {
    Loading loading(name);
    try {
      r = VOKModuleLoader::Load(name.c_str());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      LoadingThrew(e.what());
    } catch (...) {
      LoadingThrew(nullptr);
    }
  }
  if (!r.handle) {
    std::cerr << "vokhost: cannot load module " << name << ": " << Printable(r.error) << '\n';
    return false;
  }
  if (!r.failedEntries.empty()) {
    // Loaded, but some of what it registers is missing: nothing is run on it.
    for (const std::string& failed : r.failedEntries)
      std::cerr << "vokhost: module " << Printable(name) << ": " << Printable(failed) << '\n';
    std::cerr << "vokhost: module " << Printable(name) << " loaded with " << r.failedEntries.size()
              << " failed registration entr" << (r.failedEntries.size() == 1 ? "y" : "ies")
              << "; nothing was run\n";
    return false;
  }
  int calls = 0, modules = 0;
  for (const VOKOMModule* m : VOKOMModule::Modules()) {
    if (std::find(before.begin(), before.end(), m) != before.end()) continue;
    ++modules;
    for (const VOKOMModule::Call& c : m->Calls()) calls += c.result == m ? 1 : 0;
  }
  Report() << "module " << name << ": loaded; " << modules << " module object(s), " << calls
           << " registration function(s) called\n";
  // No takeover: what another module holds stays its own, and a module that
  // tried to take it over fails the run.
  std::vector<VOKRefusedRegistration> refused = VOKFillDictionary::TakeRefused();
  if (refused.empty()) return true;
  Report().flush();
  for (const VOKRefusedRegistration& r : refused) {
    std::cerr << "vokhost: module " << name << ": " << r.kind << " " << Printable(r.name) << " refused: "
              << (r.holder.empty() ? std::string("code outside any loaded file") : Printable(r.holder))
              << " holds it";
    if (r.refused != file) std::cerr << " (registered from " << Printable(r.refused) << ")";
    std::cerr << '\n';
  }
  return false;
}

// A user's module: loaded, then what it added to the dictionary shown.
bool LoadUserModule(const std::string& name) {
  std::vector<const VOKMetaClass*> metasBefore = VOKFillDictionary::MetaClasses();
  std::vector<std::string> factoriesBefore = VOKFillDictionary::FactoryNames();
  if (!LoadModule(name)) return false;
  bool any = false;
  for (const VOKMetaClass* meta : VOKFillDictionary::MetaClasses())
    if (std::find(metasBefore.begin(), metasBefore.end(), meta) == metasBefore.end()) {
      ShowInterface(meta, true);
      any = true;
    }
  for (const std::string& f : VOKFillDictionary::FactoryNames())
    if (!std::binary_search(factoriesBefore.begin(), factoriesBefore.end(), f)) {
      ShowFactory(f.c_str());
      any = true;
    }
  if (!any) Report() << "  nothing registered in the dictionary\n";
  return true;
}

// Modules are looked for next to the program, and in the installed layout in
// the library folder beside it.
void ExtendSearchPath() {
  std::vector<std::string> folders = VOKModuleLoader::SearchPath();
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<std::size_t>(n));
    folders.push_back(path.substr(0, path.rfind('/')) + "/" VOK_HOST_MODULE_DIR);
  }
  VOKModuleLoader::SetSearchPath(folders);
}

// The number of single-byte insertions, deletions and substitutions that
// turn `a` into `b`, letters compared regardless of case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  };
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "; did you mean 'X'?" with the registered factory nearest to `name` (not
// one of the host's own), when one is near enough to be a misspelling; "".
std::string DidYouMean(const std::string& name) {
  std::string best;
  std::size_t bestDistance = std::max<std::size_t>(2, name.size() / 4) + 1;
  for (const std::string& f : VOKFillDictionary::FactoryNames()) {
    if (vok::scenario::IsReservedFactory(f)) continue;
    std::size_t d = EditDistance(name, f);
    if (d < bestDistance) bestDistance = d, best = f;
  }
  return best.empty() ? std::string() : "; did you mean '" + Printable(best) + "'?";
}

// --- The run ---------------------------------------------------------------------------

class Run {
 public:
  Run(void* session, Sequence* sequence) : session_(session), sequence_(sequence) {
    if (sequence_) VOKFrameworkTrace::Install(&FrameworkEvent, this);
  }
  ~Run() {
    if (sequence_) VOKFrameworkTrace::Uninstall();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Runs one step; false with `error` when it failed.
  bool Step(const vok::scenario::Step& step, std::string& error) {
    line_ = step.line;
    if (sequence_) sequence_->Note("line " + std::to_string(step.line) + ": " + step.text);
    switch (step.verb) {
      case Verb::Part:
      case Verb::Body:
      case Verb::Feature:
      case Verb::Publish:
      case Verb::Edit:
      case Verb::Modify:
      case Verb::Load:
      case Verb::Export:
      case Verb::Describe:
      case Verb::Pad:
      case Verb::Pocket:
      case Verb::Hole:
      case Verb::Fillet:
      case Verb::Chamfer:
      case Verb::Set: return RunStep(vok::scenario::kModelFactory, &step, nullptr, error);
      case Verb::Update: return RunUpdate(step, error);
      case Verb::Command: return RunCommand(step, error);
      case Verb::Drop:
        if (step.ofCommand) return EndCommand(step.args[0], error);
        [[fallthrough]];
      default: return RunAgentStep(step, error);
    }
  }

  // What the last agent step reported of its agent's value.
  const vok::scenario::StepCall::Verdict& LastVerdict() const { return verdict_; }
  // The commands kept alive, in order of making.
  std::vector<std::pair<std::string, VOKCommand*>> LiveCommands() const {
    std::vector<std::pair<std::string, Live>> all(live_.begin(), live_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.made < b.second.made; });
    std::vector<std::pair<std::string, VOKCommand*>> out;
    for (const auto& [name, l] : all) out.emplace_back(name, l.command);
    return out;
  }

  // Ends the commands still alive, last made first, and says so.
  void EndAll() {
    std::vector<std::pair<std::string, Live>> all(live_.begin(), live_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.made > b.second.made; });
    for (const auto& [name, l] : all) {
      Report() << "end: command " << name << " (line " << l.line << ") still alive: ended by the host\n";
      std::string ignored;
      EndCommand(name, ignored);
    }
  }

 private:
  struct Live {
    VOKCommand* command = nullptr;  // one reference
    LineNumber line = 0;
    std::uint64_t made = 0;
  };

  static void FrameworkEvent(void* cookie, const char* event, const void* object) {
    auto* self = static_cast<Run*>(cookie);
    if (std::strcmp(event, VOKFrameworkEvents::RequestDelayedDestruction) != 0) return;
    auto it = self->participants_.find(object);
    if (it != self->participants_.end() && !self->ending_)
      self->sequence_->Call(it->second, Sequence::kFramework, "RequestDelayedDestruction");
  }

  void Caller(const std::string& participant, const std::string& prefix = {}) {
    if (sequence_) sequence_->SetCaller(participant, prefix);
  }
  void Call(const std::string& from, const std::string& to, const std::string& text) {
    if (sequence_) sequence_->Call(from, to, text);
  }
  void Answer(const std::string& from, const std::string& to, const std::string& text) {
    if (sequence_) sequence_->Answer(from, to, text);
  }

  // Runs one step through the command its factory makes; false with `error`.
  bool RunStep(const char* factory, const vok::scenario::Step* step, VOKPathElementAgent* agent, std::string& error,
               std::string* outcome = nullptr, bool reportOnlyIfRan = false) {
    vok::scenario::StepCall call;
    call.session = session_;
    call.step = step;
    call.agent = agent;
    call.reportOnlyIfRan = reportOnlyIfRan;
    verdict_ = {};
    VOKCommand* command = AsCommand(VOKFillDictionary::CreateByName(factory, call.Pass()));
    if (!command) {
      error = std::string("cannot make command ") + factory + " by name";
      return false;
    }
    // The command requests its own delayed destruction; draining destroys it.
    VOKStatusChangeRC rc = command->Activate(AsCommand(session_), nullptr);
    VOKCommandManager::Drain();
    if (outcome) *outcome = call.outcome;
    verdict_ = call.verdict;
    if (rc != VOKStatusChangeRCCompleted) error = call.error.empty() ? "the step failed" : call.error;
    return rc == VOKStatusChangeRCCompleted;
  }

  // What the framework and the agent's owner say to an agent in a step.
  static std::string AgentCall(const vok::scenario::Step& s) {
    const auto& a = s.args;
    std::string modifier = a.size() > 2 ? ", " + a[2] : "";
    switch (s.verb) {
      case Verb::Agent: return "new " + std::string(a[1] == "import" ? "VOKFeatureImportAgent" : "VOKFeatureAgent") +
                               (a.size() > 2 ? " (functional)" : "");
      case Verb::Pick: return "DecodeNotification(pick " + a[1] + modifier + ")";
      case Verb::Acquire: return "AcquirePath(" + a[1] + modifier + ")";
      case Verb::Select: return "SetValueToSelect(" + a[1] + ")";
      case Verb::SelectList: return "SetListOfValuesToSelect(" + std::to_string(a.size() - 1) + " path(s))";
      case Verb::AppId: return "SetImportApplicativeId(" + a[1] + ")";
      case Verb::Created: return "HowManyElementsCreated(" + a[1] + ")";
      case Verb::Tree: return a[1] == "on" ? "EnableTreeSelection()" : "DisableTreeSelection()";
      case Verb::Drop: return "Release";
      default: return s.text;
    }
  }

  // An agent step on a scenario agent or on a command's dialog agent.
  bool RunAgentStep(const vok::scenario::Step& step, std::string& error) {
    const std::string& name = step.args[0];
    std::string owner(Sequence::kScenario);
    VOKCommand* command = nullptr;
    VOKPathElementAgent* agent = nullptr;
    if (step.ofCommand) {
      std::string_view commandName, agentName;
      vok::scenario::SplitCommandAgent(name, commandName, agentName);
      auto it = live_.find(std::string(commandName));
      if (it == live_.end()) {
        error = NotAlive(std::string(commandName));
        return false;
      }
      command = it->second.command;
      agent = command->FindDialogAgent(std::string(agentName).c_str());
      if (!agent) {
        error = "command " + std::string(commandName) + " has no dialog agent " + std::string(agentName);
        std::vector<std::string> agents = command->DialogAgentNames();
        if (agents.empty()) error += " (it has none)";
        for (std::size_t i = 0; i < agents.size(); ++i)
          error += (i ? ", " : "; its dialog agents: ") + Printable(agents[i]);
        return false;
      }
      owner = commandName;
    }
    bool fromFramework = step.verb == Verb::Pick || step.verb == Verb::Acquire;
    const std::string& from = fromFramework ? std::string(Sequence::kFramework) : owner;
    Call(from, name, AgentCall(step));
    Caller(name);
    // The command may end during the step (valued, it is done): our own
    // reference keeps it, and its agents, until the step is over.
    if (command) command->AddRef();
    std::string outcome;
    bool ok = RunStep(vok::scenario::kSelectionFactory, &step, agent, error, &outcome);
    if (command) {
      bool ended = command->IsLogicallyDead();
      if (ended) Forget(std::string(owner), "it ended during the step at line " + std::to_string(step.line));
      command->Release();
      if (ended) Report() << "   command " << owner << " ended\n";
    }
    if (ok && step.verb == Verb::Drop) {
      if (sequence_) sequence_->NoteOver(name, "destroyed");
    } else if (ok && step.verb != Verb::Tree) {
      Answer(name, from, outcome);
    }
    return ok;
  }

  // The update: the module's update command made by name, activated, drained.
  bool RunUpdate(const vok::scenario::Step& step, std::string& error) {
    VOKString part(step.args.empty() ? std::string() : step.args[0]);
    Caller(kUpdateFactory);
    Call(std::string(Sequence::kFramework), kUpdateFactory,
         "made by name (" + (step.args.empty() ? std::string("the edited part") : step.args[0]) + ")");
    VOKCommand* update =
        AsCommand(VOKFillDictionary::CreateByName(kUpdateFactory, step.args.empty() ? nullptr : &part));
    if (!update) {
      error = "cannot make VOKPrtUpdateCom by name";
      return false;
    }
    participants_[static_cast<const void*>(static_cast<const VOKBaseUnknown*>(update))] = kUpdateFactory;
    Call(std::string(Sequence::kFramework), kUpdateFactory, "Activate");
    VOKStatusChangeRC rc = update->Activate(AsCommand(session_), nullptr);
    int destroyed = VOKCommandManager::Drain();
    participants_.clear();
    if (sequence_) sequence_->NoteOver(kUpdateFactory, "destroyed");
    Report() << "   VOKPrtUpdateCom made by name, activated (" << static_cast<int>(rc) << "), " << destroyed
              << " command(s) destroyed\n";
    return RunStep(vok::scenario::kUpdateReportFactory, nullptr, nullptr, error);
  }

  // `command <factory> [<part>]`: any command made by name, activated and
  // drained; one that is still alive afterwards is kept under its factory's name.
  bool RunCommand(const vok::scenario::Step& step, std::string& error) {
    const std::string& name = step.args[0];
    if (live_.count(name)) {
      Report() << "   the earlier " << name << " (line " << live_[name].line << ") is ended first\n";
      if (!EndCommand(name, error)) return false;
    }
    VOKString part(step.args.size() > 1 ? step.args[1] : std::string());
    Caller(name, name + ".");
    Call(std::string(Sequence::kFramework), name,
         "made by name" + (step.args.size() > 1 ? " (" + step.args[1] + ")" : std::string()));
    auto* made = static_cast<VOKBaseUnknown*>(
        VOKFillDictionary::CreateByName(name.c_str(), step.args.size() > 1 ? &part : nullptr));
    if (!made) {
      error = "the factory " + name + " made nothing";
      return false;
    }
    auto* command = dynamic_cast<VOKCommand*>(made);
    if (!command) {
      error = "the factory " + name + " made a " + made->IsA() + ", not a command";
      made->Release();
      return false;
    }
    const void* key = static_cast<const VOKBaseUnknown*>(command);
    participants_[key] = name;
    Call(std::string(Sequence::kFramework), name, "Activate");
    // Our own reference for the activation, besides the factory's (which the
    // command hands over if it requests its delayed destruction).
    command->AddRef();
    VOKStatusChangeRC rc;
    try {
      rc = command->Activate(nullptr, nullptr);
    } catch (...) {
      VOKCommandManager::Drain();
      if (!command->IsLogicallyDead()) command->Release();
      command->Release();
      participants_.erase(key);
      throw;
    }
    VOKCommandManager::Drain();
    bool ended = command->IsLogicallyDead();
    command->Release();
    Report() << "   " << name << " made by name, activated (" << static_cast<int>(rc) << ")";
    if (ended) {
      participants_.erase(key);
      ended_[name] = "it ended after its activation at line " + std::to_string(step.line);
      if (sequence_) sequence_->NoteOver(name, "destroyed");
      Report() << ", ended\n";
    } else {
      live_[name] = {command, step.line, ++made_};
      Report() << "; it stays alive (its dialog agents are " << name << ".<agent>)\n";
    }
    Caller(std::string(Sequence::kScenario));
    return RunStep(vok::scenario::kUpdateReportFactory, nullptr, nullptr, error, nullptr, true);
  }

  // Ends a command kept alive: it requests its delayed destruction (taking
  // over our reference) and the queue is drained.
  bool EndCommand(const std::string& name, std::string& error) {
    auto it = live_.find(name);
    if (it == live_.end()) {
      error = NotAlive(name);
      return false;
    }
    VOKCommand* command = it->second.command;
    Call(std::string(Sequence::kFramework), name, "RequestDelayedDestruction");
    Caller(name);
    Forget(name, "it was ended at line " + std::to_string(line_));
    ending_ = true;
    command->RequestDelayedDestruction();
    ending_ = false;
    VOKCommandManager::Drain();
    if (sequence_) sequence_->NoteOver(name, "destroyed");
    Report() << "   command " << name << " ended\n";
    return true;
  }

  // Why a command named by a step is not alive: where it ended.
  std::string NotAlive(const std::string& name) const {
    auto it = ended_.find(name);
    return "command " + name + " is not alive: " +
           (it == ended_.end() ? std::string("it was never made") : it->second);
  }

  // The command is no longer alive; `how` says where it ended.
  void Forget(const std::string& name, std::string how) {
    auto it = live_.find(name);
    if (it == live_.end()) return;
    ended_[name] = std::move(how);
    participants_.erase(static_cast<const void*>(static_cast<const VOKBaseUnknown*>(it->second.command)));
    live_.erase(it);
  }

  void* session_;
  Sequence* sequence_;
  std::unordered_map<std::string, Live> live_;
  std::unordered_map<std::string, std::string> ended_;  // commands no longer alive: where they ended
  LineNumber line_ = 0;                                   // the step running
  std::uint64_t made_ = 0;
  std::unordered_map<const void*, std::string> participants_;  // commands whose requests the diagram shows
  bool ending_ = false;
  vok::scenario::StepCall::Verdict verdict_;
};

void SequenceSink(void* cookie, const std::string& line) { static_cast<Sequence*>(cookie)->Services(line); }

int Main(int argc, char** argv) {
  Options options;
  if (auto stop = ParseOptions(argc, argv, options)) return *stop;

  // The whole scenario is read and checked before anything runs.
  std::string name, text;
  std::optional<FileIdentity> identity;
  vok::workbench::Record record;
  std::string commandLine = "vokhost";
  for (int i = 1; i < argc; ++i) commandLine += " " + vok::workbench::QuoteArgument(argv[i]);
  if (options.check) {
    if (!ReadRecordedRun(options, record, name, text)) return kExitBadInput;
  } else if (!ReadScenario(options, name, text, identity)) {
    return kExitBadInput;
  }
  // The host's own factories are not a scenario's to name.
  vok::scenario::Options reading;
  reading.reservedFactories = vok::scenario::kReservedFactories;
  vok::scenario::Result scenario;
  // The workbench reads the page's lines after the scenario's, with the
  // reader that read the scenario (and keeps its text).
  std::unique_ptr<vok::scenario::Reader> reader;
  std::string initialText;
  if (options.serve || options.check) {
    if (options.serve) initialText = text;  // for the record
    reader = std::make_unique<vok::scenario::Reader>(reading);
    reader->ReadKept(std::move(text), scenario);
    if (!scenario.ok()) scenario.steps.clear();
  } else {
    scenario = vok::scenario::Read(text, reading);
  }
  std::string().swap(text);
  if (!scenario.ok()) {
    ReportErrors(name, scenario.errors, scenario.stoppedAt);
    return kExitBadInput;
  }
  // The diagram is written as the run goes, to a temporary file that takes
  // the name given only once the run is over: nothing the user named is
  // emptied or removed meanwhile, whatever ends the run.
  OutputFile diagram;
  if (options.sequence) {
    std::string error;
    if (!diagram.Open(*options.sequence, {identity ? &*identity : nullptr}, error)) {
      std::cerr << "vokhost: cannot write the sequence diagram to " << Printable(*options.sequence) << ": " << error
                << '\n';
      return kExitBadInput;
    }
    if (diagram.ToStandardOutput()) g_report = &std::cerr;
  }
  // The record likewise, and its header written at once: a record that
  // cannot be written (a full device) is found before anything is served.
  OutputFile recordFile;
  if (options.record) {
    std::string error;
    OutputFile::Refused refused{identity ? &*identity : nullptr, options.sequence ? &diagram : nullptr, "--sequence"};
    refused.standardOutput = true;
    if (!recordFile.Open(*options.record, refused, error) ||
        !recordFile.WriteNow(vok::workbench::RecordHeader(commandLine, name, initialText), error)) {
      std::cerr << "vokhost: cannot write the record " << Printable(*options.record) << ": " << error << '\n';
      return kExitBadInput;
    }
  }

  VOKProbe::EnableLedger(true);
  ExtendSearchPath();

  // The module: the registration walk runs while it is loaded.
  if (!LoadModule("VOKMecModUIUseItf")) return kExitFailed;
  bool registered = true;
  for (const char* itf : kInterfaces) registered = ShowInterface(itf) && registered;
  registered = ShowFactory(kUpdateFactory) && registered;
  if (!registered) {
    std::cerr << "vokhost: the module VOKMecModUIUseItf registered incompletely\n";
    return kExitFailed;
  }
  // The services, the user's modules, then the commands of the scenario.
  if (!LoadModule("VOKPartModeler")) return kExitFailed;
  bool services = VOKExtensions::IsKnown(kServicesLateType);
  Report() << "  services of late type " << kServicesLateType << ": " << (services ? "registered" : "missing") << '\n';
  // Its two interfaces: the publication, and the facts of its faces and edges.
  bool modeler = services && ShowInterface("VOKIPrdPublication");
  modeler = ShowInterface("VOKIPrtElementFacts") && modeler;
  if (!modeler) {
    std::cerr << "vokhost: the module VOKPartModeler registered incompletely\n";
    return kExitFailed;
  }
  std::vector<std::string> factoriesBefore = VOKFillDictionary::FactoryNames();
  for (const std::string& m : options.modules)
    if (!LoadUserModule(m)) return kExitFailed;
  std::vector<std::string> userFactories;
  for (const std::string& f : VOKFillDictionary::FactoryNames())
    if (!std::binary_search(factoriesBefore.begin(), factoriesBefore.end(), f)) userFactories.push_back(f);
  if (!LoadModule("VOKScenarioCommands")) return kExitFailed;
  // Its factories, shown but for the view's (checked alone: the report's lines are older than it).
  bool commands = true;
  for (std::string_view f : vok::scenario::kReservedFactories)
    commands = (f == vok::scenario::kViewFactory ? VOKFillDictionary::FindFactory(f.data()) != nullptr
                                                 : ShowFactory(f.data())) &&
               commands;
  if (!commands) {
    std::cerr << "vokhost: the module VOKScenarioCommands registered incompletely\n";
    return kExitFailed;
  }

  // What only the loaded modules can tell: the factories `command` lines name.
  std::vector<vok::scenario::Diagnostic> unknown;
  for (const Step& step : scenario.steps) {
    if (step.verb != Verb::Command) continue;
    const std::string& f = step.args[0];  // (the host's own were refused by the reader)
    if (!VOKFillDictionary::FindFactory(f.c_str()))
      unknown.push_back({step.line, "no factory '" + f + "' is registered" + DidYouMean(f) +
                                        " (--module loads the module of one)"});
  }
  if (!unknown.empty()) {
    ReportErrors(name, unknown, 0);
    return kExitBadInput;
  }

  Report() << "scenario " << name << ": " << scenario.steps.size() << " step(s)\n";
  std::optional<Sequence> sequence;
  // The workbench shows each action's own diagram: without --sequence the
  // diagram goes to its tap alone.
  if (options.sequence) sequence.emplace(diagram.Stream());
  else if (options.serve || options.check) sequence.emplace(nullptr);
  vok::scenario::SessionSetup setup;
  setup.out = &Report();
  setup.trace = options.trace;
  setup.maxLoadBytes = options.maxLoadBytes;
  setup.scenario = identity;
  // File tokens are relative to the scenario's folder (the current folder
  // for the bundled scenario and the standard input).
  // A recorded session's, to the record's folder (kept beside its scenario).
  const std::optional<std::string>& scenarioFile = options.check ? options.check : options.file;
  if (scenarioFile && *scenarioFile != "-")
    if (const std::size_t slash = scenarioFile->rfind('/'); slash != std::string::npos)
      setup.folder = scenarioFile->substr(0, slash + 1);
  if (sequence) {
    setup.sink = &SequenceSink;
    setup.sinkCookie = &*sequence;
  }
  void* session = VOKFillDictionary::CreateByName(vok::scenario::kSessionFactory, setup.Pass());
  if (!AsCommand(session)) {
    std::cerr << "vokhost: cannot make the scenario session\n";
    return kExitFailed;
  }
  int status = kExitOk;
  {
    Run run(session, sequence ? &*sequence : nullptr);
    for (const Step& step : scenario.steps) {
      Report() << "line " << step.line << ": " << step.text << '\n';
      std::string error;
      const bool ok = vok::host::RunStepGuarded([&](std::string& why) { return run.Step(step, why); }, error);
      if (!ok) {
        Report().flush();
        std::cerr << vok::scenario::Describe(name, {step.line, error}) << '\n';
        status = kExitFailed;
        break;
      }
    }
    if (status == kExitOk && (options.serve || options.check)) {
      WorkbenchHooks hooks{[&](const Step& s, std::string& e) { return run.Step(s, e); },
                           [&] { return run.LastVerdict(); }, [&] { return run.LiveCommands(); }};
      WorkbenchHost host(Report(), session, name, std::move(reader), scenario.steps, userFactories,
                         sequence ? &*sequence : nullptr, hooks);
      int result;
      if (options.check) {
        result = vok::workbench::Check(record, *options.check, host, Report(), std::cerr);
      } else {
        vok::workbench::ServeOptions serve;
        serve.listen = options.listen;
        serve.port = static_cast<unsigned short>(options.port);
        if (options.record) {
          serve.record = &recordFile;
          serve.recordName = Printable(*options.record);
        }
        result = vok::workbench::Serve(serve, host, Report(), std::cerr);
        // What was served is kept; a server that did not start, or a record
        // that failed, leaves FILE as it was.
        std::string error;
        if (options.record && result == 0 && !recordFile.Commit(error)) {
          Report().flush();
          std::cerr << "vokhost: cannot write the record " << Printable(*options.record) << ": " << error << '\n';
          result = 1;
        }
      }
      if (result) status = kExitFailed;
    }
    run.EndAll();
    if (sequence) {
      sequence->SetCaller(Sequence::kScenario);
      sequence->Call(Sequence::kFramework, Sequence::kScenario, "end of the scenario");
    }
    AsCommand(session)->RequestDelayedDestruction();
    VOKCommandManager::Drain();
  }
  if (options.sequence) {
    sequence.reset();
    std::string error;
    if (!diagram.Commit(error)) {
      Report().flush();
      std::cerr << "vokhost: cannot write the sequence diagram to " << Printable(*options.sequence) << ": " << error
                << '\n';
      status = status ? status : kExitFailed;
    }
  }

  std::size_t alive = VOKProbe::LiveCount();
  Report() << "objects alive: " << alive << '\n';
  if (alive) {
    Report().flush();
    std::cerr << "vokhost: objects left alive: " << VOKProbe::DescribeLiveObjects() << '\n';
    return kExitLeft;
  }
  return status;
}

// What ends the program when an exception escapes where none may (a
// destructor, a static initializer of a module): a message and a status,
// never an abort.
[[noreturn]] void Terminate() {
  int status = kExitUnexpected;
  const char* message = "vokhost: an unexpected exception ended the program\n";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      status = kExitNoMemory;
      message = "vokhost: out of memory\n";
    } catch (const std::exception& x) {
      if (g_isLoading) LoadingThrew(x.what());
    } catch (...) {
      if (g_isLoading) LoadingThrew(nullptr);
    }
  }
  OutputFile::DiscardAtExit();
  Report().flush();
  ssize_t ignored = ::write(2, message, std::strlen(message));
  (void)ignored;
  std::_Exit(status);
}

}  // namespace

}  // namespace vok::host

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG, reported as any
  // failed write, rather than ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::set_terminate(&vok::host::Terminate);
  std::atexit(&vok::host::AtExit);
  std::at_quick_exit(&vok::host::AtExit);
  try {
    return vok::host::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    vok::host::Report().flush();
    std::cerr << "vokhost: out of memory\n";
    return vok::host::kExitNoMemory;
  } catch (const std::exception& e) {
    vok::host::Report().flush();
    std::cerr << "vokhost: an unexpected exception ended the program: " << e.what() << '\n';
    return vok::host::kExitUnexpected;
  } catch (...) {
    vok::host::Report().flush();
    std::cerr << "vokhost: an unexpected exception ended the program\n";
    return vok::host::kExitUnexpected;
  }
}
