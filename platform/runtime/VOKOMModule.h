#pragma once
// Load-time registration: a module object walks its module's registration table.
#include <vector>

#include "VOKRuntimeExport.h"

class VOKOMModule;
// A registration function: registers something and returns its module object.
using VOKOMRegistrationFunction = VOKOMModule* (*)();

// Bounds of a registration table: from `first` up to, not including, `end`.
struct VOKOMModuleInfo {
  // The first entry.
  VOKOMRegistrationFunction const* first;
  // Past the last entry walked (the trailing null).
  VOKOMRegistrationFunction const* end;
};

class ExportedByVOKObjectRuntime VOKOMModule {
 public:
  // Copies the bounds (the record may be a temporary), then calls each
  // non-null entry once, in table order. The walk runs inside the library's
  // static initialization, where an escaping exception would end the
  // process: an entry that throws is recorded as such, with what it threw
  // (VOKModuleLoader::Load reports it), and the walk goes on.
  explicit VOKOMModule(const VOKOMModuleInfo& info);
  // Trivial: a module object needs no destruction, so none is registered for
  // it; the runtime forgets it when its library is unloaded.
  ~VOKOMModule() = default;
  VOKOMModule(const VOKOMModule&) = delete;
  VOKOMModule& operator=(const VOKOMModule&) = delete;

  // The bounds given at construction.
  const VOKOMModuleInfo& Info() const noexcept { return info_; }

  // What the walk called and what each entry returned, in order.
  struct Call {
    // The entry called.
    VOKOMRegistrationFunction function;
    VOKOMModule* result;  // null when the entry threw
    // Whether it threw.
    bool threw;
  };
  // The calls the walk made, in table order.
  std::vector<Call> Calls() const;

  // Module objects constructed in the process (and not unloaded), in order.
  static std::vector<const VOKOMModule*> Modules();

 private:
  VOKOMModuleInfo info_;
};
