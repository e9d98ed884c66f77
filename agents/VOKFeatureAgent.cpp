#include "VOKFeatureAgent.h"

#include <type_traits>

#include "VOKRef.h"
#include "VOKFrameworkTrace.h"
#include "VOKFrmEditor.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKISpecImportManager_var.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObtainServices.h"
#include "VOKSO.h"
#include "VOKInt64Begin.h"  // this file spells "unsigned __int64"

// The handle's cast is defined with the agent, whose forwarding operations
// make a handle on every call: here they inline it (the module binds its own
// functions to itself), while callers compiled elsewhere reach the exported
// definition.
VOK_IMPLEMENT_HANDLE(VOKIMmiUseFeatureAgentServices)

namespace {


using Services = VOKIMmiUseFeatureAgentServices_var;
using PathRef = VOKRef<VOKPathElement>;
using Rule = VOKPathHookCheck::Rule;

// Interface whose presence on a path marks a published element.
constexpr const char kPublicationInterface[] = "VOKIPrdPublication";
constexpr int kPublicationBit = 0x400;

// Dialog behaviour bits: when neither tested bit is given, both added ones are.
constexpr unsigned __int64 kTestedDialogBits = 0x120000000000ULL;
constexpr unsigned __int64 kAddedDialogBits = 0x240000000000ULL;

unsigned __int64 CompleteDialogBehavior(unsigned __int64 behavior) {
  return (behavior & kTestedDialogBits) ? behavior : behavior | kAddedDialogBits;
}

// Puts a word back as it was when the scope began, however the scope ends.
class RestoredWord {
 public:
  explicit RestoredWord(unsigned long& word) noexcept : word_(word), saved_(word) {}
  ~RestoredWord() { word_ = saved_; }
  RestoredWord(const RestoredWord&) = delete;
  RestoredWord& operator=(const RestoredWord&) = delete;

 private:
  unsigned long& word_;
  unsigned long saved_;
};

// Has the services release `context` (when they can be reached), then
// forgets it whatever they left there.
void ReleaseContext(const VOKBaseUnknown_var& kept, ServicesContext& context) {
  Services services(kept);
  if (services) services->ReleaseAgentContext(context);
  context = nullptr;
}

VOKRef<VOKIMmiUseFeatureAgentServices> ObtainFeatureServices(VOKBaseUnknown_var& kept) {
  return vok::detail::ObtainServices(&VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices,
                                     kept);
}

// The last steps of both constructors: the active object path from the
// current editor, if any, then a cleared decoding state (whatever the
// services wrote there meanwhile). The editor is held with a reference of
// the agent's own while its path is read: another thread may make another
// editor current and drain, which frees the one read here otherwise.
void TakeActivePathAndClearDecoding(VOKFeatureAgent& agent) {
  if (VOKRef<VOKFrmEditor> editor = VOKRef<VOKFrmEditor>::Adopt(VOKFrmEditor::AcquireCurrentEditor()))
    agent.SetActiveObjectPath(editor->GetActivePath());
  agent.AgentDecodeInitialization();
}

}  // namespace

// --- Construction ------------------------------------------------------------

VOKFeatureAgent::VOKFeatureAgent(const VOKString& name, const char* second,
                                 unsigned __int64 dialogBehavior, unsigned long behaviorBits,
                                 const VOKBaseUnknown_var& object, unsigned long agentFlags)
    : VOKPathElementAgent(name, second, CompleteDialogBehavior(dialogBehavior)),
      behaviorBits_(behaviorBits),
      object_(object),
      agentFlags_(agentFlags),
      context_(nullptr) {
  VOKRef<VOKIMmiUseFeatureAgentServices> local = ObtainFeatureServices(services_);
  if (local) local->CreateAgentContext(this, context_);
  try {
    if (local && context_ && !(agentFlags_ & ImportModeBit)) local->SetImportMode(context_, false);
    local.Reset();  // the services handle keeps them alive
    TakeActivePathAndClearDecoding(*this);
  } catch (...) {
    // The context made here is this agent's own: a construction that fails
    // has the services release it rather than leave it behind.
    if (context_) ReleaseContext(services_, context_);
    throw;
  }
}

VOKFeatureAgent::VOKFeatureAgent(const VOKString& name, const char* second,
                                 unsigned __int64 dialogBehavior, unsigned long behaviorBits,
                                 const VOKBaseUnknown_var& object, unsigned long agentFlags,
                                 void* context)
    : VOKPathElementAgent(name, second, CompleteDialogBehavior(dialogBehavior)),
      behaviorBits_(behaviorBits),
      object_(object),
      agentFlags_(agentFlags),
      context_(context) {
  ObtainFeatureServices(services_);  // the local reference goes at once
  // The given context stays its giver's until this construction completes.
  TakeActivePathAndClearDecoding(*this);
}

