#pragma once
// Recording services for testing commands that use the module's agents and
// update command. While a VOKServicesRecorder lives, it answers for the
// services late type with both services interfaces; each query makes a new
// services instance ("svc1", "svc2", ...). Every call is logged in order with
// its arguments, and each operation can be scripted: what it writes into its
// out parameters, what it returns, or that it throws.
//
//   using Op = VOKServicesRecorder::Op;
//   using Out = VOKServicesRecorder::Out;
//   VOKServicesRecorder services;           // registers; unregisters at scope end
//   services.Name(path, "P");                // how `path` appears in the log
//   services.On(Op::CheckPath).path = Out::Null;   // refuse every check
//   ... drive an agent ...
//   EXPECT_EQ(services.Log(), (std::vector<std::string>{
//       "CreateAgentContext(agent1, null)", "SetImportMode(ctx1, 0)", ...}));
//
// Unscripted, the services answer as the services contract allows: contexts
// are made and released, the four path operations accept the path they are
// given with the reference their contract hands the caller (Out::Accept),
// GetAgentBehavior reports what the agent holds, everything else writes
// nothing and returns 0.
//
// Every scripted path is checked against the reference rules of its operation
// before it reaches the agent. A script that breaks them is reported through
// the violation handler (by default a GoogleTest failure of the running test,
// naming the operation and the rule) and answered with Out::Accept instead,
// so the test fails cleanly instead of crashing or leaking:
// - PrecheckFunctionalPath, DecodePath: a written path carries one reference
//   for the caller (Out::Given breaks this);
// - CheckPath, ProcessPath: the given path handed back carries no reference of
//   its own, another path carries one (Out::Path naming the given path breaks
//   this).
//
// The agents' path hooks are held to the same rules while the recorder
// answers, a derived agent's overrides included (VOKServicesKit::OnHookBreach):
// a DecodePath or PrecheckPath that hands the given path back without the
// caller's reference (one is added), or a CheckPath, ProcessPath, DecodePath
// or PrecheckPath that hands it back with a reference too many, is reported
// through the same handler, naming the hook, its class, the agent and the rule.
//
// Contexts are made by the kit ("ctx1", ...) and accepted from any instance;
// releasing an unknown or released context counts as an error. Framework
// events (SetValue, AddElement, RequestDelayedDestruction, ...) are merged into
// the log as "fw.<event>(<object>)" when `traceFramework` is on; DisplayMessage
// with the message shown: "fw.PathElementAgent::DisplayMessage(agent1, \"\")"
// is a cleared message (a feature agent clears it before each pick).
//
// Recorders and mock services nest (VOKServicesKit::Answer): the one made last
// and still alive answers; when it ends, the one it replaced answers again
// (and, with `traceFramework`, gets the framework's events again). Services
// that other code registered hold the late type: the recorder then does not
// answer, and says so through the violation handler.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VOKBaseUnknown_var.h"
#include "VOKServicesContext.h"
#include "VOKServicesRecorderExport.h"

class VOKFeatureAgent;
class VOKPathElement;

namespace vok::testkit::detail {
class RecorderState;
}

// Every operation of both services interfaces, in declaration order.
#define VOK_RECORDED_OPERATIONS(X)                                                                  \
  X(CreateAgentContext) X(ReleaseAgentContext) X(DecodeNotification) X(StoreValue)                  \
  X(PrecheckFunctionalPath) X(CheckPath) X(ProcessPath) X(InitValueToSelect) X(DecodePath)          \
  X(GiveSelectedElement) X(DisableTreeSelection) X(EnableTreeSelection) X(GetAgentBehavior)         \
  X(SetImportMode) X(ElementInContext) X(FeaturizedElement) X(SetImportApplicativeId)               \
  X(HowManyElementsCreated) X(CreateUpdateContext) X(CreateUpdateContextFromName) X(RunUpdate)      \
  X(ReleaseUpdateContext)

class ExportedByVOKServicesRecorder VOKServicesRecorder {
 public:
  // An operation of the services, by its name: a misspelt one does not compile.
#define VOK_RECORDED_OPERATION_ENUMERATOR(name) name,
  enum class Op { VOK_RECORDED_OPERATIONS(VOK_RECORDED_OPERATION_ENUMERATOR) };
#undef VOK_RECORDED_OPERATION_ENUMERATOR
#define VOK_RECORDED_OPERATION_ENTRY(name) Op::name,
  // Every operation, in declaration order.
  static constexpr std::array kAllOps{VOK_RECORDED_OPERATIONS(VOK_RECORDED_OPERATION_ENTRY)};
#undef VOK_RECORDED_OPERATION_ENTRY
  // "CheckPath", as the log writes it.
  static const char* OpName(Op op);

  // What an operation writes into its resulting path.
  enum class Out {
    Leave,   // nothing: the caller's value stays
    Null,    // null
    Given,   // the path it was given, no reference added
    New,     // a new path, copy of the given one, with one reference for the caller
    Path,    // `Script::fixedPath`, with one reference added for the caller
    Accept,  // the given path with the reference the operation's contract hands
             // over: one for PrecheckFunctionalPath and DecodePath, none for
             // CheckPath and ProcessPath
  };

  // The six members of an agent's decoding state, as DecodeNotification sets them.
  struct DecodingState {
    // The agent error code.
    int agentError = 0;
    // While non-zero, AgentError() answers 0.
    int errorMask = 0;
    // The context word.
    int contextWord = 0;
    // The featurized flag.
    unsigned char featurized = 0;
    // The auxiliary decoding value.
    int auxValue = 0;
    // The auxiliary decoding flag.
    unsigned char auxFlag = 0;
    friend bool operator==(const DecodingState&, const DecodingState&) = default;
  };

  // The behaviour of one operation for one call.
  struct Script {
    // What the operation writes into its resulting path.
    Out path = Out::Accept;
    // The path written for Out::Path.
    VOKPathElement* fixedPath = nullptr;
    long status = 0;                    // what the operation returns
    bool throws = false;                // throw VOKServicesRecorder::Thrown instead
    bool makesContext = true;           // CreateAgentContext / Create*UpdateContext*
    // ElementInContext's and FeaturizedElement's value. HowManyElementsCreated
    // answers its count as its result, `status`; the int it also writes
    // (this, else the same count) is never read by the agent, and an intOut
    // that differs from `status` is reported as a breach.
    std::optional<int> intOut;
    std::optional<std::string> textOut;   // DecodePath
    std::optional<int> modifierOut;     // DecodePath
    std::optional<unsigned long> behaviorBitsOut;  // GetAgentBehavior (default: the agent's own)
    VOKBaseUnknown* element = nullptr;  // GiveSelectedElement: handed over with one reference
    std::optional<DecodingState> decoding;  // DecodeNotification sets it
    // Release*Context: what is left in the caller's variable after the release.
    // A throwing release releases the context first, then throws.
    ServicesContext contextAfterRelease = nullptr;
  };

  // What a throwing script throws.
  struct Thrown {
    // The operation scripted to throw.
    Op operation;
  };

  // One call that reached the recorder, or a framework event or a note.
  struct Call {
    std::string instance;            // "svc1", ...; "fw" for framework events, "test" for notes
    std::optional<Op> operation;     // none for framework events and notes
    std::string text;                // "CheckPath(ctx1, P, 3)"
    std::optional<unsigned long> agentFlags;  // the agent's flags word at the call, when known
    const void* address = nullptr;   // SetImportApplicativeId: the identifier's address
  };

  // Receives each breach of the services contract that a script asked for.
  // A program that does not link GoogleTest passes its own, or an empty one
  // (nullptr) to have the breaches only kept in Violations().
  using ViolationHandler = std::function<void(const std::string& message)>;
  // A non-fatal failure of the running GoogleTest test, reported at this header.
  static void FailRunningTest(const std::string& message) { ADD_FAILURE() << message; }
  // The default handler: a non-fatal failure of the running GoogleTest test,
  // reported at `file`:`line`, the line of the test that made the recorder.
  static ViolationHandler FailRunningTestAt(const char* file, int line) {
    return [file, line](const std::string& message) { ADD_FAILURE_AT(file, line) << message; };
  }

  // Registers for the services late type until destroyed; with `traceFramework`, framework events join the log; breaches of the contract go to `onViolation` (by default a failure of the running test at the line that made the recorder).
  explicit VOKServicesRecorder(bool traceFramework = true,
                                ViolationHandler onViolation = FailRunningTestAt(__builtin_FILE(), __builtin_LINE()));
  ~VOKServicesRecorder();
  VOKServicesRecorder(const VOKServicesRecorder&) = delete;
  VOKServicesRecorder& operator=(const VOKServicesRecorder&) = delete;

  // The script used for every call of `operation` once the queue is empty.
  Script& On(Op operation);
  // A script used for the next call of `operation` only (queued in order).
  void Next(Op operation, Script script);

  // Gives `object` a name in the log (instead of "obj1", "agent1", ...), for
  // the whole log: the lines logged before, under its automatic name, are
  // renamed too (an agent is auto-named by its constructor's first call).
  void Name(const void* object, const std::string& name);
  // The name of an object of the model (auto-named "agent1", "cmd1", "obj1"...).
  std::string NameOf(const void* object);
  // A fresh name "<kind>N".
  std::string AutoName(const std::string& kind);
  // The name of a context in the log ("ctx1"; "null"; "ctx@<address>" when not the kit's).
  std::string ContextName(ServicesContext context);
  // Adds `text` to the log as a line of the test's own (instance "test").
  void Note(const std::string& text);

  std::vector<std::string> Log() const;    // the calls' texts, in order
  // The calls in full, in order.
  std::vector<Call> Calls() const;
  // Forgets the calls logged so far (contexts and names stay).
  void ClearLog();

  int LiveContexts() const;   // made by this recorder and not yet released
  int ContextErrors() const;  // releases of unknown or already released contexts
  int LiveInstances() const;  // services instances alive
  // The agent a context was made for (null for update contexts or unknown).
  VOKFeatureAgent* AgentOf(ServicesContext context) const;
  // The contract breaches reported so far, in order.
  std::vector<std::string> Violations() const;

  // The recorder made last and still alive, or null.
  static VOKServicesRecorder* Active();

 private:
  std::shared_ptr<vok::testkit::detail::RecorderState> state_;  // instances share it
  bool tracing_ = false;
  void* answering_ = nullptr;  // the kit's token while this recorder is a flavour alive
};
