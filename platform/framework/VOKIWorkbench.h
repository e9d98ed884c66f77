#pragma once
// A set of commands and menus the user switches to as a whole.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"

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

  static const GUID& ClassId();
  // Also enters the interface in the dictionary (through MetaObject()).
  static const char* ClassName();
  static VOKMetaClass* MetaObject();

 protected:
  VOKIWorkbench();
  // Each of these four counts itself in VOKWorkbenchProbe::Workbench().
  VOKIWorkbench(const VOKIWorkbench& other);
  VOKIWorkbench(VOKIWorkbench&& other) noexcept;
  VOKIWorkbench& operator=(const VOKIWorkbench& other);
  VOKIWorkbench& operator=(VOKIWorkbench&& other) noexcept;
};
