// The step commands of the scenario commands module and its module object,
// which registers their factories by name when the module is loaded.
#include <cstdio>
#include <string>

#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKOMModule.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKPrtModel.h"
#include "VOKSO.h"
#include "VOKScenario.h"
#include "VOKScnSession.h"

namespace {

using vok::scenario::Step;
using vok::scenario::Verb;

// The buffer has room for the prefix, the 16 digits of a 64-bit value and the terminating null.
std::string Hex(unsigned long v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%lx", v);
  return b;
}

// A one-shot command running one step: activated by the session, it reports
// to the session's output and requests its own delayed destruction.
class VOKScnStepCom : public VOKCommand {
 public:
  // The call structure is borrowed, not copied: the caller reads the error from it afterwards, so
  // it has to outlive the activation.
  VOKScnStepCom(const char* name, VOKScn::StepCall* call)
      : VOKCommand(VOKString(name), VOKCommandModeOneShot), _call(call) {}

  VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification*) override {
    // The cast gives null both for a null activating command and for one that is not a session, so
    // one test covers the two cases.
    auto* session = dynamic_cast<VOKScnSessionCom*>(from);
    bool ok = false;
    if (!session) _call->error = "not activated by a scenario session";
    else ok = Run(*session, *_call);
    // Requested whether the step ran or failed, since a one-shot command is not activated again.
    // The outcome is already in a local variable by then.
    RequestDelayedDestruction();
    return ok ? VOKStatusChangeRCCompleted : VOKStatusChangeRCAborted;
  }

 protected:
  // Returns false only after putting the reason in the call, normally through Fail; Activate turns
  // that false into the aborted status.
  virtual bool Run(VOKScnSessionCom& session, VOKScn::StepCall& call) = 0;

  static bool Fail(VOKScn::StepCall& call, std::string why) {
    call.error = std::move(why);
    return false;
  }

 private:
  VOKScn::StepCall* _call;
};

// --- Document steps ------------------------------------------------------------

class VOKScnModelCom final : public VOKScnStepCom {
 public:
  explicit VOKScnModelCom(VOKScn::StepCall* call) : VOKScnStepCom("VOKScnModelCom", call) {}

 protected:
  // Arguments are indexed, and parts and bodies looked up, on the strength of the rules that
  // Checker applies in VOKScenario.cpp: the argument count fits the verb and the names were made
  // by earlier steps. A step built in another way has to meet the same rules.
  bool Run(VOKScnSessionCom& session, VOKScn::StepCall& call) override {
    const Step& step = *call.step;
    const auto& a = step.args;
    std::ostream& out = session.Out();
    switch (step.verb) {
      case Verb::Part: {
        VOKPrtPart* part = VOKPrtPart::Create(a[0]);
        if (!part) return Fail(call, "no storage for part " + a[0]);
        // The session takes over the reference that Create gave, so there is no release here.
        session.AddPart(part);
        out << "   part " << a[0] << " made\n";
        return true;
      }
      case Verb::Body: {
        auto names = vok::scenario::SplitPath(a[0]);
        if (!session.Part(names[0])->AddBody(names[1])) return Fail(call, "cannot make body " + a[0]);
        out << "   body " << names[1] << " made in " << names[0] << '\n';
        return true;
      }
      case Verb::Feature: {
        auto names = vok::scenario::SplitPath(a[0]);
        VOKPrtPart* part = session.Part(names[0]);
        VOKPrtFeature* feature = part->FindBody(names[1])->AddFeature(names[2]);
        if (!feature) return Fail(call, "cannot make feature " + a[0]);
        long faces = 0, edges = 0;
        // The results are not tested because the scenario check has applied the same range, 0 to
        // 1000. The two limits have to stay equal: a count accepted there but refused here would
        // leave the variable at 0.
        vok::scenario::ParseInteger(a[1], 0, 1000, faces);
        vok::scenario::ParseInteger(a[2], 0, 1000, edges);
        feature->AddSubElements(static_cast<int>(faces), static_cast<int>(edges));
        std::string inputs;
        // The inputs start after the path and the two counts. They are bare feature names searched
        // in the same part, not paths: "feature P/B/F3 6 12 F1 F2" builds F3 on F1 and F2 and
        // prints "built on F1, F2".
        for (std::size_t i = 3; i < a.size(); ++i) {
          feature->AddInput(part->FindFeature(a[i]));
          inputs += (inputs.empty() ? "" : ", ") + a[i];
        }
        out << "   feature " << names[2] << " made: " << faces << " face(s), " << edges << " edge(s)"
            << (inputs.empty() ? std::string() : ", built on " + inputs) << '\n';
        return true;
      }
      case Verb::Publish: {
        // Resolve gives null when the path names nothing, and the cast passes that null on, so the
        // one test covers a missing object and one of another type.
        auto* element = dynamic_cast<VOKPrtElement*>(session.Resolve(a[0]));
        if (!element) return Fail(call, "nothing to publish at " + a[0]);
        element->Publish();
        out << "   " << a[0] << " published\n";
        return true;
      }
      case Verb::Edit:
        session.Edit(session.Part(a[0]));
        out << "   the current editor works on " << a[0] << '\n';
        return true;
      case Verb::Modify: {
        auto* feature = dynamic_cast<VOKPrtFeature*>(session.Resolve(a[0]));
        if (!feature || !feature->Part()) return Fail(call, "no feature at " + a[0]);
        feature->Modify();
        std::string stale;
        // Gathered after Modify by asking each feature of the part, so the list shows how far the
        // change has spread, not just the feature that was named.
        for (VOKPrtFeature* f : feature->Part()->Features())
          if (f->IsStale()) stale += (stale.empty() ? "" : ", ") + f->Name();
        out << "   " << feature->Name() << " changed; stale in " << feature->Part()->Name() << ": " << stale << '\n';
        return true;
      }
      default: return Fail(call, "not a document step");
    }
  }
};

