/*
 * Runs a scenario one step at a time by making framework commands by factory name, activating them
 * and draining the command manager, while drawing the exchange on an optional sequence diagram.
 * Step picks the path by the verb's route; RunStep carries a step to its command and brings back
 * the outcome, verdict and error. Commands that outlive their activation are kept in one table
 * under their factory's name, and a second table tells where earlier ones ended. Call EndAll
 * before destroying the run, because the destructor releases no command.
 */
#include "VOKHostRun.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKFrameworkTrace.h"
#include "VOKHostModules.h"
#include "VOKHostOptions.h"
#include "VOKPathElementAgent.h"
#include "VOKSequence.h"

namespace vok::host {

namespace {

using vok::scenario::LineNumber;
using vok::scenario::Printable;
using vok::scenario::Route;

// What the diagram shows of an agent step (the verb table's `diagram`): the
// call the framework (a pick, an acquisition) or the agent's owner makes,
// and how it ends: the agent's answer (the step's outcome), nothing, or the
// agent destroyed.
struct AgentCall {
  enum class End { Answer, Nothing, Destroyed };
  std::string text;
  // True when the arrow starts at the framework rather than at the agent's owner; an answer goes
  // back to the same place.
  bool fromFramework = false;
  End end = End::Answer;
};
using Args = std::vector<std::string>;
// The modifier is the optional third argument: a, b, c gives ", c", while a, b gives nothing.
std::string ModifierOf(const Args& a) { return a.size() > 2 ? ", " + a[2] : ""; }
AgentCall CallText(const Args&, const std::string& text) { return {text}; }
// Like the other functions that read a[1], this one does not test the size, so a step must arrive
// with its verb's minimum number of arguments.
AgentCall CallNew(const Args& a, const std::string&) {
  return {"new " + std::string(a[1] == "import" ? "VOKFeatureImportAgent" : "VOKFeatureAgent") +
          (a.size() > 2 ? " (functional)" : "")};
}
AgentCall CallPick(const Args& a, const std::string&) {
  return {"DecodeNotification(pick " + a[1] + ModifierOf(a) + ")", true};
}
AgentCall CallAcquire(const Args& a, const std::string&) { return {"AcquirePath(" + a[1] + ModifierOf(a) + ")", true}; }
AgentCall CallSelect(const Args& a, const std::string&) { return {"SetValueToSelect(" + a[1] + ")"}; }
// The first argument names the agent and is not counted: three arguments show as "2 path(s)".
AgentCall CallSelectList(const Args& a, const std::string&) {
  return {"SetListOfValuesToSelect(" + std::to_string(a.size() - 1) + " path(s))"};
}
AgentCall CallAppId(const Args& a, const std::string&) { return {"SetImportApplicativeId(" + a[1] + ")"}; }
AgentCall CallCreated(const Args& a, const std::string&) { return {"HowManyElementsCreated(" + a[1] + ")"}; }
// Any word other than "on" shows as the disabling call. End::Nothing keeps RunAgentStep from
// drawing an answer.
AgentCall CallTree(const Args& a, const std::string&) {
  return {a[1] == "on" ? "EnableTreeSelection()" : "DisableTreeSelection()", false, AgentCall::End::Nothing};
}
AgentCall CallRelease(const Args&, const std::string&) { return {"Release", false, AgentCall::End::Destroyed}; }

// Indexed by the verb's numeric value, so the entries must follow the order of the verb
// enumeration. A new word in the diagram column needs a function named Call plus that word above.
constexpr AgentCall (*kAgentCalls[])(const Args&, const std::string&) = {
#define VOK_VERB(Id, name, minArgs, maxArgs, check, makes, route, run, diagram, usage) &Call##diagram,
#include "VOKVerbs.def"
};
// Catches a missing or extra entry, but not two entries in the wrong order.
static_assert(std::size(kAgentCalls) == vok::scenario::kVerbCount, "one diagram per verb");

class Run final : public HostRun {
 public:
  // `session`: the scenario session, as its factory returned it; `sequence` may be null.
  Run(void* session, Sequence* sequence) : session_(session), sequence_(sequence) {
    // The trace keeps `this` as its cookie, so the object must stay at one address, which is why
    // copying is deleted. Installing only with a diagram lets FrameworkEvent use sequence_ without
    // a null test.
    if (sequence_) VOKFrameworkTrace::Install(&FrameworkEvent, this);
  }
  ~Run() override {
    if (sequence_) VOKFrameworkTrace::Uninstall();
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool Step(const vok::scenario::Step& step, std::string& error) override {
    // Kept for EndCommand, which gets only a name and still has to record the line of the ending.
    line_ = step.line;
    if (sequence_) sequence_->Note("line " + std::to_string(step.line) + ": " + step.text);
    switch (vok::scenario::RouteOf(step.verb)) {
      case Route::Model: return RunStep(vok::scenario::kModelFactory, &step, nullptr, error);
      case Route::Update: return RunUpdate(step, error);
      case Route::Command: return RunCommand(step, error);
      // One verb serves two cases: a command's name ends that command, anything else is a release
      // done by an agent step.
      case Route::Drop:
        if (step.ofCommand) return EndCommand(step.args[0], error);
        return RunAgentStep(step, error);
      case Route::Agent: return RunAgentStep(step, error);
    }
    error = "a verb without a route";
    return false;
  }

  const vok::scenario::StepCall::Verdict& LastVerdict() const override { return verdict_; }
  std::vector<std::pair<std::string, VOKCommand*>> LiveCommands() const override {
    // The table is unordered, so a copy is sorted by the `made` number to give the order of
    // creation. The pointers handed out carry no extra reference and are good only while the
    // commands live.
    std::vector<std::pair<std::string, Live>> all(live_.begin(), live_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.made < b.second.made; });
    std::vector<std::pair<std::string, VOKCommand*>> out;
    for (const auto& [name, l] : all) out.emplace_back(name, l.command);
    return out;
  }

