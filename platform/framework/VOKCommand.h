#pragma once
// A unit of interaction: what runs when the user asks for something.
#include "VOKCommandMode.h"
#include "VOKEventSubscriber.h"
#include "VOKFrameworkExport.h"
#include "VOKStatusChangeRC.h"
#include "VOKString.h"

class VOKNotification;
class VOKCommandManager;

// The virtual operations below follow VOKEventSubscriber's in exactly this
// order; modules built elsewhere depend on it.
class ExportedByVOKInteractiveFramework VOKCommand : public VOKEventSubscriber {
 public:
  // Where the command stands; reported by GetPhase(), kept by SaveState.
  enum Phase { PhaseIdle, PhaseStarted, PhaseActive, PhaseInactive, PhaseCancelled, PhaseEnded };

  explicit VOKCommand(const VOKString& name, VOKCommandMode mode = VOKCommandModeDefault);
  // Copies name, mode and prompt. The copy starts idle, alive, not queued and
  // with no callbacks.
  VOKCommand(const VOKCommand& other);
  // Same as the copy; the target keeps its own phase, queue and callbacks.
  VOKCommand& operator=(const VOKCommand& other);
  ~VOKCommand() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;
  // Null once the command is logically dead: nothing subscribes to it any more.
  VOKCallbackManager* GetCallbackManager() override;

  // Hands the command to VOKCommandManager, which takes over the caller's
  // reference (no AddRef) and releases it at the next Drain(). The first
  // request also calls LogicalDeath(); a request while already queued does
  // nothing more.
  virtual void RequestDelayedDestruction();
  // The command leaves the interaction for good: its callbacks and subscriptions are removed
  // and it takes no new ones. Final.
  virtual void LogicalDeath();
  virtual const VOKString& GetName() const;
  virtual void SetName(const VOKString& name);
  // State changes asked by `from` (null: the framework) because of `n` (may be null).
  // Base: record the phase, answer VOKStatusChangeRCCompleted.
  virtual VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification* n);
  virtual VOKStatusChangeRC Desactivate(VOKCommand* from, VOKNotification* n);
  virtual VOKStatusChangeRC Cancel(VOKCommand* from, VOKNotification* n);
  // 1 when the command handles `n` sent by `from`; base: 0.
  virtual int AnalyseNotification(VOKCommand* from, VOKNotification* n);
  // The object of interface `interfaceName` the command offers for `n`, with
  // one reference for the caller, or null. Base: the command's own interface
  // of that name (QueryInterface by name), if any.
  virtual VOKBaseUnknown* SendCommandSpecificObject(const char* interfaceName, VOKNotification* n);
  virtual void SetPrompt(const VOKString& prompt);
  virtual const VOKString& GetPrompt() const;
  // What the status area shows: the prompt, or the name when there is none.
  virtual VOKString GetStatusPrompt() const;
  // Base: phase Started / Ended.
  virtual void BeginCommand();
  virtual void EndCommand();
  // Back to phase Idle; name, prompt and mode are kept.
  virtual void Reset();
  // 1 when something was undone; base: 0.
  virtual int UndoCommand();
  // The command undoing this one as a whole, one reference for the caller;
  // base: null.
  virtual VOKCommand* GetGlobalUndo();
  // Base: keeps phase and prompt, which RestoreState puts back.
  virtual void SaveState();
  virtual void RestoreState();

  VOKCommandMode GetMode() const noexcept { return _mode; }
  Phase GetPhase() const noexcept { return _phase; }
  bool IsLogicallyDead() const noexcept { return _dead; }

  static const char* ClassName();
  static const GUID& ClassId();
  static VOKMetaClass* MetaObject();

 private:
  friend class VOKCommandManager;

  VOKString _name;
  VOKString _prompt;
  VOKCommandMode _mode;
  Phase _phase = PhaseIdle;
  bool _dead = false;
  bool _queued = false;  // guarded by VOKCommandManager's lock
  bool _hasSaved = false;
  Phase _savedPhase = PhaseIdle;
  VOKString _savedPrompt;
};