// --- Agent steps -----------------------------------------------------------------

// What a command derived from the agent would ask for: the services' selected element.
struct VOKScnAgentPeek : VOKFeatureAgent {
  // Naming the member through the derived class gives access to it, while the resulting pointer
  // still belongs to the base class. It can therefore be applied to an agent that is not a
  // VOKScnAgentPeek.
  static VOKBaseUnknown_var Selected(VOKFeatureAgent& agent, VOKPathElement* path) {
    return (agent.*(&VOKScnAgentPeek::GiveSelectedElement))(path, 0);
  }
};

// Releases its path (or set) on every way out.
template <class T>
struct Owned {
  // May be null, as when MakePath finds nothing. An Owned must not be copied, because both copies
  // would release the same reference.
  T* object;
  ~Owned() {
    if (object) object->Release();
  }
};

class VOKScnSelectionCom final : public VOKScnStepCom {
 public:
  explicit VOKScnSelectionCom(VOKScn::StepCall* call) : VOKScnStepCom("VOKScnSelectionCom", call) {}

 protected:
  bool Run(VOKScnSessionCom& session, VOKScn::StepCall& call) override {
    const Step& step = *call.step;
    const auto& a = step.args;
    std::ostream& out = session.Out();
    // Handled before the lookup below, which would fail: the agent this step names does not exist
    // yet.
    if (step.verb == Verb::Agent) return MakeAgent(session, call);

    VOKScnSessionCom::Agent* entry = session.FindAgent(a[0]);
    if (!entry) return Fail(call, "no agent " + a[0]);
    VOKFeatureAgent& agent = *entry->agent;
    long modifier = 0;
    // The range is that of a 32-bit int, so the casts to int below lose nothing. For select-list
    // the third argument is a path, and the modifier is then not used.
    if (a.size() > 2) vok::scenario::ParseInteger(a[2], -2147483647L - 1, 2147483647L, modifier);

    switch (step.verb) {
      case Verb::Pick: {
        Owned<VOKPathElement> path{session.MakePath(a[1])};
        // Declared after the path, so it is destroyed first and the path outlives the notification
        // that was built on it.
        Owned<VOKPickNotification> pick{new VOKPickNotification(path.object, static_cast<int>(modifier))};
        if (!pick.object) return Fail(call, "no storage for the pick");
        // A refused pick is a result to report, not a failure of the step: the step still returns
        // true, and so do the refused cases of the verbs below.
        bool accepted = agent.DecodeNotification(&session, pick.object) != nullptr;
        Report(out, agent, accepted ? "accepted" : "refused", true);
        return true;
      }
      case Verb::Acquire: {
        Owned<VOKPathElement> path{session.MakePath(a[1])};
        int accepted = agent.AcquirePath(path.object, static_cast<int>(modifier));
        Report(out, agent, accepted ? "accepted" : "refused", false);
        return true;
      }
      case Verb::Select: {
        Owned<VOKPathElement> path{session.MakePath(a[1])};
        int valued = agent.SetValueToSelect(path.object);
        Report(out, agent, valued ? "accepted" : "refused", false);
        return true;
      }
      case Verb::SelectList: {
        Owned<VOKSO> paths{new VOKSO(0)};
        if (!paths.object) return Fail(call, "no storage for the list");
        for (std::size_t i = 1; i < a.size(); ++i) {
          // Lives for one turn of the loop, so the step's own reference on each path is dropped as
          // soon as the path has been offered to the list.
          Owned<VOKPathElement> path{session.MakePath(a[i])};
          paths.object->AddElement(path.object, 1);
        }
        int count = agent.SetListOfValuesToSelect(paths.object);
        std::string values;
        if (VOKSO* list = agent.GetListOfValues())
          for (int i = 0; i < list->GetSize(); ++i)
            values += (i ? ", " : "") + VOKPrtPathText(dynamic_cast<VOKPathElement*>(list->GetElement(i)));
        // The agent's name is one of the arguments, hence the subtraction: "select-list A p q r"
        // has four arguments and reports "of 3".
        out << "   " << count << " of " << a.size() - 1 << " path(s) accepted; list "
            << (values.empty() ? std::string("none") : values) << '\n';
        Report(out, agent, count ? "accepted" : "refused", false);
        return true;
      }
      case Verb::AppId: {
        vok::scenario::Identifier id;
        vok::scenario::ParseIdentifier(a[1], id);
        GUID guid{id.data1, id.data2, id.data3, {}};
        for (int i = 0; i < 8; ++i) guid.Data4[i] = id.data4[i];
        // The cast is unchecked. It relies on the scenario check, which accepts this verb only for
        // an agent made with "import"; the same holds for the created step.
        long status = static_cast<VOKFeatureImportAgent&>(agent).SetImportApplicativeId(guid);
        // Narrowed to 32 bits first, because a negative status held in a 64-bit long would print
        // with its sign extended: -1 shows as 0xffffffff, not as sixteen f digits.
        out << "   applicative identifier " << (SUCCEEDED(status) ? "stored" : "refused") << ", status "
            << Hex(static_cast<unsigned long>(static_cast<std::uint32_t>(status))) << '\n';
        return true;
      }
      case Verb::Created: {
        Owned<VOKPathElement> path{session.MakePath(a[1])};
        int created = static_cast<VOKFeatureImportAgent&>(agent).HowManyElementsCreated(path.object);
        out << "   " << created << " element(s) created for " << a[1] << '\n';
        return true;
      }
      case Verb::Tree:
        if (a[1] == "on") agent.EnableTreeSelection();
        else agent.DisableTreeSelection();
        out << "   tree selection " << a[1] << '\n';
        return true;
      case Verb::Drop:
        // Takes the entry out of the session and releases its agent, so neither `entry` nor
        // `agent` may be used after this call.
        session.DropAgent(a[0]);
        out << "   agent " << a[0] << " destroyed\n";
        return true;
      default: return Fail(call, "not an agent step");
    }
  }

