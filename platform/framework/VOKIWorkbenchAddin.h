#pragma once
// What a module adds to a workbench it does not own.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"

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
  VOKIWorkbenchAddin();
  // Each of these four counts itself in VOKWorkbenchProbe::Addin().
  VOKIWorkbenchAddin(const VOKIWorkbenchAddin& other);
  // Counts itself in the probe, as the copy does.
  VOKIWorkbenchAddin(VOKIWorkbenchAddin&& other) noexcept;
  // Assigns as VOKBaseUnknown does (the reference count stays); counts itself in the probe.
  VOKIWorkbenchAddin& operator=(const VOKIWorkbenchAddin& other);
  // As the copy assignment; counts itself in the probe.
  VOKIWorkbenchAddin& operator=(VOKIWorkbenchAddin&& other) noexcept;
};
