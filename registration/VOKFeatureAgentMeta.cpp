// Class description of VOKFeatureAgent: its own meta-class, made by the
// runtime at first need, never registered and never destroyed.
#include "VOKFeatureAgent.h"
#include "VOKImplementationMeta.h"

namespace {
using Meta = vok::detail::ImplementationMeta<VOKFeatureAgent, VOKPathElementAgent>;
}

VOKMetaClass* VOKFeatureAgent::MetaObject() { return Meta::Get("VOKFeatureAgent"); }
const GUID& VOKFeatureAgent::ClassId() { return MetaObject()->GetClassId(); }
const char* VOKFeatureAgent::ClassName() { return MetaObject()->GetClassName(); }
VOKMetaClass* VOKFeatureAgent::GetMetaObject() const { return MetaObject(); }
const char* VOKFeatureAgent::IsA() const { return ClassName(); }
int VOKFeatureAgent::IsAKindOf(const char* className) const {
  return MetaObject()->IsAKindOf(className);
}
VOKBaseUnknown* VOKFeatureAgent::CreateItself() { return nullptr; }
