#pragma once
// Loads modules by name from a search path.
#include <string>
#include <vector>

#include "VOKRuntimeExport.h"

namespace VOKModuleLoader {

struct Result {
  void* handle = nullptr;  // null on failure
  std::string path;        // the file loaded
  std::string error;       // why it failed
};

// Folders searched, in order. Initially the folders of the environment
// variable VOK_MODULE_PATH (colon-separated), then the folder of the running
// program.
ExportedByVOKObjectRuntime std::vector<std::string> SearchPath();
ExportedByVOKObjectRuntime void SetSearchPath(std::vector<std::string> folders);

// Loads lib<name>.so from the first folder that has it; its static
// initializers (and so its registration walk) run before this returns.
// A name must be a plain identifier (letters, digits, '_', '.', '-'), never a
// path. Loading an already loaded module just references it again.
ExportedByVOKObjectRuntime Result Load(const char* moduleName);

// Drops a reference obtained by Load. When the module really goes away,
// the dictionary entries and extensions that point into it are removed.
ExportedByVOKObjectRuntime bool Unload(void* handle);

}  // namespace VOKModuleLoader