  void* Session() const override { return session_; }
  Sequence* Diagram() const override { return sequence_; }
  std::ostream& Out() const override { return Report(); }

  // Ends the commands still alive, last made first, and says so.
  void EndAll() override {
    // Works on a copy because EndCommand erases from live_, which would invalidate an iteration
    // over it.
    std::vector<std::pair<std::string, Live>> all(live_.begin(), live_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second.made > b.second.made; });
    for (const auto& [name, l] : all) {
      Report() << "end: command " << name << " (line " << l.line << ") still alive: ended by the host\n";
      std::string ignored;
      EndCommand(name, ignored);
    }
  }

 private:
  struct Live {
    VOKCommand* command = nullptr;  // one reference
    LineNumber line = 0;
    // Serial number of the creation. It gives a strict order even where line numbers could not be
    // relied on.
    std::uint64_t made = 0;
  };

  static void FrameworkEvent(void* cookie, const char* event, const void* object) {
    auto* self = static_cast<Run*>(cookie);
    if (std::strcmp(event, VOKFrameworkEvents::RequestDelayedDestruction) != 0) return;
    // Matches by address alone. Entries are stored as VOKBaseUnknown addresses, since a pointer to
    // another base of the same object may differ.
    auto it = self->participants_.find(object);
    if (it != self->participants_.end() && !self->ending_)
      self->sequence_->Call(it->second, Sequence::kFramework, "RequestDelayedDestruction");
  }

  void Caller(const std::string& participant, const std::string& prefix = {}) {
    if (sequence_) sequence_->SetCaller(participant, prefix);
  }
  void Call(const std::string& from, const std::string& to, const std::string& text) {
    if (sequence_) sequence_->Call(from, to, text);
  }
  void Answer(const std::string& from, const std::string& to, const std::string& text) {
    if (sequence_) sequence_->Answer(from, to, text);
  }

