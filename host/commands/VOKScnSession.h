#pragma once
// The session of one scenario run (internal to the scenario commands module).
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "VOKCommand.h"
#include "VOKNameIndex.h"
#include "VOKPrtServices.h"
#include "VOKScenarioCommands.h"

class VOKFeatureAgent;
class VOKFrmEditor;
class VOKPathElement;
class VOKPrtPart;

class VOKScnSessionCom : public VOKCommand {
 public:
  explicit VOKScnSessionCom(const vok::scenario::SessionSetup& setup);
  // Destroys the agents (their contexts are released), the editor and the
  // document, then reports the run's totals.
  ~VOKScnSessionCom() override;
  VOKScnSessionCom(const VOKScnSessionCom&) = delete;
  VOKScnSessionCom& operator=(const VOKScnSessionCom&) = delete;

  std::ostream& Out() { return *out_; }
  // A file token of the scenario as a file name: relative to the scenario's folder.
  std::string FileName(const std::string& token) const;
  std::uint64_t MaxLoadBytes() const { return maxLoadBytes_; }
  // The running scenario's file (null: none), which no step may write.
  const vok::FileIdentity* ScenarioFile() const { return scenario_ ? &*scenario_ : nullptr; }

  // --- Document ---
  // Takes over the caller's reference.
  void AddPart(VOKPrtPart* part);
  // The last part added under that name, no reference; null when none. Throws
  // std::bad_alloc when the index of the parts added since the last look-up
  // cannot grow.
  VOKPrtPart* Part(const std::string& name) const;
  // Every part added, in order (no references), for ray picks.
  const std::vector<VOKPrtPart*>& Parts() const { return parts_; }
  // The object a scenario path names (part, body, feature, face or edge), no
  // reference; null when it names nothing (an import that did not happen).
  VOKBaseUnknown* Resolve(const std::string& path) const;
  // The path of objects a scenario path names, one reference; null when it names nothing.
  VOKPathElement* MakePath(const std::string& path) const;
  // The part the current editor works on from now on.
  void Edit(VOKPrtPart* part);

  // --- Agents ---
  struct Agent {
    VOKFeatureAgent* agent = nullptr;  // one reference
    bool import = false;
    std::uint64_t made = 0;  // order of making
  };
  // Takes over the caller's reference.
  void AddAgent(const std::string& name, Agent agent);
  Agent* FindAgent(const std::string& name);
  void DropAgent(const std::string& name);

 private:
  static void TraceLine(void* cookie, const std::string& line);
  void DropAllAgents();

  std::ostream* out_;
  bool trace_;
  std::string folder_;
  std::uint64_t maxLoadBytes_;
  std::optional<vok::FileIdentity> scenario_;
  vok::scenario::TraceSink sink_;
  void* sinkCookie_;
  std::vector<VOKPrtPart*> parts_;  // one reference each, in order of making
  // Their positions by name (a name made again: its last part), made when a
  // look-up needs them: parts that are never named again cost no index.
  mutable VOKNameIndex partIndex_;
  mutable std::size_t indexed_ = 0;  // parts_[0, indexed_) are in partIndex_
  VOKFrmEditor* editor_ = nullptr;                        // one reference
  std::unordered_map<std::string, Agent> agents_;
  std::uint64_t agentsMade_ = 0;
  VOKPrtServices::Stats atStart_;
};

// The session behind a step call, or null.
VOKScnSessionCom* VOKScnSessionOf(const vok::scenario::StepCall& call);
