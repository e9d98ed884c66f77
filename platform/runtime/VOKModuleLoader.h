#pragma once
// Loads modules by name from a search path, and unloads them again.
#include <string>
#include <vector>

#include "VOKRuntimeExport.h"

// Module loader rules
// - A module is a library lib<name>.so found in the search path; its static
//   initializers (its registration walk) run once, when it is first mapped.
// - Loading a loaded module again references it again; each Load needs its
//   Unload. A module of the same name in another folder (another file) is
//   refused while the first is loaded: one name, one image, one set of
//   registrations.
// - The last Unload of a module purges everything the runtime keeps that
//   points into its image (dictionary entries and the meta-classes it made,
//   identifier and factory registrations, extensions, module records, the
//   classes retrieved for it) before the image is closed, with every look-up
//   held off meanwhile: a look-up on another thread either completes before
//   the purge or finds nothing of the module.
// - An Unload while objects of the module are alive (their class or late type
//   lies in its image) is refused: the module stays loaded and registered and
//   the caller keeps its reference, to try again once the objects are gone.
//   An object whose destruction by its last Release has begun counts as alive
//   until its operator delete has returned (its destructor is the module's
//   code). An object that another thread may still be constructing (one it
//   made since its last few constructions and destructions) is not looked
//   at, and refuses the Unload all the same ("being made on another thread";
//   try again): its class is not known yet.
// - No takeover: a registration under a name or identifier that another
//   module's file holds (factory, meta-class, extension) is refused and
//   recorded, never restored later (VOKFillDictionary in VOKDictionary.h);
//   the entry is free again once its module is unloaded.
// - Look-ups hold unloads off only while they run (a factory called through
//   VOKFillDictionary::CreateByName or an extension maker called by a query
//   runs under that hold). A pointer taken out of a look-up (a factory from
//   FindFactory, an entry from VOKFindDictionaryEntry) is valid until its
//   module is unloaded; hold an ImageUse while using one on a thread that may
//   race an unload.
namespace VOKModuleLoader {

// What Load did.
struct Result {
  void* handle = nullptr;  // null on failure
  std::string path;        // the file loaded
  std::string error;       // why it failed
  // The module's registration entries that threw while it was loaded
  // ("registration entry <position in its table> threw: <what>"): the
  // module is loaded (handle set) but some of its registrations are missing.
  // Filled by the load that ran the walk; empty when every entry returned.
  std::vector<std::string> failedEntries;
};

// Folders searched, in order. Initially the folders of the environment
// variable VOK_MODULE_PATH (colon-separated), then the folder of the running
// program.
ExportedByVOKObjectRuntime std::vector<std::string> SearchPath();
// Replaces the folders searched.
ExportedByVOKObjectRuntime void SetSearchPath(std::vector<std::string> folders);

// Loads lib<name>.so from the first folder that has it; its static
// initializers (and so its registration walk) run before this returns.
// A name must be a plain identifier (letters, digits, '_', '.', '-'), never a
// path. Loading an already loaded module just references it again; a
// different file of the same name while one is loaded is refused (error
// "module <name> is already loaded from <path>; ..."), and so is a module
// whose last Unload runs on another thread at that moment.
ExportedByVOKObjectRuntime Result Load(const char* moduleName);

// Whether `moduleName` is a name Load accepts: letters, digits, '_', '.' and
// '-', not starting with '.' or '-', no "..", at most 200 bytes; never a path.
ExportedByVOKObjectRuntime bool IsModuleName(const char* moduleName);

// What Unload did with the caller's reference and the image.
enum class UnloadStatus {
  Unloaded,      // the last reference: purged and unmapped
  Released,      // one reference dropped; the module stays loaded
  StillMapped,   // the last reference of the loader, but something else holds
                 // the image: it stays mapped, with its registrations
  ObjectsAlive,  // refused: objects of the module are alive; nothing changed
  Busy,          // refused: called from inside a look-up (e.g. by a factory),
                 // or the module is being unloaded on another thread
  InvalidHandle, // null, or not a handle Load returned (or already unloaded)
};

// The outcome of Unload: what it did and, when refused, why.
struct UnloadResult {
  UnloadStatus status = UnloadStatus::InvalidHandle;  // what happened
  std::string message;  // why it was refused; empty otherwise
  // True when the caller's reference was dropped.
  explicit operator bool() const noexcept {
    return status == UnloadStatus::Unloaded || status == UnloadStatus::Released ||
           status == UnloadStatus::StillMapped;
  }
};

// Drops a reference obtained by Load, following the rules above.
ExportedByVOKObjectRuntime UnloadResult Unload(void* handle);

// Holds unloads off for its scope (shared: many threads may hold it; an
// unload waits until none does). Re-entrant on a thread. Never call Unload
// while holding one: it answers Busy.
class ExportedByVOKObjectRuntime ImageUse {
 public:
  ImageUse() noexcept;
  ~ImageUse();
  ImageUse(const ImageUse&) = delete;
  ImageUse& operator=(const ImageUse&) = delete;
};

}  // namespace VOKModuleLoader
