/*
 * Provides the definition behind the IVOKRtTestItf handle that the shared header declares.
 */
#include "RuntimeTestObjects.h"

VOK_IMPLEMENT_HANDLE(IVOKRtTestItf)
