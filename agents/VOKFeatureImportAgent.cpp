#include "VOKFeatureImportAgent.h"

#include "VOKRef.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKInt64Begin.h"  // this file spells "unsigned __int64"

VOKFeatureImportAgent::VOKFeatureImportAgent(const VOKString& name, const char* second,
                                             unsigned __int64 dialogBehavior,
                                             unsigned long behaviorBits,
                                             const VOKBaseUnknown_var& object,
                                             unsigned long agentFlags)
    : VOKFeatureAgent(name, second, dialogBehavior, behaviorBits, object,
                      agentFlags | ImportModeBit, nullptr) {
  // The base kept its own services instance and made no context. The context
  // is made here, once this object answers as an import agent, through a
  // second instance; every later call, its release included, goes through
  // the base's. If this throws, the base's destructor runs.
  // Without the base's instance nothing could release a context made here:
  // an agent that kept no services makes none.
  if (!services_) return;
  VOKRef<VOKIMmiUseFeatureAgentServices> creator;
  VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices(creator.put());
  if (creator) creator->CreateAgentContext(this, context_);
}

VOKFeatureImportAgent::~VOKFeatureImportAgent() = default;

void VOKFeatureImportAgent::SetAgentBehavior(unsigned long behaviorBits,
                                             const VOKBaseUnknown_var& object,
                                             unsigned long agentFlags) {
  VOKFeatureAgent::SetAgentBehavior(behaviorBits, object, agentFlags | ImportModeBit);
}

long VOKFeatureImportAgent::SetImportApplicativeId(const GUID& applicativeId) {
  VOKIMmiUseFeatureAgentServices_var services(services_);
  if (!services) return E_FAIL;
  return services->SetImportApplicativeId(context_, applicativeId);
}

int VOKFeatureImportAgent::HowManyElementsCreated(VOKPathElement* path) {
  VOKIMmiUseFeatureAgentServices_var services(services_);
  if (!services) return static_cast<int>(E_FAIL);
  int count = 0;  // the services' result is the answer; what they leave here is not read
  return services->HowManyElementsCreated(context_, path, count);
}
