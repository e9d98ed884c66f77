// vokhost: loads the module VOKMecModUIUseItf by name, shows what it
// registered, loads the part modeler (the services) and the scenario
// commands, then runs a scenario through those commands.
//
//   vokhost [--trace] [<scenario file>]
//
// Exit status: 0 success, 1 a module or a step failed, 2 bad usage or a bad
// scenario (nothing of it ran), 3 objects of the model were left alive.
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKObject.h"
#include "VOKRuntimeProbe.h"
#include "VOKScenario.h"
#include "VOKScenarioCommands.h"

// The bundled scenario (generated from programs/scenarios/).
extern const char* const kVOKBundledScenarioName;
extern const char* const kVOKBundledScenarioText;

namespace {

using vok::scenario::Step;
using vok::scenario::Verb;

constexpr const char* kUsage =
    "usage: vokhost [--trace] [<scenario file>]\n"
    "  Runs the scenario (by default the bundled one) through the module VOKMecModUIUseItf.\n"
    "  --trace  also print every call the services receive\n";

// The seven interfaces the module declares, and its factories.
constexpr const char* kInterfaces[] = {
    "VOKIVOKMmrLgcl3DShpWksAddin", "VOKIVOKMmrLgcl3DShpWksConfiguration", "VOKIMmiTemporaryVisProperties",
    "VOKIMmiUseFeatureAgentServices", "VOKIMmiUseUpdateComServices", "VOKIPrtWksAddin", "VOKIPrtWksConfiguration",
};
constexpr const char* kModuleFactories[] = {"VOKPrtUpdateCom"};
constexpr const char* kCommandFactories[] = {VOKScn::SessionFactory, VOKScn::ModelFactory,
                                             VOKScn::SelectionFactory, VOKScn::UpdateReportFactory};

std::string GuidText(const GUID& g) {
  char b[40];
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return b;
}

// Dictionary factories hand their object back as a VOKBaseUnknown*.
VOKCommand* AsCommand(void* made) { return dynamic_cast<VOKCommand*>(static_cast<VOKBaseUnknown*>(made)); }

// Loads a module by name and tells how many registration functions its
// module object called; false (with a message) when it cannot be loaded.
bool LoadModule(const char* name) {
  std::vector<const VOKOMModule*> before = VOKOMModule::Modules();
  VOKModuleLoader::Result r = VOKModuleLoader::Load(name);
  if (!r.handle) {
    std::cerr << "vokhost: cannot load module " << name << ": " << r.error << '\n';
    return false;
  }
  int calls = 0, modules = 0;
  for (const VOKOMModule* m : VOKOMModule::Modules()) {
    bool known = false;
    for (const VOKOMModule* b : before) known = known || b == m;
    if (known) continue;
    ++modules;
    for (const VOKOMModule::Call& c : m->Calls()) calls += c.result == m ? 1 : 0;
  }
  std::cout << "module " << name << ": loaded; " << modules << " module object(s), " << calls
            << " registration function(s) called\n";
  return true;
}

// One interface as the dictionary knows it; false when it is missing.
bool ShowInterface(const char* name) {
  const info_dic* entry = VOKFindDictionaryEntry(name);
  auto* meta = entry ? static_cast<const VOKMetaClass*>(entry->object) : nullptr;
  if (!meta || !entry->classId) {
    std::cout << "  interface " << name << ": not in the dictionary\n";
    return false;
  }
  bool byId = VOKFillDictionary::Find(*entry->classId) == meta;
  const VOKMetaClass* base = meta->GetBaseMetaClass();
  std::cout << "  interface " << meta->GetClassName() << " " << GuidText(meta->GetClassId()) << ", base "
            << (base ? base->GetClassName() : "none") << ", framework "
            << (meta->GetFWname() ? meta->GetFWname() : "none")
            << (byId ? "" : ", NOT registered under its identifier") << '\n';
  return byId;
}

bool ShowFactory(const char* name) {
  bool found = VOKFillDictionary::FindFactory(name) != nullptr;
  std::cout << "  factory " << name << (found ? "" : ": not registered") << '\n';
  return found;
}

// Runs one step through the command its factory makes; false with `error`.
bool RunStep(const char* factory, void* session, const Step* step, std::string& error) {
  VOKScn::StepCall call;
  call.session = session;
  call.step = step;
  VOKCommand* command = AsCommand(VOKFillDictionary::CreateByName(factory, &call));
  if (!command) {
    error = std::string("cannot make command ") + factory + " by name";
    return false;
  }
  // The command requests its own delayed destruction; draining destroys it.
  VOKStatusChangeRC rc = command->Activate(AsCommand(session), nullptr);
  VOKCommandManager::Drain();
  if (rc != VOKStatusChangeRCCompleted) error = call.error.empty() ? "the step failed" : call.error;
  return rc == VOKStatusChangeRCCompleted;
}

// The update: the module's update command made by name, activated, drained.
bool RunUpdate(void* session, const Step& step, std::string& error) {
  VOKString part(step.args.empty() ? std::string() : step.args[0]);
  VOKCommand* update =
      AsCommand(VOKFillDictionary::CreateByName("VOKPrtUpdateCom", step.args.empty() ? nullptr : &part));
  if (!update) {
    error = "cannot make VOKPrtUpdateCom by name";
    return false;
  }
  VOKStatusChangeRC rc = update->Activate(AsCommand(session), nullptr);
  int destroyed = VOKCommandManager::Drain();
  std::cout << "   VOKPrtUpdateCom made by name, activated (" << static_cast<int>(rc) << "), " << destroyed
            << " command(s) destroyed\n";
  return RunStep(VOKScn::UpdateReportFactory, session, nullptr, error);
}

const char* FactoryFor(Verb verb) {
  switch (verb) {
    case Verb::Part:
    case Verb::Body:
    case Verb::Feature:
    case Verb::Publish:
    case Verb::Edit:
    case Verb::Modify: return VOKScn::ModelFactory;
    case Verb::Update: return nullptr;
    default: return VOKScn::SelectionFactory;
  }
}

// The whole content of `path`; false with the system's reason.
bool ReadFile(const std::string& path, std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  bool failed = std::ferror(f) != 0;
  int code = errno;
  std::fclose(f);
  if (failed) error = std::strerror(code ? code : EIO);
  return !failed;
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

}  // namespace

int main(int argc, char** argv) {
  bool trace = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--trace") {
      trace = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "vokhost: unknown option '" << arg << "'\n" << kUsage;
      return 2;
    } else if (!file.empty()) {
      std::cerr << "vokhost: one scenario file at most ('" << file << "' and '" << arg << "' given)\n" << kUsage;
      return 2;
    } else {
      file = arg;
    }
  }

  // The whole scenario is read and checked before anything runs.
  std::string name = file.empty() ? kVOKBundledScenarioName : file;
  std::string text, error;
  if (file.empty()) {
    text = kVOKBundledScenarioText;
  } else {
    if (!ReadFile(file, text, error)) {
      std::cerr << file << ": cannot read the scenario: " << error << '\n';
      return 2;
    }
  }
  vok::scenario::Result scenario = vok::scenario::Read(text);
  if (!scenario.ok()) {
    for (const auto& e : scenario.errors) std::cerr << vok::scenario::Describe(name, e) << '\n';
    std::cerr << "vokhost: " << scenario.errors.size() << " error(s) in " << name << "; nothing was run\n";
    return 2;
  }

  VOKProbe::EnableLedger(true);
  ExtendSearchPath();

  // The module: the registration walk runs while it is loaded.
  if (!LoadModule("VOKMecModUIUseItf")) return 1;
  bool registered = true;
  for (const char* itf : kInterfaces) registered = ShowInterface(itf) && registered;
  for (const char* f : kModuleFactories) registered = ShowFactory(f) && registered;
  if (!registered) {
    std::cerr << "vokhost: the module VOKMecModUIUseItf registered incompletely\n";
    return 1;
  }
  // The services, then the commands written against the module.
  if (!LoadModule("VOKPartModeler")) return 1;
  bool services = VOKExtensions::IsKnown("VOKMmrUIUseServices");
  std::cout << "  services of late type VOKMmrUIUseServices: " << (services ? "registered" : "missing") << '\n';
  if (!services || !ShowInterface("VOKIPrdPublication")) {
    std::cerr << "vokhost: the module VOKPartModeler registered incompletely\n";
    return 1;
  }
  if (!LoadModule("VOKScenarioCommands")) return 1;
  bool commands = true;
  for (const char* f : kCommandFactories) commands = ShowFactory(f) && commands;
  if (!commands) {
    std::cerr << "vokhost: the module VOKScenarioCommands registered incompletely\n";
    return 1;
  }

  std::cout << "scenario " << name << ": " << scenario.steps.size() << " step(s)\n";
  VOKScn::SessionSetup setup;
  setup.out = &std::cout;
  setup.trace = trace;
  void* session = VOKFillDictionary::CreateByName(VOKScn::SessionFactory, &setup);
  if (!AsCommand(session)) {
    std::cerr << "vokhost: cannot make the scenario session\n";
    return 1;
  }
  int status = 0;
  for (const Step& step : scenario.steps) {
    std::cout << "line " << step.line << ": " << step.text << '\n';
    std::string error;
    const char* factory = FactoryFor(step.verb);
    bool ok = factory ? RunStep(factory, session, &step, error) : RunUpdate(session, step, error);
    if (!ok) {
      std::cerr << vok::scenario::Describe(name, {step.line, error}) << '\n';
      status = 1;
      break;
    }
  }
  AsCommand(session)->RequestDelayedDestruction();
  VOKCommandManager::Drain();

  std::size_t alive = VOKProbe::LiveCount();
  std::cout << "objects alive: " << alive << '\n';
  if (alive) {
    std::cerr << "vokhost: objects left alive: " << VOKProbe::DescribeLiveObjects() << '\n';
    return 3;
  }
  return status;
}
