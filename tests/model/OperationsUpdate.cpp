// The update command's life: construction by the factory (with and without a
// name), by the default and the full constructor, with the faults a
// construction can meet; copies and assignments; activation, which runs the
// update and requests the command's delayed destruction; the drain of the
// delayed destructions; destruction.
#include <optional>
#include <utility>

#include "Operations.h"
#include "VOKCommandManager.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRuntimeProbe.h"

namespace vok::test::lifecycle {
namespace {

enum class CommandKind { Factory, FactoryNamed, Default, Full };
constexpr std::pair<CommandKind, const char*> kKindNames[] = {
    {CommandKind::Factory, "by the factory"},
    {CommandKind::FactoryNamed, "by the factory, named"},
    {CommandKind::Default, "by default"},
    {CommandKind::Full, "in full"}};
// Scans the table in order; a kind missing from it shows as "?" instead of failing.
const char* KindName(CommandKind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  return "?";
}

// Only Full reads target, ints and commandMode; the other kinds ignore them. The constructor takes
// ints[0], ints[1] and ints[2], then the mode, then ints[3]. ints[2] appears neither in the
// expected services call nor in the recorded state.
struct CommandMaking {
  CommandKind kind;
  Make mode;
  int target;
  int ints[4];
  VOKCommandMode commandMode;
};

// Predicts the context creation and whether the construction throws; a
// failed construction leaves nothing alive; a made command is named
// "VOKPrtUpdateCom" and keeps its mode (one-shot unless given).
class MakeCommand final : public Command {
 public:
  MakeCommand() {
    using K = CommandKind;
    making_.kind = *rc::gen::element(K::Factory, K::FactoryNamed, K::Default, K::Full);
    making_.mode = *rc::gen::weightedElement<Make>({{8, Make::Normal},
                                                    {1, Make::NoStorage},
                                                    {1, Make::NoStorageForComponent},
                                                    {1, Make::NoStorageForInterface},
                                                    {1, Make::ComponentThrows},
                                                    {1, Make::CreateThrows},
                                                    {2, Make::NoContext}});
    making_.target = DrawElement();
    for (int& i : making_.ints) i = *rc::gen::inRange(-3, 50);
    making_.commandMode = *rc::gen::element(VOKCommandModeDefault, VOKCommandModeExclusive,
                                            VOKCommandModeShared, VOKCommandModeOneShot);
  }
  explicit MakeCommand(const CommandMaking& m) : making_(m) {}

  // The model keeps one bool per held command, true when the command keeps services. A
  // construction that gets no storage or throws adds nothing, and run() must agree, since later
  // operations use the same index into the model's list and the Sut's.
  void apply(Model& s) const override {
    if (making_.mode != Make::NoStorage && !CommandConstructionThrows(making_.mode, s.registered))
      s.commands.push_back(KeepsServices(making_.mode, s.registered));
  }
  void run(const Model&, Sut& sut) const override;
  void show(std::ostream& os) const override {
    os << "make command " << KindName(making_.kind) << " " << Name(making_.mode);
  }

