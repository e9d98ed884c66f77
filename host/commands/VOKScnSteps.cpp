// The step commands of the scenario commands module and its module object,
// which registers their factories by name when the module is loaded.
#include <cstdint>
#include <string>
#include <vector>

#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKOMModule.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKPrtModel.h"
#include "VOKPrtServices.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"
#include "VOKSO.h"
#include "VOKScenario.h"
#include "VOKScnSession.h"
#include "VOKTextFormat.h"

// The view command's factory (VOKScnView.cpp).
void* VOKScnMakeView(void* argument);

namespace {

using vok::scenario::Step;
using vok::scenario::StepCall;
using vok::scenario::Verb;

// Takes over a reference the caller owns, released on every way out.
VOKBaseUnknown_var Adopted(VOKBaseUnknown* object) {
  VOKBaseUnknown_var held;
  held.Attach(object);
  return held;
}

// A one-shot command running one step: activated by the session, it reports
// to the session's output and requests its own delayed destruction.
class VOKScnStepCom : public VOKCommand {
 public:
  VOKScnStepCom(const char* name, StepCall* call) : VOKCommand(VOKString(name), VOKCommandModeOneShot), call_(call) {}

  VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification*) override {
    auto* session = dynamic_cast<VOKScnSessionCom*>(from);
    bool ok = false;
    if (!session) call_->error = "not activated by a scenario session";
    else ok = Run(*session, *call_);
    RequestDelayedDestruction();
    return ok ? VOKStatusChangeRCCompleted : VOKStatusChangeRCAborted;
  }

 protected:
  virtual bool Run(VOKScnSessionCom& session, StepCall& call) = 0;

  static bool Fail(StepCall& call, std::string why) {
    call.error = std::move(why);
    return false;
  }

  // What a scenario path names now; null (and the call failed) when nothing:
  // the reader lets a path name an import copy that the run did not make.
  static VOKBaseUnknown* Named(VOKScnSessionCom& session, StepCall& call, const std::string& path) {
    VOKBaseUnknown* object = session.Resolve(path);
    // A geometric feature's face or edge: numbered and not gone. The reader
    // checked its form only.
    const std::size_t slash = path.rfind('/');
    if (!object && slash != std::string::npos) {
      auto* feature = dynamic_cast<VOKPrtFeature*>(session.Resolve(path.substr(0, slash)));
      std::string why;
      if (feature && feature->Geometry() && !vok::modeler::ElementExists(*feature, path.substr(slash + 1), why)) {
        Fail(call, "nothing at " + path + ": " + why);
        return nullptr;
      }
    }
    if (auto* sub = dynamic_cast<VOKPrtSubElement*>(object); sub && sub->Feature() && sub->Feature()->Geometry()) {
      std::string why;
      if (!vok::modeler::ElementExists(*sub->Feature(), sub->Name(), why)) {
        Fail(call, "nothing at " + path + ": " + why);
        return nullptr;
      }
    }
    if (!object) Fail(call, "nothing at " + path + " (an import that did not happen?)");
    return object;
  }
  static VOKPathElement* PathTo(VOKScnSessionCom& session, StepCall& call, const std::string& path) {
    if (!Named(session, call, path)) return nullptr;
    VOKPathElement* made = session.MakePath(path);
    if (!made) Fail(call, "no storage for the path " + path);
    return made;
  }

 private:
  StepCall* call_;
};

// --- Document steps ------------------------------------------------------------

class VOKScnModelCom final : public VOKScnStepCom {
 public:
  explicit VOKScnModelCom(StepCall* call) : VOKScnStepCom("VOKScnModelCom", call) {}

