#pragma once
// A unit of interaction: what runs when the user asks for something.
#include <string>
#include <vector>

#include "VOKClassDescription.h"
#include "VOKCommandMode.h"
#include "VOKEventSubscriber.h"
#include "VOKFrameworkExport.h"
#include "VOKStatusChangeRC.h"
#include "VOKString.h"

class VOKNotification;
class VOKCommandManager;
class VOKPathElementAgent;

// The virtual operations below follow VOKEventSubscriber's in exactly this
// order; modules built elsewhere depend on it.
class ExportedByVOKInteractiveFramework VOKCommand : public VOKEventSubscriber {
 public:
  // Where the command stands; reported by GetPhase(), kept by SaveState.
  enum Phase { PhaseIdle, PhaseStarted, PhaseActive, PhaseInactive, PhaseCancelled, PhaseEnded };

  // A command named `name`, idle, in `mode`.
  explicit VOKCommand(const VOKString& name, VOKCommandMode mode = VOKCommandModeDefault);
  // Copies name, mode and prompt. The copy starts idle, alive, not queued and
  // with no callbacks.
  VOKCommand(const VOKCommand& other);
  // Same as the copy; the target keeps its own phase, queue and callbacks.
  VOKCommand& operator=(const VOKCommand& other);
  ~VOKCommand() override;

  VOK_DECLARE_CLASS_DESCRIPTION(VOKCommand)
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
  // The command's name.
  virtual const VOKString& GetName() const;
  // Renames the command.
  virtual void SetName(const VOKString& name);
  // State changes asked by `from` (null: the framework) because of `n` (may be null).
  // Base: record the phase, answer VOKStatusChangeRCCompleted.
  virtual VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification* n);
  // Base: record the phase Inactive, answer VOKStatusChangeRCCompleted.
  virtual VOKStatusChangeRC Desactivate(VOKCommand* from, VOKNotification* n);
  // Base: record the phase Cancelled, answer VOKStatusChangeRCCompleted.
  virtual VOKStatusChangeRC Cancel(VOKCommand* from, VOKNotification* n);
  // 1 when the command handles `n` sent by `from`; base: 0.
  virtual int AnalyseNotification(VOKCommand* from, VOKNotification* n);
  // The object of interface `interfaceName` the command offers for `n`, with
  // one reference for the caller, or null. Base: the command's own interface
  // of that name (QueryInterface by name), if any.
  virtual VOKBaseUnknown* SendCommandSpecificObject(const char* interfaceName, VOKNotification* n);
  // The text shown to the user while the command runs.
  virtual void SetPrompt(const VOKString& prompt);
  // The prompt, empty when none was set.
  virtual const VOKString& GetPrompt() const;
  // What the status area shows: the prompt, or the name when there is none.
  virtual VOKString GetStatusPrompt() const;
  // Base: phase Started / Ended.
  virtual void BeginCommand();
  // Base: phase Ended.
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
  // Puts back what SaveState kept; nothing when nothing was saved.
  virtual void RestoreState();

  // Makes `agent` known to the framework as one of this command's dialog
  // agents, under the agent's own name (GetName()): scripts and tools that
  // drive a command find its agents by name. The framework takes one
  // reference, released when this command is destroyed (the agents of a
  // command in the reverse order of their addition). A null agent, or one
  // added before, is ignored. Thread-safe.
  void AddDialogAgent(VOKPathElementAgent* agent);
  // The dialog agent of this name added with AddDialogAgent, the latest added
  // when several share it; no reference for the caller; null when none.
  VOKPathElementAgent* FindDialogAgent(const char* name) const;
  // The names of the dialog agents added with AddDialogAgent, in the order
  // of their addition (a name shared by several: once). Thread-safe.
  std::vector<std::string> DialogAgentNames() const;

  // The mode given at construction.
  VOKCommandMode GetMode() const noexcept { return mode_; }
  // Where the command stands.
  Phase GetPhase() const noexcept { return phase_; }
  // Whether LogicalDeath() has run.
  bool IsLogicallyDead() const noexcept { return dead_; }

 private:
  friend class VOKCommandManager;

  VOKString name_;
  VOKString prompt_;
  VOKCommandMode mode_;
  Phase phase_ = PhaseIdle;
  bool dead_ = false;
  bool queued_ = false;  // guarded by VOKCommandManager's lock
  bool hasSaved_ = false;
  Phase savedPhase_ = PhaseIdle;
  VOKString savedPrompt_;
};
