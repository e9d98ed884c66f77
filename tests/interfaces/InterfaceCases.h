#pragma once
// The module's seven interfaces as one table, so that every behaviour they
// share is tested once over all of them.
#include <string>
#include <vector>

#include "VOKIMmiTemporaryVisProperties.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKIPrtWksAddin.h"
#include "VOKIPrtWksConfiguration.h"
#include "VOKIVOKMmrLgcl3DShpWksAddin.h"
#include "VOKIVOKMmrLgcl3DShpWksConfiguration.h"

namespace vok::test {

struct InterfaceCase {
  const char* name;
  const char* registryForm;  // the identifier as the catalogue writes it
  const GUID* global;        // &IID_<name>
  const GUID& (*classId)();
  const char* (*className)();
  VOKMetaClass* (*metaObject)();
  VOKMetaClass* (*baseMetaObject)();
};

#define VOK_INTERFACE_CASE(Itf, Base, Text) \
  InterfaceCase { #Itf, Text, &IID_##Itf, &Itf::ClassId, &Itf::ClassName, &Itf::MetaObject, &Base::MetaObject }

inline const std::vector<InterfaceCase>& AllInterfaces() {
  static const std::vector<InterfaceCase> cases = {
      VOK_INTERFACE_CASE(VOKIVOKMmrLgcl3DShpWksAddin, VOKIWorkbenchAddin, "{37B7E64F-F08D-42D8-89B7-84C7614D626F}"),
      VOK_INTERFACE_CASE(VOKIVOKMmrLgcl3DShpWksConfiguration, VOKIWorkbench, "{EE9D8506-F3AD-4B6E-B898-B4080561BA2B}"),
      VOK_INTERFACE_CASE(VOKIMmiTemporaryVisProperties, VOKBaseUnknown, "{B85EFD96-0681-4F45-9CAE-6613F769807D}"),
      VOK_INTERFACE_CASE(VOKIMmiUseFeatureAgentServices, VOKBaseUnknown, "{0E653E2B-D7A9-4548-977F-B2185B599A5C}"),
      VOK_INTERFACE_CASE(VOKIMmiUseUpdateComServices, VOKBaseUnknown, "{58DFC516-88B0-494B-8BCD-B1AE748CA88C}"),
      VOK_INTERFACE_CASE(VOKIPrtWksAddin, VOKIWorkbenchAddin, "{879629E4-95ED-0000-0280-030B09000000}"),
      VOK_INTERFACE_CASE(VOKIPrtWksConfiguration, VOKIWorkbench, "{DFFE25E4-5F2B-11D1-A5CA-00A0C95AF84C}"),
  };
  return cases;
}

inline std::string CaseName(const testing::TestParamInfo<InterfaceCase>& info) { return info.param.name; }

// Makes sure the bases' meta-classes exist, so that counting what one
// interface's creation calls is not muddied by the platform's own.
inline void WarmBaseMetaClasses() {
  for (const auto& c : AllInterfaces()) c.baseMetaObject();
}

}  // namespace vok::test
