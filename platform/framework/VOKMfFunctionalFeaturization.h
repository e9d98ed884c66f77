#pragma once
// Feature bit: the operation works on functional features.
#include "VOKFrameworkExport.h"

// The bit value, tested against a feature agent's behaviour bits.
extern ExportedByVOKInteractiveFramework const unsigned long MfFunctionalFeaturization;
