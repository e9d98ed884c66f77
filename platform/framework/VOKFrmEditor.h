#pragma once
// The editor the user works in, and which one is current.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"
#include "VOKPathElement.h"

class ExportedByVOKInteractiveFramework VOKFrmEditor : public VOKBaseUnknown {
 public:
  VOKFrmEditor();
  VOKFrmEditor(const VOKFrmEditor&) = delete;
  VOKFrmEditor& operator=(const VOKFrmEditor&) = delete;
  ~VOKFrmEditor() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;

  // The path of what the user currently works on. The editor owns it:
  // use it through the reference, never AddRef/Release it.
  virtual VOKPathElement& GetActivePath();
  // Copies `path` (its elements are referenced by the editor's path).
  virtual void SetActivePath(const VOKPathElement& path);

  // The current editor, no reference; null when none.
  static VOKFrmEditor* GetCurrentEditor();
  // The framework takes its own reference on `editor` and drops the one on
  // the previous current editor; null clears. Thread-safe.
  static void SetCurrentEditor(VOKFrmEditor* editor);

  static const char* ClassName();
  static const GUID& ClassId();
  static VOKMetaClass* MetaObject();

 private:
  VOKPathElement _activePath;
};
