#pragma once
// Add-in interface of the part design workshop.
#include "VOKInterfaceDecl.h"
#include "VOKIWorkbenchAddin.h"

// The identifier of VOKIPrtWksAddin.
extern ExportedByVOKMecModUIUseItf IID IID_VOKIPrtWksAddin;

class ExportedByVOKMecModUIUseItf VOKIPrtWksAddin : public VOKIWorkbenchAddin {
  VOK_DECLARE_INTERFACE(VOKIPrtWksAddin)
};

VOK_DECLARE_HANDLE(VOKIPrtWksAddin, ExportedByVOKMecModUIUseItf);
