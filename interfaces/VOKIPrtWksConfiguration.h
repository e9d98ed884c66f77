#pragma once
// Configuration interface of the part design workshop.
#include "VOKInterfaceDecl.h"
#include "VOKIWorkbench.h"

// The identifier of VOKIPrtWksConfiguration.
extern ExportedByVOKMecModUIUseItf IID IID_VOKIPrtWksConfiguration;

class ExportedByVOKMecModUIUseItf VOKIPrtWksConfiguration : public VOKIWorkbench {
  VOK_DECLARE_INTERFACE(VOKIPrtWksConfiguration)
};