  // Runs one step through the command its factory makes; false with `error`.
  bool RunStep(const char* factory, const vok::scenario::Step* step, VOKPathElementAgent* agent, std::string& error,
               std::string* outcome = nullptr, bool reportOnlyIfRan = false) {
    // `call` carries the input to the command and receives its outcome, verdict and error. It
    // lives in this frame, so the command has to be finished with it before the return.
    vok::scenario::StepCall call;
    call.session = session_;
    call.step = step;
    call.agent = agent;
    call.reportOnlyIfRan = reportOnlyIfRan;
    // Cleared first, so that a command that cannot be made does not leave the previous step's
    // verdict in LastVerdict.
    verdict_ = {};
    VOKCommand* command = AsCommand(VOKFillDictionary::CreateByName(factory, call.Pass()));
    if (!command) {
      error = std::string("cannot make command ") + factory + " by name";
      return false;
    }
    // The command requests its own delayed destruction; draining destroys it.
    VOKStatusChangeRC rc = command->Activate(AsCommand(session_), nullptr);
    VOKCommandManager::Drain();
    if (outcome) *outcome = call.outcome;
    verdict_ = call.verdict;
    // `error` is written only on failure, with a general text when the command gave no reason of
    // its own.
    if (rc != VOKStatusChangeRCCompleted) error = call.error.empty() ? "the step failed" : call.error;
    return rc == VOKStatusChangeRCCompleted;
  }

  // An agent step on a scenario agent or on a command's dialog agent.
  bool RunAgentStep(const vok::scenario::Step& step, std::string& error) {
    const std::string& name = step.args[0];
    std::string owner(Sequence::kScenario);
    VOKCommand* command = nullptr;
    VOKPathElementAgent* agent = nullptr;
    if (step.ofCommand) {
      std::string_view commandName, agentName;
      // For a command's agent the first argument holds both names. The command part is looked up
      // in live_, the agent part is asked of the command itself.
      vok::scenario::SplitCommandAgent(name, commandName, agentName);
      auto it = live_.find(std::string(commandName));
      if (it == live_.end()) {
        error = NotAlive(std::string(commandName));
        return false;
      }
      command = it->second.command;
      agent = command->FindDialogAgent(std::string(agentName).c_str());
      if (!agent) {
        error = "command " + std::string(commandName) + " has no dialog agent " + std::string(agentName);
        std::vector<std::string> agents = command->DialogAgentNames();
        if (agents.empty()) error += " (it has none)";
        // The first name gets the introduction and later ones a comma: A and B give "; its dialog
        // agents: A, B".
        for (std::size_t i = 0; i < agents.size(); ++i)
          error += (i ? ", " : "; its dialog agents: ") + Printable(agents[i]);
        return false;
      }
      owner = commandName;
    }
    const AgentCall shown = kAgentCalls[static_cast<std::size_t>(step.verb)](step.args, step.text);
    const std::string from = shown.fromFramework ? std::string(Sequence::kFramework) : owner;
    // Drawn before the step runs, so that calls made during the step appear below it. Caller then
    // makes the agent the origin of those calls.
    Call(from, name, shown.text);
    Caller(name);
    // The command may end during the step (valued, it is done): our own
    // reference keeps it, and its agents, until the step is over.
    if (command) command->AddRef();
    std::string outcome;
    bool ok = RunStep(vok::scenario::kSelectionFactory, &step, agent, error, &outcome);
    if (command) {
      // Read while our reference still holds the command, as the Release below may destroy it.
      // Forget also comes before that Release, since it uses the stored pointer.
      bool ended = command->IsLogicallyDead();
      if (ended) Forget(std::string(owner), "it ended during the step at line " + std::to_string(step.line));
      command->Release();
      if (ended) Report() << "   command " << owner << " ended\n";
    }
    if (ok && shown.end == AgentCall::End::Destroyed) {
      if (sequence_) sequence_->NoteOver(name, "destroyed");
    } else if (ok && shown.end == AgentCall::End::Answer) {
      // Drawn only for a successful step; on failure the arrow of the call stays without an
      // answer.
      Answer(name, from, outcome);
    }
    return ok;
  }

