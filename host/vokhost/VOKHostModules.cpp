#include "VOKHostModules.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "VOKDictionary.h"
#include "VOKHostOptions.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKObject.h"
#include "VOKOutputFile.h"
#include "VOKScenarioCommands.h"
#include "VOKTextFormat.h"

namespace vok::host {

using vok::scenario::Printable;

const char* const kInterfaces[7] = {
    "VOKIVOKMmrLgcl3DShpWksAddin", "VOKIVOKMmrLgcl3DShpWksConfiguration", "VOKIMmiTemporaryVisProperties",
    "VOKIMmiUseFeatureAgentServices", "VOKIMmiUseUpdateComServices", "VOKIPrtWksAddin", "VOKIPrtWksConfiguration",
};

namespace {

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

}  // namespace

bool ModuleLoading() noexcept { return g_isLoading != 0; }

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


}  // namespace vok::host
