/*
 * Answers for the services late type with implementations that log each operation and reply from a
 * script, so a command can be driven and its calls checked afterwards. A recorder registers
 * MakeInstance with itself as cookie; every query then makes a fresh services instance that
 * reports back to that recorder. An operation formats its incoming arguments, passes through
 * Begin, which records the call and takes a script, and only then writes its outputs. Contexts,
 * names, scripts and the log live in the recorder under one mutex, shared by its instances and the
 * framework trace hook. The recorder must outlive the instances it hands out, because they call it
 * even from their destructor.
 */
#include "VOKRecordingServices.h"

#include <cstdio>
#include <sstream>

#include "VOKCommand.h"
#include "VOKFeatureAgent.h"
#include "VOKFrameworkTrace.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPrtUpdateCom.h"

namespace {

constexpr const char* kLateType = "VOKMmrUIUseServices";
VOKRecordingServices* g_active = nullptr;

std::string Hex(unsigned long v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%lx", v);
  return b;
}

std::string GuidText(const GUID& g) {
  char b[40];
  // The text takes 38 characters, braces and hyphens included, so with the terminator it needs 39
  // of the 40 bytes.
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return b;
}

// Joins already formatted arguments with ", ".
template <class... T>
std::string Args(const T&... parts) {
  std::ostringstream s;
  // The separator starts empty and becomes ", " after the first part, so the parts ctx1, null and
  // 0 give "ctx1, null, 0" and no parts give an empty string.
  const char* sep = "";
  ((s << sep << parts, sep = ", "), ...);
  return s.str();
}

// Shared part of both services instances: identity, owner, recorder.
template <class Interface>
class Instance : public Interface {
 public:
  Instance(VOKBaseUnknown* owner, VOKRecordingServices& rec)
      : owner_(owner), rec_(rec), name_(rec.NewInstanceName()) {}
  // Balances the count that NewInstanceName raised in the constructor; LiveInstances shows a
  // services pointer that was never released.
  ~Instance() override { rec_.InstanceGone(); }

  long QueryInterface(const GUID& iid, void** ppv) override {
    // Only the instance's own interface is answered here, with a reference for the caller.
    if (iid == Interface::ClassId()) {
      this->AddRef();
      *ppv = static_cast<Interface*>(this);
      return S_OK;
    }
    // Any other interface is the component's.
    return owner_->QueryInterface(iid, ppv);
  }
  const char* IsA() const override { return "VOKRecordingServicesInstance"; }

 protected:
  // Logs the call and gives its script; throws when the script says so.
  VOKRecordingServices::Script Begin(const char* op, const std::string& args, ServicesContext ctx,
                                     const void* address = nullptr,
                                     const VOKFeatureAgent* agent = nullptr) {
    // Recording comes before the script is taken, so a call that is scripted to throw still
    // appears in the log.
    rec_.Record(name_, op, args, ctx, address, agent);
    auto script = rec_.Take(op);
    // The exception leaves before the operation writes an output or touches a context: a release
    // scripted to throw is logged, but its context stays live.
    if (script.throws) throw VOKRecordingServices::Thrown{op};
    return script;
  }
  std::string N(const void* p) { return rec_.NameOf(p); }
  std::string C(ServicesContext c) { return rec_.ContextName(c); }

  // Writes the scripted resulting path.
  void WritePath(const VOKRecordingServices::Script& s, VOKPathElement* given,
                 VOKPathElement*& result) {
    using Out = VOKRecordingServices::Out;
    // Reference counts differ by case. Given passes the caller's pointer on without adding a
    // reference, New creates an element and gives it an automatic name such as "new1" for later
    // log lines, and Path adds one reference each time the script is used, so the script's own
    // pointer is not consumed. Leave keeps whatever the caller had in the result.
    switch (s.path) {
      case Out::Leave: break;
      case Out::Null: result = nullptr; break;
      case Out::Given: result = given; break;
      case Out::New: {
        auto* made = given ? new VOKPathElement(*given) : new VOKPathElement(nullptr);
        if (made) rec_.Name(made, rec_.AutoName("new"));
        result = made;
        break;
      }
      case Out::Path:
        if (s.fixedPath) s.fixedPath->AddRef();
        result = s.fixedPath;
        break;
    }
  }

  VOKBaseUnknown_var owner_;
  VOKRecordingServices& rec_;
  std::string name_;
};

class FeatureServices final : public Instance<VOKIMmiUseFeatureAgentServices> {
 public:
  using Instance::Instance;

  long CreateAgentContext(VOKFeatureAgent* agent, ServicesContext& context) override {
    // The agent is passed explicitly because no context leads to it yet; without it the record
    // would lack the agent's flags.
    auto s = Begin("CreateAgentContext", Args(N(agent), C(context)), nullptr, nullptr, agent);
    if (s.makesContext) context = rec_.MakeContext(agent, "agent");
    return s.status;
  }
  long ReleaseAgentContext(ServicesContext& context) override {
    auto s = Begin("ReleaseAgentContext", C(context), context);
    // The context is released only after Begin, since Record looks up the agent through the still
    // live context. The caller's variable then gets the scripted value, which lets a test choose
    // what the command sees after a release.
    rec_.ReleaseContext(context);
    context = s.contextAfterRelease;
    return s.status;
  }
  long DecodeNotification(ServicesContext context, VOKCommand* command,
                          VOKNotification* notification) override {
    auto s = Begin("DecodeNotification", Args(C(context), N(command), N(notification)), context);
    // The scripted state is written into the agent itself, as this operation has no output
    // argument. A context without a known agent leaves the script's state unused.
    if (s.decoding)
      if (VOKFeatureAgent* agent = rec_.AgentOf(context)) VOKFeatureAgentAccess::SetDecoding(*agent, *s.decoding);
    return s.status;
  }
  long StoreValue(ServicesContext context) override {
    return Begin("StoreValue", C(context), context).status;
  }
  long PrecheckFunctionalPath(VOKPathElement* path, VOKPathElement*& result) override {
    // This operation has no context, so its log entry carries no agent flags.
    auto s = Begin("PrecheckFunctionalPath", Args(N(path), N(result)), nullptr);
    WritePath(s, path, result);
    return s.status;
  }
  long CheckPath(ServicesContext context, VOKPathElement* path, int modifier,
                 VOKPathElement*& result) override {
    auto s = Begin("CheckPath", Args(C(context), N(path), modifier, N(result)), context);
    WritePath(s, path, result);
    return s.status;
  }
  long ProcessPath(ServicesContext context, VOKPathElement* path, int modifier,
                   VOKPathElement*& result) override {
    auto s = Begin("ProcessPath", Args(C(context), N(path), modifier, N(result)), context);
    WritePath(s, path, result);
    return s.status;
  }
  long InitValueToSelect(ServicesContext context) override {
    return Begin("InitValueToSelect", C(context), context).status;
  }
  long DecodePath(ServicesContext context, VOKPathElement* path, VOKString& text, int* modifier,
                  VOKPathElement*& result) override {
    // The arguments are formatted before anything is written, so the log shows the text and
    // modifier as the caller passed them, not the scripted replacements below.
    auto s = Begin("DecodePath",
                   Args(C(context), N(path), "\"" + text.str() + "\"",
                        modifier ? std::to_string(*modifier) : std::string("null"), N(result)),
                   context);
    if (s.textOut) text = VOKString(*s.textOut);
    // The caller may pass no modifier; the scripted value is then dropped.
    if (s.modifierOut && modifier) *modifier = *s.modifierOut;
    WritePath(s, path, result);
    return s.status;
  }
  long GiveSelectedElement(ServicesContext context, VOKPathElement* path, int which,
                           VOKBaseUnknown_var& element) override {
    auto s = Begin("GiveSelectedElement", Args(C(context), N(path), which, N(element.get())), context);
    if (s.element) element = s.element;  // the handle takes its own reference
    return s.status;
  }
  long DisableTreeSelection(ServicesContext context) override {
    return Begin("DisableTreeSelection", C(context), context).status;
  }
  long EnableTreeSelection(ServicesContext context) override {
    return Begin("EnableTreeSelection", C(context), context).status;
  }
  long GetAgentBehavior(ServicesContext context, unsigned long& bits, VOKBaseUnknown_var& object,
                        unsigned long& flags) override {
    auto s = Begin("GetAgentBehavior", Args(C(context), N(object.get())), context);
    // The agent's real values are reported first and the script may then replace the behaviour
    // bits alone. For a context without a known agent the object and flags stay as the caller had
    // them.
    if (VOKFeatureAgent* agent = rec_.AgentOf(context)) {
      bits = VOKFeatureAgentAccess::BehaviourBits(*agent);
      object = VOKFeatureAgentAccess::Object(*agent);
      flags = VOKFeatureAgentAccess::AgentFlags(*agent);
    }
    if (s.behaviourBitsOut) bits = *s.behaviourBitsOut;
    return s.status;
  }
  long SetImportMode(ServicesContext context, const bool& importMode) override {
    return Begin("SetImportMode", Args(C(context), importMode ? 1 : 0), context).status;
  }
  long ElementInContext(VOKPathElement* path, int& value) override {
    // The cast to unsigned before widening keeps a negative value short: -1 is logged as
    // 0xffffffff instead of being sign-extended to the width of a long.
    auto s = Begin("ElementInContext", Args(N(path), Hex(static_cast<unsigned>(value))), nullptr);
    if (s.intOut) value = *s.intOut;
    return s.status;
  }
  long FeaturizedElement(VOKPathElement* path, unsigned char& value) override {
    // Without the cast the stream would print the unsigned char as a character rather than as a
    // number.
    auto s = Begin("FeaturizedElement", Args(N(path), static_cast<int>(value)), nullptr);
    if (s.intOut) value = static_cast<unsigned char>(*s.intOut);
    return s.status;
  }
  long SetImportApplicativeId(ServicesContext context, const GUID& id) override {
    // Only the address of the id is kept in the call record. It tells which object the caller
    // passed, and may be read later only while that object exists; the value itself is in the
    // text.
    return Begin("SetImportApplicativeId", Args(C(context), GuidText(id)), context, &id).status;
  }
  int HowManyElementsCreated(ServicesContext context, VOKPathElement* path, int& count) override {
    auto s = Begin("HowManyElementsCreated", Args(C(context), N(path), count), context);
    if (s.intOut) count = *s.intOut;
    return static_cast<int>(s.status);
  }
};

class UpdateServices final : public Instance<VOKIMmiUseUpdateComServices> {
 public:
  using Instance::Instance;

  long CreateUpdateContext(VOKPrtUpdateCom* command, VOKBaseUnknown_var target, int first,
                           int second, VOKCommandMode mode, ServicesContext& context,
                           int fourth) override {
    auto s = Begin("CreateUpdateContext",
                   Args(N(command), N(target.get()), first, second, static_cast<int>(mode),
                        C(context), fourth),
                   nullptr);
    // Update contexts are made without an agent, so AgentOf gives null for them and calls on them
    // are recorded without agent flags.
    if (s.makesContext) context = rec_.MakeContext(nullptr, "update");
    return s.status;
  }
  long CreateUpdateContextFromName(VOKPrtUpdateCom* command, VOKString* name,
                                   ServicesContext& context) override {
    auto s = Begin("CreateUpdateContextFromName",
                   Args(N(command), name ? "\"" + name->str() + "\"" : std::string("null"),
                        C(context)),
                   nullptr);
    if (s.makesContext) context = rec_.MakeContext(nullptr, "update");
    return s.status;
  }
  long RunUpdate(ServicesContext context, int a, int b) override {
    return Begin("RunUpdate", Args(C(context), a, b), context).status;
  }
  long ReleaseUpdateContext(ServicesContext& context) override {
    auto s = Begin("ReleaseUpdateContext", C(context), context);
    rec_.ReleaseContext(context);
    context = s.contextAfterRelease;
    return s.status;
  }
};

// Each query creates a new instance with its own "svcN" name, so the log tells apart two queries
// for the same interface. An interface other than these two gets null.
IUnknown* MakeInstance(VOKBaseUnknown* owner, const GUID& iid, void* cookie) {
  auto& rec = *static_cast<VOKRecordingServices*>(cookie);
  if (iid == IID_VOKIMmiUseFeatureAgentServices) {
    auto* s = new FeatureServices(owner, rec);
    return s ? static_cast<VOKIMmiUseFeatureAgentServices*>(s) : nullptr;
  }
  if (iid == IID_VOKIMmiUseUpdateComServices) {
    auto* s = new UpdateServices(owner, rec);
    return s ? static_cast<VOKIMmiUseUpdateComServices*>(s) : nullptr;
  }
  return nullptr;
}

}  // namespace

// The address is the identity handed to callers; the number only serves to build the "ctxN" name.
struct VOKRecordingServices::Context {
  int id;
};

VOKRecordingServices::VOKRecordingServices(bool traceFramework) {
  // The recorder made last is the active one. The destructor clears the pointer only if it still
  // refers to the recorder being destroyed, and does not bring back an earlier one.
  g_active = this;
  VOKExtensions::Register(kLateType, IID_VOKIMmiUseFeatureAgentServices, &MakeInstance, this);
  VOKExtensions::Register(kLateType, IID_VOKIMmiUseUpdateComServices, &MakeInstance, this);
  if (traceFramework) {
    VOKFrameworkTrace::Install(&TraceHook, this);
    tracing_ = true;
  }
}

VOKRecordingServices::~VOKRecordingServices() {
  // The trace hook and both registrations hold this object's address as their cookie, so they are
  // withdrawn before its state goes away.
  if (tracing_) VOKFrameworkTrace::Uninstall();
  VOKExtensions::Remove(kLateType, IID_VOKIMmiUseFeatureAgentServices);
  VOKExtensions::Remove(kLateType, IID_VOKIMmiUseUpdateComServices);
  // Frees contexts that were never released; a test that wants to detect them has to ask
  // LiveContexts before this point.
  for (auto& [address, entry] : contexts_) delete static_cast<const Context*>(address);
  if (g_active == this) g_active = nullptr;
}

VOKRecordingServices* VOKRecordingServices::Active() { return g_active; }

VOKRecordingServices::Script& VOKRecordingServices::On(const std::string& operation) {
  std::lock_guard lock(mutex_);
  // Creates a default script on first use. The lock covers only the look-up, not what the caller
  // writes through the returned reference, so scripts should be set while no other thread is
  // calling services.
  return scripts_[operation];
}

void VOKRecordingServices::Next(const std::string& operation, Script script) {
  std::lock_guard lock(mutex_);
  queued_[operation].push_back(std::move(script));
}

VOKRecordingServices::Script VOKRecordingServices::Take(const std::string& operation) {
  std::lock_guard lock(mutex_);
  auto& queue = queued_[operation];
  // Queued scripts are used up first, one per call and in order; after that the standing script
  // from On applies. With two scripts queued, the third call gets the standing one, or a default
  // script if none was set.
  if (!queue.empty()) {
    Script s = std::move(queue.front());
    queue.pop_front();
    return s;
  }
  return scripts_[operation];
}

void VOKRecordingServices::Name(const void* object, const std::string& name) {
  std::lock_guard lock(mutex_);
  names_[object] = name;
}

std::string VOKRecordingServices::NameOf(const void* object) {
  if (!object) return "null";
  std::lock_guard lock(mutex_);
  auto it = names_.find(object);
  if (it != names_.end()) return it->second;
  // Unnamed objects of the model are named by kind, in order of first sight.
  std::string kind = "obj";
  auto* base = static_cast<const VOKBaseUnknown*>(object);
  // An unnamed pointer is examined by its dynamic type, so it must point to a live VOKBaseUnknown.
  if (dynamic_cast<const VOKFeatureAgent*>(base)) kind = "agent";
  else if (dynamic_cast<const VOKPrtUpdateCom*>(base)) kind = "cmd";
  // AutoName locks mutex_ again while it is held here, so the mutex must allow repeated locking by
  // one thread. Record relies on the same when it calls AgentOf.
  std::string name = AutoName(kind);
  names_[object] = name;
  return name;
}

std::string VOKRecordingServices::AutoName(const std::string& kind) {
  std::lock_guard lock(mutex_);
  // Each kind has its own counter: two agents and a command become agent1, agent2 and cmd1.
  return kind + std::to_string(++autoNames_[kind]);
}

std::string VOKRecordingServices::NewInstanceName() {
  std::lock_guard lock(mutex_);
  ++liveInstances_;
  return "svc" + std::to_string(++instanceCount_);
}

void VOKRecordingServices::InstanceGone() {
  std::lock_guard lock(mutex_);
  --liveInstances_;
}

void VOKRecordingServices::Record(const std::string& instance, const std::string& operation,
                                  const std::string& args, ServicesContext context,
                                  const void* address, const VOKFeatureAgent* agent) {
  std::lock_guard lock(mutex_);
  Call c{instance, operation, operation + "(" + args + ")", std::nullopt, address};
  if (!agent) agent = AgentOf(context);
  // The flags are copied at the time of the call, so a later change in the agent does not alter
  // the record.
  if (agent) c.agentFlags = VOKFeatureAgentAccess::AgentFlags(*agent);
  calls_.push_back(std::move(c));
}

ServicesContext VOKRecordingServices::MakeContext(VOKFeatureAgent* agent, const std::string& kind) {
  std::lock_guard lock(mutex_);
  // Agent and update contexts share one counter: an agent context followed by an update context
  // gives ctx1 and ctx2.
  auto* c = new Context{++contextCount_};
  names_[c] = "ctx" + std::to_string(c->id);
  contexts_[c] = {kind, agent};
  return c;
}

void VOKRecordingServices::ReleaseContext(ServicesContext& context) {
  if (!context) return;
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(context);
  // A pointer that is not live, such as a second release through a kept copy, is counted and never
  // deleted. A null context is ignored and not counted.
  if (it == contexts_.end()) {
    ++contextErrors_;
    return;
  }
  // Only the live entry goes; the name stays in names_, so a late call on the released context is
  // still logged as, say, ctx1. The caller's variable is left for the release operation to set.
  contexts_.erase(it);
  delete static_cast<Context*>(context);
}

std::string VOKRecordingServices::ContextName(ServicesContext context) {
  if (!context) return "null";
  std::lock_guard lock(mutex_);
  auto it = names_.find(context);
  if (it != names_.end()) return it->second;
  char b[32];
  std::snprintf(b, sizeof b, "ctx@%p", context);  // not one of ours
  return b;
}

VOKFeatureAgent* VOKRecordingServices::AgentOf(ServicesContext context) const {
  if (!context) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(context);
  return it == contexts_.end() ? nullptr : it->second.second;
}

std::vector<std::string> VOKRecordingServices::Log() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, which later calls and ClearLog do not affect.
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.text);
  return out;
}

std::vector<VOKRecordingServices::Call> VOKRecordingServices::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void VOKRecordingServices::ClearLog() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

int VOKRecordingServices::LiveContexts() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(contexts_.size());
}

int VOKRecordingServices::ContextErrors() const {
  std::lock_guard lock(mutex_);
  return contextErrors_;
}

int VOKRecordingServices::LiveInstances() const {
  std::lock_guard lock(mutex_);
  return liveInstances_;
}

// Puts framework events into the same log as the services calls, so their relative order can be
// checked. An event on agent1 is logged as "fw.", the event's name and "(agent1)", under the
// instance name "fw" and without agent flags.
void VOKRecordingServices::TraceHook(void* cookie, const char* event, const void* object) {
  auto& rec = *static_cast<VOKRecordingServices*>(cookie);
  std::string name = rec.NameOf(object);
  std::string op = std::string("fw.") + event;
  std::lock_guard lock(rec.mutex_);
  rec.calls_.push_back({"fw", op, op + "(" + name + ")", std::nullopt, nullptr});
}
