#pragma once
// What the workbench host needs of the run of a scenario: the same run that
// ran the scenario's steps runs each page line, on the same session.
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "VOKScenario.h"
#include "VOKScenarioCommands.h"

class VOKCommand;

namespace vok::host {

class Sequence;

// A command a dictionary factory made (it hands it back as a
// VOKBaseUnknown*); null when `made` is null or not a command.
VOKCommand* AsCommand(void* made);

class ScenarioRun {
 public:
  virtual ~ScenarioRun() = default;
  // Runs one step; false with `error` when it failed.
  virtual bool Step(const vok::scenario::Step& step, std::string& error) = 0;
  // What the last agent step reported of its agent's value.
  virtual const vok::scenario::StepCall::Verdict& LastVerdict() const = 0;
  // The commands kept alive, by name, in order of making.
  virtual std::vector<std::pair<std::string, VOKCommand*>> LiveCommands() const = 0;
  // The scenario session, as its factory returned it (what activates the
  // scenario commands' step and view commands).
  virtual void* Session() const = 0;
  // The run's sequence diagram; null when none.
  virtual Sequence* Diagram() const = 0;
  // Where the steps report.
  virtual std::ostream& Out() const = 0;
};

}  // namespace vok::host
