#pragma once
// The operations a sequence is made of: one rapidcheck command class per
// operation, holding its generator (the constructor draws its arguments from
// the model), its precondition, its effect on the model (apply) and on the
// system with the checks of that operation (run). Each Operations*.cpp file
// contributes a table of its operations with their weights; the test draws
// from all of them.
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "System.h"

namespace vok::test::lifecycle {

using Command = rc::state::Command<Model, Sut>;
using CommandPtr = std::shared_ptr<const Command>;

// How often an operation is drawn (relative to the other entries) and how.
struct Operation {
  std::size_t weight;
  rc::Gen<CommandPtr> (*generate)(const Model&);
};

template <class Cmd>
rc::Gen<CommandPtr> Generate(const Model& m) {
  return rc::state::gen::execOneOfWithArgs<Cmd>()(m);
}
template <class Cmd>
Operation Entry(std::size_t weight) {
  return {weight, &Generate<Cmd>};
}

// Weights: a lifecycle step (make, destroy, toggle, ...) weighs kStep; the
// operations on one agent weigh kAgentUnit times their own frequency, so
// that they make about a third of all steps.
inline constexpr std::size_t kStep = 45;
inline constexpr std::size_t kAgentUnit = 8;

std::vector<Operation> EnvironmentOperations();  // OperationsEnvironment.cpp
std::vector<Operation> AgentOperations();        // OperationsAgent.cpp
std::vector<Operation> PathOperations();         // OperationsPath.cpp
std::vector<Operation> ValuationOperations();    // OperationsValuation.cpp
std::vector<Operation> ImportOperations();       // OperationsImport.cpp
std::vector<Operation> UpdateOperations();       // OperationsUpdate.cpp

// Fixed constructions, for making each class's description before a run
// counts live objects.
CommandPtr MakeAgentCommand(bool import);  // OperationsAgent.cpp
CommandPtr MakeFullCommand();              // OperationsUpdate.cpp

// --- Drawing arguments ------------------------------------------------------------
unsigned long DrawFlags();
unsigned long DrawBits();
int DrawPath();     // -1 (null) or a path
int DrawElement();  // -1 (null) or an element
int DrawModifier();
std::size_t DrawIndex(std::size_t size);  // in [0, size); size > 0

// --- Destroying a held agent or command ------------------------------------------
// Releases one held agent or command: its services (if any) release its
// context once, through `Held::kRelease`; a release may leave garbage in the
// context variable. `Held` names the model's list, the system's list and
// the object of an entry.
template <class Held>
class Destroy final : public Command {
 public:
  explicit Destroy(const Model& m) {
    RC_PRE(!Held::Of(m).empty());
    index_ = DrawIndex(Held::Of(m).size());
    scribble_ = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index_ < Held::Of(m).size()); }
  void apply(Model& m) const override { Held::Of(m).erase(Held::Of(m).begin() + static_cast<long>(index_)); }
  void run(const Model&, Sut& sut) const override {
    sut.Begin();
    auto& held = Held::Of(sut);
    const auto entry = held[index_];
    sut.ExpectRelease(entry.rec, Held::kRelease, entry.ctx, scribble_);
    held.erase(held.begin() + static_cast<long>(index_));
    Held::Object(entry)->Release();
    sut.End("destroy " + entry.name);
  }
  void show(std::ostream& os) const override { os << "destroy " << Held::kShown << " " << index_; }

 private:
  std::size_t index_;
  bool scribble_;
};

// --- One operation on one live agent ----------------------------------------------
// What the operation sees while it runs: the agent, its expected state, the
// services it keeps, and the reference counts before the step.
struct AgentStep {
  AgentStep(Sut& sut, AgentState& a);

  // Predicts one call of the agent's services (see Sut::Call).
  Answer Call(Op op, std::string line, bool carriesReference = false,
              const std::string& given = "") {
    return sut.Call(rec, op, std::move(line), carriesReference, given);
  }
  std::string Written(const Answer& answer, const std::string& given) {
    return sut.Written(rec, answer, given);
  }
  // A path handed back to the caller: it must carry exactly one reference
  // beyond its holders' when it `carries` one or nothing else holds it; the
  // caller's reference is then dropped.
  void Handed(VOKPathElement* result, const std::string& expected, bool carries);

  Sut& sut;
  AgentState& a;
  VOKFeatureAgent& agent;
  Rec* rec;             // null when the agent keeps no services
  bool services;        // rec != null
  const std::string c;  // the agent's context as the services name it
  std::string step;     // what the step did, for messages
  bool expectThrow = false;
  const Counts before;
};

// The base of every operation on one agent: draws the agent (an import agent
// for `importOnly`) and the services answers, runs Perform between Begin and
// End and checks that it threw exactly when the model says so.
class AgentOperation : public Command {
 public:
  AgentOperation(const Model& m, const char* name, bool importOnly = false, bool callsServices = true);
  void checkPreconditions(const Model& m) const override;
  void run(const Model& m, Sut& sut) const override;
  void show(std::ostream& os) const override;

 protected:
  virtual void Perform(AgentStep& s) const = 0;
  // After the throw check; runs whether the operation threw or not.
  virtual void Afterwards(AgentStep&) const {}
  // The operation's own arguments, for show().
  virtual void ShowArguments(std::ostream&) const {}

 private:
  const char* name_;
  bool importOnly_;
  std::size_t index_;
  std::vector<Answer> answers_;
};

}  // namespace vok::test::lifecycle