 private:
  bool MakeAgent(VOKScnSessionCom& session, VOKScn::StepCall& call) {
    const auto& a = call.step->args;
    bool import = a[1] == "import";
    // The presence of a third argument is enough, as the scenario check lets no word but
    // "functional" stand there.
    unsigned long bits = a.size() > 2 ? MfFunctionalFeaturization : 0;
    VOKBaseUnknown_var none;
    VOKFeatureAgent* agent = import ? new VOKFeatureImportAgent(VOKString(a[0]), nullptr, 0, bits, none, 0)
                                    : new VOKFeatureAgent(VOKString(a[0]), nullptr, 0, bits, none, 0);
    if (!agent) return Fail(call, "no storage for agent " + a[0]);
    // The session owns the reference from here on. The plain pointer stays usable below because
    // the session keeps the agent until it is dropped.
    session.AddAgent(a[0], {agent, import});
    unsigned long reportedBits = 0, reportedFlags = 0;
    VOKBaseUnknown_var object;
    // Read back from the agent rather than printed from `bits`, so the output shows what the agent
    // itself answers.
    agent->GetAgentBehavior(reportedBits, object, reportedFlags);
    session.Out() << "   " << a[0] << " is a " << agent->IsA() << "; behaviour bits " << Hex(reportedBits)
                  << ", flags " << Hex(reportedFlags) << '\n';
    return true;
  }

