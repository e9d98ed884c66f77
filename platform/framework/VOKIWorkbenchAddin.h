#pragma once
// What a module adds to a workbench it does not own.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"
#include "VOKWorkbenchProbe.h"

// The identifier of VOKIWorkbenchAddin.
extern "C" ExportedByVOKInteractiveFramework IID IID_VOKIWorkbenchAddin;

class ExportedByVOKInteractiveFramework VOKIWorkbenchAddin : public VOKBaseUnknown {
 public:
  // Makes the commands the add-in contributes.
  virtual void RegisterCommands() = 0;
  // Places them in the workbench's menus and toolbars.
  virtual void BuildMenus() = 0;

  ~VOKIWorkbenchAddin() override;

  // The identifier IID_VOKIWorkbenchAddin.
  static const GUID& ClassId();
  // Also enters the interface in the dictionary (through MetaObject()).
  static const char* ClassName();
  // Made once; entered in the dictionary under the interface's name.
  static VOKMetaClass* MetaObject();

 protected:
  // Inline, as the copy and move members below: a module implementing the
  // interface binds none of them when it is loaded.
  VOKIWorkbenchAddin() = default;
  // Each of these four counts itself in VOKWorkbenchProbe::Addin(). The base
  // has no move: a moved-to object is a new object of the model with its own
  // single reference, exactly like a copy. The constructions count before the
  // base is built: the count, an atomic operation, then does not stand between
  // this class's table being set and the derived class's, and the first store
  // goes (a module then binds no table of this class either).
  VOKIWorkbenchAddin(const VOKIWorkbenchAddin& other)
      : VOKBaseUnknown((vok::framework::BumpWorkbenchCounter(Counters().copyConstructions), other)) {}
  // Counts itself in the probe, as the copy does.
  VOKIWorkbenchAddin(VOKIWorkbenchAddin&& other) noexcept
      : VOKBaseUnknown((vok::framework::BumpWorkbenchCounter(Counters().moveConstructions), other)) {}
  // Assigns as VOKBaseUnknown does (the reference count stays); counts itself in the probe.
  VOKIWorkbenchAddin& operator=(const VOKIWorkbenchAddin& other) {
    VOKBaseUnknown::operator=(other);
    vok::framework::BumpWorkbenchCounter(Counters().copyAssignments);
    return *this;
  }
  // As the copy assignment; counts itself in the probe.
  VOKIWorkbenchAddin& operator=(VOKIWorkbenchAddin&& other) noexcept {
    VOKBaseUnknown::operator=(other);
    vok::framework::BumpWorkbenchCounter(Counters().moveAssignments);
    return *this;
  }

 private:
  static vok::framework::WorkbenchCounters& Counters() noexcept {
    return vok::framework::g_workbenchCounters[vok::framework::kAddinCounters];
  }
};
