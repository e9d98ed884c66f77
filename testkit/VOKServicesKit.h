#pragma once
// What services written for tests need from the kit: contexts that are
// accounted for process-wide (so that a test leaving one unreleased can be
// caught, see VOKLeakCheckListener.h), and the behaviour values an agent holds
// for its services (what GetAgentBehavior reports).
#include <cstddef>
#include <string>

#include "VOKBaseUnknown_var.h"
#include "VOKServicesContext.h"
#include "VOKServicesRecorderExport.h"

class VOKFeatureAgent;

class ExportedByVOKServicesRecorder VOKServicesKit {
 public:
  // A new context, live until ReleaseContext; `description` names it in
  // messages about unreleased contexts ("ctx1 (agent1) of svc1").
  static ServicesContext MakeContext(const std::string& description);
  // Releases a live context made by MakeContext; false, and nothing done, for
  // null, an unknown or an already released context.
  static bool ReleaseContext(ServicesContext context);
  // Contexts made and not released, and their descriptions ("" when none).
  static std::size_t LiveContexts();
  // The live contexts' descriptions, "" when none.
  static std::string DescribeLiveContexts();

  // The behaviour bits word, object handle and agent flags word that `agent`
  // holds (stored by its constructor or its last SetAgentBehavior).
  static void AgentBehavior(const VOKFeatureAgent& agent, unsigned long& bits,
                            VOKBaseUnknown_var& object, unsigned long& flags);
  // The agent flags word alone.
  static unsigned long AgentFlags(const VOKFeatureAgent& agent);
};

// The same counts under unmangled names, for code that looks the kit up at
// run time instead of linking it (the leak listener does).
extern "C" ExportedByVOKServicesRecorder std::size_t VOKServicesKitLiveContexts();
// Valid until the next call on the same thread.
extern "C" ExportedByVOKServicesRecorder const char* VOKServicesKitDescribeLiveContexts();
