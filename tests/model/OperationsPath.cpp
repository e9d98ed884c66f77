// The path acquisition pipeline: notifications, the framework's acquisition
// of a picked path, the path hooks (precheck, check, process, decode), the
// selected element and the element values.
#include <optional>

#include "Operations.h"

namespace vok::test::lifecycle {
namespace {

// The predicted precheck: the behaviour bits (the services' answer, else
// the agent's own with a context); with the functional bit the services
// precheck the path. A published result marks the decoding state. Nullopt
// when the services threw.
std::optional<std::string> SimPrecheck(AgentStep& s, const std::string& path) {
  const Answer g = s.Call(Op::GetAgentBehavior, Line("GetAgentBehavior", {s.c, "null"}));
  if (g.throws) return std::nullopt;
  const unsigned long bits = g.bits ? *g.bits : s.c != "null" ? s.a.bits : 0;
  std::string result = path;
  if (bits & kFunctionalBit) {
    const Answer f = s.Call(Op::PrecheckFunctionalPath, Line("PrecheckFunctionalPath", {path, "null"}), true);
    if (f.throws) return std::nullopt;
    const std::string written = s.Written(f, path);
    if (written != "null") result = written;
  }
  if (s.sut.Info(s.rec, result).published) s.a.decoding.contextWord |= kPublicationBit;
  return result;
}

// The predicted acquisition: precheck, check, process; the processed path
// becomes the value. False when refused, nullopt when the services threw.
std::optional<bool> SimAcquire(AgentStep& s, const std::string& picked, int modifier) {
  if (picked == "null" || !s.rec) return false;
  const auto prechecked = SimPrecheck(s, picked);
  if (!prechecked) return std::nullopt;
  const Answer c =
      s.Call(Op::CheckPath, Line("CheckPath", {s.c, *prechecked, Num(modifier), "null"}), false, *prechecked);
  if (c.throws) return std::nullopt;
  const std::string checked = s.Written(c, *prechecked);
  if (checked == "null") return false;
  const Answer p =
      s.Call(Op::ProcessPath, Line("ProcessPath", {s.c, checked, Num(modifier), "null"}), false, checked);
  if (p.throws) return std::nullopt;
  const std::string processed = s.Written(p, checked);
  if (processed == "null") return false;
  s.a.value = processed;
  s.a.list.clear();
  return true;
}

// A notification from the owning command (or from null): with a context the
// services decode it into the decoding state; a pick notification's path is
// then decoded and acquired. The agent answers itself when it acquired.
class DecodeNotification final : public AgentOperation {
 public:
  explicit DecodeNotification(const Model& m)
      : AgentOperation(m, "DecodeNotification"),
        fromOwner_(*rc::gen::weightedElement<bool>({{5, true}, {1, false}})),
        notification_(*rc::gen::weightedElement<int>({{1, -1}, {1, 0}, {3, 1}, {3, 2}})) {}

 private:
  void ShowArguments(std::ostream& os) const override {
    os << " notification " << notification_ << (fromOwner_ ? "" : " from null");
  }
  void Perform(AgentStep& s) const override {
    VOKCommand* from = fromOwner_ ? s.sut.Owner() : nullptr;
    VOKNotification* n = s.sut.Notification(notification_);
    const std::string nName = NotificationName(notification_);
    s.step += "DecodeNotification(" + std::string(from ? "Owner" : "null") + ", " + nName + ")";
    std::optional<bool> accepted = false;
    if (from && n && s.c != "null" && s.services) {
      s.a.decoding = {};
      const Answer d = s.Call(Op::DecodeNotification, Line("DecodeNotification", {s.c, "Owner", nName}));
      if (d.throws) {
        accepted = std::nullopt;
      } else {
        if (d.decoding) s.a.decoding = Access::DecodingFrom(*d.decoding);
        const NotificationSpec& spec = kNotifications[notification_];
        if (spec.pickedPath >= 0) {
          const std::string picked = PathName(spec.pickedPath);
          const Answer dp = s.Call(
              Op::DecodePath, Line("DecodePath", {s.c, picked, Quoted(""), Num(spec.modifier), "null"}), true);
          if (dp.throws) {
            accepted = std::nullopt;
          } else {
            const std::string decoded = s.Written(dp, picked);
            if (decoded != "null") accepted = SimAcquire(s, decoded, dp.modifier.value_or(spec.modifier));
          }
        }
      }
    }
    s.expectThrow = !accepted.has_value();
    void* result = s.agent.DecodeNotification(from, n);
    const bool answered = result == (accepted.value_or(false) ? static_cast<void*>(&s.agent) : nullptr);
    RC_ASSERT(answered);
  }
  bool fromOwner_;
  int notification_;
};

// The framework's acquisition of a picked path: 1 when accepted.
class AcquirePath final : public AgentOperation {
 public:
  explicit AcquirePath(const Model& m)
      : AgentOperation(m, "AcquirePath"), path_(DrawPath()), modifier_(DrawModifier()) {}

