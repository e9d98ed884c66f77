#pragma once
// How the host program meets the scenario commands module. The module
// registers its command factories by name when it is loaded; the host makes
// every command through the dictionary (VOKFillDictionary::CreateByName), so
// it needs nothing of the module but this header.
//
// A factory's argument is one of the structures below; it returns the new
// command (a VOKCommand, as a VOKBaseUnknown*) with one reference for the
// caller, or null.
//  - The session holds the document, the current editor and the agents of one
//    scenario run; it reports the run's totals when it is destroyed.
//  - A step command runs one step of the scenario when activated (with the
//    session as the activating command), reports to the session's output,
//    then requests its own delayed destruction. It answers
//    VOKStatusChangeRCAborted, with a message in the call, when the step
//    could not run.
#include <iosfwd>
#include <string>

namespace vok::scenario {
struct Step;
}

namespace VOKScn {
inline constexpr const char SessionFactory[] = "VOKScnSessionCom";
inline constexpr const char ModelFactory[] = "VOKScnModelCom";          // part body feature publish edit modify
inline constexpr const char SelectionFactory[] = "VOKScnSelectionCom";  // agent pick acquire select ...
inline constexpr const char UpdateReportFactory[] = "VOKScnUpdateReportCom";  // what the last update did

struct SessionSetup {
  std::ostream* out = nullptr;  // where the steps report
  bool trace = false;           // also report every services call
};

struct StepCall {
  void* session = nullptr;                    // the session command, as its factory returned it
  const vok::scenario::Step* step = nullptr;  // null for the update report
  std::string error;                          // why the step could not run
};
}  // namespace VOKScn
