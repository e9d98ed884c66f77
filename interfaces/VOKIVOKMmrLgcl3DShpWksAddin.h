#pragma once
// Add-in interface of the logical 3D shape workshop.
#include "VOKInterfaceDecl.h"
#include "VOKIWorkbenchAddin.h"

// The identifier of VOKIVOKMmrLgcl3DShpWksAddin.
extern ExportedByVOKMecModUIUseItf IID IID_VOKIVOKMmrLgcl3DShpWksAddin;

class ExportedByVOKMecModUIUseItf VOKIVOKMmrLgcl3DShpWksAddin : public VOKIWorkbenchAddin {
  VOK_DECLARE_INTERFACE(VOKIVOKMmrLgcl3DShpWksAddin)
};

VOK_DECLARE_HANDLE(VOKIVOKMmrLgcl3DShpWksAddin, ExportedByVOKMecModUIUseItf);
