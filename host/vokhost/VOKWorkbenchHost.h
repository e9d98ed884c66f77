#pragma once
// The host as the workbench sees it: a page's action is one scenario line,
// read against the lines that ran before it (the initial scenario's, then
// the page's) and run by the same code that runs a scenario file; what it
// prints is captured for the page and the record, and still printed. The
// reader keeps what those lines made, so a line costs the same however many
// ran before it; a line refused or failed counts as never read.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VOKScenario.h"
#include "VOKScenarioCommands.h"
#include "VOKSequence.h"
#include "VOKWbSession.h"
#include "VOKWbView.h"

class VOKCommand;

namespace vok::host {

struct WorkbenchHooks {
  // Runs one step as the scenario loop does; false with the reason.
  std::function<bool(const vok::scenario::Step&, std::string& error)> step;
  // What the last agent step reported of its agent's value.
  std::function<vok::scenario::StepCall::Verdict()> verdict;
  // The commands kept alive, by name, in order of making.
  std::function<std::vector<std::pair<std::string, VOKCommand*>>()> commands;
};

class WorkbenchHost final : public vok::workbench::Host {
 public:
  // `reader`: what read the scenario that ran, `ran` (all its steps
  // succeeded); `factories`: the command factories of the user's modules;
  // `sequence` may be null. `report`: where the host reports the steps.
  // `session`: the scenario session, as its factory returned it.
  WorkbenchHost(std::ostream& report, void* session, std::string name, std::unique_ptr<vok::scenario::Reader> reader,
                const std::vector<vok::scenario::Step>& ran, std::vector<std::string> factories, Sequence* sequence,
                WorkbenchHooks hooks);

  vok::workbench::StepResult RunLine(const std::string& line) override;
  std::vector<vok::workbench::AgentEntry> Agents() override;
  std::vector<std::string> Factories() override { return factories_; }
  bool RayPick(const vok::workbench::Ray& ray, std::string& path, std::string& error) override;
  bool Describe(const std::string& path, std::vector<std::string>& facts, std::string& error) override;
  vok::workbench::ViewFrames View(bool full) override;

 private:
  void Track(const vok::scenario::Step& step);
  // Runs the view command on `call`; false (with call.error) when it could not answer.
  bool Ask(vok::scenario::ViewCall& call);

  std::ostream& report_;
  void* session_;
  std::string name_;
  std::unique_ptr<vok::scenario::Reader> reader_;  // has read every line that ran
  std::vector<std::string> factories_;
  Sequence* sequence_;
  WorkbenchHooks hooks_;
  std::vector<vok::workbench::AgentEntry> agents_;  // the scenario's agents, in order of making
  vok::workbench::ViewDiff diff_;  // what the pages have of the document
  std::string sentTree_;
  std::string meshError_;  // the last mesh failure printed, so that each is printed once
};

}  // namespace vok::host
