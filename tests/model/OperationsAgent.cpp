// The feature agent's and the import agent's life: construction (with the
// faults a construction can meet), destruction, and the operations on the
// agent's behaviour, tree selection, storing and decoding state.
#include <optional>
#include <sstream>

#include "Operations.h"
#include "VOKFeatureImportAgent.h"
#include "VOKRuntimeProbe.h"

namespace vok::test::lifecycle {
namespace {

// The arguments of one construction, either drawn at random by MakeAgent's default constructor or
// fixed by MakeAgentCommand. That function fills the struct by position, so the order of the
// fields matters.
struct AgentMaking {
  bool import;
  Make mode;
  unsigned long bits, flags;
  unsigned long long dialog;
  int object;
};

// Constructs a feature agent or an import agent. Predicts the calls of the
// construction and whether it throws; a failed construction leaves nothing
// alive; a made agent has its dialog behaviour completed, the editor's
// active path and import manager when editing, and one reference.
class MakeAgent final : public Command {
 public:
  // Takes no model, since an agent can be made in any state. The weights add up to 18, so 8 draws
  // in 18 inject nothing. A mode that does not fit the drawn kind, such as
  // NoStorageForSecondComponent for a feature agent, arms no fault in run().
  MakeAgent() {
    making_.import = *rc::gen::arbitrary<bool>();
    making_.mode = *rc::gen::weightedElement<Make>({{8, Make::Normal},
                                                    {1, Make::NoStorage},
                                                    {1, Make::NoStorageForComponent},
                                                    {1, Make::NoStorageForInterface},
                                                    {1, Make::NoStorageForSecondComponent},
                                                    {1, Make::NoStorageForSecondInterface},
                                                    {1, Make::ComponentThrows},
                                                    {1, Make::CreateThrows},
                                                    {2, Make::NoContext},
                                                    {1, Make::SetImportModeThrows}});
    making_.bits = DrawBits();
    making_.flags = DrawFlags();
    // Chosen around the mask tested in run(): the second and third values each hold one of its
    // bits and must be kept as they are, while 0 and 0x001000000000 hold neither and must be
    // completed.
    making_.dialog = *rc::gen::element(0ull, 0x100000000000ull, 0x020000000000ull, 0x001000000000ull);
    making_.object = DrawElement();
  }
  explicit MakeAgent(const AgentMaking& m) : making_(m) {}

  // Must record an agent exactly when run() adds one to the system's list, because both lists are
  // addressed by the same index. NoStorage is excluded separately: the construction then yields a
  // null pointer rather than an exception.
  void apply(Model& s) const override {
    if (making_.mode != Make::NoStorage &&
        !AgentConstructionThrows(making_.mode, s.registered, making_.import, making_.flags))
      s.agents.push_back(making_.import);
  }
  void run(const Model&, Sut& sut) const override;
  void show(std::ostream& os) const override {
    os << "make " << (making_.import ? "import agent" : "agent") << " " << Name(making_.mode) << " flags "
       << making_.flags << " bits " << making_.bits << " object " << making_.object;
  }