 private:
  CommandMaking making_;
};

void MakeCommand::run(const Model&, Sut& sut) const {
  const CommandMaking& m = making_;
  // True allows context creation in this step; CheckDiscipline fails on a creation call in a step
  // begun without it.
  sut.Begin(true);
  Rec* rec = sut.Active();
  const std::size_t liveBefore = VOKProbe::LiveCount();
  // Number of allocations let through before the single one that fails: 0 hits the first, so the
  // command itself gets no storage; 1 and 2 hit the second and third. Left empty, no allocation
  // fault is armed.
  std::optional<long> skip;
  switch (m.mode) {
    case Make::NoStorage:
      skip = 0;
      break;
    case Make::NoStorageForComponent:
      skip = 1;
      break;
    case Make::NoStorageForInterface:
      if (rec) skip = 2;
      break;
    default:
      break;
  }
  const bool full = m.kind == CommandKind::Full;
  const Op createOp = full ? Op::CreateUpdateContext : Op::CreateUpdateContextFromName;
  if (rec) {
    // Scripted before the construction because the call is made while the command is being
    // constructed.
    rec->On(createOp).makesContext = m.mode != Make::NoContext;
    rec->On(createOp).throws = m.mode == Make::CreateThrows;
  }
  if (m.mode == Make::ComponentThrows) VOKProbe::ThrowOnComponentConstruction(1), ++RunTally().faults;
  // The string and the target are obtained before the allocation fault is armed, so that storage
  // they need cannot use up the skip count.
  static VOKString name("Upd");
  VOKBaseUnknown* target = sut.Element(m.target);
  if (skip) VOKProbe::FailAllocations(*skip, 1), ++RunTally().faults;
  VOKPrtUpdateCom* cmd = nullptr;
  bool threw = false;
  try {
    switch (m.kind) {
      case CommandKind::Factory:
        cmd = static_cast<VOKPrtUpdateCom*>(fctCreateVOKPrtUpdateCom(nullptr));
        break;
      case CommandKind::FactoryNamed:
        cmd = static_cast<VOKPrtUpdateCom*>(fctCreateVOKPrtUpdateCom(&name));
        break;
      case CommandKind::Default:
        cmd = new VOKPrtUpdateCom();
        break;
      case CommandKind::Full:
        cmd = new VOKPrtUpdateCom(target, m.ints[0], m.ints[1], m.ints[2], m.commandMode, m.ints[3]);
        break;
    }
  } catch (const Rec::Thrown&) {
    threw = true;
  } catch (const VOKInjectedFault&) {
    threw = true;
  }
  // Cleared before the checks, as a fault the construction did not reach would otherwise hit an
  // allocation made by the test itself.
  VOKProbe::ClearFaults();

  const bool services = rec && KeepsServices(m.mode, true);
  const bool throws = CommandConstructionThrows(m.mode, rec != nullptr);
  std::string ctx = "null";
  // With services kept, one creation call is expected. The "*" stands for the command, which has
  // no name yet; the check of the first argument further down covers it.
  if (services) {
    if (full)
      sut.Expect(rec, Line(createOp, {"*", ElementName(m.target), Num(m.ints[0]), Num(m.ints[1]),
                                      Num(m.commandMode), "null", Num(m.ints[3])}));
    else
      sut.Expect(rec,
                 Line(createOp, {"*", m.kind == CommandKind::FactoryNamed ? Quoted("Upd") : "null", "null"}));
    // NextContext is taken only when a context was really made, which keeps its numbering in step
    // with the recorder's; otherwise the command's context stays "null".
    if (!throws && m.mode != Make::NoContext) ctx = sut.NextContext(rec);
  }
  const std::string what = std::string("make command (") + Name(m.mode) + ")";
  if (threw != throws) RC_FAIL(what + (threw ? ": threw" : ": did not throw"));
  RunTally().thrown += threw;
  // Null comes from a throw or from a failed allocation of the command itself. Either way the live
  // count must be back at its earlier value, so parts already built must be gone too.
  if (!cmd) {
    RC_ASSERT(threw || m.mode == Make::NoStorage);
    if (VOKProbe::LiveCount() != liveBefore) RC_FAIL(what + ": left " + VOKProbe::DescribeLiveObjects());
    sut.End(what);
    return;
  }
  RC_ASSERT(m.mode != Make::NoStorage);
  CommandState r;
  r.cmd = cmd;
  r.rec = services ? rec : nullptr;
  r.name = sut.NextName("C");
  r.ctx = ctx;
  // The two numbers RunUpdate is expected to get later. A full command with ints {1, 2, 3, 4}
  // gives run1 = 2 and run2 = 4; the other kinds give 0 and 1.
  r.run1 = full ? m.ints[1] : 0;
  r.run2 = full ? m.ints[3] : 1;
  r.mode = full ? m.commandMode : VOKCommandModeOneShot;
  // Compared before NameEverywhere names the command: the logged line was written while it had no
  // name, so a later NameOf would return a different text.
  if (services) RC_ASSERT(FirstArgument(rec->Log().at(0)) == rec->NameOf(cmd));
  RC_ASSERT(cmd->GetName().str() == "VOKPrtUpdateCom");
  RC_ASSERT(cmd->GetMode() == r.mode);
  sut.NameEverywhere(cmd, r.name);
  sut.Commands().push_back(r);
  sut.End(what);
}

// A copy shares the services and the run values but makes no context and
// makes no services call.
class CopyCommand final : public Command {
 public:
  explicit CopyCommand(const Model& m) {
    RC_PRE(!m.commands.empty());
    index_ = DrawIndex(m.commands.size());
    noStorage_ = *rc::gen::weightedElement<bool>({{1, true}, {4, false}});
  }
  // Asked again when rapidcheck shrinks a sequence: with an earlier operation dropped, the index
  // drawn before may lie past the end.
  void checkPreconditions(const Model& m) const override { RC_PRE(index_ < m.commands.size()); }
  void apply(Model& m) const override {
    if (!noStorage_) m.commands.push_back(m.commands[index_]);
  }
  void run(const Model&, Sut& sut) const override {
    sut.Begin();
    // Taken by value because the push_back below may move the vector's elements.
    const CommandState source = sut.Commands()[index_];
    if (noStorage_) VOKProbe::FailAllocations(0, 1), ++RunTally().faults;
    auto* copy = new VOKPrtUpdateCom(*source.cmd);
    VOKProbe::ClearFaults();
    if (noStorage_) {
      // A failed allocation is expected to yield null rather than std::bad_alloc, and the copy
      // constructor then does not run.
      RC_ASSERT(copy == nullptr);
    } else {
      RC_ASSERT(copy != nullptr);
      CommandState r = source;
      r.cmd = copy;
      r.name = sut.NextName("C");
      // The other run values come from the source. With "null" here, activating the copy must pass
      // a null context.
      r.ctx = "null";
      sut.NameEverywhere(copy, r.name);
      RC_ASSERT(copy->GetMode() == source.mode);
      sut.Commands().push_back(r);
    }
    sut.End("copy " + source.name);
  }
  void show(std::ostream& os) const override {
    os << "copy command " << index_ << (noStorage_ ? " no-storage" : "");
  }

