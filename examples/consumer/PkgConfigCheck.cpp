// Built with the flags pkg-config gives for VOKMecModUIUseItf: the headers
// compile and the module links and loads (its registration runs at load).
#include <cstdio>

#include "VOKDictionary.h"
#include "VOKPrtUpdateCom.h"

int main() {
  bool registered = VOKFillDictionary::FindFactory("VOKPrtUpdateCom") == &fctCreateVOKPrtUpdateCom;
  std::printf("pkg-config consumer: %s\n", registered ? "ok" : "FAILED");
  return registered ? 0 : 1;
}