VOKFeatureAgent::~VOKFeatureAgent() {
  VOKReplaceCounted<VOKISpecImportManager>(importManager_, nullptr);
  // A destructor cannot pass an exception on: a services failure here must
  // not end the process, and the context is forgotten all the same.
  try {
    ReleaseContext(services_, context_);
  } catch (...) {
    context_ = nullptr;
  }
}

// --- Behaviour, active object, decoding state ----------------------------------

void VOKFeatureAgent::SetAgentBehavior(unsigned long behaviorBits,
                                       const VOKBaseUnknown_var& object,
                                       unsigned long agentFlags) {
  Services services(services_);
  behaviorBits_ = behaviorBits;
  object_ = object;
  agentFlags_ = agentFlags;
  if (services && (agentFlags & ImportModeBit)) services->SetImportMode(context_, true);
}

void VOKFeatureAgent::GetAgentBehavior(unsigned long& behaviorBits, VOKBaseUnknown_var& object,
                                       unsigned long& agentFlags) {
  Services services(services_);
  if (services) services->GetAgentBehavior(context_, behaviorBits, object, agentFlags);
}

void VOKFeatureAgent::SetActiveObjectPath(VOKPathElement& path) {
  PathRef sub = PathRef::Adopt(path.GetSubPath(VOKISpecImportManager::ClassName()));
  if (!sub) return;
  sub->InitToLeafObject();
  VOKISpecImportManager_var manager(sub->NextFatherElement());
  // The copy is the one step that can fail: made first, it leaves the
  // agent's active object path and import manager as they were if it does.
  activeObjectPath_ = *sub.get();
  if (VOKISpecImportManager* found = manager) VOKReplaceCounted(importManager_, found);
}

void VOKFeatureAgent::AgentDecodeInitialization() {
  agentError_ = 0;
  errorMask_ = 0;
  contextWord_ = 0;
  featurized_ = 0;
  auxDecodingValue_ = 0;
  auxDecodingFlag_ = 0;
}

int VOKFeatureAgent::AgentError() { return errorMask_ ? 0 : agentError_; }

// --- Forwarding ----------------------------------------------------------------

void* VOKFeatureAgent::DecodeNotification(VOKCommand* command, VOKNotification* notification) {
  Services services(services_);
  if (!command || !notification || !context_ || !services) return nullptr;
  AgentDecodeInitialization();
  DisplayMessage(nullptr);
  services->DecodeNotification(context_, command, notification);
  return VOKPathElementAgent::DecodeNotification(command, notification);
}

void VOKFeatureAgent::StoreValue() {
  Services services(services_);
  if (services) services->StoreValue(context_);
}

void VOKFeatureAgent::DisableTreeSelection() {
  Services services(services_);
  if (services) services->DisableTreeSelection(context_);
}

void VOKFeatureAgent::EnableTreeSelection() {
  Services services(services_);
  if (services) services->EnableTreeSelection(context_);
}

// --- Path hooks ----------------------------------------------------------------

VOKPathElement* VOKFeatureAgent::PrecheckPath(VOKPathElement* path) {
  Services services(services_);
  if (!path || !services) return nullptr;

  unsigned long behaviorBits = 0;
  VOKBaseUnknown_var object;
  unsigned long agentFlags = 0;
  services->GetAgentBehavior(context_, behaviorBits, object, agentFlags);

  VOKPathElement* functional = nullptr;
  if (behaviorBits & MfFunctionalFeaturization) services->PrecheckFunctionalPath(path, functional);
  PathRef result = PathRef::Adopt(functional);
  if (!result) result = PathRef(path);  // the caller's path, with a reference of its own

  if (PathRef published = PathRef::Adopt(result->GetSubPath(kPublicationInterface)))
    contextWord_ |= kPublicationBit;
  return result.Detach();
}

// The forwarding operations scope their services handle to the call: it is
// released before the result is read back, so that nothing but the handle is
// kept in a saved register across the calls (a smaller frame on every pick).
VOKPathElement* VOKFeatureAgent::CheckPath(VOKPathElement* path, int modifier) {
  VOKPathElement* result = nullptr;
  if (Services services(services_); services) services->CheckPath(context_, path, modifier, result);
  return result;
}

VOKPathElement* VOKFeatureAgent::ProcessPath(VOKPathElement* path, int modifier) {
  VOKPathElement* result = nullptr;
  if (Services services(services_); services) services->ProcessPath(context_, path, modifier, result);
  return result;
}

VOKPathElement* VOKFeatureAgent::DecodePath(VOKPathElement* path, VOKString& text, int* modifier) {
  VOKPathElement* result = nullptr;
  if (Services services(services_); services)
    services->DecodePath(context_, path, text, modifier, result);
  return result;
}

// --- Element queries -------------------------------------------------------------

int VOKFeatureAgent::ElementInContext(VOKPathElement* path) {
  int value = contextWord_;
  if (Services services(services_); services) services->ElementInContext(path, value);
  return value;
}

