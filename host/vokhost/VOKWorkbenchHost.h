#pragma once
// The host as the workbench sees it: a page's action is one scenario line,
// read against the lines that ran before it (the initial scenario's, then
// the page's) and run by the same code that runs a scenario file; what it
// prints is captured for the page and the record, and still printed. The
// reader keeps what those lines made, so a line costs the same however many
// ran before it; a line refused or failed counts as never read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VOKScenario.h"
#include "VOKScenarioCommands.h"
#include "VOKScenarioRun.h"
#include "VOKWbSession.h"
#include "VOKWbView.h"

namespace vok::host {

class WorkbenchHost final : public vok::workbench::Host {
 public:
  // `run`: the run that ran the scenario named `name`, `ran` (all its
  // steps succeeded), which runs the page's lines too; `reader`: what read
  // that scenario; `factories`: the command factories of the user's
  // modules, the only ones a page's `command` may name.
  WorkbenchHost(ScenarioRun& run, std::string name, std::unique_ptr<vok::scenario::Reader> reader,
                const std::vector<vok::scenario::Step>& ran, std::vector<std::string> factories);

  vok::workbench::StepResult RunLine(const std::string& line) override;
  std::vector<vok::workbench::AgentEntry> Agents() override;
  std::vector<std::string> Factories() override { return factories_; }
  bool RayPick(const vok::workbench::Ray& ray, std::string& path, std::string& error) override;
  bool Describe(const std::string& path, std::vector<std::string>& facts, std::string& error) override;
  vok::workbench::ViewFrames View(bool full) override;
  std::uint64_t Revision() override;

 private:
  void Track(const vok::scenario::Step& step);
  // Why a `command` step names a factory the page may not run; "" when it may.
  std::string PageFactoryFault(const vok::scenario::Step& step) const;
  // Runs the view command on `call`; false (with call.error) when it could not answer.
  bool Ask(vok::scenario::ViewCall& call);

  ScenarioRun& run_;
  std::string name_;
  std::unique_ptr<vok::scenario::Reader> reader_;  // has read every line that ran
  std::vector<std::string> factories_;  // the page's (none of the host's own)
  std::vector<vok::workbench::AgentEntry> agents_;  // the scenario's agents, in order of making
  vok::workbench::ViewDiff diff_;  // what the pages have of the document
  std::string sentTree_;
  std::string meshError_;  // the last mesh failure printed, so that each is printed once
  std::uint64_t unknownRevision_ = std::uint64_t{1} << 63;  // what Revision answers when it cannot tell
};

}  // namespace vok::host
