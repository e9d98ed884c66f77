#pragma once
// A set of commands and menus the user switches to as a whole.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"
#include "VOKWorkbenchProbe.h"

// The identifier of VOKIWorkbench.
extern "C" ExportedByVOKInteractiveFramework IID IID_VOKIWorkbench;

class ExportedByVOKInteractiveFramework VOKIWorkbench : public VOKBaseUnknown {
 public:
  // The name users see; must outlive the workbench.
  virtual const char* GetWorkbenchName() = 0;
  // Makes the workbench's own commands.
  virtual void RegisterCommands() = 0;
  // Builds its menus and toolbars.
  virtual void BuildMenus() = 0;
  // Name of the interface add-ins for this workbench implement (e.g. a
  // VOKIWorkbenchAddin-derived interface).
  virtual const char* GetAddinInterfaceName() = 0;

  ~VOKIWorkbench() override;

  // The identifier IID_VOKIWorkbench.
  static const GUID& ClassId();
  // Also enters the interface in the dictionary (through MetaObject()).
  static const char* ClassName();
  // The interface's meta-class, made once and entered in the dictionary under its name.
  static VOKMetaClass* MetaObject();

 protected:
  // Inline, as the copy and move members below: a module implementing the
  // interface binds none of them when it is loaded.
  VOKIWorkbench() = default;
  // Each of these four counts itself in VOKWorkbenchProbe::Workbench(). The base
  // has no move: a moved-to object is a new object of the model with its own
  // single reference, exactly like a copy. The constructions count before the
  // base is built: the count, an atomic operation, then does not stand between
  // this class's table being set and the derived class's, and the first store
  // goes (a module then binds no table of this class either).
  VOKIWorkbench(const VOKIWorkbench& other)
      : VOKBaseUnknown((vok::framework::BumpWorkbenchCounter(Counters().copyConstructions), other)) {}
  // Counts itself in the probe, as the copy does.
  VOKIWorkbench(VOKIWorkbench&& other) noexcept
      : VOKBaseUnknown((vok::framework::BumpWorkbenchCounter(Counters().moveConstructions), other)) {}
  // Assigns as VOKBaseUnknown does (the reference count stays); counts itself in the probe.
  VOKIWorkbench& operator=(const VOKIWorkbench& other) {
    VOKBaseUnknown::operator=(other);
    vok::framework::BumpWorkbenchCounter(Counters().copyAssignments);
    return *this;
  }
  // As the copy assignment; counts itself in the probe.
  VOKIWorkbench& operator=(VOKIWorkbench&& other) noexcept {
    VOKBaseUnknown::operator=(other);
    vok::framework::BumpWorkbenchCounter(Counters().moveAssignments);
    return *this;
  }

 private:
  static vok::framework::WorkbenchCounters& Counters() noexcept {
    return vok::framework::g_workbenchCounters[vok::framework::kWorkbenchCounters];
  }
};
