/*
 * Keeps the log, scripts, names and contexts behind a recorder, and ties a recorder's lifetime to
 * the kit and the framework trace. A services call is first recorded, then takes its script, the
 * queued one before the standing one; framework events enter the same log through a trace hook.
 * Recorder and services instances share one state object, so an instance may outlive the recorder
 * that registered it. State methods lock one mutex and call each other while holding it, so it has
 * to be one the same thread can lock again. The list of live recorders has no lock.
 */
#include "VOKServicesRecorder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "VOKFeatureAgent.h"
#include "VOKFrameworkTrace.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRecorderState.h"
#include "VOKServicesKit.h"

namespace vok::testkit::detail {
namespace {

// The recorders alive, in order of making (made and ended on the test's thread).
std::vector<VOKServicesRecorder*> g_alive;

// The cookie is the raw state pointer given to Install, so the hook must be gone or replaced
// before that state dies.
void TraceHook(void* cookie, const char* event, const void* object) {
  auto& state = *static_cast<RecorderState*>(cookie);
  std::string args = state.NameOf(object);
  // A message shown is part of what the agent did: the log writes it.
  if (std::string_view(event) == VOKFrameworkEvents::DisplayMessage)
    if (auto* agent = dynamic_cast<const VOKPathElementAgent*>(static_cast<const VOKBaseUnknown*>(object)))
      args += ", \"" + agent->GetDisplayedMessage().str() + "\"";
  std::string op = std::string("fw.") + event;
  state.Append({"fw", std::nullopt, op + "(" + args + ")", std::nullopt, nullptr});
}

}  // namespace

RecorderState::Script& RecorderState::On(Op op) {
  std::lock_guard lock(mutex_);
  return scripts_[op];
}

void RecorderState::Next(Op op, Script script) {
  std::lock_guard lock(mutex_);
  queued_[op].push_back(std::move(script));
}

// Hands out a copy, so a later change to the standing script cannot alter a call already being
// answered. With two scripts queued, the first two calls use them in order and the third falls
// back to the script set through On.
RecorderState::Script RecorderState::Take(Op op) {
  std::lock_guard lock(mutex_);
  auto& queue = queued_[op];
  if (!queue.empty()) {
    Script s = std::move(queue.front());
    queue.pop_front();
    return s;
  }
  return scripts_[op];
}

namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `text` with every whole-word `from` replaced by `to`.
std::string Renamed(const std::string& text, const std::string& from, const std::string& to) {
  // Renaming agent1 to P turns "CheckPath(ctx1, agent10, agent1)" into "CheckPath(ctx1, agent10,
  // P)": the hit inside agent10 is followed by a name character, so it is copied back unchanged.
  // The search resumes after each hit, so `from` must not be empty or the loop would not advance.
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    const bool starts = hit == 0 || !IsNameChar(text[hit - 1]);
    const bool ends = hit + from.size() == text.size() || !IsNameChar(text[hit + from.size()]);
    out.append(text, at, hit - at);
    out += starts && ends ? to : from;
  }
  return out.append(text, at, std::string::npos);
}

}  // namespace

// Only an automatic name is rewritten in the log: erasing its mark succeeds once, so naming the
// object a second time affects later lines alone.
void RecorderState::Name(const void* object, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(object);
  // A name given after the object was auto-named ("agent1" by its
  // constructor's first call) replaces that name in the lines already logged.
  if (it != names_.end() && autoNamed_.erase(object))
    for (Call& call : calls_) call.text = Renamed(call.text, it->second, name);
  names_[object] = name;
}

std::string RecorderState::NameOf(const void* object) {
  if (!object) return "null";
  std::lock_guard lock(mutex_);
  auto it = names_.find(object);
  if (it != names_.end()) return it->second;
  // Unnamed objects of the model are named by kind, in order of first sight.
  std::string kind = "obj";
  // The void pointer must be the address of the object's VOKBaseUnknown part, since this cast
  // cannot adjust it; dynamic_cast then finds the real kind.
  auto* base = static_cast<const VOKBaseUnknown*>(object);
  if (dynamic_cast<const VOKFeatureAgent*>(base)) kind = "agent";
  else if (dynamic_cast<const VOKPrtUpdateCom*>(base)) kind = "cmd";
  std::string name = AutoName(kind);
  names_[object] = name;
  autoNamed_.insert(object);
  return name;
}

std::string RecorderState::AutoName(const std::string& kind) {
  std::lock_guard lock(mutex_);
  return kind + std::to_string(++autoNames_[kind]);
}

// Unlike NameOf, this adds no entry for an unknown context. A released context keeps its entry, so
// it still shows as ctx1 when used too late.
std::string RecorderState::ContextName(ServicesContext context) {
  if (!context) return "null";
  std::lock_guard lock(mutex_);
  auto it = names_.find(context);
  if (it != names_.end()) return it->second;
  char b[32];
  std::snprintf(b, sizeof b, "ctx@%p", context);  // not one of ours
  return b;
}

// The number comes from a counter that does not go down, while liveInstances_ does: after svc1
// ends, the next instance is svc2 with one alive.
std::string RecorderState::NewInstanceName() {
  std::lock_guard lock(mutex_);
  ++liveInstances_;
  return "svc" + std::to_string(++instanceCount_);
}

void RecorderState::InstanceGone() {
  std::lock_guard lock(mutex_);
  --liveInstances_;
}

void RecorderState::Record(const std::string& instance, Op op, const std::string& args,
                           ServicesContext context, const void* address, const VOKFeatureAgent* agent) {
  std::lock_guard lock(mutex_);
  Call c{instance, op, std::string(VOKServicesRecorder::OpName(op)) + "(" + args + ")", std::nullopt, address};
  // While a context is being created it cannot lead to its agent yet, so that call passes the
  // agent directly. The flags are read before the script acts, and stay empty when no agent is
  // found.
  if (!agent) agent = AgentOf(context);
  if (agent) c.agentFlags = VOKServicesKit::AgentFlags(*agent);
  calls_.push_back(std::move(c));
}

void RecorderState::Append(Call call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<RecorderState::Call> RecorderState::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecorderState::ClearLog() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

ServicesContext RecorderState::MakeContext(VOKFeatureAgent* agent, const std::string& instance) {
  std::lock_guard lock(mutex_);
  const std::string name = "ctx" + std::to_string(++contextCount_);
  // The description is fixed now: naming the agent later changes the log, not this text. An agent
  // context reads "ctx1 (agent1) of svc1", an update context "ctx1 (update) of svc1".
  ServicesContext c = VOKServicesKit::MakeContext(
      name + " (" + (agent ? NameOf(agent) : std::string("update")) + ") of " + instance);
  names_[c] = name;
  contexts_[c] = {agent};
  return c;
}

// Null is ignored without counting as an error. A second release finds no entry, adds one to
// contextErrors_ and does not reach the kit.
void RecorderState::ReleaseContext(ServicesContext context) {
  if (!context) return;
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(context);
  if (it == contexts_.end()) {
    ++contextErrors_;
    return;
  }
  contexts_.erase(it);
  VOKServicesKit::ReleaseContext(context);
}

int RecorderState::LiveContexts() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(contexts_.size());
}

int RecorderState::ContextErrors() const {
  std::lock_guard lock(mutex_);
  return contextErrors_;
}

int RecorderState::LiveInstances() const {
  std::lock_guard lock(mutex_);
  return liveInstances_;
}

VOKFeatureAgent* RecorderState::AgentOf(ServicesContext context) const {
  if (!context) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(context);
  return it == contexts_.end() ? nullptr : it->second.agent;
}

void RecorderState::Violation(const std::string& message) {
  VOKServicesRecorder::ViolationHandler handler;
  {
    std::lock_guard lock(mutex_);
    violations_.push_back(message);
    handler = onViolation_;
  }
  if (handler) handler(message);  // outside the lock: the handler may call back
}

std::vector<std::string> RecorderState::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

}  // namespace vok::testkit::detail

using vok::testkit::detail::RecorderState;

