// The services instances of the recorder: each call is logged, answered from
// its script, and its path checked against the operation's reference rule.
#include <memory>
#include <sstream>

#include "VOKCommand.h"
#include "VOKExtension.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKPathElement.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRecorderState.h"
#include "VOKServicesKit.h"
#include "VOKTextFormat.h"

namespace vok::testkit::detail {
namespace {

using Op = VOKServicesRecorder::Op;
using Out = VOKServicesRecorder::Out;
using Script = VOKServicesRecorder::Script;

// Joins already formatted arguments with ", ".
template <class... T>
std::string Args(const T&... parts) {
  // Args("ctx1", "P", 3) gives "ctx1, P, 3": the separator is empty only before the first part.
  std::ostringstream s;
  const char* sep = "";
  ((s << sep << parts, sep = ", "), ...);
  return s.str();
}

// The reference rules of the operations that hand back a path.
enum class PathRule {
  CarriesOne,        // PrecheckFunctionalPath, DecodePath
  GivenNoneOtherOne  // CheckPath, ProcessPath
};

// Why `out` breaks `rule` for a call given `given`; empty when it does not.
std::string Breach(Op op, PathRule rule, const Script& s, VOKPathElement* given) {
  // Only the scripted choice is tested; no count is read. Out::Given with a null path passes, as
  // there is nothing to reference. Out::Path naming the given path is right under CarriesOne,
  // where the reference WritePath adds is the one due.
  const std::string name = VOKServicesRecorder::OpName(op);
  if (rule == PathRule::CarriesOne && s.path == Out::Given && given)
    return name + ": the result carries one reference for the caller; Out::Given hands over none";
  if (rule == PathRule::GivenNoneOtherOne && s.path == Out::Path && s.fixedPath && s.fixedPath == given)
    return name +
           ": the given path handed back carries no reference of its own; Out::Path with the given "
           "path adds one";
  return {};
}

// Shared part of both services instances: identity, owner, recorder.
template <class Interface>
class Instance : public Interface {
 public:
  // name_ is asked for through the member state_, since the parameter is already moved from, so
  // state_ has to stay declared before name_.
  Instance(VOKBaseUnknown* owner, std::shared_ptr<RecorderState> state)
      : owner_(owner), state_(std::move(state)), name_(state_->NewInstanceName()) {}
  ~Instance() override { state_->InstanceGone(); }

  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<Interface>(this, owner_.get(), iid, ppv);
  }
  const char* IsA() const override { return "VOKServicesRecorderInstance"; }

 protected:
  // Logs the call and gives its script; throws when the script says so.
  Script Begin(Op op, const std::string& args, ServicesContext ctx, const void* address = nullptr,
               const VOKFeatureAgent* agent = nullptr) {
    // Logging comes before the script is taken and before the throw, so a throwing call still
    // shows in the log and uses up its queued script. Callers write their out parameters after
    // Begin, so a throw leaves those untouched.
    state_->Record(name_, op, args, ctx, address, agent);
    auto script = state_->Take(op);
    if (script.throws) throw VOKServicesRecorder::Thrown{op};
    return script;
  }
  std::string N(const void* p) { return state_->NameOf(p); }
  std::string C(ServicesContext c) { return state_->ContextName(c); }

  // Writes the scripted resulting path, after checking it against `rule`.
  void WritePath(Op op, PathRule rule, Script s, VOKPathElement* given, VOKPathElement*& result) {
    // Example: ProcessPath given P, scripted Out::Path with fixedPath P, is reported and then
    // answered with P and no added reference. `s` is a copy, so the script itself keeps its
    // setting and a standing one is reported again at the next call.
    if (std::string why = Breach(op, rule, s, given); !why.empty()) {
      state_->Violation(why + " (answered as Out::Accept instead)");
      s.path = Out::Accept;
    }
    switch (s.path) {
      case Out::Leave: break;
      case Out::Null: result = nullptr; break;
      case Out::Given: result = given; break;
      case Out::Accept:
        if (given && rule == PathRule::CarriesOne) given->AddRef();
        result = given;
        break;
      case Out::New: {
        // No AddRef follows: the reference a new path starts with is the caller's. Without a given
        // path, it is built from null.
        auto* made = given ? new VOKPathElement(*given) : new VOKPathElement(nullptr);
        if (made) state_->Name(made, state_->AutoName("new"));
        result = made;
        break;
      }
      case Out::Path:
        // The added reference goes to the caller; a standing script keeps its bare pointer for
        // later calls, so the test must keep that path alive. A null fixedPath gives a null
        // result.
        if (s.fixedPath) s.fixedPath->AddRef();
        result = s.fixedPath;
        break;
    }
  }

