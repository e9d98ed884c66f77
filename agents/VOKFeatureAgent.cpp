#include "VOKFeatureAgent.h"

#include "VOKFrmEditor.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKISpecImportManager_var.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKSO.h"

namespace {

using Services = VOKIMmiUseFeatureAgentServices_var;

// Interface whose presence on a path marks a published element.
constexpr const char kPublicationInterface[] = "VOKIPrdPublication";
constexpr int kPublicationBit = 0x400;

// Dialog behaviour bits: when neither tested bit is given, both added ones are.
constexpr unsigned __int64 kTestedDialogBits = 0x120000000000ULL;
constexpr unsigned __int64 kAddedDialogBits = 0x240000000000ULL;

unsigned __int64 CompleteDialogBehaviour(unsigned __int64 behaviour) {
  return (behaviour & kTestedDialogBits) ? behaviour : behaviour | kAddedDialogBits;
}

// One counted reference owned by the current scope: released on every way
// out unless handed on with Detach.
template <class T>
class Held {
 public:
  explicit Held(T* object = nullptr) noexcept : object_(object) {}
  ~Held() {
    if (object_) object_->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  void Reset() {
    if (T* object = Detach()) object->Release();
  }
  T* Detach() noexcept {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T* object_;
};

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

}  // namespace

// --- Construction ------------------------------------------------------------

VOKFeatureAgent::VOKFeatureAgent(const VOKString& name, const char* second,
                                 unsigned __int64 dialogBehaviour, unsigned long behaviourBits,
                                 const VOKBaseUnknown_var& object, unsigned long agentFlags)
    : VOKPathElementAgent(name, second, CompleteDialogBehaviour(dialogBehaviour)),
      _BehaviorBits(behaviourBits),
      _Object(object),
      _AgentFlags(agentFlags),
      _Context(nullptr) {
  VOKIMmiUseFeatureAgentServices* obtained = nullptr;
  VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices(&obtained);
  Held<VOKIMmiUseFeatureAgentServices> local(obtained);
  _Services = obtained;
  if (local) local->CreateAgentContext(this, _Context);
  try {
    if (local && _Context && !(_AgentFlags & ImportModeBit)) local->SetImportMode(_Context, false);
    local.Reset();  // the services handle keeps them alive
    if (VOKFrmEditor* editor = VOKFrmEditor::GetCurrentEditor())
      SetActiveObjectPath(editor->GetActivePath());
  } catch (...) {
    // The context made here is this agent's own: a construction that fails
    // has the services release it rather than leave it behind.
    if (_Context) ReleaseContext(_Services, _Context);
    throw;
  }
  AgentDecodeInitialization();
}

VOKFeatureAgent::VOKFeatureAgent(const VOKString& name, const char* second,
                                 unsigned __int64 dialogBehaviour, unsigned long behaviourBits,
                                 const VOKBaseUnknown_var& object, unsigned long agentFlags,
                                 void* context)
    : VOKPathElementAgent(name, second, CompleteDialogBehaviour(dialogBehaviour)),
      _BehaviorBits(behaviourBits),
      _Object(object),
      _AgentFlags(agentFlags),
      _Context(context) {
  {
    VOKIMmiUseFeatureAgentServices* obtained = nullptr;
    VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices(&obtained);
    Held<VOKIMmiUseFeatureAgentServices> local(obtained);
    _Services = obtained;
  }
  // The given context stays its giver's until this construction completes.
  if (VOKFrmEditor* editor = VOKFrmEditor::GetCurrentEditor())
    SetActiveObjectPath(editor->GetActivePath());
  AgentDecodeInitialization();
}

VOKFeatureAgent::~VOKFeatureAgent() {
  if (VOKISpecImportManager* manager = _ImportManager) {
    _ImportManager = nullptr;
    manager->Release();
  }
  // A destructor cannot pass an exception on: a services failure here must
  // not end the process, and the context is forgotten all the same.
  try {
    ReleaseContext(_Services, _Context);
  } catch (...) {
    _Context = nullptr;
  }
}

// --- Behaviour, active object, decoding state ----------------------------------

void VOKFeatureAgent::SetAgentBehavior(unsigned long behaviourBits,
                                       const VOKBaseUnknown_var& object,
                                       unsigned long agentFlags) {
  Services services(_Services);
  _BehaviorBits = behaviourBits;
  _Object = object;
  _AgentFlags = agentFlags;
  if (services && (agentFlags & ImportModeBit)) services->SetImportMode(_Context, true);
}

void VOKFeatureAgent::GetAgentBehavior(unsigned long& behaviourBits, VOKBaseUnknown_var& object,
                                       unsigned long& agentFlags) {
  Services services(_Services);
  if (services) services->GetAgentBehavior(_Context, behaviourBits, object, agentFlags);
}

void VOKFeatureAgent::SetActiveObjectPath(VOKPathElement& path) {
  Held<VOKPathElement> sub(path.GetSubPath(VOKISpecImportManager::ClassName()));
  if (!sub) return;
  sub->InitToLeafObject();
  VOKISpecImportManager_var manager(sub->NextFatherElement());
  // The copy is the one step that can fail: made first, it leaves the
  // agent's active object path and import manager as they were if it does.
  _ActiveObjectPath = *sub.get();
  if (VOKISpecImportManager* found = manager) {
    found->AddRef();
    VOKISpecImportManager* previous = _ImportManager;
    _ImportManager = found;
    if (previous) previous->Release();
  }
}

void VOKFeatureAgent::AgentDecodeInitialization() {
  _AgentError = 0;
  _ErrorMask = 0;
  _ContextWord = 0;
  _Featurized = 0;
  _AuxDecodingValue = 0;
  _AuxDecodingFlag = 0;
}

int VOKFeatureAgent::AgentError() { return _ErrorMask ? 0 : _AgentError; }

// --- Forwarding ----------------------------------------------------------------

void* VOKFeatureAgent::DecodeNotification(VOKCommand* command, VOKNotification* notification) {
  Services services(_Services);
  if (!command || !notification || !_Context || !services) return nullptr;
  AgentDecodeInitialization();
  DisplayMessage(nullptr);
  services->DecodeNotification(_Context, command, notification);
  return VOKPathElementAgent::DecodeNotification(command, notification);
}

void VOKFeatureAgent::StoreValue() {
  Services services(_Services);
  if (services) services->StoreValue(_Context);
}

void VOKFeatureAgent::DisableTreeSelection() {
  Services services(_Services);
  if (services) services->DisableTreeSelection(_Context);
}

void VOKFeatureAgent::EnableTreeSelection() {
  Services services(_Services);
  if (services) services->EnableTreeSelection(_Context);
}

// --- Path hooks ----------------------------------------------------------------

VOKPathElement* VOKFeatureAgent::PrecheckPath(VOKPathElement* path) {
  Services services(_Services);
  if (!path || !services) return nullptr;

  unsigned long behaviourBits = 0;
  VOKBaseUnknown_var object;
  unsigned long agentFlags = 0;
  services->GetAgentBehavior(_Context, behaviourBits, object, agentFlags);

  VOKPathElement* functional = nullptr;
  if (behaviourBits & MfFunctionalFeaturization) services->PrecheckFunctionalPath(path, functional);
  if (!functional) {
    path->AddRef();
    functional = path;
  }
  Held<VOKPathElement> result(functional);

  if (VOKPathElement* published = result->GetSubPath(kPublicationInterface)) {
    _ContextWord |= kPublicationBit;
    published->Release();
  }
  return result.Detach();
}

VOKPathElement* VOKFeatureAgent::CheckPath(VOKPathElement* path, int modifier) {
  Services services(_Services);
  if (!services) return nullptr;
  VOKPathElement* result = nullptr;
  services->CheckPath(_Context, path, modifier, result);
  return result;
}

VOKPathElement* VOKFeatureAgent::ProcessPath(VOKPathElement* path, int modifier) {
  Services services(_Services);
  if (!services) return nullptr;
  VOKPathElement* result = nullptr;
  services->ProcessPath(_Context, path, modifier, result);
  return result;
}

VOKPathElement* VOKFeatureAgent::DecodePath(VOKPathElement* path, VOKString& text, int* modifier) {
  Services services(_Services);
  if (!services) return nullptr;
  VOKPathElement* result = nullptr;
  services->DecodePath(_Context, path, text, modifier, result);
  return result;
}

// --- Element queries -------------------------------------------------------------

int VOKFeatureAgent::ElementInContext(VOKPathElement* path) {
  Services services(_Services);
  int value = _ContextWord;
  if (services) services->ElementInContext(path, value);
  return value;
}

unsigned char VOKFeatureAgent::FeaturizedElement(VOKPathElement* path) {
  Services services(_Services);
  unsigned char value = _Featurized;
  if (services) services->FeaturizedElement(path, value);
  return value;
}

VOKBaseUnknown_var VOKFeatureAgent::GiveSelectedElement(VOKPathElement* path, int which) {
  Services services(_Services);
  VOKBaseUnknown_var element;
  if (services) services->GiveSelectedElement(_Context, path, which, element);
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
  // Referenced before the old content goes, in case both are the same.
  if (element) element->AddRef();
  VOKBaseUnknown* previous = _elementCache;
  _elementCache = element;
  if (previous) previous->Release();
  return _elementCache;
}

// --- Programmatic valuation ------------------------------------------------------

int VOKFeatureAgent::SetValueToSelect(VOKPathElement* path) {
  Services services(_Services);
  if (!services) return 0;
  services->InitValueToSelect(_Context);
  if (!path) return 0;

  VOKString text;
  int modifier = -1;
  Held<VOKPathElement> decoded(DecodePath(path, text, &modifier));
  if (!decoded) return 0;
  VOKPathElement* processed = ProcessPath(decoded.get(), modifier);
  if (!processed) return 0;
  Held<VOKPathElement> processedOwn(processed != decoded.get() ? processed : nullptr);
  SetValue(processed);
  return 1;
}

int VOKFeatureAgent::SetListOfValuesToSelect(VOKSO* paths) {
  Services services(_Services);
  if (!services) return 0;
  services->InitValueToSelect(_Context);
  if (!paths) return 0;

  RestoredWord restoredFlags(_AgentFlags);
  _AgentFlags |= ListValuationBit;
  paths->InitElementList();

  Held<VOKSO> result(new VOKSO(0));
  if (!result) return 0;
  VOKString text;
  int modifier = -1;
  int count = 0;
  while (VOKBaseUnknown* element = paths->NextElement()) {
    Held<VOKPathElement> decoded(DecodePath(static_cast<VOKPathElement*>(element), text, &modifier));
    if (!decoded) continue;
    VOKPathElement* processed = ProcessPath(decoded.get(), modifier);
    if (!processed) continue;
    Held<VOKPathElement> processedOwn(processed != decoded.get() ? processed : nullptr);
    result->AddElement(processed, 1);
    ++count;
  }
  if (result->GetSize() != 0) SetListOfValues(result.get());
  return count;
}
