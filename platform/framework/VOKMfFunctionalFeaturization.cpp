/*
 * Defines one exported constant; the header's extern gives it external linkage despite const.
 */
#include "VOKMfFunctionalFeaturization.h"

const unsigned long MfFunctionalFeaturization = 0x1000UL;