  // Releases a context; a throwing script throws after the release.
  long EndContext(Op op, ServicesContext& context) {
    // Does not go through Begin, because its throw would come before the release and leave the
    // context live. Recording comes first, while the context still leads to its agent, whose flags
    // the log entry takes.
    state_->Record(name_, op, C(context), context);
    Script s = state_->Take(op);
    state_->ReleaseContext(context);
    // Written even when the script throws. Leaving the old context here lets a test provoke a
    // second release, which is counted in ContextErrors.
    context = s.contextAfterRelease;
    if (s.throws) throw VOKServicesRecorder::Thrown{op};
    return s.status;
  }

  VOKBaseUnknown_var owner_;
  std::shared_ptr<RecorderState> state_;
  std::string name_;
};

// Services for feature agents. Arguments are formatted before the script acts, so an out parameter
// that is logged appears with the value the caller passed in, not the one written here.
class FeatureServices final : public Instance<VOKIMmiUseFeatureAgentServices> {
 public:
  using Instance::Instance;

  long CreateAgentContext(VOKFeatureAgent* agent, ServicesContext& context) override {
    auto s = Begin(Op::CreateAgentContext, Args(N(agent), C(context)), nullptr, nullptr, agent);
    if (s.makesContext) context = state_->MakeContext(agent, name_);
    return s.status;
  }
  long ReleaseAgentContext(ServicesContext& context) override {
    return EndContext(Op::ReleaseAgentContext, context);
  }
  long DecodeNotification(ServicesContext context, VOKCommand* command,
                          VOKNotification* notification) override {
    // Decoding state reaches the agent only through a live context of this recorder; for an
    // update, unknown or released context the script's values are dropped.
    auto s = Begin(Op::DecodeNotification, Args(C(context), N(command), N(notification)), context);
    if (s.decoding)
      if (VOKFeatureAgent* agent = state_->AgentOf(context))
        VOKFeatureAgentAccess::SetDecoding(*agent, VOKFeatureAgentAccess::DecodingFrom(*s.decoding));
    return s.status;
  }
  long StoreValue(ServicesContext context) override {
    return Begin(Op::StoreValue, C(context), context).status;
  }
  long PrecheckFunctionalPath(VOKPathElement* path, VOKPathElement*& result) override {
    auto s = Begin(Op::PrecheckFunctionalPath, Args(N(path), N(result)), nullptr);
    WritePath(Op::PrecheckFunctionalPath, PathRule::CarriesOne, s, path, result);
    return s.status;
  }
  long CheckPath(ServicesContext context, VOKPathElement* path, int modifier,
                 VOKPathElement*& result) override {
    auto s = Begin(Op::CheckPath, Args(C(context), N(path), modifier, N(result)), context);
    WritePath(Op::CheckPath, PathRule::GivenNoneOtherOne, s, path, result);
    return s.status;
  }
  long ProcessPath(ServicesContext context, VOKPathElement* path, int modifier,
                   VOKPathElement*& result) override {
    auto s = Begin(Op::ProcessPath, Args(C(context), N(path), modifier, N(result)), context);
    WritePath(Op::ProcessPath, PathRule::GivenNoneOtherOne, s, path, result);
    return s.status;
  }
  long InitValueToSelect(ServicesContext context) override {
    return Begin(Op::InitValueToSelect, C(context), context).status;
  }
  long DecodePath(ServicesContext context, VOKPathElement* path, VOKString& text, int* modifier,
                  VOKPathElement*& result) override {
    auto s = Begin(Op::DecodePath,
                   Args(C(context), N(path), "\"" + text.str() + "\"",
                        modifier ? std::to_string(*modifier) : std::string("null"), N(result)),
                   context);
    // Text and modifier change only when scripted, and a null modifier is tolerated: it logs as
    // null and is not written.
    if (s.textOut) text = VOKString(*s.textOut);
    if (s.modifierOut && modifier) *modifier = *s.modifierOut;
    WritePath(Op::DecodePath, PathRule::CarriesOne, s, path, result);
    return s.status;
  }
  long GiveSelectedElement(ServicesContext context, VOKPathElement* path, int which,
                           VOKBaseUnknown_var& element) override {
    auto s = Begin(Op::GiveSelectedElement, Args(C(context), N(path), which, N(element.get())), context);
    // A null element means not scripted, so the handle then keeps its value and cannot be cleared
    // this way.
    if (s.element) element = s.element;  // the handle takes its own reference
    return s.status;
  }
  long DisableTreeSelection(ServicesContext context) override {
    return Begin(Op::DisableTreeSelection, C(context), context).status;
  }
  long EnableTreeSelection(ServicesContext context) override {
    return Begin(Op::EnableTreeSelection, C(context), context).status;
  }
  long GetAgentBehavior(ServicesContext context, unsigned long& bits, VOKBaseUnknown_var& object,
                        unsigned long& flags) override {
    auto s = Begin(Op::GetAgentBehavior, Args(C(context), N(object.get())), context);
    // The agent's own values go in first, so a scripted bits word replaces the bits alone while
    // object and flags stay the agent's. For a context without an agent, object and flags are left
    // as passed.
    if (VOKFeatureAgent* agent = state_->AgentOf(context)) VOKServicesKit::AgentBehavior(*agent, bits, object, flags);
    if (s.behaviorBitsOut) bits = *s.behaviorBitsOut;
    return s.status;
  }
  long SetImportMode(ServicesContext context, const bool& importMode) override {
    return Begin(Op::SetImportMode, Args(C(context), importMode ? 1 : 0), context).status;
  }
  long ElementInContext(VOKPathElement* path, int& value) override {
    auto s = Begin(Op::ElementInContext, Args(N(path), VOKHexText(static_cast<unsigned>(value))), nullptr);
    if (s.intOut) value = *s.intOut;
    return s.status;
  }
  long FeaturizedElement(VOKPathElement* path, unsigned char& value) override {
    // The cast makes the byte print as a number; streamed as unsigned char it would print as a
    // character.
    auto s = Begin(Op::FeaturizedElement, Args(N(path), static_cast<int>(value)), nullptr);
    // Keeps the low eight bits: an intOut of 257 writes 1.
    if (s.intOut) value = static_cast<unsigned char>(*s.intOut);
    return s.status;
  }
  long SetImportApplicativeId(ServicesContext context, const GUID& id) override {
    // The text holds the identifier's value, while the address tells which object was passed.
    // Compare that address but do not read through it later, as the caller's object may be gone.
    return Begin(Op::SetImportApplicativeId, Args(C(context), VOKGuidText(id)), context, &id).status;
  }
  int HowManyElementsCreated(ServicesContext context, VOKPathElement* path, int& count) override {
    auto s = Begin(Op::HowManyElementsCreated, Args(C(context), N(path), count), context);
    // The count is the result; the agent never reads the int it passes.
    if (s.intOut && *s.intOut != static_cast<int>(s.status))
      state_->Violation("HowManyElementsCreated: the count is the operation's result, Script::status; "
                        "intOut writes only the int the agent passes, which it never reads (answered " +
                        std::to_string(s.status) + ")");
    // With status 3 and intOut 5 the mismatch is reported, 5 is still written to count and 3 is
    // returned. Without intOut both are 3.
    count = s.intOut.value_or(static_cast<int>(s.status));
    return static_cast<int>(s.status);
  }
};

// Services for the update command. Its contexts have no agent, so their log entries carry no flags
// and AgentOf gives null for them.
class UpdateServices final : public Instance<VOKIMmiUseUpdateComServices> {
 public:
  using Instance::Instance;

