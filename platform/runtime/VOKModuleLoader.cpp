#include "VOKModuleLoader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "VOKProcessSingleton.h"
#include "internal/VOKImageLock.h"
#include "internal/VOKLiveObjects.h"
#include "internal/VOKRuntimeInternal.h"

namespace {

// A module the loader has mapped, known by its file's identity.
struct Loaded {
  std::string name;
  std::string path;
  void* handle = nullptr;
  int loads = 0;
  dev_t device = 0;
  ino_t inode = 0;
  // Mapped before the loader first opened it (the program links it): never
  // purged, since it does not go away.
  bool mappedBefore = false;
  bool unloading = false;  // its last Unload is purging it
  std::uintptr_t lo = 0, hi = 0;  // the image, measured while mapped
};

struct State {
  // Recursive: a module's static initializer may load another module.
  std::recursive_mutex mutex;
  bool initialised = false;
  std::vector<std::string> folders;
  std::vector<Loaded> modules;
};

State& state() { return VOKProcessSingleton<State>(); }

std::vector<std::string> defaultFolders() {
  std::vector<std::string> out;
  if (const char* env = std::getenv("VOK_MODULE_PATH")) {
    std::string_view rest(env);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      auto folder = rest.substr(0, colon);
      if (!folder.empty()) out.emplace_back(folder);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<std::size_t>(n));
    out.push_back(path.substr(0, path.rfind('/')));
  }
  return out;
}

// Module names are identifiers, never paths: no '/', no "..", nothing a
// caller could use to load a file outside the search path.
bool isPlainName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.' || name.front() == '-') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return name.find("..") == std::string_view::npos;
}

// The address range of the loaded image whose link map base is `base`.
struct Range {
  ElfW(Addr) base;
  std::uintptr_t lo = UINTPTR_MAX, hi = 0;
};

int collectRange(dl_phdr_info* info, std::size_t, void* data) {
  auto* r = static_cast<Range*>(data);
  if (info->dlpi_addr != r->base) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    r->lo = std::min<std::uintptr_t>(r->lo, start);
    r->hi = std::max<std::uintptr_t>(r->hi, start + ph.p_memsz);
  }
  return 1;
}

// Whether a mapped object other than the loader's own is the file
// (device, inode), or another file of that base name.
struct Mapped {
  dev_t device;
  ino_t inode;
  const char* baseName;
  bool same = false;
  std::string other;  // another file of the same name, when one is mapped
};

// Whether a mapped file named `mapped` is the module whose file is `file`
// ("lib<name>.so"): that name, or it with a version ("lib<name>.so.1.0.0"),
// which is how a program that links the module names it.
bool SameModuleFile(std::string_view mapped, std::string_view file) {
  if (mapped.substr(0, file.size()) != file) return false;
  std::string_view version = mapped.substr(file.size());
  if (version.empty()) return true;
  if (version.front() != '.' || version.size() < 2) return false;
  return std::all_of(version.begin(), version.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

int findMapped(dl_phdr_info* info, std::size_t, void* data) {
  auto* m = static_cast<Mapped*>(data);
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  struct stat st;
  if (::stat(info->dlpi_name, &st) != 0) return 0;
  if (st.st_dev == m->device && st.st_ino == m->inode) {
    m->same = true;
    return 1;
  }
  const char* slash = std::strrchr(info->dlpi_name, '/');
  if (SameModuleFile(slash ? slash + 1 : info->dlpi_name, m->baseName)) m->other = info->dlpi_name;
  return 0;
}

std::string alreadyLoaded(const std::string& name, const std::string& first, const std::string& second) {
  return "module " + name + " is already loaded from " + first + "; the copy at " + second +
         " is refused (a second copy would register the module twice)";
}

}  // namespace

namespace VOKModuleLoader {

std::vector<std::string> SearchPath() {
  auto& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.initialised) {
    s.folders = defaultFolders();
    s.initialised = true;
  }
  return s.folders;
}

void SetSearchPath(std::vector<std::string> folders) {
  auto& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.folders = std::move(folders);
  s.initialised = true;
}

bool IsModuleName(const char* moduleName) { return moduleName && isPlainName(moduleName); }

Result Load(const char* moduleName) {
  Result r;
  if (!moduleName || !isPlainName(moduleName)) {
    r.error = std::string("invalid module name \"") + (moduleName ? moduleName : "") + "\"";
    return r;
  }
  const std::string file = std::string("lib") + moduleName + ".so";
  std::string path;
  struct stat st {};
  for (const auto& folder : SearchPath()) {
    std::string candidate = folder + "/" + file;
    if (::access(candidate.c_str(), R_OK) != 0 || ::stat(candidate.c_str(), &st) != 0) continue;
    path = std::move(candidate);
    break;
  }
  if (path.empty()) {
    r.error = "module " + std::string(moduleName) + " (" + file + ") not found in the search path";
    return r;
  }

  auto& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Loaded* known = nullptr;
  for (Loaded& m : s.modules) {
    if (m.unloading && (m.name == moduleName || (m.device == st.st_dev && m.inode == st.st_ino))) {
      r.error = "module " + m.name + " is being unloaded; load it again once that is done";
      return r;
    }
    if (m.device == st.st_dev && m.inode == st.st_ino) known = &m;
    else if (m.name == moduleName) {
      r.error = alreadyLoaded(moduleName, m.path, path);
      return r;
    }
  }
  Mapped mapped{st.st_dev, st.st_ino, file.c_str(), false, {}};
  if (!known) {
    ::dl_iterate_phdr(findMapped, &mapped);
    if (!mapped.same && !mapped.other.empty()) {
      r.error = alreadyLoaded(moduleName, mapped.other, path);
      return r;
    }
    // From now on every object is recorded: an unload must know whether
    // objects of the module are alive.
    vok::runtime::trackObjects();
  }

  r.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!r.handle) {
    const char* e = ::dlerror();
    r.error = e ? e : "dlopen failed";
    return r;
  }
  r.path = path;
  if (known) {
    ++known->loads;
    return r;
  }
  Loaded m{moduleName, path, r.handle, 1, st.st_dev, st.st_ino, mapped.same, false};
  link_map* map = nullptr;
  if (::dlinfo(r.handle, RTLD_DI_LINKMAP, &map) == 0 && map) {
    Range range{map->l_addr};
    ::dl_iterate_phdr(collectRange, &range);
    if (range.hi > range.lo) m.lo = range.lo, m.hi = range.hi;
  }
  if (m.hi > m.lo)
    r.failedEntries = vok::runtime::failedRegistrations(reinterpret_cast<const void*>(m.lo),
                                                        reinterpret_cast<const void*>(m.hi));
  s.modules.push_back(std::move(m));
  return r;
}