  // The update: the module's update command made by name, activated, drained.
  bool RunUpdate(const vok::scenario::Step& step, std::string& error) {
    VOKString part(step.args.empty() ? std::string() : step.args[0]);
    Caller(kUpdateFactory);
    Call(std::string(Sequence::kFramework), kUpdateFactory,
         "made by name (" + (step.args.empty() ? std::string("the edited part") : step.args[0]) + ")");
    VOKCommand* update =
        AsCommand(VOKFillDictionary::CreateByName(kUpdateFactory, step.args.empty() ? nullptr : &part));
    // Without an argument the factory gets a null pointer rather than an empty string, and the
    // diagram says "the edited part".
    if (!update) {
      error = "cannot make VOKPrtUpdateCom by name";
      return false;
    }
    // Entered before Activate, so that a destruction request made during the activation is found
    // by FrameworkEvent and drawn.
    participants_[static_cast<const void*>(static_cast<const VOKBaseUnknown*>(update))] = kUpdateFactory;
    Call(std::string(Sequence::kFramework), kUpdateFactory, "Activate");
    VOKStatusChangeRC rc = update->Activate(AsCommand(session_), nullptr);
    int destroyed = VOKCommandManager::Drain();
    participants_.clear();
    if (sequence_) sequence_->NoteOver(kUpdateFactory, "destroyed");
    Report() << "   VOKPrtUpdateCom made by name, activated (" << static_cast<int>(rc) << "), " << destroyed
              << " command(s) destroyed\n";
    // The activation's own status is only printed. Whether the step succeeds is decided by this
    // report command.
    return RunStep(vok::scenario::kUpdateReportFactory, nullptr, nullptr, error);
  }

  // `command <factory> [<part>]`: any command made by name, activated and
  // drained; one that is still alive afterwards is kept under its factory's name.
  bool RunCommand(const vok::scenario::Step& step, std::string& error) {
    const std::string& name = step.args[0];
    // live_ has one place per factory name, so an earlier command must end before its successor is
    // made; otherwise its entry and reference would be overwritten.
    if (live_.count(name)) {
      Report() << "   the earlier " << name << " (line " << live_[name].line << ") is ended first\n";
      if (!EndCommand(name, error)) return false;
    }
    VOKString part(step.args.size() > 1 ? step.args[1] : std::string());
    Caller(name, name + ".");
    Call(std::string(Sequence::kFramework), name,
         "made by name" + (step.args.size() > 1 ? " (" + step.args[1] + ")" : std::string()));
    // The factory returns an untyped pointer, which has to become VOKBaseUnknown first:
    // dynamic_cast cannot start from void*.
    auto* made = static_cast<VOKBaseUnknown*>(
        VOKFillDictionary::CreateByName(name.c_str(), step.args.size() > 1 ? &part : nullptr));
    if (!made) {
      error = "the factory " + name + " made nothing";
      return false;
    }
    auto* command = dynamic_cast<VOKCommand*>(made);
    if (!command) {
      // The class name is read before Release, which may destroy the object.
      error = "the factory " + name + " made a " + made->IsA() + ", not a command";
      made->Release();
      return false;
    }
    const void* key = static_cast<const VOKBaseUnknown*>(command);
    participants_[key] = name;
    Call(std::string(Sequence::kFramework), name, "Activate");
    // Our own reference for the activation, besides the factory's (which the
    // command hands over if it requests its delayed destruction).
    command->AddRef();
    VOKStatusChangeRC rc;
    try {
      rc = command->Activate(nullptr, nullptr);
    } catch (...) {
      VOKCommandManager::Drain();
      // Two references are out: the factory's and ours. A command that is logically dead has
      // handed over the first, leaving one to release; otherwise both are released here.
      if (!command->IsLogicallyDead()) command->Release();
      command->Release();
      // `key` is only compared as an address, so it may be used after the command is gone.
      participants_.erase(key);
      throw;
    }
    VOKCommandManager::Drain();
    // Must come before the Release: for an ended command ours may be the last reference.
    bool ended = command->IsLogicallyDead();
    command->Release();
    Report() << "   " << name << " made by name, activated (" << static_cast<int>(rc) << ")";
    if (ended) {
      participants_.erase(key);
      ended_[name] = "it ended after its activation at line " + std::to_string(step.line);
      if (sequence_) sequence_->NoteOver(name, "destroyed");
      Report() << ", ended\n";
    } else {
      // The factory's reference passes to this entry and is given up in EndCommand. The counter is
      // raised first, so the first command kept gets number 1.
      live_[name] = {command, step.line, ++made_};
      Report() << "; it stays alive (its dialog agents are " << name << ".<agent>)\n";
    }
    // Calls drawn from here on start at the scenario again, not at the command just activated.
    Caller(std::string(Sequence::kScenario));
    // The last argument sets reportOnlyIfRan, unlike in RunUpdate, as an arbitrary command need
    // not have run an update.
    return RunStep(vok::scenario::kUpdateReportFactory, nullptr, nullptr, error, nullptr, true);
  }

