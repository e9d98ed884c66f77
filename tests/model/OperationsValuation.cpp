// Valuing an agent by program: from one path and from a set of paths.
// Either begins with InitValueToSelect, before any decoding, whatever
// happens next.
#include "Operations.h"
#include "VOKRuntimeProbe.h"

namespace vok::test::lifecycle {
namespace {

class Valuation : public AgentOperation {
 protected:
  using AgentOperation::AgentOperation;

 private:
  void Afterwards(AgentStep& s) const override {
    if (!s.rec) return;
    const auto calls = s.rec->Calls();
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].operation == Op::DecodePath)
        RC_ASSERT(calls[0].operation == Op::InitValueToSelect);
  }
};

// Decodes the path (modifier -1), processes the decoded one with the
// modifier decoding left, and takes the processed path as the value: 1;
// any refusal: 0.
class SetValueToSelect final : public Valuation {
 public:
  explicit SetValueToSelect(const Model& m) : Valuation(m, "SetValueToSelect"), path_(DrawPath()) {}

 private:
  void ShowArguments(std::ostream& os) const override { os << " path " << path_; }
  void Perform(AgentStep& s) const override {
    const std::string pathName = PathName(path_);
    VOKPathElement* path = s.sut.Path(path_);
    s.step += "SetValueToSelect(" + pathName + ")";
    int expected = 0;
    if (s.services) {
      s.expectThrow = s.Call(Op::InitValueToSelect, Line("InitValueToSelect", {s.c})).throws;
      if (!s.expectThrow && path) {
        const Answer d =
            s.Call(Op::DecodePath, Line("DecodePath", {s.c, pathName, Quoted(""), "-1", "null"}), true);
        s.expectThrow = d.throws;
        const std::string decoded = d.throws ? "null" : s.Written(d, pathName);
        if (decoded != "null") {
          const int modifier = d.modifier.value_or(-1);
          const Answer p = s.Call(Op::ProcessPath, Line("ProcessPath", {s.c, decoded, Num(modifier), "null"}),
                                  false, decoded);
          s.expectThrow = p.throws;
          const std::string processed = p.throws ? "null" : s.Written(p, decoded);
          if (processed != "null") {
            s.a.value = processed;
            s.a.list.clear();
            expected = 1;
          }
        }
      }
    }
    RC_ASSERT(s.agent.SetValueToSelect(path) == expected);
  }
  int path_;
};

// Decodes and processes each path of the set in turn, the text and modifier
// carried from one decoding to the next; the processed paths become the
// list of values (the first one the value) and their number is returned.
// The services see the list valuation bit throughout. Without storage for
// the result set: 0, nothing decoded.
class SetListOfValuesToSelect final : public Valuation {
 public:
  explicit SetListOfValuesToSelect(const Model& m)
      : Valuation(m, "SetListOfValuesToSelect"),
        set_(*rc::gen::inRange(-1, kSetCount)),
        noStorage_(*rc::gen::weightedElement<bool>({{1, true}, {5, false}})) {}

 private:
  void ShowArguments(std::ostream& os) const override {
    os << " set " << set_ << (noStorage_ ? " no-storage" : "");
  }
  void Perform(AgentStep& s) const override {
    VOKSO* set = s.sut.Set(set_);
    s.step += "SetListOfValuesToSelect(" + SetName(set_) + ")" +
              (noStorage_ ? " without storage for the result" : "");
    int expected = 0;
    if (s.services) {
      s.expectThrow = s.Call(Op::InitValueToSelect, Line("InitValueToSelect", {s.c})).throws;
      if (!s.expectThrow && set && !noStorage_) {
        std::string text;
        int modifier = -1;
        std::vector<std::string> processedNames;
        for (int p : kSets[set_].paths) {
          const std::string pathName = PathName(p);
          const Answer d = s.Call(
              Op::DecodePath, Line("DecodePath", {s.c, pathName, Quoted(text), Num(modifier), "null"}), true);
          if ((s.expectThrow = d.throws)) break;
          if (d.text) text = *d.text;
          if (d.modifier) modifier = *d.modifier;
          const std::string decoded = s.Written(d, pathName);
          if (decoded == "null") continue;
          const Answer q = s.Call(Op::ProcessPath, Line("ProcessPath", {s.c, decoded, Num(modifier), "null"}),
                                  false, decoded);
          if ((s.expectThrow = q.throws)) break;
          const std::string processed = s.Written(q, decoded);
          if (processed == "null") continue;
          processedNames.push_back(processed);
        }
        if (!s.expectThrow) {
          expected = static_cast<int>(processedNames.size());
          if (expected) {
            s.a.list = processedNames;
            s.a.value = processedNames.front();
          }
        }
      }
    }
    if (noStorage_) VOKProbe::FailAllocations(0, 1), ++RunTally().faults;
    try {
      RC_ASSERT(s.agent.SetListOfValuesToSelect(set) == expected);
    } catch (const Rec::Thrown&) {
      VOKProbe::ClearFaults();
      throw;
    }
    VOKProbe::ClearFaults();
    for (const Rec::Call& call : s.rec ? s.rec->Calls() : std::vector<Rec::Call>{}) {
      if ((call.operation == Op::DecodePath || call.operation == Op::ProcessPath) && call.agentFlags &&
          !(*call.agentFlags & VOKFeatureAgent::ListValuationBit))
        RC_FAIL(s.step + ": list valuation bit missing at " + call.text);
    }
  }
  int set_;
  bool noStorage_;
};

}  // namespace

std::vector<Operation> ValuationOperations() {
  return {Entry<SetValueToSelect>(4 * kAgentUnit), Entry<SetListOfValuesToSelect>(4 * kAgentUnit)};
}

}  // namespace vok::test::lifecycle
