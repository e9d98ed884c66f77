// Class description of VOKFeatureImportAgent: its own meta-class, made by the
// runtime at first need on top of VOKFeatureAgent's (made first if need be,
// with the runtime lock taken again on the same thread), never registered and
// never destroyed.
#include "VOKFeatureImportAgent.h"
#include "internal/VOKClassDescriptionImpl.h"

VOK_IMPLEMENT_CLASS_DESCRIPTION(VOKFeatureImportAgent, VOKFeatureAgent)
