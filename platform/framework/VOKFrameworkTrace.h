#pragma once
// Observation hook for tests: the framework reports some of its operations to
// one installed function. While nothing is installed a report costs one
// relaxed atomic load.
#include "VOKFrameworkExport.h"

// Events reported, each with the object whose operation it is (the receiver).
// The names are stable: test kits merge them into their call logs.
namespace VOKFrameworkEvents {
// VOKCommand::RequestDelayedDestruction, every call (also a repeated one); object: the command.
inline constexpr const char RequestDelayedDestruction[] = "RequestDelayedDestruction";
// VOKPathElementAgent::DecodeNotification, every call; object: the agent.
inline constexpr const char DecodeNotification[] = "PathElementAgent::DecodeNotification";
// VOKPathElementAgent::DisplayMessage; object: the agent.
inline constexpr const char DisplayMessage[] = "PathElementAgent::DisplayMessage";
// VOKPathElementAgent::SetValue (base implementation); object: the agent.
inline constexpr const char SetValue[] = "PathElementAgent::SetValue";
// VOKPathElementAgent::SetListOfValues (base implementation); object: the agent.
inline constexpr const char SetListOfValues[] = "PathElementAgent::SetListOfValues";
// VOKSO::AddElement (base implementation), also when refused; object: the set.
inline constexpr const char AddElement[] = "SO::AddElement";
}  // namespace VOKFrameworkEvents

class ExportedByVOKInteractiveFramework VOKFrameworkTrace {
 public:
  // The installed function: the cookie given to Install, the event name and the receiver.
  using Hook = void (*)(void* cookie, const char* event, const void* object);

  // Replaces any hook installed before; a null hook uninstalls. The hook is
  // called on the thread doing the operation, possibly on several at once.
  static void Install(Hook hook, void* cookie);
  // Removes the hook; reports cost one load again.
  static void Uninstall();
  // Whether a hook is installed.
  static bool IsInstalled();

  VOKFrameworkTrace() = delete;
};