 private:
  AgentMaking making_;
};

// Sets the recorder's answers and the faults, constructs, and only then lists the expected calls
// and compares. Most of the prediction depends on whether services were registered (rec) and on
// whether an editor is current.
void MakeAgent::run(const Model&, Sut& sut) const {
  const AgentMaking& m = making_;
  sut.Begin(true);
  Rec* rec = sut.Active();
  const bool editing = sut.Editor() != nullptr;
  // Both counts are taken before the construction, as the baseline that a failed one must return
  // to.
  const std::size_t liveBefore = VOKProbe::LiveCount();
  const int instancesBefore = rec ? rec->LiveInstances() : 0;
  // Allocations in order: the agent, the component, its services instance;
  // with an editor, the active path's look-up (an import manager made and
  // dropped by the query by name, the sub-path, the import manager kept);
  // for an import agent then the second component and its instance.
  std::optional<long> skip;
  // The index, from 0, of the second component's allocation. Without an editor, 0 to 2 are the
  // agent, the component and its instance, so it is 3. With an editor, the look-up takes 3 to 5,
  // so it is 6. A new allocation in the constructor shifts these numbers.
  const long second = editing ? 6 : 3;
  switch (m.mode) {
    case Make::NoStorage:
      skip = 0;
      break;
    case Make::NoStorageForComponent:
      skip = 1;
      break;
    case Make::NoStorageForInterface:
      // The numbering counts a services instance. Without a recorder the mode arms nothing, and
      // the construction is expected to go as it does without services.
      if (rec) skip = 2;
      break;
    case Make::NoStorageForSecondComponent:
      if (rec && m.import) skip = second;
      break;
    case Make::NoStorageForSecondInterface:
      if (rec && m.import) skip = second + 1;
      break;
    default:
      break;
  }
  // The answers must be in place before the construction, which makes these calls itself.
  if (rec) {
    rec->On(Op::CreateAgentContext).makesContext = m.mode != Make::NoContext;
    rec->On(Op::CreateAgentContext).throws = m.mode == Make::CreateThrows;
    rec->On(Op::SetImportMode).throws = m.mode == Make::SetImportModeThrows;
  }
  // The comma keeps the tally under the same condition, so a fault is counted only when it was
  // armed.
  if (m.mode == Make::ComponentThrows) VOKProbe::ThrowOnComponentConstruction(1), ++RunTally().faults;
  // Lets *skip allocations through and fails the next one: 0 hits the agent itself, 1 its
  // component.
  if (skip) VOKProbe::FailAllocations(*skip, 1), ++RunTally().faults;
  VOKFeatureAgent* agent = nullptr;
  VOKFeatureImportAgent* import = nullptr;
  bool threw = false;
  // After a throw, agent and import are both still null, because the assignments were not reached.
  // Exceptions of other types are not caught here.
  try {
    const VOKBaseUnknown_var object(sut.Element(m.object));
    if (m.import) {
      import = new VOKFeatureImportAgent("ModelImportAgent", "second", m.dialog, m.bits, object, m.flags);
      agent = import;
    } else {
      agent = new VOKFeatureAgent("ModelAgent", nullptr, m.dialog, m.bits, object, m.flags);
    }
  } catch (const Rec::Thrown&) {
    threw = true;
  } catch (const VOKInjectedFault&) {
    threw = true;
  }
  // A fault that was armed but not reached must not strike during the checks below or in a later
  // step.
  VOKProbe::ClearFaults();

  const bool services = rec && KeepsServices(m.mode, true);
  // Whether the construction gets as far as asking for a context. An import agent whose second
  // component or instance could not be allocated may keep services and still have the context
  // "null".
  const bool creates = services && (!m.import || (m.mode != Make::NoStorageForSecondComponent &&
                                                  m.mode != Make::NoStorageForSecondInterface));
  const bool throws = AgentConstructionThrows(m.mode, rec != nullptr, m.import, m.flags);
  // The flags as the agent should hold them. An import agent made with flags 0 ends up with just
  // the import-mode bit.
  const unsigned long flags = m.flags | (m.import ? VOKFeatureAgent::ImportModeBit : 0);
  std::string ctx = "null";
  if (creates) {
    // The star stands for the agent, which has no name yet; that argument is checked separately
    // further down.
    sut.Expect(rec, "CreateAgentContext(*, null)");
    if (m.mode == Make::CreateThrows) {
      // C++ destroys a base that was fully built when the derived constructor throws, hence a
      // release with the null context. For a feature agent it is its own constructor that throws,
      // its destructor does not run, and no release is expected.
      if (m.import) sut.Expect(rec, "ReleaseAgentContext(null)");  // the base's destructor runs
    } else if (m.mode != Make::NoContext) {
      ctx = sut.NextContext(rec);
      // Only a feature agent whose drawn flags lack the import-mode bit is expected to switch the
      // mode off. If that call throws, the context already exists, so its release is expected as
      // well.
      if (!m.import && !(flags & VOKFeatureAgent::ImportModeBit)) {
        sut.Expect(rec, "SetImportMode(" + ctx + ", 0)");
        if (m.mode == Make::SetImportModeThrows) sut.Expect(rec, "ReleaseAgentContext(" + ctx + ")");
      }
    }
  }
  std::ostringstream what;
  what << "make " << (m.import ? "import agent" : "agent") << " (" << Name(m.mode) << ")";
  if (threw != throws) RC_FAIL(what.str() + (threw ? ": threw" : ": did not throw"));
  RunTally().thrown += threw;
  if (m.mode == Make::NoStorage) RC_ASSERT(agent == nullptr);
  // Nothing is added to the system's list on this branch, in line with apply(). The live objects
  // and the services instances must be back at their earlier counts.
  if (!agent) {
    RC_ASSERT(threw || m.mode == Make::NoStorage);
    if (VOKProbe::LiveCount() != liveBefore)
      RC_FAIL(what.str() + ": left " + VOKProbe::DescribeLiveObjects());
    if (rec) RC_ASSERT(rec->LiveInstances() == instancesBefore);
    sut.End(what.str());
    return;
  }
  RC_ASSERT(!throws);

  AgentState a;
  a.agent = agent;
  a.import = import;
  a.rec = services ? rec : nullptr;
  a.name = sut.NextName("A");
  a.ctx = ctx;
  a.bits = m.bits;
  a.flags = flags;
  a.object = m.object;
  if (creates) {
    // The first recorded call is the context's creation. It must have been given this very agent,
    // with its flags already final at that moment, including the forced import-mode bit. The
    // comparison runs before NameEverywhere names the agent.
    const auto calls = rec->Calls();
    RC_ASSERT(!calls.empty());
    RC_ASSERT(FirstArgument(calls[0].text) == rec->NameOf(agent));  // the agent itself
    RC_ASSERT(calls[0].agentFlags == std::optional<unsigned long>(flags));
  }
  if (rec) RC_ASSERT(rec->LiveInstances() == instancesBefore + (services ? 1 : 0));
  // If either tested bit is set, the value is kept; otherwise both added bits are set. So
  // 0x020000000000 stays as it is, and 0x001000000000 becomes 0x241000000000.
  constexpr unsigned long long kTested = 0x120000000000ULL, kAdded = 0x240000000000ULL;
  RC_ASSERT(agent->GetDialogBehaviour() == ((m.dialog & kTested) ? m.dialog : (m.dialog | kAdded)));
  const VOKPathElement& active = Access::ActiveObjectPath(*agent);
  if (editing) {
    RC_ASSERT(active.GetSize() == 1);
    RC_ASSERT(active.At(0) == sut.Element(kImportableElement));
    RC_ASSERT(Access::ImportManager(*agent) != nullptr);
  } else {
    RC_ASSERT(active.GetSize() == 0);
    RC_ASSERT(Access::ImportManager(*agent) == nullptr);
  }
  // This one reference belongs to the entry pushed below, and Destroy gives it up with Release().
  RC_ASSERT(agent->GetRefCount() == 1u);
  sut.NameEverywhere(agent, a.name);
  sut.Agents().push_back(a);
  sut.End(what.str());
}

// Destroying an agent (see Destroy).
struct HeldAgent {
  static constexpr const char* kShown = "agent";
  static constexpr Op kRelease = Op::ReleaseAgentContext;
  // One entry per live agent, true for an import agent. Entries are appended and erased at the
  // same positions as in sut.Agents(), so one index fits both lists.
  static std::vector<bool>& Of(Model& m) { return m.agents; }
  static const std::vector<bool>& Of(const Model& m) { return m.agents; }
  static std::vector<AgentState>& Of(Sut& sut) { return sut.Agents(); }
  static VOKBaseUnknown* Object(const AgentState& a) { return a.agent; }
};

// Forwarded with the context; the base's storing is not run.
class StoreValue final : public AgentOperation {
 public:
  explicit StoreValue(const Model& m) : AgentOperation(m, "StoreValue") {}

 private:
  void Perform(AgentStep& s) const override {
    s.step += "StoreValue";
    const int stores = s.agent.GetStoreCount();
    // The prediction comes before the real call, because a throw leaves Perform at once. The base
    // class then compares it with expectThrow, and the assertion below is not reached.
    if (s.services) s.expectThrow = s.Call(Op::StoreValue, Line("StoreValue", {s.c})).throws;
    s.agent.StoreValue();
    RC_ASSERT(s.agent.GetStoreCount() == stores);
  }
};

// Tree selection off and on: forwarded with the context.
template <bool kDisable>
class TreeSelection final : public AgentOperation {
 public:
  explicit TreeSelection(const Model& m) : AgentOperation(m, Rec::OpName(kOp)) {}

 private:
  // One constant supplies the shown name, the predicted line and the operation, so the three
  // cannot drift apart.
  static constexpr Op kOp = kDisable ? Op::DisableTreeSelection : Op::EnableTreeSelection;
  void Perform(AgentStep& s) const override {
    s.step += Rec::OpName(kOp);
    if (s.services) s.expectThrow = s.Call(kOp, Line(kOp, {s.c})).throws;
    if (kDisable)
      s.agent.DisableTreeSelection();
    else
      s.agent.EnableTreeSelection();
  }
};

// Clears the decoding state; no services call.
class DecodeInitialization final : public AgentOperation {
 public:
  explicit DecodeInitialization(const Model& m)
      : AgentOperation(m, "AgentDecodeInitialization", false, false) {}

