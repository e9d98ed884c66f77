#pragma once
// A command that acquires a path the user picks, checks it and keeps it as its value.
#include "VOKClassDescription.h"
#include "VOKCommand.h"
#include "VOKFrameworkExport.h"
#include "VOKString.h"
#include "VOKInt64Begin.h"  // "unsigned __int64" below; VOKInt64End.h at the end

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
// A command learns that one of its dialog agents got a value, from a pick
// or from a valuation (SetValueToSelect, SetListOfValuesToSelect), through
// the event below: it makes the agent known (VOKCommand::AddDialogAgent) and
// registers a callback for the event of that agent:
//
//   AddDialogAgent(agent);
//   AddCallback(agent, VOKAgentValuedEvent, &MyCom::OnValued);
//
// The base SetValue and SetListOfValues deliver it, last, once the new value
// is in place: the callback runs inside the pick or the valuation, on its
// thread, with the agent's new value path (VOKPathElement*, no reference;
// null when the value was cleared) as `eventData`. It may end its command
// (RequestDelayedDestruction: the destruction waits for the next Drain) or
// value other agents. An override of SetValue or SetListOfValues that does
// not call the base delivers nothing.
inline constexpr const char VOKAgentValuedEvent[] = "VOKPathElementAgent.Valued";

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

  VOK_DECLARE_CLASS_DESCRIPTION(VOKPathElementAgent)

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
  // and any list of values; then tells the agent's commands (VOKAgentValuedEvent).
  virtual void SetValue(VOKPathElement* path);
  // Takes its own reference on `list` (may be null), drops the old list; the
  // value becomes the list's first entry when that is a path, else null. Then
  // tells the agent's commands (VOKAgentValuedEvent).
  virtual void SetListOfValues(VOKSO* list);
  // No reference; null when none.
  virtual VOKSO* GetListOfValues();
  // Base: the leaf of the value path, no reference, null when none. Does not
  // use _elementCache (that is for derived classes).
  virtual VOKBaseUnknown* GetElementValue();
  // Base: the given path, with one reference added for the caller.
  virtual VOKPathElement* PrecheckPath(VOKPathElement* path);
  // Base: the given path itself, with no reference of its own.
  virtual VOKPathElement* CheckPath(VOKPathElement* path, int modifier);
  // Base: the given path itself, with no reference of its own.
  virtual VOKPathElement* ProcessPath(VOKPathElement* path, int modifier);

  // The acquisition the framework runs on a picked path: PrecheckPath, then
  // CheckPath on its result, then ProcessPath on that, then SetValue with the
  // outcome. Releases exactly the references the conventions hand over, so
  // every count is back where it was except for the value's own reference.
  // 1 when accepted, 0 when any step rejected (the value is then unchanged).
  int AcquirePath(VOKPathElement* picked, int modifier = 0);

  // The dialog behaviour given at construction.
  unsigned __int64 GetDialogBehaviour() const noexcept { return dialogBehavior_; }
  // The second text given at construction (empty for null).
  const VOKString& GetSecondText() const noexcept { return second_; }
  // How many times the base's StoreValue ran.
  int GetStoreCount() const noexcept { return storeCount_; }
  // What DisplayMessage last showed (empty: a cleared message, or never shown).
  const VOKString& GetDisplayedMessage() const noexcept { return displayed_; }
  // How many times DisplayMessage ran.
  int GetDisplayCount() const noexcept { return displayCount_; }

 protected:
  // Turns a picked path into the one to acquire; may set `message` (text for
  // the user) and change `*modifier`. Base: the given path AddRef'd.
  virtual VOKPathElement* DecodePath(VOKPathElement* path, VOKString& message, int* modifier);

  // Shows the prompt and the class names of `path`'s elements, root first:
  // "prompt: A/B/C" (no "prompt: " when the prompt is empty). A null or
  // empty path shows the prompt alone, and an empty message when there is
  // no prompt: that clears what the last pick showed, as a feature agent
  // does before it decodes each pick notification.
  void DisplayMessage(VOKPathElement* path);

  // One counted reference or null; derived classes fill it.
  VOKBaseUnknown* _elementCache = nullptr;

 private:
  VOKString second_;
  unsigned __int64 dialogBehavior_;
  VOKPathElement* value_ = nullptr;
  VOKSO* list_ = nullptr;
  int storeCount_ = 0;
  int displayCount_ = 0;
  VOKString displayed_;
};

#include "VOKInt64End.h"