 private:
  std::size_t index_;
  bool noStorage_;
};

// The target's context is released (a release may scribble on it) and the
// target takes the source's services, run values and mode, without a context;
// assigning a command to itself changes nothing.
class AssignCommand final : public Command {
 public:
  explicit AssignCommand(const Model& m) {
    RC_PRE(!m.commands.empty());
    // The two draws are independent and may meet, which gives the self-assignment case; with one
    // held command it is the only case.
    target_ = DrawIndex(m.commands.size());
    source_ = DrawIndex(m.commands.size());
    scribble_ = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const Model& m) const override {
    RC_PRE(target_ < m.commands.size() && source_ < m.commands.size());
  }
  void apply(Model& m) const override { m.commands[target_] = m.commands[source_]; }
  void run(const Model&, Sut& sut) const override {
    sut.Begin();
    CommandState& t = sut.Commands()[target_];
    const CommandState s = sut.Commands()[source_];
    if (target_ != source_) {
      // Must come before the fields change: the release goes to the target's old services with its
      // old context. A target without services expects no call.
      sut.ExpectRelease(t.rec, Op::ReleaseUpdateContext, t.ctx, scribble_);
      t.rec = s.rec;
      t.ctx = "null";
      t.run1 = s.run1;
      t.run2 = s.run2;
      t.mode = s.mode;
    }
    VOKPrtUpdateCom& result = (*t.cmd = *s.cmd);
    RC_ASSERT(&result == t.cmd);
    RC_ASSERT(t.cmd->GetMode() == t.mode);
    sut.End(t.name + " = " + s.name);
  }
  void show(std::ostream& os) const override { os << "command " << target_ << " = command " << source_; }

 private:
  std::size_t target_, source_;
  bool scribble_;
};

// Runs the update with the context and the two run values and returns 0
// (completed); the delayed destruction is requested only once the update
// ran, so a command whose update threw stays held. `again`: a command
// already waiting for the drain is activated once more.
void Activate(Sut& sut, std::size_t index, bool again, bool throws) {
  sut.Begin();
  std::vector<CommandState>& from = again ? sut.Pending() : sut.Commands();
  // A copy, since after the erase below a reference would no longer denote this command when End
  // uses its name.
  CommandState c = from[index];
  bool expectThrow = false;
  // Without services no RunUpdate call is expected, so a drawn throw has no effect and the
  // activation must complete.
  if (c.rec) {
    Script run;
    run.throws = throws;
    c.rec->Next(Op::RunUpdate, run);
    sut.Expect(c.rec, Line("RunUpdate", {c.ctx, Num(c.run1), Num(c.run2)}));
    expectThrow = throws;
  }
  bool threw = false;
  try {
    RC_ASSERT(c.cmd->Activate(nullptr, nullptr) == VOKStatusChangeRCCompleted);
  } catch (const Rec::Thrown&) {
    threw = true;
  }
  RC_ASSERT(threw == expectThrow);
  RunTally().thrown += threw;
  // A command activated again was pending before and stays so even when its update throws; a first
  // activation makes it pending only if it did not throw.
  RC_ASSERT(VOKCommandManager::IsPending(c.cmd) == (again || !threw));
  if (!again && !threw) {
    // Only the record moves. The command and its context stay alive, and CheckHeldContexts counts
    // pending commands among the holders.
    from.erase(from.begin() + static_cast<long>(index));
    sut.Pending().push_back(c);
  }
  sut.End("activate " + c.name);
}

class ActivateCommand final : public Command {
 public:
  explicit ActivateCommand(const Model& m) {
    RC_PRE(!m.commands.empty());
    index_ = DrawIndex(m.commands.size());
    throws_ = *rc::gen::weightedElement<bool>({{1, true}, {6, false}});
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index_ < m.commands.size()); }
  // The bool tells whether the command has services; without them the update cannot throw and the
  // command moves to pending. Erasing at the index keeps the list in the same order as the Sut's.
  void apply(Model& m) const override {
    if (throws_ && m.commands[index_]) return;  // the update threw: no destruction requested
    m.pending.push_back(m.commands[index_]);
    m.commands.erase(m.commands.begin() + static_cast<long>(index_));
  }
  void run(const Model&, Sut& sut) const override { Activate(sut, index_, false, throws_); }
  void show(std::ostream& os) const override {
    os << "activate command " << index_ << (throws_ ? " (update throws)" : "");
  }

 private:
  std::size_t index_;
  bool throws_;
};

// Has no apply(), as the model does not change: the command is already pending, and a second
// request must not queue it twice, or Drain would return more than the number of records.
class ActivatePendingCommand final : public Command {
 public:
  explicit ActivatePendingCommand(const Model& m) {
    RC_PRE(!m.pending.empty());
    index_ = DrawIndex(m.pending.size());
    throws_ = *rc::gen::weightedElement<bool>({{1, true}, {6, false}});
  }
  void checkPreconditions(const Model& m) const override { RC_PRE(index_ < m.pending.size()); }
  void run(const Model&, Sut& sut) const override { Activate(sut, index_, true, throws_); }
  void show(std::ostream& os) const override {
    os << "activate pending command " << index_ << (throws_ ? " (update throws)" : "");
  }

 private:
  std::size_t index_;
  bool throws_;
};

// Destroys every command waiting for it; each releases its context.
class Drain final : public Command {
 public:
  void apply(Model& m) const override { m.pending.clear(); }
  void run(const Model&, Sut& sut) const override {
    sut.Begin();
    // Expected in the order of the pending list, so commands that share a recorder must be
    // destroyed in the order they were queued.
    for (const CommandState& c : sut.Pending()) sut.ExpectRelease(c.rec, Op::ReleaseUpdateContext, c.ctx);
    const int expected = static_cast<int>(sut.Pending().size());
    sut.Pending().clear();
    RC_ASSERT(VOKCommandManager::Drain() == expected);
    sut.End("drain");
  }
  void show(std::ostream& os) const override { os << "drain"; }
};

// Destroying a held command (see Destroy).
struct HeldCommand {
  static constexpr const char* kShown = "command";
  static constexpr Op kRelease = Op::ReleaseUpdateContext;
  static std::vector<bool>& Of(Model& m) { return m.commands; }
  static const std::vector<bool>& Of(const Model& m) { return m.commands; }
  static std::vector<CommandState>& Of(Sut& sut) { return sut.Commands(); }
  static VOKBaseUnknown* Object(const CommandState& c) { return c.cmd; }
};

}  // namespace

// Draws nothing, so the command is the same each time: element 0, shared mode, and a creation call
// expected with 1, 2, the mode, null and 4. A later activation expects run values 2 and 4.
CommandPtr MakeFullCommand() {
  return std::make_shared<MakeCommand>(
      CommandMaking{CommandKind::Full, Make::Normal, 0, {1, 2, 3, 4}, VOKCommandModeShared});
}

std::vector<Operation> UpdateOperations() {
  return {Entry<MakeCommand>(2 * kStep),        Entry<CopyCommand>(kStep),
          Entry<AssignCommand>(kStep),          Entry<ActivateCommand>(kStep),
          Entry<ActivatePendingCommand>(kStep), Entry<Drain>(kStep),
          Entry<Destroy<HeldCommand>>(kStep)};
}

}  // namespace vok::test::lifecycle
