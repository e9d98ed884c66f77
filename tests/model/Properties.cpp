// What holds after every step of a sequence and at its end:
//  - the services saw exactly the calls the model predicted;
//  - the context discipline: a context is used only after its creation and
//    never after its release, each is held by exactly one live agent or
//    command, DecodeNotification never gets a null context;
//  - each live agent's state is the one the model expects;
//  - each reference count matches the object graph (what paths, sets,
//    notifications, the editor and the agents hold);
// and at the end that every context was released once, no services instance
// and no model object is left alive, and every count is back where it began.
#include <rapidcheck.h>

#include "System.h"
#include "VOKPickNotification.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRuntimeProbe.h"

namespace vok::test::lifecycle {

void Sut::CheckStep(const std::string& step) {
  for (auto& r : recs_) {
    Rec* rec = r.get();
    const Log actual = rec->Log();
    RunTally().calls += static_cast<long>(actual.size());
    const Log& expected = expected_[rec];
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) same = Matches(actual[i], expected[i]);
    if (!same) RC_FAIL(step + ": calls differ\n  expected:" + Join(expected) + "\n  actual:" + Join(actual));
    CheckDiscipline(rec, rec->Calls());
    RC_ASSERT(rec->ContextErrors() == 0);
  }
  CheckHeldContexts(step);
  for (const AgentState& a : agents_) CheckAgent(a, step);
  Audit(step);
}

// Follows the contexts through the actual calls: "ctx<n>" is the n-th context
// the recorder made.
void Sut::CheckDiscipline(Rec* rec, const std::vector<Rec::Call>& calls) {
  Discipline& d = discipline_[rec];
  int creations = 0;  // creating calls whose context was not yet seen
  for (const Rec::Call& c : calls) {
    const std::optional<Op> op = c.operation;
    if (op == Op::CreateAgentContext || op == Op::CreateUpdateContext || op == Op::CreateUpdateContextFromName) {
      if (!constructing_) RC_FAIL("a context was created outside a construction: " + c.text);
      ++creations;
      continue;
    }
    if (op == Op::PrecheckFunctionalPath || op == Op::ElementInContext || op == Op::FeaturizedElement) continue;
    const std::string ctx = FirstArgument(c.text);
    if (op == Op::DecodeNotification && ctx == "null") RC_FAIL("DecodeNotification with a null context");
    if (ctx == "null") continue;
    if (!d.live.count(ctx)) {
      if (creations > 0 && ctx == "ctx" + std::to_string(d.made + 1)) {
        ++d.made;
        --creations;
        d.live[ctx] = 1;
      } else {
        RC_FAIL("context used before its creation or after its release: " + c.text);
      }
    }
    if (op == Op::ReleaseAgentContext || op == Op::ReleaseUpdateContext) d.live.erase(ctx);
  }
  // Contexts made in this step and not used yet.
  int unseen = rec->LiveContexts() - static_cast<int>(d.live.size());
  RC_ASSERT(unseen >= 0);
  RC_ASSERT(unseen <= creations);
  for (; unseen > 0; --unseen) d.live["ctx" + std::to_string(++d.made)] = 1;
}

// Every live context is held by exactly one live agent or command, and every
// context an agent or command holds is live.
void Sut::CheckHeldContexts(const std::string& step) {
  std::map<Rec*, std::map<std::string, int>> held;
  for (const AgentState& a : agents_)
    if (a.ctx != "null") ++held[a.rec][a.ctx];
  for (const CommandState& c : commands_)
    if (c.ctx != "null") ++held[c.rec][c.ctx];
  for (const CommandState& c : pending_)
    if (c.ctx != "null") ++held[c.rec][c.ctx];
  for (auto& r : recs_) {
    const std::map<std::string, int>& live = discipline_[r.get()].live;
    if (held[r.get()] != live) {
      std::string h, l;
      for (auto& [n, k] : held[r.get()]) h += " " + n + "x" + std::to_string(k);
      for (auto& [n, k] : live) l += " " + n;
      RC_FAIL(step + ": contexts held by live objects {" + h + " } but live in the services {" + l + " }");
    }
  }
}

