// Class description of VOKFeatureImportAgent: its own meta-class, made by the
// runtime at first need on top of VOKFeatureAgent's (made first if need be,
// with the runtime lock taken again on the same thread), never registered and
// never destroyed.
#include "VOKFeatureImportAgent.h"
#include "VOKImplementationMeta.h"

namespace {
using Meta = vok::detail::ImplementationMeta<VOKFeatureImportAgent, VOKFeatureAgent>;
}

VOKMetaClass* VOKFeatureImportAgent::MetaObject() { return Meta::Get("VOKFeatureImportAgent"); }
const GUID& VOKFeatureImportAgent::ClassId() { return MetaObject()->GetClassId(); }
const char* VOKFeatureImportAgent::ClassName() { return MetaObject()->GetClassName(); }
VOKMetaClass* VOKFeatureImportAgent::GetMetaObject() const { return MetaObject(); }
const char* VOKFeatureImportAgent::IsA() const { return ClassName(); }
int VOKFeatureImportAgent::IsAKindOf(const char* className) const {
  return MetaObject()->IsAKindOf(className);
}
VOKBaseUnknown* VOKFeatureImportAgent::CreateItself() { return nullptr; }