 private:
  void ShowArguments(std::ostream& os) const override {
    os << " path " << path_ << " modifier " << modifier_;
  }
  void Perform(AgentStep& s) const override {
    s.step += "AcquirePath(" + PathName(path_) + ", " + Num(modifier_) + ")";
    const auto accepted = SimAcquire(s, PathName(path_), modifier_);
    s.expectThrow = !accepted.has_value();
    RC_ASSERT(s.agent.AcquirePath(s.sut.Path(path_), modifier_) == (accepted.value_or(false) ? 1 : 0));
  }
  int path_, modifier_;
};

// The prechecked path, handed with one reference.
class PrecheckPath final : public AgentOperation {
 public:
  explicit PrecheckPath(const Model& m) : AgentOperation(m, "PrecheckPath"), path_(DrawPath()) {}

 private:
  void ShowArguments(std::ostream& os) const override { os << " path " << path_; }
  void Perform(AgentStep& s) const override {
    s.step += "PrecheckPath(" + PathName(path_) + ")";
    std::optional<std::string> expected = "null";
    if (path_ >= 0 && s.services) expected = SimPrecheck(s, PathName(path_));
    s.expectThrow = !expected.has_value();
    s.Handed(s.agent.PrecheckPath(s.sut.Path(path_)), expected.value_or(""), true);
  }
  int path_;
};

// CheckPath and ProcessPath: forwarded; the services' path is handed on, with
// a reference unless it is the given path.
template <bool kCheck>
class CheckOrProcessPath final : public AgentOperation {
 public:
  explicit CheckOrProcessPath(const Model& m)
      : AgentOperation(m, Rec::OpName(kOp)), path_(DrawPath()), modifier_(DrawModifier()) {}

 private:
  static constexpr Op kOp = kCheck ? Op::CheckPath : Op::ProcessPath;
  void ShowArguments(std::ostream& os) const override {
    os << " path " << path_ << " modifier " << modifier_;
  }
  void Perform(AgentStep& s) const override {
    const std::string pathName = PathName(path_);
    VOKPathElement* path = s.sut.Path(path_);
    s.step += std::string(Rec::OpName(kOp)) + "(" + pathName + ", " + Num(modifier_) + ")";
    std::string expected = "null";
    if (s.services) {
      const Answer r = s.Call(kOp, Line(kOp, {s.c, pathName, Num(modifier_), "null"}), false, pathName);
      s.expectThrow = r.throws;
      if (!r.throws) expected = s.Written(r, pathName);
    }
    VOKPathElement* result =
        kCheck ? s.agent.CheckPath(path, modifier_) : s.agent.ProcessPath(path, modifier_);
    s.Handed(result, expected, result != path);
  }
  int path_, modifier_;
};

// The decoded path with one reference; the text and modifier as the services
// leave them.
class DecodePath final : public AgentOperation {
 public:
  explicit DecodePath(const Model& m)
      : AgentOperation(m, "DecodePath"), path_(DrawPath()), modifier_(DrawModifier()) {}

