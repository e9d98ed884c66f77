#pragma once
// Observation hook for tests: the framework reports some of its operations to
// one installed function. While nothing is installed a report costs one
// relaxed atomic load.
#include <atomic>

#include "VOKFrameworkExport.h"

// Events reported, each with the object whose operation it is (the receiver).
// The names are stable: test kits merge them into their call logs.
namespace VOKFrameworkEvents {
// VOKCommand::RequestDelayedDestruction, every call (also a repeated one); object: the command.
inline constexpr const char RequestDelayedDestruction[] = "RequestDelayedDestruction";
// VOKPathElementAgent::DecodeNotification, every call; object: the agent.
inline constexpr const char DecodeNotification[] = "PathElementAgent::DecodeNotification";
// VOKPathElementAgent::DisplayMessage, once the message is set
// (GetDisplayedMessage answers it); object: the agent.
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

class VOKPathElement;
class VOKPathElementAgent;

// Observation of the agents' path hooks, for test kits that hold a derived
// agent's overrides to the reference rules of VOKPathElementAgent.h. The
// callers of the hooks (the framework's pick and acquisition, the feature
// agent's valuations) report each hook's answer together with the given
// path's count before the call; while no checker is installed a report costs
// one relaxed atomic load. Only the given path handed back can be judged: a
// caller holds its own reference on it across the call, so its count can be
// read after the hook; another path's count before the call is unknown.
class ExportedByVOKInteractiveFramework VOKPathHookCheck {
 public:
  // The reference rule a hook keeps.
  enum class Rule {
    CarriesOne,        // PrecheckPath, DecodePath: the result carries one reference for the caller
    GivenCarriesNone,  // CheckPath, ProcessPath: the given path handed back carries no reference of its own
  };
  // One hook call as its caller saw it.
  struct Call {
    const char* hook;            // "ProcessPath"
    Rule rule;                   // the rule the hook keeps
    VOKPathElementAgent* agent;  // the agent whose hook ran
    VOKPathElement* given;       // the path handed to the hook, never null here
    unsigned long givenRefs;     // its count before the call
    VOKPathElement* result;      // what the hook answered (null: refused)
  };
  // The installed function; it may correct the given path's count, which the
  // caller then releases by the rule.
  using Checker = void (*)(void* cookie, const Call& call);

  // Replaces any checker installed before; a null checker uninstalls.
  static void Install(Checker checker, void* cookie);
  // Removes the checker.
  static void Uninstall();
  // Whether a checker is installed.
  static bool IsInstalled() noexcept { return checker_.load(std::memory_order_relaxed) != nullptr; }

  // For the hooks' callers: runs `hook()`, the call of hook `name` on
  // `given`, and reports its answer when a checker is installed. Inline, so
  // that a pick or a valuation pays one load per hook while none is.
  template <class Hook>
  static VOKPathElement* Checked(const char* name, Rule rule, VOKPathElementAgent* agent, VOKPathElement* given,
                                 Hook&& hook) {
    if (!IsInstalled()) [[likely]]
      return hook();
    return Run<true>(name, rule, agent, given, hook);
  }
  // The same for a caller that tested IsInstalled() once for several hooks:
  // with `Reported` false, just `hook()`.
  template <bool Reported, class Hook>
  static VOKPathElement* Run(const char* name, Rule rule, VOKPathElementAgent* agent, VOKPathElement* given,
                             Hook&& hook) {
    if constexpr (!Reported) {
      return hook();
    } else {
      const unsigned long before = given ? RefsOf(given) : 0;
      VOKPathElement* result = hook();
      if (given) Report(Call{name, rule, agent, given, before, result});
      return result;
    }
  }

  VOKPathHookCheck() = delete;

 private:
  // The installed checker, or null.
  static std::atomic<Checker> checker_;
  // The path's count (VOKPathElement is only declared here).
  static unsigned long RefsOf(const VOKPathElement* path) noexcept;
  // Hands the call to the checker installed now, if any.
  static void Report(const Call& call);
};
