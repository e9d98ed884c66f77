#pragma once
// The session of one scenario run (internal to the scenario commands module).
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "VOKCommand.h"
#include "VOKPrtServices.h"
#include "VOKScenarioCommands.h"

class VOKFeatureAgent;
class VOKFrmEditor;
class VOKPathElement;
class VOKPrtPart;

class VOKScnSessionCom : public VOKCommand {
 public:
  explicit VOKScnSessionCom(const VOKScn::SessionSetup& setup);
  // Destroys the agents (their contexts are released), the editor and the
  // document, then reports the run's totals.
  ~VOKScnSessionCom() override;
  VOKScnSessionCom(const VOKScnSessionCom&) = delete;
  VOKScnSessionCom& operator=(const VOKScnSessionCom&) = delete;

  std::ostream& Out() { return *_out; }

  // --- Document ---
  // Takes over the caller's reference.
  void AddPart(VOKPrtPart* part);
  VOKPrtPart* Part(const std::string& name) const;
  // The object a scenario path names (part, body, feature, face or edge), no reference.
  VOKBaseUnknown* Resolve(const std::string& path) const;
  // The path of objects a scenario path names, one reference; null when it names nothing.
  VOKPathElement* MakePath(const std::string& path) const;
  // The part the current editor works on from now on.
  void Edit(VOKPrtPart* part);

  // --- Agents ---
  struct Agent {
    VOKFeatureAgent* agent = nullptr;  // one reference
    bool import = false;
  };
  // Takes over the caller's reference.
  void AddAgent(const std::string& name, Agent agent);
  Agent* FindAgent(const std::string& name);
  void DropAgent(const std::string& name);

 private:
  static void TraceLine(void* cookie, const std::string& line);
  void DropAllAgents();

  std::ostream* _out;
  bool _trace;
  std::vector<VOKPrtPart*> _parts;  // one reference each
  VOKFrmEditor* _editor = nullptr;  // one reference
  std::vector<std::pair<std::string, Agent>> _agents;
  VOKPrtServices::Stats _atStart;
};

// The session behind a step call, or null.
VOKScnSessionCom* VOKScnSessionOf(const VOKScn::StepCall& call);
