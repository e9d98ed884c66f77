#pragma once
// Counted handle on a VOKISpecImportManager.
#include "VOKBaseUnknown_var.h"
#include "VOKFrameworkExport.h"
#include "VOKISpecImportManager.h"

VOK_DECLARE_HANDLE(VOKISpecImportManager, ExportedByVOKInteractiveFramework);