UnloadResult Unload(void* handle) {
  UnloadResult result;
  if (!handle) {
    result.message = "no module handle";
    return result;
  }
  if (vok::runtime::HeldByThisThread()) {
    result.status = UnloadStatus::Busy;
    result.message = "an unload from inside a look-up (a factory or an extension maker) would wait for itself";
    return result;
  }
  auto& s = state();
  std::unique_lock<std::recursive_mutex> lock(s.mutex);
  auto find = [&] {
    return std::find_if(s.modules.begin(), s.modules.end(),
                        [&](const Loaded& m) { return m.handle == handle; });
  };
  auto it = find();
  if (it == s.modules.end()) {
    result.message = "not the handle of a module loaded by VOKModuleLoader::Load";
    return result;
  }
  if (it->unloading) {
    result.status = UnloadStatus::Busy;
    result.message = "module " + it->name + " is being unloaded on another thread";
    return result;
  }
  if (it->loads > 1 || it->mappedBefore || it->hi <= it->lo) {
    ::dlclose(handle);
    result.status = --it->loads > 0 ? UnloadStatus::Released : UnloadStatus::StillMapped;
    if (it->loads == 0) s.modules.erase(it);
    return result;
  }

  const auto* lo = reinterpret_cast<const void*>(it->lo);
  const auto* hi = reinterpret_cast<const void*>(it->hi);
  const std::string name = it->name;
  vok::runtime::PurgedImage purged;
  purged.lo = lo;
  purged.hi = hi;
  // The loader's lock is not held while look-ups are waited for: one of them
  // may be a factory that loads a module in turn. Meanwhile the record says
  // that the module is going.
  it->unloading = true;
  lock.unlock();
  {
    // Look-ups wait here; every one that began has ended, and what its
    // factory or maker made is in the ledger.
    vok::runtime::ImageExclusive exclusive;
    const vok::runtime::LiveInImage live = vok::runtime::liveObjectsIn(lo, hi);
    if (live.alive || live.unsettled) {
      lock.lock();
      find()->unloading = false;
      result.status = UnloadStatus::ObjectsAlive;
      if (live.alive)
        result.message = std::to_string(live.alive) + " object" + (live.alive == 1 ? " " : "s ") +
                         "of module " + name + " still alive; it stays loaded";
      else
        result.message = std::to_string(live.unsettled) + " object" +
                         (live.unsettled == 1 ? " is" : "s are") +
                         " being made on another thread and may be of module " + name +
                         "; it stays loaded (try again)";
      return result;
    }
    vok::runtime::purgeDictionary(purged);
    vok::runtime::purgeExtensions(purged);
    vok::runtime::purgeModules(purged);
    vok::runtime::purgeRetrievedClasses(purged);
  }
  // Closed after the purge and outside the image lock: the image's
  // destructors and the dynamic loader's own lock must not wait for a look-up.
  lock.lock();
  it = find();
  const std::string path = it->path;
  s.modules.erase(it);
  ::dlclose(handle);
  if (void* again = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    // Something besides the loader holds it (a library that depends on it):
    // it keeps its registrations.
    ::dlclose(again);
    purged.Restore();
    result.status = UnloadStatus::StillMapped;
    return result;
  }
  purged.Discard();
  result.status = UnloadStatus::Unloaded;
  return result;
}

}  // namespace VOKModuleLoader