void Sut::CheckAgent(const AgentState& a, const std::string& step) const {
  VOKFeatureAgent& agent = *a.agent;
  const std::string what = step + ": " + a.name;
  if (Access::AgentFlags(agent) != a.flags)
    RC_FAIL(what + ": flags word " + Hex(static_cast<int>(Access::AgentFlags(agent))));
  RC_ASSERT(Access::BehaviorBits(agent) == a.bits);
  RC_ASSERT(Access::Object(agent).get() == Element(a.object));
  if (!(Access::Decoding(agent) == a.decoding)) RC_FAIL(what + ": decoding state differs");
  RC_ASSERT((Access::Services(agent).get() != nullptr) == (a.rec != nullptr));
  if (a.rec)
    RC_ASSERT(a.rec->ContextName(Access::Context(agent)) == a.ctx);
  else
    RC_ASSERT(!Access::Context(agent));
  const std::string value = a.value.empty() ? "null" : a.value;
  if (a.rec) {
    if (a.rec->NameOf(agent.GetValue()) != value)
      RC_FAIL(what + ": value " + a.rec->NameOf(agent.GetValue()) + ", expected " + value);
    VOKSO* list = agent.GetListOfValues();
    std::vector<std::string> names;
    for (int i = 0; list && i < list->GetSize(); ++i) names.push_back(a.rec->NameOf(list->GetElement(i)));
    RC_ASSERT((list == nullptr) == a.list.empty());
    RC_ASSERT(names == a.list);
  } else {
    RC_ASSERT(agent.GetValue() == nullptr);
    RC_ASSERT(agent.GetListOfValues() == nullptr);
  }
}

// What each object of the graph should count: one for each holder.
Counts Sut::GraphCounts() const {
  Counts want;
  std::vector<const VOKBaseUnknown*> held;
  auto hold = [&](const VOKBaseUnknown* o) {
    if (o && want[o]++ == 0) held.push_back(o);
  };
  auto holdPath = [&](const VOKPathElement& p) {
    for (int i = 0; i < p.GetSize(); ++i) hold(p.At(i));
  };
  for (auto* e : elements_) hold(e);
  for (auto* p : paths_) hold(p);
  for (auto* s : sets_) hold(s);
  for (auto* n : notifications_) hold(n);
  hold(owner_);
  if (editor_) {
    hold(editor_);  // the framework's reference
    holdPath(editor_->GetActivePath());
  }
  for (const AgentState& a : agents_) {
    VOKFeatureAgent& agent = *a.agent;
    hold(&agent);
    hold(agent.GetValue());
    hold(agent.GetListOfValues());
    hold(Opener::Cache(agent));
    hold(Access::Object(agent).get());
    holdPath(Access::ActiveObjectPath(agent));
    hold(Access::ImportManager(agent));
  }
  for (const CommandState& c : commands_) hold(c.cmd);
  for (const CommandState& c : pending_) hold(c.cmd);  // the queue's reference
  for (std::size_t i = 0; i < held.size(); ++i) {
    const VOKBaseUnknown* o = held[i];
    if (auto* p = dynamic_cast<const VOKPathElement*>(o))
      holdPath(*p);
    else if (auto* s = dynamic_cast<const VOKSO*>(o))
      for (int k = 0; k < s->GetSize(); ++k) hold(s->GetElement(k));
    else if (auto* n = dynamic_cast<const VOKPickNotification*>(o))
      hold(n->GetPath());
    else if (auto* m = dynamic_cast<const ModelImportManager*>(o))
      hold(m->Owner());
  }
  return want;
}

void Sut::Audit(const std::string& step) const {
  for (const auto& [object, count] : GraphCounts()) {
    if (object->GetRefCount() != count) {
      std::string name = "?";
      for (const auto& [o, n] : names_)
        if (o == object) name = n;
      RC_FAIL(step + ": " + name + " (" + (object->IsA() ? object->IsA() : "") + ") has " +
              std::to_string(object->GetRefCount()) + " references, its holders " + std::to_string(count));
    }
  }
}

void Sut::CheckNothingLeft() {
  for (auto& r : recs_) {
    RC_ASSERT(r->LiveContexts() == 0);
    RC_ASSERT(r->ContextErrors() == 0);
    RC_ASSERT(r->LiveInstances() == 0);
  }
  // With no agent or command left, the model's objects hold only each other.
  Audit("end of sequence");
  Cleanup();
  if (VOKProbe::LiveCount() != liveAtStart_) RC_FAIL("left alive: " + VOKProbe::DescribeLiveObjects());
}

}  // namespace vok::test::lifecycle