  long CreateUpdateContext(VOKPrtUpdateCom* command, VOKBaseUnknown_var target, int first,
                           int second, VOKCommandMode mode, ServicesContext& context,
                           int fourth) override {
    auto s = Begin(Op::CreateUpdateContext,
                   Args(N(command), N(target.get()), first, second, static_cast<int>(mode),
                        C(context), fourth),
                   nullptr);
    if (s.makesContext) context = state_->MakeContext(nullptr, name_);
    return s.status;
  }
  long CreateUpdateContextFromName(VOKPrtUpdateCom* command, VOKString* name,
                                   ServicesContext& context) override {
    // A null name logs as null without quotes, so it differs from a name spelt null, which is
    // quoted.
    auto s = Begin(Op::CreateUpdateContextFromName,
                   Args(N(command), name ? "\"" + name->str() + "\"" : std::string("null"),
                        C(context)),
                   nullptr);
    if (s.makesContext) context = state_->MakeContext(nullptr, name_);
    return s.status;
  }
  long RunUpdate(ServicesContext context, int a, int b) override {
    return Begin(Op::RunUpdate, Args(C(context), a, b), context).status;
  }
  long ReleaseUpdateContext(ServicesContext& context) override {
    return EndContext(Op::ReleaseUpdateContext, context);
  }
};

}  // namespace

// Makes a new instance for either interface, with its own share of the state copied from the
// cookie. An iid of neither interface gives null and uses up no svc number.
IUnknown* MakeServicesInstance(VOKBaseUnknown* owner, const GUID& iid, void* cookie) {
  const auto& state = *static_cast<std::shared_ptr<RecorderState>*>(cookie);
  if (iid == IID_VOKIMmiUseFeatureAgentServices) {
    auto* s = new FeatureServices(owner, state);
    return s ? static_cast<VOKIMmiUseFeatureAgentServices*>(s) : nullptr;
  }
  if (iid == IID_VOKIMmiUseUpdateComServices) {
    auto* s = new UpdateServices(owner, state);
    return s ? static_cast<VOKIMmiUseUpdateComServices*>(s) : nullptr;
  }
  return nullptr;
}

}  // namespace vok::testkit::detail