 protected:
  bool Run(VOKScnSessionCom& session, StepCall& call) override {
    const Step& step = *call.step;
    const auto& a = step.args;
    std::ostream& out = session.Out();
    call.outcome = "done";
    switch (step.verb) {
      case Verb::Part: {
        VOKPrtPart* part = VOKPrtPart::Create(a[0]);
        if (!part) return Fail(call, "no storage for part " + a[0]);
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
        // Inputs first, so that a missing one (a copy that was not made)
        // leaves no feature behind.
        std::vector<VOKPrtFeature*> inputs;
        std::string inputNames;
        for (std::size_t i = 3; i < a.size(); ++i) {
          VOKPrtFeature* input = part->FindFeature(a[i]);
          if (!input) return Fail(call, "no feature " + a[i] + " in " + names[0] + " (an import that did not happen?)");
          inputs.push_back(input);
          inputNames += (inputNames.empty() ? "" : ", ") + a[i];
        }
        VOKPrtFeature* feature = part->FindBody(names[1])->AddFeature(names[2]);
        if (!feature) return Fail(call, "cannot make feature " + a[0]);
        // The reader bounded both counts.
        long faces = std::stol(a[1]), edges = std::stol(a[2]);
        feature->AddSubElements(static_cast<int>(faces), static_cast<int>(edges));
        for (VOKPrtFeature* input : inputs) feature->AddInput(input);
        out << "   feature " << names[2] << " made: " << faces << " face(s), " << edges << " edge(s)"
            << (inputNames.empty() ? std::string() : ", built on " + inputNames) << '\n';
        return true;
      }
      case Verb::Publish: {
        auto* element = dynamic_cast<VOKPrtElement*>(Named(session, call, a[0]));
        if (!element) return call.error.empty() ? Fail(call, "nothing to publish at " + a[0]) : false;
        element->Publish();
        out << "   " << a[0] << " published\n";
        return true;
      }
      case Verb::Edit:
        session.Edit(session.Part(a[0]));
        out << "   the current editor works on " << a[0] << '\n';
        return true;
      case Verb::Modify: {
        auto* feature = dynamic_cast<VOKPrtFeature*>(Named(session, call, a[0]));
        if (!feature || !feature->Part()) return call.error.empty() ? Fail(call, "no feature at " + a[0]) : false;
        feature->Modify();
        std::string stale;
        for (VOKPrtFeature* f : feature->Part()->Features())
          if (f->IsStale()) stale += (stale.empty() ? "" : ", ") + f->Name();
        out << "   " << feature->Name() << " changed; stale in " << feature->Part()->Name() << ": " << stale << '\n';
        return true;
      }
      case Verb::Load: {
        const std::string file = session.FileName(a[1]);
        std::string reason;
        VOKPrtPart* part = vok::modeler::LoadPart(a[0], file, session.MaxLoadBytes(), reason);
        if (!part) return Fail(call, "cannot load " + a[1] + ": " + reason);
        session.AddPart(part);
        const VOKPrtFeature& solid = *part->Features().front();
        out << "   part " << a[0] << " loaded from " << a[1] << ": body PartBody, feature Solid.1 with "
            << solid.CountOf(VOKPrtKind::Face) << " face(s), " << solid.CountOf(VOKPrtKind::Edge) << " edge(s)\n";
        return true;
      }
      case Verb::Export: {
        std::string reason;
        if (!vok::modeler::ExportPart(*session.Part(a[0]), session.FileName(a[1]), reason, session.ScenarioFile()))
          return Fail(call, "cannot export " + a[0] + " to " + a[1] + ": " + reason);
        out << "   " << a[0] << " written to " << a[1] << " (STEP)\n";
        return true;
      }
      case Verb::Describe: {
        const std::string part = vok::scenario::SplitPath(a[0])[0];
        std::vector<std::string> lines;
        std::string error;
        if (!vok::modeler::Describe(*session.Part(part), a[0], lines, error)) return Fail(call, error);
        for (const std::string& l : lines) out << "   " << l << '\n';
        return true;
      }
      case Verb::Pad:
      case Verb::Pocket:
      case Verb::Hole:
      case Verb::Fillet:
      case Verb::Chamfer: {
        auto names = vok::scenario::SplitPath(a[0]);
        VOKPrtPart* part = session.Part(names[0]);
        vok::modeler::Parameters parameters;
        for (std::size_t i = 1; i < a.size(); ++i) {
          const std::size_t eq = a[i].find('=');
          parameters.emplace_back(a[i].substr(0, eq), a[i].substr(eq + 1));
        }
        std::string error;
        const std::string kind(vok::scenario::VerbName(step.verb));
        VOKPrtFeature* feature = vok::modeler::AddShapeFeature(*part->FindBody(names[1]), names[2], kind, parameters, error);
        if (!feature) return Fail(call, "cannot make " + a[0] + ": " + error);
        std::string inputs;
        for (const VOKPrtFeature* in : feature->Inputs()) inputs += (inputs.empty() ? "" : ", ") + in->Name();
        out << "   " << kind << " " << names[2] << " made"
            << (inputs.empty() ? std::string() : ", built on " + inputs) << "; stale until an update\n";
        return true;
      }
      case Verb::Set: {
        auto* feature = dynamic_cast<VOKPrtFeature*>(Named(session, call, a[0]));
        if (!feature || !feature->Part()) return call.error.empty() ? Fail(call, "no feature at " + a[0]) : false;
        std::string error;
        if (!vok::modeler::SetParameter(*feature, a[1], a[2], error)) return Fail(call, error);
        std::string stale;
        for (VOKPrtFeature* f : feature->Part()->Features())
          if (f->IsStale()) stale += (stale.empty() ? "" : ", ") + f->Name();
        out << "   " << feature->Name() << " " << a[1] << "=" << a[2] << "; stale in " << feature->Part()->Name() << ": "
            << stale << '\n';
        return true;
      }
      default: return Fail(call, "not a document step");
    }
  }
};

