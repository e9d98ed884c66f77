#pragma once
// What services written for tests need from the kit: contexts that are
// accounted for process-wide (so that a test leaving one unreleased can be
// caught, see VOKLeakCheckListener.h), and the behaviour values an agent holds
// for its services (what GetAgentBehavior reports).
#include <cstddef>
#include <functional>
#include <string>

#include "VOKBaseUnknown_var.h"
#include "VOKObject.h"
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
  // The same for the live contexts made after the first `made` ones.
  static std::string DescribeLiveContextsSince(std::size_t made);

  // The behaviour bits word, object handle and agent flags word that `agent`
  // holds (stored by its constructor or its last SetAgentBehavior).
  static void AgentBehavior(const VOKFeatureAgent& agent, unsigned long& bits,
                            VOKBaseUnknown_var& object, unsigned long& flags);
  // The agent flags word alone.
  static unsigned long AgentFlags(const VOKFeatureAgent& agent);

  // Which of the kit's services flavours answers. A flavour (a recorder, a
  // mock services object) answers for the services late type, both services
  // interfaces, from Answer until Withdraw. Flavours nest: the one made last
  // and still alive answers; when it ends, the one it replaced answers again,
  // whatever order they end in; when the last one ends nothing of the kit
  // stays registered. Services that other code registered (a stand-in of the
  // test's own, the part modeler) hold the late type: the runtime refuses
  // the kit's registration, no flavour answers, and `heldByOther`, when
  // given, is set true (the flavours then fail the running test). Made and
  // ended on the test's thread; `maker` is called with `cookie`.
  // The result is the token for Withdraw, never null.
  static void* Answer(VOKExtensionMaker maker, void* cookie, bool* heldByOther = nullptr);
  // Ends the flavour that Answer returned `token` for; unknown tokens are ignored.
  static void Withdraw(void* token);
  // While a flavour is alive, the kit holds every path hook an agent's
  // caller reports (VOKPathHookCheck: DecodePath, PrecheckPath, CheckPath,
  // ProcessPath, a derived agent's overrides included) to its reference
  // rule, as it holds the services' answers: the given path handed back with
  // a reference too many or too few is repaired before the caller goes on
  // (no leak, no crash) and `report` of the flavour answering now receives a
  // message naming the hook, the agent and the rule. The count is read before
  // and after the hook: a path that other threads reference or release
  // meanwhile cannot be judged, so share none across threads in such a test.
  // Unknown tokens are ignored.
  static void OnHookBreach(void* token, std::function<void(const std::string& message)> report);
  // How many flavours are alive.
  static std::size_t AnsweringFlavours();
};

// The same counts under unmangled names, for code that looks the kit up at
// run time instead of linking it (the leak listener does).
extern "C" ExportedByVOKServicesRecorder std::size_t VOKServicesKitLiveContexts();
// Valid until the next call on the same thread.
extern "C" ExportedByVOKServicesRecorder const char* VOKServicesKitDescribeLiveContexts();
// How many contexts the kit has made so far, released or not.
extern "C" ExportedByVOKServicesRecorder std::size_t VOKServicesKitContextsMade();
// The live contexts among those made after the first `made` ones, as
// DescribeLiveContexts writes them; valid until the next call on the same thread.
extern "C" ExportedByVOKServicesRecorder const char* VOKServicesKitDescribeContextsSince(std::size_t made);