 private:
  void ShowArguments(std::ostream& os) const override {
    os << " path " << path_ << " modifier " << modifier_;
  }
  void Perform(AgentStep& s) const override {
    const std::string pathName = PathName(path_);
    s.step += "DecodePath(" + pathName + ", " + Num(modifier_) + ")";
    std::string expected = "null", text;
    int modifier = modifier_;
    if (s.services) {
      const Answer r =
          s.Call(Op::DecodePath, Line("DecodePath", {s.c, pathName, Quoted(""), Num(modifier_), "null"}), true);
      s.expectThrow = r.throws;
      if (!r.throws) {
        expected = s.Written(r, pathName);
        text = r.text.value_or("");
        modifier = r.modifier.value_or(modifier_);
      }
    }
    VOKString actualText;
    int actualModifier = modifier_;
    s.Handed(Opener::Decode(s.agent, s.sut.Path(path_), actualText, &actualModifier), expected, true);
    RC_ASSERT(actualText.str() == text);
    RC_ASSERT(actualModifier == modifier);
  }
  int path_, modifier_;
};

// The services' element, in a handle that holds the one reference handed over.
class GiveSelectedElement final : public AgentOperation {
 public:
  explicit GiveSelectedElement(const Model& m)
      : AgentOperation(m, "GiveSelectedElement"), path_(DrawPath()), modifier_(DrawModifier()) {}

 private:
  void ShowArguments(std::ostream& os) const override {
    os << " path " << path_ << " modifier " << modifier_;
  }
  void Perform(AgentStep& s) const override {
    const std::string pathName = PathName(path_);
    s.step += "GiveSelectedElement(" + pathName + ", " + Num(modifier_) + ")";
    VOKBaseUnknown* expected = nullptr;
    if (s.services) {
      const Answer r =
          s.Call(Op::GiveSelectedElement, Line("GiveSelectedElement", {s.c, pathName, Num(modifier_), "null"}));
      s.expectThrow = r.throws;
      expected = s.sut.Element(r.element);
    }
    VOKBaseUnknown_var element = Opener::Give(s.agent, s.sut.Path(path_), modifier_);
    RC_ASSERT(element.get() == expected);
    if (expected) RC_ASSERT(expected->GetRefCount() == s.before.at(expected) + 1);  // the handle's
  }
  int path_, modifier_;
};

// The value path's leaf, kept in the element cache; no value: null, the
// cache untouched.
class GetElementValue final : public AgentOperation {
 public:
  explicit GetElementValue(const Model& m) : AgentOperation(m, "GetElementValue()", false, false) {}

 private:
  void Perform(AgentStep& s) const override {
    s.step += "GetElementValue()";
    VOKBaseUnknown* cached = Opener::Cache(s.agent);
    VOKBaseUnknown* element = s.agent.GetElementValue();
    if (s.a.value.empty()) {
      RC_ASSERT(element == nullptr);
      RC_ASSERT(Opener::Cache(s.agent) == cached);
    } else {
      RC_ASSERT(s.sut.NameIn(s.rec, element) == s.sut.Info(s.rec, s.a.value).leaf);
      RC_ASSERT(Opener::Cache(s.agent) == element);
    }
  }
};

// The leaf of the given path.
class GetElementValueOf final : public AgentOperation {
 public:
  explicit GetElementValueOf(const Model& m)
      : AgentOperation(m, "GetElementValue(path)", false, false), path_(DrawPath()) {}

 private:
  void ShowArguments(std::ostream& os) const override { os << " path " << path_; }
  void Perform(AgentStep& s) const override {
    s.step += "GetElementValue(" + PathName(path_) + ")";
    VOKPathElement* path = s.sut.Path(path_);
    RC_ASSERT(s.agent.GetElementValue(path) == (path ? path->GetLeaf() : nullptr));
  }
  int path_;
};

}  // namespace

std::vector<Operation> PathOperations() {
  return {Entry<DecodeNotification>(4 * kAgentUnit),
          Entry<AcquirePath>(3 * kAgentUnit),
          Entry<PrecheckPath>(3 * kAgentUnit),
          Entry<CheckOrProcessPath<true>>(2 * kAgentUnit),
          Entry<CheckOrProcessPath<false>>(2 * kAgentUnit),
          Entry<DecodePath>(2 * kAgentUnit),
          Entry<GiveSelectedElement>(2 * kAgentUnit),
          Entry<GetElementValue>(2 * kAgentUnit),
          Entry<GetElementValueOf>(1 * kAgentUnit)};
}

}  // namespace vok::test::lifecycle
