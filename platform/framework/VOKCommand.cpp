#include "VOKCommand.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "VOKCommandManager.h"
#include "VOKPathElementAgent.h"
#include "internal/VOKFrameworkPrivate.h"

namespace {

// The dialog agents of commands, kept beside them so that a command's layout
// stays what modules built elsewhere compiled against. `commands` counts the
// entries, so that destroying a command that has none costs no lock.
struct DialogAgents {
  std::mutex mutex;
  std::unordered_map<const VOKCommand*, std::vector<VOKPathElementAgent*>> byCommand;  // one reference each
  std::atomic<std::size_t> commands{0};
};

// Never destroyed: commands may die in static destructors of other modules.
DialogAgents& TheDialogAgents() {
  static auto* agents = new DialogAgents;
  return *agents;
}

// Releases the agents `command` added, last added first.
void ReleaseDialogAgents(const VOKCommand* command) {
  DialogAgents& d = TheDialogAgents();
  if (d.commands.load(std::memory_order_acquire) == 0) return;
  std::vector<VOKPathElementAgent*> doomed;
  {
    std::lock_guard lock(d.mutex);
    auto it = d.byCommand.find(command);
    if (it == d.byCommand.end()) return;
    doomed.swap(it->second);
    d.byCommand.erase(it);
    d.commands.fetch_sub(1, std::memory_order_release);
  }
  // Unlocked: an agent is a command too, and its destruction comes back here.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) (*it)->Release();
}

}  // namespace

void vok::framework::NotifyValued(VOKPathElementAgent* agent, void* value) {
  DialogAgents& d = TheDialogAgents();
  if (!agent || d.commands.load(std::memory_order_acquire) == 0) return;
  std::vector<VOKCommand*> owners;
  {
    std::lock_guard lock(d.mutex);
    for (auto& [command, agents] : d.byCommand)
      if (std::find(agents.begin(), agents.end(), agent) != agents.end()) {
        // Held across the delivery: a command may end itself in its callback.
        auto* owner = const_cast<VOKCommand*>(command);
        owner->AddRef();
        owners.push_back(owner);
      }
  }
  // Unlocked: a callback may add dialog agents, value other agents, or end the command.
  for (VOKCommand* owner : owners) {
    if (VOKCallbackManager* callbacks = owner->GetCallbackManager())
      callbacks->Dispatch(agent, VOKAgentValuedEvent, value);
    owner->Release();
  }
}

VOK_FW_IMPLEMENT_CLASS(VOKCommand, VOKEventSubscriber)

VOKCommand::VOKCommand(const VOKString& name, VOKCommandMode mode) : name_(name), mode_(mode) {}

VOKCommand::VOKCommand(const VOKCommand& other)
    : VOKEventSubscriber(other), name_(other.name_), prompt_(other.prompt_), mode_(other.mode_) {}

VOKCommand& VOKCommand::operator=(const VOKCommand& other) {
  VOKEventSubscriber::operator=(other);
  name_ = other.name_;
  prompt_ = other.prompt_;
  mode_ = other.mode_;
  return *this;
}

VOKCommand::~VOKCommand() {
  // The queue owns a reference: a command destroyed while queued was released
  // once more than it was referenced. A debug build stops here naming the
  // class; a release build takes it out of the queue so that Drain does not
  // release freed memory.
  VOKCommandManager::ForgetDestroyed(this);
  ReleaseDialogAgents(this);
}

void VOKCommand::AddDialogAgent(VOKPathElementAgent* agent) {
  if (!agent || agent == static_cast<VOKCommand*>(this)) return;
  DialogAgents& d = TheDialogAgents();
  std::lock_guard lock(d.mutex);
  auto [it, made] = d.byCommand.try_emplace(this);
  if (made) d.commands.fetch_add(1, std::memory_order_release);
  if (std::find(it->second.begin(), it->second.end(), agent) != it->second.end()) return;
  // Reserved first: a failed allocation leaves the reference untaken.
  if (it->second.size() == it->second.capacity()) it->second.reserve(2 * it->second.size() + 4);
  agent->AddRef();
  it->second.push_back(agent);
}

VOKPathElementAgent* VOKCommand::FindDialogAgent(const char* name) const {
  DialogAgents& d = TheDialogAgents();
  if (!name || d.commands.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard lock(d.mutex);
  auto it = d.byCommand.find(this);
  if (it == d.byCommand.end()) return nullptr;
  for (auto a = it->second.rbegin(); a != it->second.rend(); ++a)
    if ((*a)->GetName() == name) return *a;
  return nullptr;
}

std::vector<std::string> VOKCommand::DialogAgentNames() const {
  std::vector<std::string> names;
  DialogAgents& d = TheDialogAgents();
  if (d.commands.load(std::memory_order_acquire) == 0) return names;
  std::lock_guard lock(d.mutex);
  auto it = d.byCommand.find(this);
  if (it == d.byCommand.end()) return names;
  for (VOKPathElementAgent* a : it->second) {
    std::string name = a->GetName().CastToCharPtr();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

VOKCallbackManager* VOKCommand::GetCallbackManager() {
  return dead_ ? nullptr : VOKEventSubscriber::GetCallbackManager();
}

void VOKCommand::RequestDelayedDestruction() {
  vok::framework::Trace(VOKFrameworkEvents::RequestDelayedDestruction, this);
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
  dead_ = true;
  OwnCallbackManager().RemoveAll(this);
}

const VOKString& VOKCommand::GetName() const { return name_; }
void VOKCommand::SetName(const VOKString& name) { name_ = name; }

VOKStatusChangeRC VOKCommand::Activate(VOKCommand*, VOKNotification*) {
  phase_ = PhaseActive;
  return VOKStatusChangeRCCompleted;
}

VOKStatusChangeRC VOKCommand::Desactivate(VOKCommand*, VOKNotification*) {
  phase_ = PhaseInactive;
  return VOKStatusChangeRCCompleted;
}

VOKStatusChangeRC VOKCommand::Cancel(VOKCommand*, VOKNotification*) {
  phase_ = PhaseCancelled;
  return VOKStatusChangeRCCompleted;
}

int VOKCommand::AnalyseNotification(VOKCommand*, VOKNotification*) { return 0; }

VOKBaseUnknown* VOKCommand::SendCommandSpecificObject(const char* interfaceName, VOKNotification*) {
  void* itf = nullptr;
  if (!interfaceName || FAILED(QueryInterface(interfaceName, &itf)) || !itf) return nullptr;
  return static_cast<VOKBaseUnknown*>(static_cast<IUnknown*>(itf));
}

void VOKCommand::SetPrompt(const VOKString& prompt) { prompt_ = prompt; }
const VOKString& VOKCommand::GetPrompt() const { return prompt_; }
VOKString VOKCommand::GetStatusPrompt() const { return prompt_.IsNull() ? name_ : prompt_; }

void VOKCommand::BeginCommand() { phase_ = PhaseStarted; }
void VOKCommand::EndCommand() { phase_ = PhaseEnded; }
void VOKCommand::Reset() { phase_ = PhaseIdle; }
int VOKCommand::UndoCommand() { return 0; }
VOKCommand* VOKCommand::GetGlobalUndo() { return nullptr; }

void VOKCommand::SaveState() {
  hasSaved_ = true;
  savedPhase_ = phase_;
  savedPrompt_ = prompt_;
}

void VOKCommand::RestoreState() {
  if (!hasSaved_) return;
  phase_ = savedPhase_;
  prompt_ = savedPrompt_;
}