 private:
  void Perform(AgentStep& s) const override {
    s.step += "AgentDecodeInitialization";
    s.agent.AgentDecodeInitialization();
    // Later predictions of AgentError, ElementInContext and FeaturizedElement read this copy, so
    // it has to be reset along with the agent's own state.
    s.a.decoding = {};
  }
};

// The decoding state's error, unless its mask hides it; no services call.
class AgentError final : public AgentOperation {
 public:
  explicit AgentError(const Model& m) : AgentOperation(m, "AgentError", false, false) {}

 private:
  void Perform(AgentStep& s) const override {
    s.step += "AgentError";
    // With agentError 5, the result is 5 while errorMask is 0, and 0 for any other mask.
    RC_ASSERT(s.agent.AgentError() == (s.a.decoding.errorMask ? 0 : s.a.decoding.agentError));
  }
};

// The services answer from the decoding state's context word, which they get.
class ElementInContext final : public AgentOperation {
 public:
  explicit ElementInContext(const Model& m) : AgentOperation(m, "ElementInContext"), path_(DrawPath()) {}

 private:
  void ShowArguments(std::ostream& os) const override { os << " path " << path_; }
  void Perform(AgentStep& s) const override {
    s.step += "ElementInContext(" + PathName(path_) + ")";
    // Serves both as the argument the services should see and as the result when there are no
    // services or they give no value. An earlier precheck may have added the publication bit to
    // it.
    int expected = s.a.decoding.contextWord;
    if (s.services) {
      const Answer r = s.Call(Op::ElementInContext, Line("ElementInContext", {PathName(path_), Hex(expected)}));
      s.expectThrow = r.throws;
      expected = r.value.value_or(expected);
    }
    RC_ASSERT(s.agent.ElementInContext(s.sut.Path(path_)) == expected);
  }
  int path_;
};

// The services answer from the decoding state's featurized flag, which they get.
class FeaturizedElement final : public AgentOperation {
 public:
  explicit FeaturizedElement(const Model& m) : AgentOperation(m, "FeaturizedElement"), path_(DrawPath()) {}

 private:
  void ShowArguments(std::ostream& os) const override { os << " path " << path_; }
  void Perform(AgentStep& s) const override {
    s.step += "FeaturizedElement(" + PathName(path_) + ")";
    unsigned char expected = s.a.decoding.featurized;
    if (s.services) {
      const Answer r =
          s.Call(Op::FeaturizedElement, Line("FeaturizedElement", {PathName(path_), Num(expected)}));
      s.expectThrow = r.throws;
      // The answer is narrowed to a byte, so a value of 300 would be expected back as 44.
      if (r.value) expected = static_cast<unsigned char>(*r.value);
    }
    RC_ASSERT(s.agent.FeaturizedElement(s.sut.Path(path_)) == expected);
  }
  int path_;
};

// Stores the three values (the import agent's own forces the import-mode
// bit); with the import-mode bit the services are told so.
class SetAgentBehavior final : public AgentOperation {
 public:
  explicit SetAgentBehavior(const Model& m)
      : AgentOperation(m, "SetAgentBehavior"),
        bits_(DrawBits()),
        flags_(DrawFlags()),
        object_(DrawElement()),
        throughImport_(*rc::gen::arbitrary<bool>()) {}