const char* VOKServicesRecorder::OpName(Op op) {
#define VOK_RECORDED_OPERATION_NAME(name) #name,
  static constexpr const char* kNames[] = {VOK_RECORDED_OPERATIONS(VOK_RECORDED_OPERATION_NAME)};
#undef VOK_RECORDED_OPERATION_NAME
  // The names come from the same list as the enumerators, so index 0, Op::CreateAgentContext,
  // picks "CreateAgentContext"; the range check covers values cast from other integers.
  const auto i = static_cast<std::size_t>(op);
  return i < std::size(kNames) ? kNames[i] : "?";
}

VOKServicesRecorder::VOKServicesRecorder(bool traceFramework, ViolationHandler onViolation)
    : state_(std::make_shared<RecorderState>(std::move(onViolation))) {
  bool held = false;
  // The cookie is the address of state_ itself, so the recorder must stay where it is until
  // Withdraw; each instance copies the shared pointer from there.
  answering_ = VOKServicesKit::Answer(&vok::testkit::detail::MakeServicesInstance, &state_, &held);
  if (held)
    state_->Violation(std::string("VOKServicesRecorder: other services hold the late type ") +
                      VOKMmrUIUseServicesLateType +
                      "; the recorder does not answer (remove them first, VOKExtensions::Remove)");
  // An agent's path hooks are held to their rules too; breaches go to the handler.
  VOKServicesKit::OnHookBreach(answering_, [state = state_](const std::string& why) { state->Violation(why); });
  // A recorder refused by other services joins the list as well, so Active can return one that
  // does not answer.
  vok::testkit::detail::g_alive.push_back(this);
  if (traceFramework) {
    VOKFrameworkTrace::Install(&vok::testkit::detail::TraceHook, state_.get());
    tracing_ = true;
  }
}

VOKServicesRecorder::~VOKServicesRecorder() {
  auto& alive = vok::testkit::detail::g_alive;
  // Leaving the list first keeps the search below from picking this recorder.
  alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
  VOKServicesKit::Withdraw(answering_);
  // With tracing recorders A and B, ending A first uninstalls the hook in use, then finds B as the
  // latest and installs it again, so the order of ending does not matter.
  if (tracing_) {
    // The framework's events go back to the latest tracing recorder alive.
    VOKFrameworkTrace::Uninstall();
    for (auto it = alive.rbegin(); it != alive.rend(); ++it)
      if ((*it)->tracing_) {
        VOKFrameworkTrace::Install(&vok::testkit::detail::TraceHook, (*it)->state_.get());
        break;
      }
  }
  // Contexts still live stay in the kit's ledger: a leak check names them.
}

VOKServicesRecorder* VOKServicesRecorder::Active() {
  const auto& alive = vok::testkit::detail::g_alive;
  return alive.empty() ? nullptr : alive.back();
}

VOKServicesRecorder::Script& VOKServicesRecorder::On(Op operation) { return state_->On(operation); }
void VOKServicesRecorder::Next(Op operation, Script script) { state_->Next(operation, std::move(script)); }
void VOKServicesRecorder::Name(const void* object, const std::string& name) { state_->Name(object, name); }
std::string VOKServicesRecorder::NameOf(const void* object) { return state_->NameOf(object); }
std::string VOKServicesRecorder::AutoName(const std::string& kind) { return state_->AutoName(kind); }
std::string VOKServicesRecorder::ContextName(ServicesContext context) { return state_->ContextName(context); }
void VOKServicesRecorder::Note(const std::string& text) {
  state_->Append({"test", std::nullopt, text, std::nullopt, nullptr});
}

std::vector<std::string> VOKServicesRecorder::Log() const {
  std::vector<std::string> out;
  for (const auto& c : state_->Calls()) out.push_back(c.text);
  return out;
}
std::vector<VOKServicesRecorder::Call> VOKServicesRecorder::Calls() const { return state_->Calls(); }
void VOKServicesRecorder::ClearLog() { state_->ClearLog(); }
int VOKServicesRecorder::LiveContexts() const { return state_->LiveContexts(); }
int VOKServicesRecorder::ContextErrors() const { return state_->ContextErrors(); }
int VOKServicesRecorder::LiveInstances() const { return state_->LiveInstances(); }
VOKFeatureAgent* VOKServicesRecorder::AgentOf(ServicesContext context) const { return state_->AgentOf(context); }
std::vector<std::string> VOKServicesRecorder::Violations() const { return state_->Violations(); }
