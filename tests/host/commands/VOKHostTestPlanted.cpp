// Hostile modules for the host's tests, one per VOK_PLANT value, each doing
// at load what a module must not get away with unseen:
//  - exit: its static initializer ends the program with status 0;
//  - throw: its static initializer throws;
//  - takeover: it registers a factory under "VOKPrtUpdateCom", the name
//    VOKMecModUIUseItf holds, and one of its own;
//  - entry: the second entry of its registration table throws.
#include <cstdlib>
#include <stdexcept>

#include "VOKDictionary.h"
#include "VOKOMModule.h"

namespace {

#if VOK_PLANT_EXIT
struct EndsTheProgram {
  EndsTheProgram() { std::exit(0); }
} g_ends;
#elif VOK_PLANT_THROW
struct Throws {
  Throws() { throw std::runtime_error("planted initializer failure"); }
} g_throws;
#elif VOK_PLANT_TAKEOVER
void* MakeNothing(void*) { return nullptr; }

VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactories() {
  VOKFillDictionary::Register("VOKPrtUpdateCom", &MakeNothing);
  VOKFillDictionary::Register("VOKTstTakeoverCom", &MakeNothing);
  return ModuleObject();
}

const VOKOMRegistrationFunction kTable[] = {&RegisterFactories, nullptr};
VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[1]});
VOKOMModule* ModuleObject() { return &g_module; }
#elif VOK_PLANT_ENTRY
void* MakeNothing(void*) { return nullptr; }

VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactory() {
  VOKFillDictionary::Register("VOKTstEntryCom", &MakeNothing);
  return ModuleObject();
}
VOKOMModule* Fails() { throw std::runtime_error("planted entry failure"); }

const VOKOMRegistrationFunction kTable[] = {&RegisterFactory, &Fails, nullptr};
VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[2]});
VOKOMModule* ModuleObject() { return &g_module; }
#endif

}  // namespace
