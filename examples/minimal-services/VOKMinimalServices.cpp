// The minimal services component. One extension class per interface; each
// instance is made by the extension maker for the component object that the
// module creates (VOKMmiUIUseServicesAccess) and keeps that component alive.
#include "VOKMinimalServices.h"

#include <atomic>

#include "VOKExtension.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKServicesContext.h"

namespace {

std::atomic<int> contextsMade{0};
std::atomic<int> contextsReleased{0};
std::atomic<int> updatesRun{0};

// snippet-begin: context includes: VOKFeatureAgent.h VOKServicesContext.h
// A context is the services' own record for one agent or one command. Any
// instance may be handed a context made by another one (the import agent
// creates its context through a second instance), so a context must not
// point back into the instance that made it.
struct MinimalContext {
  VOKFeatureAgent* agent = nullptr;  // the agent it was made for; null for a command
  bool importMode = false;
  bool treeSelection = true;
  GUID applicativeId{};
  int runs = 0;
};

ServicesContext MakeContext(bool importMode) {
  auto* context = new MinimalContext;
  context->importMode = importMode;
  ++contextsMade;
  return context;
}

// Null is accepted (an agent whose context stayed null still releases it);
// the caller's variable is left null.
void ReleaseContext(ServicesContext& context) {
  if (context) {
    delete static_cast<MinimalContext*>(context);
    ++contextsReleased;
  }
  context = nullptr;
}

MinimalContext* Of(ServicesContext context) { return static_cast<MinimalContext*>(context); }
// snippet-end: context

// snippet-begin: feature-services includes: VOKFeatureAgent.h VOKFeatureAgentAccess.h VOKIMmiUseFeatureAgentServices.h VOKPathElement.h
class MinimalFeatureServices final : public VOKIMmiUseFeatureAgentServices {
 public:
  // Holds the component object for as long as the extension lives.
  explicit MinimalFeatureServices(VOKBaseUnknown* component) : component_(component) {}

  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<VOKIMmiUseFeatureAgentServices>(this, component_, iid, ppv);
  }
  using VOKBaseUnknown::QueryInterface;

  long CreateAgentContext(VOKFeatureAgent* agent, ServicesContext& context) override {
    // An import agent's context starts in import mode: its construction
    // sends no SetImportMode. Its flags are not readable here, its class is.
    context = MakeContext(agent && agent->IsAKindOf("VOKFeatureImportAgent"));
    Of(context)->agent = agent;
    return S_OK;
  }
  long ReleaseAgentContext(ServicesContext& context) override {
    ReleaseContext(context);
    return S_OK;
  }
  // The agent cleared its decoding state just before this call; these
  // services decode every notification the same way: no error, and the
  // element is a featurized one.
  long DecodeNotification(ServicesContext context, VOKCommand*, VOKNotification*) override {
    if (VOKFeatureAgent* agent = Of(context)->agent) {
      VOKFeatureAgentAccess::DecodingState state = VOKFeatureAgentAccess::Decoding(*agent);
      state.featurized = 1;
      VOKFeatureAgentAccess::SetDecoding(*agent, state);
    }
    return S_OK;
  }
  long StoreValue(ServicesContext) override { return S_OK; }
  // Leaving `result` null lets the agent go on with the given path.
  long PrecheckFunctionalPath(VOKPathElement*, VOKPathElement*& result) override {
    result = nullptr;
    return S_OK;
  }
  // The given path itself is accepted: no reference of its own.
  long CheckPath(ServicesContext, VOKPathElement* path, int, VOKPathElement*& result) override {
    result = path;
    return S_OK;
  }
  long ProcessPath(ServicesContext, VOKPathElement* path, int, VOKPathElement*& result) override {
    result = path;
    return S_OK;
  }
  long InitValueToSelect(ServicesContext) override { return S_OK; }
  // DecodePath's result carries one reference, which the agent releases.
  long DecodePath(ServicesContext, VOKPathElement* path, VOKString&, int*,
                  VOKPathElement*& result) override {
    if (path) path->AddRef();
    result = path;
    return S_OK;
  }
  // The handle takes its own reference on the leaf element.
  long GiveSelectedElement(ServicesContext, VOKPathElement* path, int,
                           VOKBaseUnknown_var& element) override {
    element = path ? path->GetLeaf() : nullptr;
    return S_OK;
  }
  long DisableTreeSelection(ServicesContext context) override {
    if (context) Of(context)->treeSelection = false;
    return S_OK;
  }
  long EnableTreeSelection(ServicesContext context) override {
    if (context) Of(context)->treeSelection = true;
    return S_OK;
  }
  // The services report what they know of the agent: no behaviour bits, no
  // object, and the import-mode bit when the context is in import mode.
  long GetAgentBehavior(ServicesContext context, unsigned long& behaviorBits,
                        VOKBaseUnknown_var& object, unsigned long& agentFlags) override {
    behaviorBits = 0;
    object = nullptr;
    agentFlags = context && Of(context)->importMode ? VOKFeatureAgent::ImportModeBit : 0;
    return S_OK;
  }
  long SetImportMode(ServicesContext context, const bool& importMode) override {
    if (context) Of(context)->importMode = importMode;
    return S_OK;
  }
  // The agent's own values are kept as they come.
  long ElementInContext(VOKPathElement*, int&) override { return S_OK; }
  long FeaturizedElement(VOKPathElement*, unsigned char&) override { return S_OK; }
  long SetImportApplicativeId(ServicesContext context, const GUID& applicativeId) override {
    if (!context) return E_FAIL;
    Of(context)->applicativeId = applicativeId;
    return S_OK;
  }
  // Nothing is imported: no element was created for any path.
  int HowManyElementsCreated(ServicesContext, VOKPathElement*, int& count) override {
    count = 0;
    return 0;
  }

