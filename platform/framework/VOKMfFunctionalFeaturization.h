#pragma once
// Feature bit: the operation works on functional features.
#include "VOKFrameworkExport.h"

extern ExportedByVOKInteractiveFramework const unsigned long MfFunctionalFeaturization;
