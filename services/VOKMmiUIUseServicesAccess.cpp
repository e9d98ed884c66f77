#include "VOKMmiUIUseServicesAccess.h"

#include "VOKRef.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKObject.h"

namespace {

long CreateServices(const GUID& iid, void** services) {
  // VOKBaseUnknown's operator new is noexcept: no storage skips the
  // construction and yields null, and a construction that throws gives the
  // storage back through VOKBaseUnknown's operator delete before the
  // exception passes on.
  VOKObject* made = new VOKObject(VOKMmrUIUseServicesLateType, nullptr);
  if (!made) return E_FAIL;
  // The construction's reference is this function's; released on the way out.
  auto component = VOKRef<VOKObject>::Adopt(made);
  // The runtime writes straight into the caller's variable.
  return component->QueryInterface(iid, services);
}

}  // namespace

long VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices(
    VOKIMmiUseFeatureAgentServices** services) {
  return CreateServices(IID_VOKIMmiUseFeatureAgentServices, reinterpret_cast<void**>(services));
}

long VOKMmiUIUseServicesAccess::CreateMmiUseUpdateComServices(
    VOKIMmiUseUpdateComServices** services) {
  return CreateServices(IID_VOKIMmiUseUpdateComServices, reinterpret_cast<void**>(services));
}

VOKMmiUIUseServicesAccess& VOKMmiUIUseServicesAccess::operator=(const VOKMmiUIUseServicesAccess&) {
  return *this;
}
VOKMmiUIUseServicesAccess& VOKMmiUIUseServicesAccess::operator=(VOKMmiUIUseServicesAccess&&) {
  return *this;
}
