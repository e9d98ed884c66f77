#pragma once
// The run of a scenario: each step through the scenario commands (made by
// name, activated with the session, drained), the update command, or a
// command a step makes by name and keeps alive while it has dialog agents;
// the run's sequence diagram as it goes.
#include <memory>

#include "VOKScenarioRun.h"

namespace vok::host {

class Sequence;

// The run on `session` (the scenario session, as its factory returned it);
// `sequence` may be null. EndAll ends the commands still alive, last made
// first, and says so.
class HostRun : public ScenarioRun {
 public:
  virtual void EndAll() = 0;
};
std::unique_ptr<HostRun> MakeRun(void* session, Sequence* sequence);

}  // namespace vok::host
