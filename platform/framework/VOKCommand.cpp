#include "VOKCommand.h"

#include "VOKCommandManager.h"
#include "VOKFrameworkPrivate.h"

VOK_FW_IMPLEMENT_CLASS(VOKCommand, VOKEventSubscriber)

VOKCommand::VOKCommand(const VOKString& name, VOKCommandMode mode) : _name(name), _mode(mode) {}

VOKCommand::VOKCommand(const VOKCommand& other)
    : VOKEventSubscriber(other), _name(other._name), _prompt(other._prompt), _mode(other._mode) {}

VOKCommand& VOKCommand::operator=(const VOKCommand& other) {
  VOKEventSubscriber::operator=(other);
  _name = other._name;
  _prompt = other._prompt;
  _mode = other._mode;
  return *this;
}

VOKCommand::~VOKCommand() {
  // Only reached while queued if a reference was released twice; leaving it
  // in the queue would make Drain release freed memory.
  VOKCommandManager::Forget(this);
}

VOKCallbackManager* VOKCommand::GetCallbackManager() {
  return _dead ? nullptr : VOKEventSubscriber::GetCallbackManager();
}

void VOKCommand::RequestDelayedDestruction() {
  vok_fw::Trace(VOKFrameworkEvents::RequestDelayedDestruction, this);
  // Claimed before LogicalDeath so that a LogicalDeath asking again returns
  // here; queued after it so that no Drain can free the command meanwhile.
  // If LogicalDeath throws, the caller keeps its reference and may ask again.
  if (!VOKCommandManager::Claim(this)) return;
  try {
    LogicalDeath();
  } catch (...) {
    VOKCommandManager::Forget(this);
    throw;
  }
  VOKCommandManager::Enqueue(this);
}

void VOKCommand::LogicalDeath() {
  _dead = true;
  OwnCallbackManager().RemoveAll(this);
}

const VOKString& VOKCommand::GetName() const { return _name; }
void VOKCommand::SetName(const VOKString& name) { _name = name; }

VOKStatusChangeRC VOKCommand::Activate(VOKCommand*, VOKNotification*) {
  _phase = PhaseActive;
  return VOKStatusChangeRCCompleted;
}

VOKStatusChangeRC VOKCommand::Desactivate(VOKCommand*, VOKNotification*) {
  _phase = PhaseInactive;
  return VOKStatusChangeRCCompleted;
}

VOKStatusChangeRC VOKCommand::Cancel(VOKCommand*, VOKNotification*) {
  _phase = PhaseCancelled;
  return VOKStatusChangeRCCompleted;
}

int VOKCommand::AnalyseNotification(VOKCommand*, VOKNotification*) { return 0; }

VOKBaseUnknown* VOKCommand::SendCommandSpecificObject(const char* interfaceName, VOKNotification*) {
  void* itf = nullptr;
  if (!interfaceName || FAILED(QueryInterface(interfaceName, &itf)) || !itf) return nullptr;
  return static_cast<VOKBaseUnknown*>(static_cast<IUnknown*>(itf));
}

void VOKCommand::SetPrompt(const VOKString& prompt) { _prompt = prompt; }
const VOKString& VOKCommand::GetPrompt() const { return _prompt; }
VOKString VOKCommand::GetStatusPrompt() const { return _prompt.IsNull() ? _name : _prompt; }

void VOKCommand::BeginCommand() { _phase = PhaseStarted; }
void VOKCommand::EndCommand() { _phase = PhaseEnded; }
void VOKCommand::Reset() { _phase = PhaseIdle; }
int VOKCommand::UndoCommand() { return 0; }
VOKCommand* VOKCommand::GetGlobalUndo() { return nullptr; }

void VOKCommand::SaveState() {
  _hasSaved = true;
  _savedPhase = _phase;
  _savedPrompt = _prompt;
}

void VOKCommand::RestoreState() {
  if (!_hasSaved) return;
  _phase = _savedPhase;
  _prompt = _savedPrompt;
}
