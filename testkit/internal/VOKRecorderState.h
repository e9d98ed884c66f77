#pragma once
// The recorder's state, shared by the public VOKServicesRecorder and the
// services instances it makes. Never installed.
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "VOKServicesRecorder.h"

namespace vok::testkit::detail {

class RecorderState {
 public:
  using Op = VOKServicesRecorder::Op;
  using Script = VOKServicesRecorder::Script;
  using Call = VOKServicesRecorder::Call;

  explicit RecorderState(VOKServicesRecorder::ViolationHandler onViolation)
      : onViolation_(std::move(onViolation)) {}

  // Scripts.
  Script& On(Op op);
  void Next(Op op, Script script);
  Script Take(Op op);

  // Names in the log.
  void Name(const void* object, const std::string& name);
  std::string NameOf(const void* object);
  std::string AutoName(const std::string& kind);
  std::string ContextName(ServicesContext context);

  // Services instances.
  std::string NewInstanceName();
  void InstanceGone();

  // The log.
  void Record(const std::string& instance, Op op, const std::string& args, ServicesContext context,
              const void* address = nullptr, const VOKFeatureAgent* agent = nullptr);
  void Append(Call call);
  std::vector<Call> Calls() const;
  void ClearLog();

  // Contexts: made here, accounted for in the kit's process-wide ledger.
  ServicesContext MakeContext(VOKFeatureAgent* agent, const std::string& instance);
  void ReleaseContext(ServicesContext context);
  int LiveContexts() const;
  int ContextErrors() const;
  int LiveInstances() const;
  VOKFeatureAgent* AgentOf(ServicesContext context) const;

  // Contract breaches asked for by scripts.
  void Violation(const std::string& message);
  std::vector<std::string> Violations() const;

 private:
  struct ContextEntry {
    VOKFeatureAgent* agent;
  };

  mutable std::recursive_mutex mutex_;
  VOKServicesRecorder::ViolationHandler onViolation_;
  std::map<Op, Script> scripts_;
  std::map<Op, std::deque<Script>> queued_;
  std::map<const void*, std::string> names_;
  std::set<const void*> autoNamed_;  // objects whose name is still the automatic one
  std::map<std::string, int> autoNames_;
  std::vector<Call> calls_;
  std::map<ServicesContext, ContextEntry> contexts_;  // live ones made here
  std::vector<std::string> violations_;
  int contextCount_ = 0;
  int contextErrors_ = 0;
  int instanceCount_ = 0;
  int liveInstances_ = 0;
};

// The services instances answering a query for `iid` on behalf of `owner`.
// `cookie` is the address of the recorder's std::shared_ptr<RecorderState>; each
// instance keeps the state alive for as long as it lives.
IUnknown* MakeServicesInstance(VOKBaseUnknown* owner, const GUID& iid, void* cookie);

}  // namespace vok::testkit::detail
