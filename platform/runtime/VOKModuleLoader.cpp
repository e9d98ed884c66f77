#include "VOKModuleLoader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "VOKRuntimeInternal.h"

namespace {

struct State {
  std::mutex mutex;
  bool initialised = false;
  std::vector<std::string> folders;
};

State& state() {
  static auto* s = new State;
  return *s;
}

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

int collect(dl_phdr_info* info, std::size_t, void* data) {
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

}  // namespace

namespace VOKModuleLoader {

std::vector<std::string> SearchPath() {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.initialised) {
    s.folders = defaultFolders();
    s.initialised = true;
  }
  return s.folders;
}

void SetSearchPath(std::vector<std::string> folders) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.folders = std::move(folders);
  s.initialised = true;
}

Result Load(const char* moduleName) {
  Result r;
  if (!moduleName || !isPlainName(moduleName)) {
    r.error = std::string("invalid module name \"") + (moduleName ? moduleName : "") + "\"";
    return r;
  }
  const std::string file = std::string("lib") + moduleName + ".so";
  for (const auto& folder : SearchPath()) {
    std::string path = folder + "/" + file;
    if (::access(path.c_str(), R_OK) != 0) continue;
    r.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!r.handle) {
      const char* e = ::dlerror();
      r.error = e ? e : "dlopen failed";
      return r;
    }
    r.path = std::move(path);
    return r;
  }
  r.error = "module " + std::string(moduleName) + " (" + file + ") not found in the search path";
  return r;
}

bool Unload(void* handle) {
  if (!handle) return false;
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
  Range range{map->l_addr};
  ::dl_iterate_phdr(collect, &range);
  std::string name = map->l_name ? map->l_name : "";
  if (::dlclose(handle) != 0) return false;
  // Still mapped (another reference or a dependency): nothing to forget.
  if (void* again = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    ::dlclose(again);
    return true;
  }
  if (range.hi > range.lo) {
    auto lo = reinterpret_cast<const void*>(range.lo), hi = reinterpret_cast<const void*>(range.hi);
    VOKRuntime::detail::purgeDictionary(lo, hi);
    VOKRuntime::detail::purgeExtensions(lo, hi);
    VOKRuntime::detail::purgeModules(lo, hi);
  }
  return true;
}

}  // namespace VOKModuleLoader
