#pragma once
// Brings data described elsewhere into an object of the model.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"
#include "VOKString.h"

// The identifier of VOKISpecImportManager.
extern "C" ExportedByVOKInteractiveFramework IID IID_VOKISpecImportManager;

class ExportedByVOKInteractiveFramework VOKISpecImportManager : public VOKBaseUnknown {
 public:
  // 1 when `source` is something this manager can bring in.
  virtual int CanImport(const VOKString& source) = 0;
  // Brings `source` into `target`; a status code (S_OK, or a failure).
  virtual long Import(const VOKString& source, VOKBaseUnknown* target) = 0;

  ~VOKISpecImportManager() override;

  // The identifier IID_VOKISpecImportManager.
  static const GUID& ClassId();
  // Also enters the interface in the dictionary (through MetaObject()); call
  // it before querying the interface by name.
  static const char* ClassName();
  // The interface's meta-class, made once and entered in the dictionary under its name.
  static VOKMetaClass* MetaObject();

 protected:
  VOKISpecImportManager();
  // Copies as VOKBaseUnknown does: a new object with its own reference.
  VOKISpecImportManager(const VOKISpecImportManager& other);
  // Assigns as VOKBaseUnknown does: the reference count stays.
  VOKISpecImportManager& operator=(const VOKISpecImportManager& other);
};
