// A module whose one command never ends: what a page action that hangs in a
// user's command looks like to vokhost --serve. Its activation says so on the
// standard error (the test waits for that line) and then waits for ever.
#include <unistd.h>

#include <cstring>

#include "VOKCommand.h"
#include "VOKDictionary.h"
#include "VOKOMModule.h"

namespace {

class VOKTstHangCom final : public VOKCommand {
 public:
  VOKTstHangCom() : VOKCommand(VOKString("VOKTstHangCom"), VOKCommandModeShared) {}
  VOKStatusChangeRC Activate(VOKCommand*, VOKNotification*) override {
    const char said[] = "VOKTstHangCom: activated; it never ends\n";
    ssize_t ignored = ::write(2, said, std::strlen(said));
    (void)ignored;
    // A signal's handler interrupts pause(); the wait goes on.
    for (;;) ::pause();
  }
};

void* MakeHang(void*) { return static_cast<VOKBaseUnknown*>(new VOKTstHangCom); }

VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactories() {
  VOKFillDictionary::Register("VOKTstHangCom", &MakeHang);
  return ModuleObject();
}

const VOKOMRegistrationFunction kTable[] = {&RegisterFactories, nullptr};
VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[1]});
VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace
