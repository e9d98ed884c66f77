#pragma once
// A set of commands and menus the user switches to as a whole.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"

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
  VOKIWorkbench();
  // Each of these four counts itself in VOKWorkbenchProbe::Workbench().
  VOKIWorkbench(const VOKIWorkbench& other);
  // Counts itself in the probe, as the copy does.
  VOKIWorkbench(VOKIWorkbench&& other) noexcept;
  // Assigns as VOKBaseUnknown does (the reference count stays); counts itself in the probe.
  VOKIWorkbench& operator=(const VOKIWorkbench& other);
  // As the copy assignment; counts itself in the probe.
  VOKIWorkbench& operator=(VOKIWorkbench&& other) noexcept;
};
