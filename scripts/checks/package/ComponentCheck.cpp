// One package component used from outside the source tree: built through
// the CMake package (VOK_COMPONENT_* set by CMakeLists.txt here) or through
// the component's pkg-config file, it includes that component's headers,
// calls into its library and prints "<component>: ok".
#include <cstdio>
#include <cstring>

#if defined(VOK_COMPONENT_ObjectRuntime)
#include "VOKDictionary.h"
static const char* const kComponent = "ObjectRuntime";
static bool Works() { return VOKFillDictionary::FindFactory("NoSuchFactory") == nullptr; }
#elif defined(VOK_COMPONENT_Framework)
#include "VOKCommandManager.h"
static const char* const kComponent = "Framework";
static bool Works() { return VOKCommandManager::Drain() == 0 && VOKCommandManager::Pending() == 0; }
#elif defined(VOK_COMPONENT_MecModUIUseItf)
#include "VOKDictionary.h"
#include "VOKMecModUIUseItfVersion.h"
#include "VOKPrtUpdateCom.h"
static const char* const kComponent = "MecModUIUseItf";
// The module registers its factory when it is loaded.
static bool Works() {
  return VOKFillDictionary::FindFactory("VOKPrtUpdateCom") == &fctCreateVOKPrtUpdateCom &&
         std::strcmp(VOK_MECMODUIUSEITF_VERSION_STRING, VOK_EXPECTED_VERSION) == 0;
}
#elif defined(VOK_COMPONENT_ServicesRecorder)
#include "VOKServicesRecorder.h"
static const char* const kComponent = "ServicesRecorder";
// Without GoogleTest in the program: no violation handler.
static bool Works() {
  VOKServicesRecorder services(false, nullptr);
  return services.LiveContexts() == 0;
}
#else
#error "define VOK_COMPONENT_<component>"
#endif

int main() {
  bool ok = Works();
  std::printf("%s: %s\n", kComponent, ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
