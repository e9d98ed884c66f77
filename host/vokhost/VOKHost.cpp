// vokhost: loads the module VOKMecModUIUseItf by name, shows what it
// registered, loads the part modeler (the services), the modules a user
// names and the scenario commands, then runs a scenario through those
// commands, acting as the framework for the commands a scenario makes by
// name. Usage and exit statuses: VOKHostOptions.
//
// The program's parts: its options and texts (VOKHostOptions), the modules
// (VOKHostModules), the run of the steps (VOKHostRun), the workbench host
// that runs a page's lines on the same run (VOKWorkbenchHost), and this
// file's main, which puts them together.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKHostModules.h"
#include "VOKHostOptions.h"
#include "VOKHostRun.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKOMModule.h"
#include "VOKObject.h"
#include "VOKOutputFile.h"
#include "VOKRuntimeProbe.h"
#include "VOKScenario.h"
#include "VOKScenarioCommands.h"
#include "VOKSequence.h"
#include "VOKStepGuard.h"
#include "VOKWbSession.h"
#include "VOKWorkbenchHost.h"

namespace vok::host {

namespace {

using vok::scenario::Printable;
using vok::scenario::Step;
using vok::scenario::Verb;

constexpr const char* kServicesLateType = VOKMmrUIUseServicesLateType;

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
    if (diagram.ToStandardOutput()) ReportTo(std::cerr);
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
    std::unique_ptr<HostRun> run = MakeRun(session, sequence ? &*sequence : nullptr);
    for (const Step& step : scenario.steps) {
      Report() << "line " << step.line << ": " << step.text << '\n';
      std::string error;
      const bool ok = vok::host::RunStepGuarded([&](std::string& why) { return run->Step(step, why); }, error);
      if (!ok) {
        Report().flush();
        std::cerr << vok::scenario::Describe(name, {step.line, error}) << '\n';
        status = kExitFailed;
        break;
      }
    }
    if (status == kExitOk && (options.serve || options.check)) {
      WorkbenchHost host(*run, name, std::move(reader), scenario.steps, userFactories);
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
    run->EndAll();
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
      if (ModuleLoading()) LoadingThrew(x.what());
    } catch (...) {
      if (ModuleLoading()) LoadingThrew(nullptr);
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
