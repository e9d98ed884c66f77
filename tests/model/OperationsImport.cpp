// The import agent's own operations: the applicative identifier and the
// count of created elements, forwarded with the context; E_FAIL without
// services.
#include "Operations.h"
#include "VOKFeatureImportAgent.h"

namespace vok::test::lifecycle {
namespace {

// The services get the caller's own identifier (not a copy) and their status
// is returned.
class SetImportApplicativeId final : public AgentOperation {
 public:
  explicit SetImportApplicativeId(const Model& m) : AgentOperation(m, "SetImportApplicativeId", true) {}

 private:
  void Perform(AgentStep& s) const override {
    s.step += "SetImportApplicativeId";
    long expected = E_FAIL;
    if (s.services) {
      const Answer r = s.Call(Op::SetImportApplicativeId, Line("SetImportApplicativeId", {s.c, kAppIdText}));
      s.expectThrow = r.throws;
      expected = r.status;
    }
    RC_ASSERT(s.a.import->SetImportApplicativeId(kAppId) == expected);
    const bool own = !s.services || s.rec->Calls().back().address == &kAppId;
    RC_ASSERT(own);
  }
};

// The services' status for the path, as an int.
class HowManyElementsCreated final : public AgentOperation {
 public:
  explicit HowManyElementsCreated(const Model& m)
      : AgentOperation(m, "HowManyElementsCreated", true), path_(DrawPath()) {}

 private:
  void ShowArguments(std::ostream& os) const override { os << " path " << path_; }
  void Perform(AgentStep& s) const override {
    s.step += "HowManyElementsCreated(" + PathName(path_) + ")";
    int expected = static_cast<int>(E_FAIL);
    if (s.services) {
      const Answer r =
          s.Call(Op::HowManyElementsCreated, Line("HowManyElementsCreated", {s.c, PathName(path_), "0"}));
      s.expectThrow = r.throws;
      expected = static_cast<int>(r.status);
    }
    RC_ASSERT(s.a.import->HowManyElementsCreated(s.sut.Path(path_)) == expected);
  }
  int path_;
};

}  // namespace

std::vector<Operation> ImportOperations() {
  return {Entry<SetImportApplicativeId>(2 * kAgentUnit), Entry<HowManyElementsCreated>(2 * kAgentUnit)};
}

}  // namespace vok::test::lifecycle