 private:
  VOKBaseUnknown_var component_;
};
// snippet-end: feature-services

// snippet-begin: update-services includes: VOKIMmiUseUpdateComServices.h
class MinimalUpdateServices final : public VOKIMmiUseUpdateComServices {
 public:
  explicit MinimalUpdateServices(VOKBaseUnknown* component) : component_(component) {}

  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<VOKIMmiUseUpdateComServices>(this, component_, iid, ppv);
  }
  using VOKBaseUnknown::QueryInterface;

  // `target` is this call's own handle: its reference goes when the call ends.
  long CreateUpdateContext(VOKPrtUpdateCom*, VOKBaseUnknown_var, int, int, VOKCommandMode,
                           ServicesContext& context, int) override {
    context = MakeContext(false);
    return S_OK;
  }
  // `name` may be null (the command made by name with no argument).
  long CreateUpdateContextFromName(VOKPrtUpdateCom*, VOKString*, ServicesContext& context) override {
    context = MakeContext(false);
    return S_OK;
  }
  long RunUpdate(ServicesContext context, int, int) override {
    if (context) ++Of(context)->runs;
    ++updatesRun;
    return S_OK;
  }
  long ReleaseUpdateContext(ServicesContext& context) override {
    ReleaseContext(context);
    return S_OK;
  }

 private:
  VOKBaseUnknown_var component_;
};
// snippet-end: update-services

// snippet-begin: maker includes: VOKIMmiUseFeatureAgentServices.h VOKIMmiUseUpdateComServices.h
// The extension maker: a new instance of the interface asked for, with one
// reference for the caller, or null (no storage, or not an interface of ours).
IUnknown* MakeServices(VOKBaseUnknown* component, const GUID& iid, void*) {
  if (iid == IID_VOKIMmiUseFeatureAgentServices) {
    auto* services = new MinimalFeatureServices(component);  // null when no storage
    return services ? static_cast<VOKIMmiUseFeatureAgentServices*>(services) : nullptr;
  }
  if (iid == IID_VOKIMmiUseUpdateComServices) {
    auto* services = new MinimalUpdateServices(component);
    return services ? static_cast<VOKIMmiUseUpdateComServices*>(services) : nullptr;
  }
  return nullptr;
}
// snippet-end: maker

}  // namespace

namespace VOKMinimalServices {

// snippet-begin: register includes: VOKIMmiUseFeatureAgentServices.h VOKIMmiUseUpdateComServices.h VOKMmiUIUseServicesAccess.h VOKObject.h
void Register() {
  contextsMade = 0;
  contextsReleased = 0;
  updatesRun = 0;
  VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices, &MakeServices);
  VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices, &MakeServices);
}

void Unregister() {
  VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices);
  VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices);
}
// snippet-end: register

Counts GetCounts() { return {contextsMade.load(), contextsReleased.load(), updatesRun.load()}; }

}  // namespace VOKMinimalServices
