#pragma once
// What a module adds to a workbench it does not own.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"

extern "C" ExportedByVOKInteractiveFramework IID IID_VOKIWorkbenchAddin;

class ExportedByVOKInteractiveFramework VOKIWorkbenchAddin : public VOKBaseUnknown {
 public:
  // Makes the commands the add-in contributes.
  virtual void RegisterCommands() = 0;
  // Places them in the workbench's menus and toolbars.
  virtual void BuildMenus() = 0;

  ~VOKIWorkbenchAddin() override;

  static const GUID& ClassId();
  // Also enters the interface in the dictionary (through MetaObject()).
  static const char* ClassName();
  // Made once; entered in the dictionary under the interface's name.
  static VOKMetaClass* MetaObject();

 protected:
  VOKIWorkbenchAddin();
  // Each of these four counts itself in VOKWorkbenchProbe::Addin().
  VOKIWorkbenchAddin(const VOKIWorkbenchAddin& other);
  VOKIWorkbenchAddin(VOKIWorkbenchAddin&& other) noexcept;
  VOKIWorkbenchAddin& operator=(const VOKIWorkbenchAddin& other);
  VOKIWorkbenchAddin& operator=(VOKIWorkbenchAddin&& other) noexcept;
};
