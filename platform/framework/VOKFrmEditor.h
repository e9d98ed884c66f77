#pragma once
// The editor the user works in, and which one is current.
#include "VOKBaseUnknown.h"
#include "VOKClassDescription.h"
#include "VOKFrameworkExport.h"
#include "VOKPathElement.h"

class ExportedByVOKInteractiveFramework VOKFrmEditor : public VOKBaseUnknown {
 public:
  VOKFrmEditor();
  VOKFrmEditor(const VOKFrmEditor&) = delete;
  VOKFrmEditor& operator=(const VOKFrmEditor&) = delete;
  ~VOKFrmEditor() override;

  VOK_DECLARE_CLASS_DESCRIPTION(VOKFrmEditor)

  // The path of what the user currently works on. The editor owns it:
  // use it through the reference, never AddRef/Release it.
  virtual VOKPathElement& GetActivePath();
  // Copies `path` (its elements are referenced by the editor's path).
  virtual void SetActivePath(const VOKPathElement& path);

  // The current editor, no reference; null when none. Lock-free. The pointer
  // stays valid while the editor is current and, when another thread replaces
  // it, until the next VOKCommandManager::Drain().
  static VOKFrmEditor* GetCurrentEditor();
  // The current editor with one reference for the caller; null when none.
  // For callers that keep it past the next drain.
  static VOKFrmEditor* AcquireCurrentEditor();
  // The framework takes its own reference on `editor`; null clears.
  // Thread-safe. The framework's reference on the editor it replaces is
  // dropped at once when no other thread read that editor from
  // GetCurrentEditor; otherwise that thread may still use it (an agent under
  // construction reading the active path), and the reference is dropped at
  // the next VOKCommandManager::Drain(), the framework's point of delayed
  // destruction.
  static void SetCurrentEditor(VOKFrmEditor* editor);

 private:
  VOKPathElement activePath_;
};
