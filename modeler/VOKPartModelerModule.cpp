// The modeler's module object: when the library is loaded it registers the
// services component for the late type "VOKMmrUIUseServices" and enters the
// publication interface in the dictionary.
#include "VOKDictionary.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKIPrdPublication.h"
#include "VOKMmiUIUseServicesAccess.h"
#include "VOKOMModule.h"
#include "VOKObject.h"
#include "VOKPartModelerInternal.h"
#include "VOKPrtServices.h"

namespace {

VOKOMModule* ModuleObject();

VOKOMModule* RegisterServices() {
  VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseFeatureAgentServices, &vok::modeler::MakeServices);
  VOKExtensions::Register(VOKMmrUIUseServicesLateType, IID_VOKIMmiUseUpdateComServices, &vok::modeler::MakeServices);
  return ModuleObject();
}

// Makes the interfaces' meta-classes (which enters them in the dictionary
// under their names) and registers them under their identifiers: the
// publication, and the facts and the topology its faces and edges offer.
VOKOMModule* RegisterPublication() {
  VOKFillDictionary::Register(IID_VOKIPrdPublication, VOKIPrdPublication::MetaObject());
  VOKFillDictionary::Register(vok::modeler::ElementFactsId(), vok::modeler::ElementFactsMetaObject());
  VOKFillDictionary::Register(vok::modeler::ElementTopologyId(), vok::modeler::ElementTopologyMetaObject());
  return ModuleObject();
}

const VOKOMRegistrationFunction kTable[] = {&RegisterServices, &RegisterPublication, nullptr};

VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[2]});

VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace
