#include "VOKMmiUIUseServicesAccess.h"

#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKObject.h"

namespace {

constexpr const char* kServicesLateType = "VOKMmrUIUseServices";

long CreateServices(const GUID& iid, void** services) {
  void* storage = VOKBaseUnknown::operator new(sizeof(VOKObject));
  if (!storage) return E_FAIL;
  VOKObject* component;
  try {
    component = ::new (storage) VOKObject(kServicesLateType, nullptr);
  } catch (...) {
    VOKBaseUnknown::operator delete(storage);
    throw;
  }
  // The runtime writes straight into the caller's variable.
  long status = component->QueryInterface(iid, services);
  component->Release();
  return status;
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
