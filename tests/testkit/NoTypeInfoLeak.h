#pragma once
// An object of a class compiled without run-time type information
// (NoTypeInfoLeak.cpp is built with -fno-rtti), with one reference.
#include "VOKBaseUnknown.h"

namespace vok::test {
VOKBaseUnknown* MakeNoTypeInfoCommand();
// Releases it, in the file that knows its class (no sanitizer there expects
// the type information it lacks).
void ReleaseNoTypeInfoCommand(VOKBaseUnknown* command);
}  // namespace vok::test
