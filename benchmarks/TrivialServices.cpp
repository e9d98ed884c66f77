/*
 * Supplies services whose methods do almost no work, so a benchmark measures mostly the call path
 * around them. Constructing a TrivialServicesRegistration installs MakeServices as the extension
 * factory for the late type, and MakeTrivialServices then asks the framework for an instance.
 * CheckPath, ProcessPath and DecodePath hand back the path they were given; InitValueToSelect and
 * DecodePath also switch allocation attribution off. The virtual floor is implemented here too.
 */
#include "TrivialServices.h"

#include "AllocationCounter.h"
#include "BenchOperations.h"
#include "VOKExtension.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKProcessSingleton.h"

namespace vok::bench {
namespace {

class TrivialServices final : public VOKIMmiUseFeatureAgentServices {
 public:
  explicit TrivialServices(VOKBaseUnknown* owner) : owner_(owner) {}

  // The services answer their own interface themselves; anything else is the
  // component's.
  long QueryInterface(const GUID& iid, void** ppv) override {
    return VOKQueryExtension<VOKIMmiUseFeatureAgentServices>(this, owner_.get(), iid, ppv);
  }
  using VOKIMmiUseFeatureAgentServices::QueryInterface;

  long CreateAgentContext(VOKFeatureAgent*, ServicesContext&) override { return S_OK; }
  long ReleaseAgentContext(ServicesContext&) override { return S_OK; }
  long DecodeNotification(ServicesContext, VOKCommand*, VOKNotification*) override { return S_OK; }
  long StoreValue(ServicesContext) override { return S_OK; }
  long PrecheckFunctionalPath(VOKPathElement*, VOKPathElement*&) override { return S_OK; }
  // The result is borrowed: no reference is added, so callers such as CachedCheckPath do not
  // release it.
  long CheckPath(ServicesContext, VOKPathElement* path, int, VOKPathElement*& result) override {
    result = path;
    return S_OK;
  }
  // Returns the input pointer with no added reference. In CachedSetValueToSelect processed then
  // equals decoded, so only decoded is released, matching the one AddRef in DecodePath.
  long ProcessPath(ServicesContext, VOKPathElement* path, int, VOKPathElement*& result) override {
    result = path;
    return S_OK;
  }
  // A valuation starts here, so a window still open from an earlier one is closed first.
  long InitValueToSelect(ServicesContext) override {
    SetAttribution(false);
    return S_OK;
  }
  // Text and modifier stay untouched: the -1 set in CachedSetValueToSelect reaches ProcessPath,
  // which ignores it.
  long DecodePath(ServicesContext, VOKPathElement* path, VOKString&, int*,
                  VOKPathElement*& result) override {
    SetAttribution(false);  // ends the window opened by a previous AddElement
    if (path) path->AddRef();  // the decoded path carries one reference
    result = path;
    return S_OK;
  }
  long GiveSelectedElement(ServicesContext, VOKPathElement*, int, VOKBaseUnknown_var&) override {
    return S_OK;
  }
  long DisableTreeSelection(ServicesContext) override { return S_OK; }
  long EnableTreeSelection(ServicesContext) override { return S_OK; }
  long GetAgentBehavior(ServicesContext, unsigned long&, VOKBaseUnknown_var&,
                        unsigned long&) override {
    return S_OK;
  }
  long SetImportMode(ServicesContext, const bool&) override { return S_OK; }
  long ElementInContext(VOKPathElement*, int&) override { return S_OK; }
  long FeaturizedElement(VOKPathElement*, unsigned char&) override { return S_OK; }
  long SetImportApplicativeId(ServicesContext, const GUID&) override { return S_OK; }
  int HowManyElementsCreated(ServicesContext, VOKPathElement*, int&) override { return 0; }

 private:
  VOKBaseUnknown_var owner_;  // keeps the component alive
};

IUnknown* MakeServices(VOKBaseUnknown* owner, const GUID& iid, void*) {
  if (!(iid == IID_VOKIMmiUseFeatureAgentServices)) return nullptr;
  auto* made = new TrivialServices(owner);
  return made ? static_cast<VOKIMmiUseFeatureAgentServices*>(made) : nullptr;
}

}  // namespace

// Must run before services are requested; as Environment's first member it is built before that
// constructor's body.
TrivialServicesRegistration::TrivialServicesRegistration() {
  VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices, &MakeServices);
}

// Runs after the body of ~Environment has released the agent and the cached services, since
// members are destroyed last.
TrivialServicesRegistration::~TrivialServicesRegistration() {
  VOKExtensions::Remove(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices);
}

// Out of line here, in another translation unit than its callers.
VOKPathElement* VirtualFloor::CheckPath(const Subjects& s) const {
  VOKPathElement* result = nullptr;
  ThroughQuery(s, [&](VOKIMmiUseFeatureAgentServices* services) {
    services->CheckPath(nullptr, s.path, 0, result);
  });
  return result;
}

// The warm-up in CountOnly makes the object, so the counted run only fetches it.
VirtualFloor* MakeVirtualFloor() { return &VOKProcessSingleton<VirtualFloor>(); }

VOKIMmiUseFeatureAgentServices* MakeTrivialServices() {
  VOKIMmiUseFeatureAgentServices* services = nullptr;
  VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices(&services);
  return services;
}

}  // namespace vok::bench