unsigned char VOKFeatureAgent::FeaturizedElement(VOKPathElement* path) {
  unsigned char value = featurized_;
  if (Services services(services_); services) services->FeaturizedElement(path, value);
  return value;
}

VOKBaseUnknown_var VOKFeatureAgent::GiveSelectedElement(VOKPathElement* path, int which) {
  Services services(services_);
  VOKBaseUnknown_var element;
  if (services) services->GiveSelectedElement(context_, path, which, element);
  return element;  // moved: the services' reference passes on as it is
}

VOKBaseUnknown* VOKFeatureAgent::GetElementValue(VOKPathElement* path) {
  if (!path) return nullptr;
  path->InitToLeafElement();
  return path->NextFatherElement();
}

VOKBaseUnknown* VOKFeatureAgent::GetElementValue() {
  VOKPathElement* value = GetValue();
  if (!value) return nullptr;
  value->InitToLeafElement();
  VOKBaseUnknown* element = value->NextFatherElement();
  VOKReplaceCounted(_elementCache, element);
  return _elementCache;
}

// --- Programmatic valuation ------------------------------------------------------
// The hooks run through the virtual table (a derived class's overrides take
// part) and each answer is reported to an installed checker (a test kit's).

int VOKFeatureAgent::SetValueToSelect(VOKPathElement* path) {
  Services services(services_);
  if (!services) return 0;
  services->InitValueToSelect(context_);
  if (!path) return 0;

  // Whether the hooks' answers are reported is tested once for the
  // valuation; the reported one runs out of line, so that the usual one's
  // frame stays as it was (the lambdas take what they use as arguments, so
  // nothing is spilled for them).
  auto value = [](auto reported, VOKFeatureAgent* self, VOKPathElement* given) -> int {
    constexpr bool kReported = decltype(reported)::value;
    VOKString text;
    int modifier = -1;
    PathRef decoded = PathRef::Adopt(VOKPathHookCheck::Run<kReported>(
        "DecodePath", Rule::CarriesOne, self, given, [&] { return self->DecodePath(given, text, &modifier); }));
    if (!text.IsNull()) self->SetPrompt(text);  // as a pick's message: the words of a refusal to come
    if (!decoded) return 0;
    VOKPathElement* processed = VOKPathHookCheck::Run<kReported>(
        "ProcessPath", Rule::GivenCarriesNone, self, decoded.get(),
        [&] { return self->ProcessPath(decoded.get(), modifier); });
    if (!processed) return 0;
    PathRef processedOwn = PathRef::Adopt(processed != decoded.get() ? processed : nullptr);
    self->SetValue(processed);
    return 1;
  };
  auto reportedValue = [value](VOKFeatureAgent* self, VOKPathElement* given) __attribute__((noinline, cold)) {
    return value(std::true_type{}, self, given);
  };
  if (VOKPathHookCheck::IsInstalled()) [[unlikely]]
    return reportedValue(this, path);
  return value(std::false_type{}, this, path);
}

int VOKFeatureAgent::SetListOfValuesToSelect(VOKSO* paths) {
  Services services(services_);
  if (!services) return 0;
  services->InitValueToSelect(context_);
  if (!paths) return 0;

  RestoredWord restoredFlags(agentFlags_);
  agentFlags_ |= ListValuationBit;
  paths->InitElementList();

  VOKRef<VOKSO> result = VOKRef<VOKSO>::Adopt(new VOKSO(0));
  if (!result) return 0;
  VOKString text;
  int modifier = -1;
  int count = 0;
  // One path through the hooks into the result; 1 when kept. Whether the
  // hooks' answers are reported is tested once for the list.
  auto one = [&](auto reported, VOKPathElement* given) -> int {
    constexpr bool kReported = decltype(reported)::value;
    PathRef decoded = PathRef::Adopt(VOKPathHookCheck::Run<kReported>(
        "DecodePath", Rule::CarriesOne, this, given, [&] { return DecodePath(given, text, &modifier); }));
    if (!text.IsNull()) SetPrompt(text);
    if (!decoded) return 0;
    VOKPathElement* processed = VOKPathHookCheck::Run<kReported>(
        "ProcessPath", Rule::GivenCarriesNone, this, decoded.get(),
        [&] { return ProcessPath(decoded.get(), modifier); });
    if (!processed) return 0;
    PathRef processedOwn = PathRef::Adopt(processed != decoded.get() ? processed : nullptr);
    result->AddElement(processed, 1);
    return 1;
  };
  const bool reported = VOKPathHookCheck::IsInstalled();
  while (VOKBaseUnknown* element = paths->NextElement()) {
    auto* given = static_cast<VOKPathElement*>(element);
    count += reported ? one(std::true_type{}, given) : one(std::false_type{}, given);
  }
  if (result->GetSize() != 0) SetListOfValues(result.get());
  return count;
}
