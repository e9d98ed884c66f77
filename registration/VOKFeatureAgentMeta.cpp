// Class description of VOKFeatureAgent: its own meta-class, made by the
// runtime at first need, never registered and never destroyed.
#include "VOKFeatureAgent.h"
#include "internal/VOKClassDescriptionImpl.h"

VOK_IMPLEMENT_CLASS_DESCRIPTION(VOKFeatureAgent, VOKPathElementAgent)
