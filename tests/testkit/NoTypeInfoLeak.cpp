// Built with -fno-rtti: a command author's class whose virtual table carries
// no type information, for the leak listener to name without it.
#include "NoTypeInfoLeak.h"

#include "VOKCommand.h"

namespace vok::test {
namespace {

class NoTypeInfoCommand final : public VOKCommand {
 public:
  NoTypeInfoCommand() : VOKCommand(VOKString("NoTypeInfoCommand")) {}
};

}  // namespace

VOKBaseUnknown* MakeNoTypeInfoCommand() { return new NoTypeInfoCommand; }

void ReleaseNoTypeInfoCommand(VOKBaseUnknown* command) { command->Release(); }

}  // namespace vok::test