  // Ends a command kept alive: it requests its delayed destruction (taking
  // over our reference) and the queue is drained.
  bool EndCommand(const std::string& name, std::string& error) {
    auto it = live_.find(name);
    if (it == live_.end()) {
      error = NotAlive(name);
      return false;
    }
    // Copied out because Forget erases the entry that `it` refers to.
    VOKCommand* command = it->second.command;
    Call(std::string(Sequence::kFramework), name, "RequestDelayedDestruction");
    Caller(name);
    Forget(name, "it was ended at line " + std::to_string(line_));
    // The request was already drawn above; while this is set FrameworkEvent draws none, which
    // avoids a second arrow.
    ending_ = true;
    // No Release follows, since this request takes over the reference that live_ held. A Release
    // here would drop one too many.
    command->RequestDelayedDestruction();
    ending_ = false;
    VOKCommandManager::Drain();
    if (sequence_) sequence_->NoteOver(name, "destroyed");
    Report() << "   command " << name << " ended\n";
    return true;
  }

  // Why a command named by a step is not alive: where it ended.
  std::string NotAlive(const std::string& name) const {
    // An ended command is reported with its place of ending, a name absent from ended_ as never
    // made.
    auto it = ended_.find(name);
    return "command " + name + " is not alive: " +
           (it == ended_.end() ? std::string("it was never made") : it->second);
  }

  // The command is no longer alive; `how` says where it ended.
  void Forget(const std::string& name, std::string how) {
    auto it = live_.find(name);
    // An unknown name is ignored, so an ending recorded earlier is not overwritten.
    if (it == live_.end()) return;
    ended_[name] = std::move(how);
    participants_.erase(static_cast<const void*>(static_cast<const VOKBaseUnknown*>(it->second.command)));
    live_.erase(it);
  }

  void* session_;
  Sequence* sequence_;
  std::unordered_map<std::string, Live> live_;
  std::unordered_map<std::string, std::string> ended_;  // commands no longer alive: where they ended
  LineNumber line_ = 0;                                   // the step running
  std::uint64_t made_ = 0;
  std::unordered_map<const void*, std::string> participants_;  // commands whose requests the diagram shows
  bool ending_ = false;
  vok::scenario::StepCall::Verdict verdict_;
};

}  // namespace

// Null gives null, and so does an object that is not a command. The pointer must have been a
// VOKBaseUnknown pointer when it became untyped, or the static_cast would yield a wrong address.
VOKCommand* AsCommand(void* made) { return dynamic_cast<VOKCommand*>(static_cast<VOKBaseUnknown*>(made)); }

std::unique_ptr<HostRun> MakeRun(void* session, Sequence* sequence) { return std::make_unique<Run>(session, sequence); }

}  // namespace vok::host
