#pragma once
// The feature agent held in import mode: the import-mode bit is set at
// construction and at every behaviour change made through this class.
#include "VOKFeatureAgent.h"

class ExportedByVOKMecModUIUseItf VOKFeatureImportAgent : public VOKFeatureAgent {
 public:
  // The feature agent's protected construction with the import-mode bit
  // added, then a context created through a second services instance.
  VOKFeatureImportAgent(const VOKString& name, const char* second,
                        unsigned __int64 dialogBehaviour, unsigned long behaviourBits,
                        const VOKBaseUnknown_var& object, unsigned long agentFlags);
  ~VOKFeatureImportAgent() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;
  static const GUID& ClassId();
  static const char* ClassName();
  static VOKMetaClass* MetaObject();
  static VOKBaseUnknown* CreateItself();

  // Hides VOKFeatureAgent::SetAgentBehavior: the import-mode bit is added.
  void SetAgentBehavior(unsigned long behaviourBits, const VOKBaseUnknown_var& object,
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