// --- Agent steps -----------------------------------------------------------------

// What a command derived from the agent would ask for: the services' selected element.
struct VOKScnAgentPeek : VOKFeatureAgent {
  static VOKBaseUnknown_var Selected(VOKFeatureAgent& agent, VOKPathElement* path) {
    return (agent.*(&VOKScnAgentPeek::GiveSelectedElement))(path, 0);
  }
};

class VOKScnSelectionCom final : public VOKScnStepCom {
 public:
  explicit VOKScnSelectionCom(StepCall* call) : VOKScnStepCom("VOKScnSelectionCom", call) {}

 protected:
  bool Run(VOKScnSessionCom& session, StepCall& call) override {
    const Step& step = *call.step;
    const auto& a = step.args;
    std::ostream& out = session.Out();
    if (step.verb == Verb::Agent) return MakeAgent(session, call);

    VOKFeatureAgent* found = nullptr;
    if (call.agent) {
      found = dynamic_cast<VOKFeatureAgent*>(call.agent);
      if (!found) return Fail(call, a[0] + " is a " + call.agent->IsA() + ", not a feature agent");
    } else if (VOKScnSessionCom::Agent* entry = session.FindAgent(a[0])) {
      found = entry->agent;
    } else {
      return Fail(call, "no agent " + a[0]);
    }
    VOKFeatureAgent& agent = *found;
    auto* import = dynamic_cast<VOKFeatureImportAgent*>(found);
    if ((step.verb == Verb::AppId || step.verb == Verb::Created) && !import)
      return Fail(call, a[0] + " is a " + agent.IsA() + ", not an import agent");
    long modifier = 0;
    if (a.size() > 2) vok::scenario::ParseInteger(a[2], -2147483647L - 1, 2147483647L, modifier);

    switch (step.verb) {
      case Verb::Transform: {
        double c[12];
        for (int i = 0; i < 12; ++i) vok::scenario::ParseDecimal(a[static_cast<std::size_t>(i) + 1], c[i]);
        const bool rigid = VOKPrtServices::SetAgentTransformation(agent, c);
        call.outcome = rigid ? "rigid" : "not rigid";
        out << "   transformation of " << a[0] << " set: "
            << (rigid ? "rigid" : "not rigid (a geometric import through it is refused)") << '\n';
        return true;
      }
      case Verb::Pick: {
        std::string picked = a[1];
        if (vok::scenario::IsRayPick(step)) {
          double o[3], d[3];
          for (int i = 0; i < 3; ++i) {
            vok::scenario::ParseDecimal(a[static_cast<std::size_t>(i) + 2], o[i]);
            vok::scenario::ParseDecimal(a[static_cast<std::size_t>(i) + 5], d[i]);
          }
          auto hit = vok::modeler::PickRay(session.Parts(), o, d);
          out << "   picked " << (hit ? hit->path : std::string("nothing")) << '\n';
          if (!hit) {
            call.outcome = "nothing";
            return true;
          }
          picked = hit->path;
        }
        VOKPathElement* path = PathTo(session, call, picked);
        if (!path) return false;
        VOKBaseUnknown_var heldPath = Adopted(path);
        auto* pick = new VOKPickNotification(path, static_cast<int>(modifier));
        if (!pick) return Fail(call, "no storage for the pick");
        VOKBaseUnknown_var heldPick = Adopted(pick);
        bool accepted = agent.DecodeNotification(&session, pick) != nullptr;
        Report(call, out, agent, accepted ? "accepted" : "refused", true);
        return true;
      }
      case Verb::Acquire: {
        VOKPathElement* path = PathTo(session, call, a[1]);
        if (!path) return false;
        VOKBaseUnknown_var held = Adopted(path);
        int accepted = agent.AcquirePath(path, static_cast<int>(modifier));
        Report(call, out, agent, accepted ? "accepted" : "refused", false);
        return true;
      }
      case Verb::Select: {
        VOKPathElement* path = PathTo(session, call, a[1]);
        if (!path) return false;
        VOKBaseUnknown_var held = Adopted(path);
        int valued = agent.SetValueToSelect(path);
        Report(call, out, agent, valued ? "accepted" : "refused", false);
        return true;
      }
      case Verb::SelectList: {
        auto* paths = new VOKSO(0);
        if (!paths) return Fail(call, "no storage for the list");
        VOKBaseUnknown_var heldPaths = Adopted(paths);
        for (std::size_t i = 1; i < a.size(); ++i) {
          VOKPathElement* path = PathTo(session, call, a[i]);
          if (!path) return false;
          VOKBaseUnknown_var held = Adopted(path);
          paths->AddElement(path, 1);
        }
        int count = agent.SetListOfValuesToSelect(paths);
        std::string values;
        if (VOKSO* list = agent.GetListOfValues())
          for (int i = 0; i < list->GetSize(); ++i)
            values += (i ? ", " : "") + VOKPrtPathText(dynamic_cast<VOKPathElement*>(list->GetElement(i)));
        out << "   " << count << " of " << a.size() - 1 << " path(s) accepted; list "
            << (values.empty() ? std::string("none") : values) << '\n';
        Report(call, out, agent, count ? "accepted" : "refused", false);
        call.outcome = std::to_string(count) + " of " + std::to_string(a.size() - 1) + " accepted";
        return true;
      }
      case Verb::AppId: {
        vok::scenario::Identifier id;
        vok::scenario::ParseIdentifier(a[1], id);
        GUID guid{id.data1, id.data2, id.data3, {}};
        for (int i = 0; i < 8; ++i) guid.Data4[i] = id.data4[i];
        long status = import->SetImportApplicativeId(guid);
        call.outcome = SUCCEEDED(status) ? "stored" : "refused";
        out << "   applicative identifier " << call.outcome << ", status "
            << VOKHexText(static_cast<unsigned long>(static_cast<std::uint32_t>(status))) << '\n';
        return true;
      }
      case Verb::Created: {
        VOKPathElement* path = PathTo(session, call, a[1]);
        if (!path) return false;
        VOKBaseUnknown_var held = Adopted(path);
        int created = import->HowManyElementsCreated(path);
        call.outcome = std::to_string(created);
        out << "   " << created << " element(s) created for " << a[1] << '\n';
        return true;
      }
      case Verb::Tree:
        if (a[1] == "on") agent.EnableTreeSelection();
        else agent.DisableTreeSelection();
        call.outcome = a[1];
        out << "   tree selection " << a[1] << '\n';
        return true;
      case Verb::Drop:
        if (call.agent) return Fail(call, a[0] + " is a command's agent; its command destroys it");
        session.DropAgent(a[0]);
        call.outcome = "destroyed";
        out << "   agent " << a[0] << " destroyed\n";
        return true;
      default: return Fail(call, "not an agent step");
    }
  }

