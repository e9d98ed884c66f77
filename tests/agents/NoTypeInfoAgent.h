#pragma once
// A command author's agent class compiled without run-time type information
// (NoTypeInfoAgent.cpp is built with -fno-rtti): its virtual table has no type
// information. It overrides DecodePath and counts its calls. Everything done
// to such an agent is done inside that file, where no sanitizer expects the
// type information that the object lacks.
#include "VOKPathElement.h"
#include "VOKSO.h"

namespace vok::test {

struct NoTypeInfoRun {
  int single = -1;               // SetValueToSelect(path)
  int decodesAfterSingle = -1;   // calls of the override by then
  bool valueIsPath = false;      // GetValue() was `path` after it
  int list = -1;                 // SetListOfValuesToSelect(paths)
  int decodesAfterList = -1;
  unsigned long servicesRefs = 0;  // references on the kept services at the end
};

// Makes such an agent, values it from `path` and then from `paths`, and
// releases it.
NoTypeInfoRun RunNoTypeInfoAgent(VOKPathElement* path, VOKSO* paths);

}  // namespace vok::test