 private:
  void ShowArguments(std::ostream& os) const override {
    os << " flags " << flags_ << " bits " << bits_ << " object " << object_
       << (throughImport_ ? " through the import agent's" : "");
  }
  void Perform(AgentStep& s) const override {
    // throughImport_ is drawn without knowing the agent's kind; for a feature agent it has no
    // effect.
    const bool through = throughImport_ && s.a.import;
    s.step += std::string("SetAgentBehavior") + (through ? " (import agent's)" : "");
    const VOKBaseUnknown_var object(s.sut.Element(object_));
    // Called through the base class, even an import agent stores the flags as given, so flags 0
    // leave it without the import-mode bit.
    const unsigned long stored = flags_ | (through ? VOKFeatureAgent::ImportModeBit : 0);
    // Updated before the call and not undone: the new values are expected to stay stored even when
    // the services throw from SetImportMode.
    s.a.bits = bits_;
    s.a.flags = stored;
    s.a.object = object_;
    if (s.services && (stored & VOKFeatureAgent::ImportModeBit))
      s.expectThrow = s.Call(Op::SetImportMode, Line("SetImportMode", {s.c, "1"})).throws;
    if (through)
      s.a.import->SetAgentBehavior(bits_, object, flags_);
    else
      s.agent.SetAgentBehavior(bits_, object, flags_);
  }
  unsigned long bits_, flags_;
  int object_;
  bool throughImport_;
};

// The three values as stored (with a context), the bits as the services
// answer; without services the caller's variables stay as they were.
class GetAgentBehavior final : public AgentOperation {
 public:
  explicit GetAgentBehavior(const Model& m) : AgentOperation(m, "GetAgentBehavior") {}

 private:
  void Perform(AgentStep& s) const override {
    s.step += "GetAgentBehavior";
    // Recognisable starting values, so that a variable the agent left alone can be told from one
    // it wrote.
    unsigned long bits = 0xAAAA, flags = 0xBBBB;
    VOKBaseUnknown_var object;
    unsigned long wantBits = bits, wantFlags = flags;
    VOKBaseUnknown* wantObject = nullptr;
    if (s.services) {
      const Answer r = s.Call(Op::GetAgentBehavior, Line("GetAgentBehavior", {s.c, "null"}));
      s.expectThrow = r.throws;
      // The context decides whether the stored values are handed out. With services but a null
      // context, flags stay 0xBBBB and the object stays null.
      if (s.c != "null") {
        wantBits = s.a.bits;
        wantFlags = s.a.flags;
        wantObject = s.sut.Element(s.a.object);
      }
      // Overrides the bits alone, with or without a context: if 1 is stored and the services
      // answer 2, the caller gets 2 together with the stored flags and object.
      if (r.bits) wantBits = *r.bits;
    }
    s.agent.GetAgentBehavior(bits, object, flags);
    RC_ASSERT(bits == wantBits);
    RC_ASSERT(flags == wantFlags);
    RC_ASSERT(object.get() == wantObject);
  }
};

}  // namespace

// No fault, dialog and flags 0, and object 0, which is an element and not the null that -1 stands
// for. The functional bit makes a precheck also ask the services for PrecheckFunctionalPath.
CommandPtr MakeAgentCommand(bool import) {
  return std::make_shared<MakeAgent>(AgentMaking{import, Make::Normal, kFunctionalBit, 0, 0, 0});
}

// Making weighs 135 against 45 for destroying, which leaves room for the constructions that fail.
// The operations on one agent add up to 12 units, or 96. An operation added above is not drawn
// until it has an entry here.
std::vector<Operation> AgentOperations() {
  return {Entry<MakeAgent>(3 * kStep),
          Entry<Destroy<HeldAgent>>(kStep),
          Entry<StoreValue>(1 * kAgentUnit),
          Entry<TreeSelection<true>>(1 * kAgentUnit),
          Entry<TreeSelection<false>>(1 * kAgentUnit),
          Entry<DecodeInitialization>(1 * kAgentUnit),
          Entry<AgentError>(1 * kAgentUnit),
          Entry<ElementInContext>(2 * kAgentUnit),
          Entry<FeaturizedElement>(1 * kAgentUnit),
          Entry<SetAgentBehavior>(3 * kAgentUnit),
          Entry<GetAgentBehavior>(1 * kAgentUnit)};
}

}  // namespace vok::test::lifecycle
