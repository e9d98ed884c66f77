#pragma once
// Configuration interface of the logical 3D shape workshop.
#include "VOKInterfaceDecl.h"
#include "VOKIWorkbench.h"

// The identifier of VOKIVOKMmrLgcl3DShpWksConfiguration.
extern ExportedByVOKMecModUIUseItf IID IID_VOKIVOKMmrLgcl3DShpWksConfiguration;

class ExportedByVOKMecModUIUseItf VOKIVOKMmrLgcl3DShpWksConfiguration : public VOKIWorkbench {
  VOK_DECLARE_INTERFACE(VOKIVOKMmrLgcl3DShpWksConfiguration)
};
