#pragma once
// The feature agent held in import mode: the import-mode bit is set at
// construction and at every behaviour change made through this class.
#include "VOKFeatureAgent.h"
#include "VOKInt64Begin.h"  // "unsigned __int64" below; VOKInt64End.h at the end

class ExportedByVOKMecModUIUseItf VOKFeatureImportAgent : public VOKFeatureAgent {
 public:
  // The feature agent's protected construction with the import-mode bit
  // added, then a context created through a second services instance.
  VOKFeatureImportAgent(const VOKString& name, const char* second,
                        unsigned __int64 dialogBehavior, unsigned long behaviorBits,
                        const VOKBaseUnknown_var& object, unsigned long agentFlags);
  ~VOKFeatureImportAgent() override;

  // The class's own meta-class (on top of VOKFeatureAgent's) and the
  // operations that answer from it.
  VOK_DECLARE_CLASS_DESCRIPTION(VOKFeatureImportAgent)

  // Hides VOKFeatureAgent::SetAgentBehavior: the import-mode bit is added.
  void SetAgentBehavior(unsigned long behaviorBits, const VOKBaseUnknown_var& object,
                        unsigned long agentFlags);
  // The services' status, or E_FAIL without services.
  long SetImportApplicativeId(const GUID& applicativeId);
  // The services' count of elements the import created for `path` (or their
  // negative status); E_FAIL without services.
  int HowManyElementsCreated(VOKPathElement* path);

 private:
  VOKFeatureImportAgent(const VOKFeatureImportAgent&) = delete;
  VOKFeatureImportAgent& operator=(const VOKFeatureImportAgent&) = delete;
};

#include "VOKInt64End.h"