 private:
  bool MakeAgent(VOKScnSessionCom& session, StepCall& call) {
    const auto& a = call.step->args;
    bool import = a[1] == "import";
    unsigned long bits = a.size() > 2 ? MfFunctionalFeaturization : 0;
    VOKBaseUnknown_var none;
    VOKFeatureAgent* agent = import ? new VOKFeatureImportAgent(VOKString(a[0]), nullptr, 0, bits, none, 0)
                                    : new VOKFeatureAgent(VOKString(a[0]), nullptr, 0, bits, none, 0);
    if (!agent) return Fail(call, "no storage for agent " + a[0]);
    session.AddAgent(a[0], {agent, import});
    unsigned long reportedBits = 0, reportedFlags = 0;
    VOKBaseUnknown_var object;
    agent->GetAgentBehavior(reportedBits, object, reportedFlags);
    call.outcome = agent->IsA();
    session.Out() << "   " << a[0] << " is a " << agent->IsA() << "; behaviour bits " << VOKHexText(reportedBits)
                  << ", flags " << VOKHexText(reportedFlags) << '\n';
    return true;
  }

  // The agent's value and what the services say of it.
  static void Report(StepCall& call, std::ostream& out, VOKFeatureAgent& agent, const char* outcome, bool decoded) {
    call.outcome = outcome;
    VOKPathElement* value = agent.GetValue();
    std::string element = VOKPrtNameOf(agent.GetElementValue());
    std::string selected = value ? VOKPrtNameOf(VOKScnAgentPeek::Selected(agent, value).get()) : "none";
    int context = agent.ElementInContext(value);
    int featurized = agent.FeaturizedElement(value);
    int error = agent.AgentError();
    call.verdict = {true, std::string(outcome) == "accepted", value ? VOKPrtPathText(value) : std::string(),
                    error, static_cast<unsigned long>(static_cast<unsigned>(context)), featurized};
    out << "   " << outcome << "; value " << (value ? VOKPrtPathText(value) : std::string("none"));
    if (value) out << " (element " << element << ", selected " << selected << ")";
    if (decoded) out << "; error " << error;
    out << "; context " << VOKHexText(static_cast<unsigned>(context)) << "; featurized " << featurized << '\n';
  }
};

// --- Update report ---------------------------------------------------------------

class VOKScnUpdateReportCom final : public VOKScnStepCom {
 public:
  explicit VOKScnUpdateReportCom(StepCall* call) : VOKScnStepCom("VOKScnUpdateReportCom", call) {}

 protected:
  bool Run(VOKScnSessionCom& session, StepCall& call) override {
    VOKPrtUpdateReport r;
    std::ostream& out = session.Out();
    if (!VOKPrtServices::LastUpdate(&r)) {
      if (!call.reportOnlyIfRan) out << "   no update ran\n";
      return true;
    }
    VOKPrtServices::ClearLastUpdate();
    if (r.recomputed.empty()) {
      out << "   " << r.part << " is up to date (" << r.features << " feature(s))\n";
      return true;
    }
    std::string names;
    for (const std::string& n : r.recomputed) names += (names.empty() ? "" : ", ") + n;
    out << "   " << (r.checkOnly ? "stale in " : "recomputed in ") << r.part << ": " << names << " ("
        << r.recomputed.size() << " of " << r.features << " feature(s))\n";
    for (const std::string& f : r.failed) out << "   failed: " << f << '\n';
    return true;
  }
};

// --- Factories and module ----------------------------------------------------------

void* MakeSession(void* argument) {
  auto* setup = vok::scenario::ArgumentAs<vok::scenario::SessionSetup>(argument);
  if (!setup || !setup->out) return nullptr;
  return static_cast<VOKBaseUnknown*>(new VOKScnSessionCom(*setup));
}

template <class Com>
void* MakeStep(void* argument) {
  auto* call = vok::scenario::ArgumentAs<StepCall>(argument);
  if (!call) return nullptr;
  return static_cast<VOKBaseUnknown*>(new Com(call));
}

VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactories() {
  VOKFillDictionary::Register(vok::scenario::kSessionFactory, &MakeSession);
  VOKFillDictionary::Register(vok::scenario::kModelFactory, &MakeStep<VOKScnModelCom>);
  VOKFillDictionary::Register(vok::scenario::kSelectionFactory, &MakeStep<VOKScnSelectionCom>);
  VOKFillDictionary::Register(vok::scenario::kUpdateReportFactory, &MakeStep<VOKScnUpdateReportCom>);
  VOKFillDictionary::Register(vok::scenario::kViewFactory, &VOKScnMakeView);
  return ModuleObject();
}

const VOKOMRegistrationFunction kTable[] = {&RegisterFactories, nullptr};
VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[1]});
VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace
