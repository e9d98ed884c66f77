#pragma once
// The system under test of one sequence: the starting objects, the recording
// services (a new recorder each time the services are registered anew), the
// live agents and commands with their expected state, and the plumbing of a
// step: Begin() clears the logs and scripts, Call() predicts one services call
// and scripts its answer, End() compares the predicted calls with the actual
// ones and checks the properties (Properties.cpp).
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ModelState.h"
#include "VOKFrmEditor.h"
#include "VOKISpecImportManager.h"
#include "VOKNotification.h"
#include "VOKPathElement.h"
#include "VOKSO.h"

namespace vok::test::lifecycle {

// Reference counts the object graph calls for: one per holder.
using Counts = std::map<const VOKBaseUnknown*, unsigned long>;

// The agent's protected operations and element cache, reached without a
// derived class so that the sequences drive the module's own classes.
struct Opener : VOKFeatureAgent {
  static VOKPathElement* Decode(VOKFeatureAgent& a, VOKPathElement* p, VOKString& text, int* m) {
    return (a.*(&Opener::DecodePath))(p, text, m);
  }
  static VOKBaseUnknown_var Give(VOKFeatureAgent& a, VOKPathElement* p, int which) {
    return (a.*(&Opener::GiveSelectedElement))(p, which);
  }
  static VOKBaseUnknown* Cache(VOKFeatureAgent& a) { return a.*(&Opener::_elementCache); }
};

// The import manager of an importable object: holds its owner.
class ModelImportManager : public VOKISpecImportManager {
 public:
  explicit ModelImportManager(VOKBaseUnknown* owner) : owner_(owner) { owner_->AddRef(); }
  ~ModelImportManager() override { owner_->Release(); }
  int CanImport(const VOKString&) override { return 1; }
  long Import(const VOKString&, VOKBaseUnknown*) override { return S_OK; }
  VOKBaseUnknown* Owner() const { return owner_; }

 private:
  VOKBaseUnknown* owner_;
};

class Sut {
 public:
  explicit Sut(bool registered);
  ~Sut();
  Sut(const Sut&) = delete;
  Sut& operator=(const Sut&) = delete;

  // --- The services -------------------------------------------------------------
  bool Registered() const { return registered_; }
  // Unregisters the services, or registers them anew with a fresh recorder.
  void ToggleRegistration();
  // The recorder answering now; null while the services are unregistered.
  Rec* Active() { return registered_ ? recs_.back().get() : nullptr; }
  // The name the recorder gives the next context it makes.
  std::string NextContext(Rec* rec) { return "ctx" + std::to_string(discipline_[rec].made + 1); }

  // --- The objects ----------------------------------------------------------------
  VOKBaseUnknown* Element(int i) const { return i < 0 ? nullptr : elements_[i]; }
  VOKPathElement* Path(int i) const { return i < 0 ? nullptr : paths_[i]; }
  VOKSO* Set(int i) const { return i < 0 ? nullptr : sets_[i]; }
  VOKNotification* Notification(int i) const { return i < 0 ? nullptr : notifications_[i]; }
  VOKCommand* Owner() const { return owner_; }
  VOKFrmEditor* Editor() const { return editor_; }
  // Makes an editor with the active path P3 current, or none.
  void ToggleEditor();

  std::vector<AgentState>& Agents() { return agents_; }
  std::vector<CommandState>& Commands() { return commands_; }
  std::vector<CommandState>& Pending() { return pending_; }  // activated, waiting for the drain
  void NameEverywhere(const void* object, const std::string& name);
  std::string NextName(const char* kind) { return kind + std::to_string(++serial_); }
  std::string NameIn(Rec* rec, const void* object) { return rec ? rec->NameOf(object) : "?"; }
  PathInfo Info(Rec* rec, const std::string& path) {
    auto it = info_[rec].find(path);
    return it == info_[rec].end() ? PathInfo{} : it->second;
  }

  // --- A step -------------------------------------------------------------------------
  // `constructing`: the step may create contexts.
  void Begin(bool constructing = false);
  // The answers the step's services calls get, in order.
  void UseAnswers(const std::vector<Answer>* answers) {
    answers_ = answers;
    nextAnswer_ = 0;
  }
  void Expect(Rec* rec, std::string line) { expected_[rec].push_back(std::move(line)); }
  // Predicts that the services of `rec` (none: nothing) release `ctx` once,
  // through `op`; with `scribble` the release leaves garbage in the caller's
  // context variable.
  void ExpectRelease(Rec* rec, Op op, const std::string& ctx, bool scribble = false);
  // Predicts one services call: the line it logs; queues its answer.
  // `given` is the path the call receives: a result that carries no
  // reference of its own and is that very path is the given path.
  Answer Call(Rec* rec, Op op, std::string line, bool carriesReference = false,
              const std::string& given = "");
  // What a path-writing call leaves for the given path (a name, "null" for none).
  std::string Written(Rec* rec, const Answer& a, const std::string& given);
  // Compares the calls and checks every property after the step.
  void End(const std::string& step);
  // Destroys every agent and command and checks what must hold once all is gone.
  void Finish();

  // --- Properties (Properties.cpp) --------------------------------------------------------
  Counts GraphCounts() const;

 private:
  // The context discipline of one recorder, followed over its whole log.
  struct Discipline {
    int made = 0;                     // contexts named so far ("ctx<made>")
    std::map<std::string, int> live;  // name -> 1
  };

  void AddRecorder();
  void Cleanup() noexcept;

  // After each step: the calls as predicted, the contexts, each agent's
  // state, every reference count.
  void CheckStep(const std::string& step);
  void CheckDiscipline(Rec* rec, const std::vector<Rec::Call>& calls);
  void CheckHeldContexts(const std::string& step);
  void CheckAgent(const AgentState& a, const std::string& step) const;
  void Audit(const std::string& step) const;
  void CheckNothingLeft();

  bool registered_;
  std::vector<std::unique_ptr<Rec>> recs_;
  std::vector<std::pair<const void*, std::string>> names_;
  std::map<Rec*, std::map<std::string, PathInfo>> info_;
  std::map<Rec*, int> news_;
  std::map<Rec*, Discipline> discipline_;
  std::map<Rec*, Log> expected_;
  const std::vector<Answer>* answers_ = nullptr;
  std::size_t nextAnswer_ = 0;
  bool constructing_ = false;
  int serial_ = 0;

  std::size_t liveAtStart_;
  std::vector<VOKBaseUnknown*> elements_;
  std::vector<VOKPathElement*> paths_;
  std::vector<VOKSO*> sets_;
  std::vector<VOKNotification*> notifications_;  // N, K1, K2
  VOKCommand* owner_ = nullptr;
  VOKFrmEditor* editor_ = nullptr;  // the current editor while editing (the framework's reference)
  std::vector<AgentState> agents_;
  std::vector<CommandState> commands_;
  std::vector<CommandState> pending_;
};

}  // namespace vok::test::lifecycle
