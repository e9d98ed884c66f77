#pragma once
// Recording services for testing commands that use the module's agents and
// update command. While a VOKRecordingServices lives, it answers for the late
// type "VOKMmrUIUseServices" with both services interfaces; each query makes a
// new services instance ("svc1", "svc2", ...). Every call is logged in order
// with its arguments, and each operation can be scripted: what it writes into
// its out parameters, what it returns, or that it throws.
//
//   VOKRecordingServices services;           // registers; unregisters at scope end
//   services.Name(path, "P");                // how `path` appears in the log
//   services.On("CheckPath").path = Out::Given;
//   ... drive an agent ...
//   EXPECT_EQ(services.Log(), (std::vector<std::string>{
//       "CreateAgentContext(agent1, null)", "SetImportMode(ctx1, 0)", ...}));
//
// Contexts are made by the recorder ("ctx1", ...) and accepted from any
// instance; releasing an unknown or released context counts as an error.
// Framework events (SetValue, AddElement, RequestDelayedDestruction, ...) are
// merged into the log as "fw.<event>(<object>)" when `traceFramework` is on.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VOKBaseUnknown_var.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKServicesContext.h"

#define ExportedByVOKServicesRecorder __attribute__((visibility("default")))

class VOKPathElement;

class ExportedByVOKServicesRecorder VOKRecordingServices {
 public:
  // What an operation writes into its resulting path.
  enum class Out {
    Leave,  // nothing: the caller's value stays
    Null,   // null
    Given,  // the path it was given (no reference added)
    New,    // a new path, copy of the given one, with one reference for the caller
    Path,   // `Script::fixedPath`, with one reference added for the caller
  };

  // The behaviour of one operation for one call.
  struct Script {
    Out path = Out::Leave;
    VOKPathElement* fixedPath = nullptr;
    long status = 0;                    // what the operation returns
    bool throws = false;                // throw VOKRecordingServices::Thrown instead
    bool makesContext = true;           // CreateAgentContext / Create*UpdateContext*
    std::optional<int> intOut;          // ElementInContext, FeaturizedElement, HowManyElementsCreated's int
    std::optional<std::string> textOut;   // DecodePath
    std::optional<int> modifierOut;     // DecodePath
    std::optional<unsigned long> behaviourBitsOut;  // GetAgentBehavior (default: the agent's own)
    VOKBaseUnknown* element = nullptr;  // GiveSelectedElement: handed over with one reference
    std::optional<VOKFeatureAgentAccess::DecodingState> decoding;  // DecodeNotification sets it
    // Release*Context: what is left in the caller's variable after the release.
    ServicesContext contextAfterRelease = nullptr;
  };

  struct Thrown {
    std::string operation;
  };

  struct Call {
    std::string instance;   // "svc1", ...
    std::string operation;  // "CheckPath"
    std::string text;       // "CheckPath(ctx1, P, 3)"
    std::optional<unsigned long> agentFlags;  // the agent's flags word at the call, when known
    const void* address = nullptr;  // SetImportApplicativeId: the identifier's address
  };

  explicit VOKRecordingServices(bool traceFramework = true);
  ~VOKRecordingServices();
  VOKRecordingServices(const VOKRecordingServices&) = delete;
  VOKRecordingServices& operator=(const VOKRecordingServices&) = delete;

  // The script used for every call of `operation` once the queue is empty.
  Script& On(const std::string& operation);
  // A script used for the next call of `operation` only (queued in order).
  void Next(const std::string& operation, Script script);

  // Gives `object` a name in the log (instead of "obj1", "obj2", ...).
  void Name(const void* object, const std::string& name);
  // The name of an object of the model (auto-named "agent1", "cmd1", "obj1"...).
  std::string NameOf(const void* object);
  // A fresh name "<kind>N".
  std::string AutoName(const std::string& kind);

  std::vector<std::string> Log() const;    // the calls' texts, in order
  std::vector<Call> Calls() const;
  void ClearLog();

  int LiveContexts() const;   // made and not yet released
  int ContextErrors() const;  // releases of unknown or already released contexts
  int LiveInstances() const;  // services instances alive
  // The agent a context was made for (null for update contexts or unknown).
  VOKFeatureAgent* AgentOf(ServicesContext context) const;

  // --- used by the services instances ---------------------------------------
  struct Context;
  std::string NewInstanceName();
  void InstanceGone();
  Script Take(const std::string& operation);
  void Record(const std::string& instance, const std::string& operation, const std::string& args,
              ServicesContext context, const void* address = nullptr,
              const VOKFeatureAgent* agent = nullptr);
  ServicesContext MakeContext(VOKFeatureAgent* agent, const std::string& kind);
  void ReleaseContext(ServicesContext& context);
  std::string ContextName(ServicesContext context);
  static VOKRecordingServices* Active();

 private:
  static void TraceHook(void* cookie, const char* event, const void* object);

  mutable std::recursive_mutex mutex_;
  std::map<std::string, Script> scripts_;
  std::map<std::string, std::deque<Script>> queued_;
  std::map<const void*, std::string> names_;
  std::map<std::string, int> autoNames_;
  std::vector<Call> calls_;
  std::map<const void*, std::pair<std::string, VOKFeatureAgent*>> contexts_;  // live ones
  int contextCount_ = 0;
  int contextErrors_ = 0;
  int instanceCount_ = 0;
  int liveInstances_ = 0;
  bool tracing_ = false;
};
