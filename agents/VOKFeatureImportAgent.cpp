#include "VOKFeatureImportAgent.h"

#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKMmiUIUseServicesAccess.h"

VOKFeatureImportAgent::VOKFeatureImportAgent(const VOKString& name, const char* second,
                                             unsigned __int64 dialogBehaviour,
                                             unsigned long behaviourBits,
                                             const VOKBaseUnknown_var& object,
                                             unsigned long agentFlags)
    : VOKFeatureAgent(name, second, dialogBehaviour, behaviourBits, object,
                      agentFlags | ImportModeBit, nullptr) {
  // The base kept its own services instance and made no context. The context
  // is made here, once this object answers as an import agent, through a
  // second instance; every later call, its release included, goes through
  // the base's. If this throws, the base's destructor runs.
  // Without the base's instance nothing could release a context made here:
  // an agent that kept no services makes none.
  if (!_Services) return;
  VOKIMmiUseFeatureAgentServices* creator = nullptr;
  VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices(&creator);
  if (!creator) return;
  try {
    creator->CreateAgentContext(this, _Context);
  } catch (...) {
    creator->Release();
    throw;
  }
  creator->Release();
}

VOKFeatureImportAgent::~VOKFeatureImportAgent() = default;

void VOKFeatureImportAgent::SetAgentBehavior(unsigned long behaviourBits,
                                             const VOKBaseUnknown_var& object,
                                             unsigned long agentFlags) {
  VOKFeatureAgent::SetAgentBehavior(behaviourBits, object, agentFlags | ImportModeBit);
}

long VOKFeatureImportAgent::SetImportApplicativeId(const GUID& applicativeId) {
  VOKIMmiUseFeatureAgentServices_var services(_Services);
  if (!services) return E_FAIL;
  return services->SetImportApplicativeId(_Context, applicativeId);
}

int VOKFeatureImportAgent::HowManyElementsCreated(VOKPathElement* path) {
  VOKIMmiUseFeatureAgentServices_var services(_Services);
  if (!services) return static_cast<int>(E_FAIL);
  int count = 0;  // the services' result is the answer; what they leave here is not read
  return services->HowManyElementsCreated(_Context, path, count);
}