  // The agent's value and what the services say of it.
  static void Report(std::ostream& out, VOKFeatureAgent& agent, const char* outcome, bool decoded) {
    // Null when the agent holds no value. The selected element is then not asked for, while the
    // context and featurized queries are still made with the null path.
    VOKPathElement* value = agent.GetValue();
    std::string element = VOKPrtNameOf(agent.GetElementValue());
    std::string selected = value ? VOKPrtNameOf(VOKScnAgentPeek::Selected(agent, value).get()) : "none";
    int context = agent.ElementInContext(value);
    int featurized = agent.FeaturizedElement(value);
    int error = agent.AgentError();
    out << "   " << outcome << "; value " << (value ? VOKPrtPathText(value) : std::string("none"));
    if (value) out << " (element " << element << ", selected " << selected << ")";
    // Printed for a pick alone, the one step that goes through DecodeNotification.
    if (decoded) out << "; error " << error;
    out << "; context " << Hex(static_cast<unsigned>(context)) << "; featurized " << featurized << '\n';
  }
};

// --- Update report ---------------------------------------------------------------

class VOKScnUpdateReportCom final : public VOKScnStepCom {
 public:
  explicit VOKScnUpdateReportCom(VOKScn::StepCall* call) : VOKScnStepCom("VOKScnUpdateReportCom", call) {}

 protected:
  // The call is left unnamed because its step is null for this command; nothing here may read it.
  bool Run(VOKScnSessionCom& session, VOKScn::StepCall&) override {
    VOKPrtUpdateReport r;
    std::ostream& out = session.Out();
    if (!VOKPrtServices::LastUpdate(&r)) {
      out << "   no update ran\n";
      return true;
    }
    // Cleared once read, so that one update is not reported again by the next report.
    VOKPrtServices::ClearLastUpdate();
    if (r.recomputed.empty()) {
      out << "   " << r.part << " is up to date (" << r.features << " feature(s))\n";
      return true;
    }
    std::string names;
    for (const std::string& n : r.recomputed) names += (names.empty() ? "" : ", ") + n;
    // A check-only update lists what is stale, another one what it recomputed. Two names out of
    // five features give "(2 of 5 feature(s))".
    out << "   " << (r.checkOnly ? "stale in " : "recomputed in ") << r.part << ": " << names << " ("
        << r.recomputed.size() << " of " << r.features << " feature(s))\n";
    return true;
  }
};

// --- Factories and module ----------------------------------------------------------

void* MakeSession(void* argument) {
  auto* setup = static_cast<VOKScn::SessionSetup*>(argument);
  // A session writes to its stream without testing it, so a setup that has none is refused here.
  if (!setup || !setup->out) return nullptr;
  // Converted to the base class before it becomes a void pointer, because the receiver casts it
  // back to VOKBaseUnknown; the two addresses may differ from the derived one. MakeStep does the
  // same.
  return static_cast<VOKBaseUnknown*>(new VOKScnSessionCom(*setup));
}

template <class Com>
void* MakeStep(void* argument) {
  auto* call = static_cast<VOKScn::StepCall*>(argument);
  if (!call) return nullptr;
  return static_cast<VOKBaseUnknown*>(new Com(call));
}

// Declared ahead because the functions and the module refer to each other in a circle:
// RegisterFactories returns the module, whose table holds RegisterFactories.
VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactories() {
  VOKFillDictionary::Register(VOKScn::SessionFactory, &MakeSession);
  VOKFillDictionary::Register(VOKScn::ModelFactory, &MakeStep<VOKScnModelCom>);
  VOKFillDictionary::Register(VOKScn::SelectionFactory, &MakeStep<VOKScnSelectionCom>);
  VOKFillDictionary::Register(VOKScn::UpdateReportFactory, &MakeStep<VOKScnUpdateReportCom>);
  return ModuleObject();
}

// The module gets the address of the first entry and that of the closing null. A further function
// goes before the null, and the second address has to move with it.
const VOKOMRegistrationFunction kTable[] = {&RegisterFactories, nullptr};
VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[1]});
VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace
