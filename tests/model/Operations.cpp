/*
 * Draws the arguments of agent operations and runs each as one checked step. The constructor picks
 * an agent from the model and draws answers; run hands those to the system under test, performs
 * the operation and compares whether it threw with what the step expected. Handed checks reference
 * counts against those recorded when the AgentStep was made.
 */
#include "Operations.h"

namespace vok::test::lifecycle {

unsigned long DrawFlags() { return *rc::gen::element(0ul, 1ul, 4ul, 5ul, 0x12ul, 0x8000ul); }
unsigned long DrawBits() { return *rc::gen::element(0ul, kFunctionalBit, kFunctionalBit | 0x2ul, 0x2ul); }
int DrawPath() { return *rc::gen::inRange(-1, kPathCount); }
int DrawElement() { return *rc::gen::inRange(-1, kElementCount); }
int DrawModifier() { return *rc::gen::inRange(-1, 4); }
// The upper bound is excluded, so size must be above 0; AgentOperation makes sure of that with
// RC_PRE.
std::size_t DrawIndex(std::size_t size) { return *rc::gen::inRange<std::size_t>(0, size); }

// --- One operation on one live agent ----------------------------------------------

AgentStep::AgentStep(Sut& sut, AgentState& a)
    : sut(sut),
      a(a),
      agent(*a.agent),
      rec(a.rec),
      services(a.rec != nullptr),
      c(a.ctx),
      step(a.name + ": "),
      before(sut.GraphCounts()) {}

// A result that nothing held before must have one reference, which is released here. With two
// earlier holders, 3 are expected if the call carries a reference and 2 if not, and in the second
// case nothing is released.
void AgentStep::Handed(VOKPathElement* result, const std::string& expected, bool carries) {
  RC_ASSERT(sut.NameIn(rec, result) == expected || (!rec && result == nullptr));
  if (!result) return;
  const auto it = before.find(result);
  const unsigned long holders = it == before.end() ? 0 : it->second;
  const unsigned long extra = carries || holders == 0 ? 1 : 0;
  if (result->GetRefCount() != holders + extra)
    RC_FAIL(step + "handed " + expected + " with " + std::to_string(result->GetRefCount()) +
            " references, expected " + std::to_string(holders + extra));
  if (extra) result->Release();
}

AgentOperation::AgentOperation(const Model& m, const char* name, bool importOnly, bool callsServices)
    : name_(name), importOnly_(importOnly) {
  if (importOnly) {
    std::vector<std::size_t> imports;
    for (std::size_t i = 0; i < m.agents.size(); ++i)
      if (m.agents[i]) imports.push_back(i);
    RC_PRE(!imports.empty());
    // Maps the draw back to an index into all agents: with import agents at 1 and 2, drawing 0
    // gives 1.
    index_ = imports[DrawIndex(imports.size())];
  } else {
    RC_PRE(!m.agents.empty());
    index_ = DrawIndex(m.agents.size());
  }
  if (callsServices) answers_ = DrawAnswers();
}

void AgentOperation::checkPreconditions(const Model& m) const {
  // Shrinking may drop the step that made this agent, so the index and the agent's kind are tested
  // again.
  RC_PRE(index_ < m.agents.size());
  if (importOnly_) RC_PRE(static_cast<bool>(m.agents[index_]));
}

void AgentOperation::run(const Model&, Sut& sut) const {
  sut.Begin();
  sut.UseAnswers(&answers_);
  // Made before Perform, because it records the reference counts that Handed compares with.
  AgentStep s(sut, sut.Agents()[index_]);
  bool threw = false;
  try {
    Perform(s);
  } catch (const Rec::Thrown&) {
    threw = true;
  }
  if (threw != s.expectThrow) RC_FAIL(s.step + (threw ? ": threw" : ": did not throw"));
  RunTally().thrown += threw;
  Afterwards(s);
  sut.End(s.step);
}

void AgentOperation::show(std::ostream& os) const {
  os << "agent " << index_ << " " << name_;
  ShowArguments(os);
  if (!answers_.empty()) ShowAnswers(os, answers_);
}

}  // namespace vok::test::lifecycle
