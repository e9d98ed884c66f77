#pragma once
// A command that acquires a path the user picks, checks it and keeps it as its value.
#include "VOKCommand.h"
#include "VOKFrameworkExport.h"
#include "VOKString.h"

class VOKPathElement;
class VOKSO;

// Reference conventions of the path operations (derived classes keep them):
//  - PrecheckPath: its result carries one reference for the caller
//    (base: the given path, AddRef'd).
//  - CheckPath, ProcessPath: answer either the given path itself (no
//    reference of its own) or another path carrying one reference for the
//    caller (base: the given path).
//  - DecodePath: its result carries one reference (base: the given path AddRef'd).
//  - A null result means "rejected".
// The agent holds one reference on its value path, one on its list of values
// and one on _elementCache, each released by the destructor.
//
// The virtual operations below follow VOKCommand's in exactly this order;
// modules built elsewhere depend on it.
class ExportedByVOKInteractiveFramework VOKPathElementAgent : public VOKCommand {
 public:
  // `second` is copied (null: empty). `dialogBehaviour` is kept as given.
  VOKPathElementAgent(const VOKString& name, const char* second = nullptr,
                      unsigned __int64 dialogBehaviour = 0);
  VOKPathElementAgent(const VOKPathElementAgent&) = delete;
  VOKPathElementAgent& operator=(const VOKPathElementAgent&) = delete;
  ~VOKPathElementAgent() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;

  // Base: for a VOKPickNotification with a path: DecodePath on it; when
  // DecodePath hands back a non-empty message it becomes the prompt and is
  // shown (DisplayMessage); then AcquirePath on the decoded path with the
  // (possibly decoded) modifier. Answers `this` when the path was accepted,
  // null otherwise and for every other notification.
  virtual void* DecodeNotification(VOKCommand* from, VOKNotification* n);
  // Base: counts that the value was stored (GetStoreCount()).
  virtual void StoreValue();
  // The value path, no reference; null when none.
  virtual VOKPathElement* GetValue();
  // Takes its own reference on `path` (may be null), then drops the old value
  // and any list of values.
  virtual void SetValue(VOKPathElement* path);
  // Takes its own reference on `list` (may be null), drops the old list; the
  // value becomes the list's first entry when that is a path, else null.
  virtual void SetListOfValues(VOKSO* list);
  // No reference; null when none.
  virtual VOKSO* GetListOfValues();
  // Base: the leaf of the value path, no reference, null when none. Does not
  // use _elementCache (that is for derived classes).
  virtual VOKBaseUnknown* GetElementValue();
  virtual VOKPathElement* PrecheckPath(VOKPathElement* path);
  virtual VOKPathElement* CheckPath(VOKPathElement* path, int modifier);
  virtual VOKPathElement* ProcessPath(VOKPathElement* path, int modifier);

  // The acquisition the framework runs on a picked path: PrecheckPath, then
  // CheckPath on its result, then ProcessPath on that, then SetValue with the
  // outcome. Releases exactly the references the conventions hand over, so
  // every count is back where it was except for the value's own reference.
  // 1 when accepted, 0 when any step rejected (the value is then unchanged).
  int AcquirePath(VOKPathElement* picked, int modifier = 0);

  unsigned __int64 GetDialogBehaviour() const noexcept { return _dialogBehaviour; }
  const VOKString& GetSecondText() const noexcept { return _second; }
  int GetStoreCount() const noexcept { return _storeCount; }
  // What DisplayMessage last showed, and how many times it was called.
  const VOKString& GetDisplayedMessage() const noexcept { return _displayed; }
  int GetDisplayCount() const noexcept { return _displayCount; }

  static const char* ClassName();
  static const GUID& ClassId();
  static VOKMetaClass* MetaObject();

 protected:
  // Turns a picked path into the one to acquire; may set `message` (text for
  // the user) and change `*modifier`. Base: the given path AddRef'd.
  virtual VOKPathElement* DecodePath(VOKPathElement* path, VOKString& message, int* modifier);

  // Shows the prompt and the class names of `path`'s elements, root first:
  // "prompt: A/B/C" (no "prompt: " when the prompt is empty).
  void DisplayMessage(VOKPathElement* path);

  // One counted reference or null; derived classes fill it.
  VOKBaseUnknown* _elementCache = nullptr;

 private:
  VOKString _second;
  unsigned __int64 _dialogBehaviour;
  VOKPathElement* _value = nullptr;
  VOKSO* _list = nullptr;
  int _storeCount = 0;
  int _displayCount = 0;
  VOKString _displayed;
};
