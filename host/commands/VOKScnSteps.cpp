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
  // The call is kept by pointer, not copied: it must outlive the activation, because the error,
  // the outcome and the verdict are written into it for the host to read.
  VOKScnStepCom(const char* name, StepCall* call) : VOKCommand(VOKString(name), VOKCommandModeOneShot), call_(call) {}

  VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification*) override {
    auto* session = dynamic_cast<VOKScnSessionCom*>(from);
    bool ok = false;
    // A command activated by anything but a session has no output to report to, so the message in
    // the call is all the host gets.
    if (!session) call_->error = "not activated by a scenario session";
    else ok = Run(*session, *call_);
    // Requested whether the step ran or not, so that a failed step leaves no command behind. The
    // result is already in `ok` and the call.
    RequestDelayedDestruction();
    return ok ? VOKStatusChangeRCCompleted : VOKStatusChangeRCAborted;
  }

 protected:
  // Answers false when the step could not run, with the reason in call.error. A path that an agent
  // refuses is a result, not a failure: the step did run and answers true.
  virtual bool Run(VOKScnSessionCom& session, StepCall& call) = 0;

 private:
  StepCall* call_;
};

// What a runner works on: the step, its call, the session.
struct StepRun {
  // The members are references, so a StepRun must not outlive the call and the session it was made
  // from; it is built on the stack for one runner.
  VOKScnSessionCom& session;
  StepCall& call;
  const Step& step;
  // The verb is not among them: a[0] is the first word after it.
  const std::vector<std::string>& a;  // the step's arguments
  std::ostream& out;
};

// Answers false so that a runner can store the reason and leave in one statement.
bool Fail(StepCall& call, std::string why) {
  call.error = std::move(why);
  return false;
}

// What a scenario path names now; null (and the call failed) when nothing:
// the reader lets a path name an import copy that the run did not make.
VOKBaseUnknown* Named(StepRun& r, const std::string& path) {
  // Works in three stages: resolve the path, find a precise reason when a geometric element is
  // missing, and check that an element which did resolve still exists in the geometry. The general
  // message is left for what none of these explains.
  VOKBaseUnknown* object = r.session.Resolve(path);
  // A geometric feature's face or edge: numbered and not gone. The reader
  // checked its form only.
  const std::size_t slash = path.rfind('/');
  // "P/Body/Pad/Face.9" is cut at its last slash: the feature is resolved from "P/Body/Pad", and
  // ElementExists is asked about "Face.9" for the words of the failure.
  if (!object && slash != std::string::npos) {
    auto* feature = dynamic_cast<VOKPrtFeature*>(r.session.Resolve(path.substr(0, slash)));
    std::string why;
    if (feature && feature->Geometry() && !vok::modeler::ElementExists(*feature, path.substr(slash + 1), why)) {
      Fail(r.call, "nothing at " + path + ": " + why);
      return nullptr;
    }
  }
  // An object that resolves is not enough for a geometric feature: its element may be gone from
  // the present geometry, and the step must then fail instead of acting on it.
  if (auto* sub = dynamic_cast<VOKPrtSubElement*>(object); sub && sub->Feature() && sub->Feature()->Geometry()) {
    std::string why;
    if (!vok::modeler::ElementExists(*sub->Feature(), sub->Name(), why)) {
      Fail(r.call, "nothing at " + path + ": " + why);
      return nullptr;
    }
  }
  if (!object) Fail(r.call, "nothing at " + path + " (an import that did not happen?)");
  return object;
}

VOKPathElement* PathTo(StepRun& r, const std::string& path) {
  // Called for its checks and its message; the object itself is not used, as MakePath() resolves
  // the text again. The path comes with one reference, which the runners hand to Adopted().
  if (!Named(r, path)) return nullptr;
  VOKPathElement* made = r.session.MakePath(path);
  if (!made) Fail(r.call, "no storage for the path " + path);
  return made;
}

// The feature a path names; null (and the call failed) when none.
VOKPrtFeature* FeatureAt(StepRun& r, const std::string& path) {
  auto* feature = dynamic_cast<VOKPrtFeature*>(Named(r, path));
  // A feature without a part is refused too, because StaleIn() reaches the other features through
  // the part.
  if (!feature || !feature->Part()) {
    // Named() may already have given a more exact reason, which must not be overwritten. This one
    // is for a path that names something else, such as a body.
    if (r.call.error.empty()) Fail(r.call, "no feature at " + path);
    return nullptr;
  }
  return feature;
}

// "; stale in <part>: <features>" after a change of `feature`.
std::string StaleIn(const VOKPrtFeature& feature) {
  // Lists every stale feature of the part, not just those the last change touched. With Pad.1 and
  // Hole.1 stale in P the text is "; stale in P: Pad.1, Hole.1".
  std::string stale;
  for (VOKPrtFeature* f : feature.Part()->Features())
    if (f->IsStale()) stale += (stale.empty() ? "" : ", ") + f->Name();
  return "; stale in " + feature.Part()->Name() + ": " + stale;
}

// --- Document steps ------------------------------------------------------------

bool RunNone(StepRun& r) { return Fail(r.call, "not a step of the scenario commands"); }

bool RunPart(StepRun& r) {
  VOKPrtPart* part = VOKPrtPart::Create(r.a[0]);
  if (!part) return Fail(r.call, "no storage for part " + r.a[0]);
  // The session takes over the reference that came with the new part, so it is not released here.
  r.session.AddPart(part);
  r.out << "   part " << r.a[0] << " made\n";
  return true;
}

bool RunBody(StepRun& r) {
  auto names = vok::scenario::SplitPath(r.a[0]);
  if (!r.session.Part(names[0])->AddBody(names[1])) return Fail(r.call, "cannot make body " + r.a[0]);
  r.out << "   body " << names[1] << " made in " << names[0] << '\n';
  return true;
}

bool RunFeature(StepRun& r) {
  const auto& a = r.a;
  auto names = vok::scenario::SplitPath(a[0]);
  VOKPrtPart* part = r.session.Part(names[0]);
  // Inputs first, so that a missing one (a copy that was not made)
  // leaves no feature behind.
  std::vector<VOKPrtFeature*> inputs;
  std::string inputNames;
  // The words from the fourth on name the inputs, looked up in the new feature's own part:
  // "P/Body/F 6 12 G H" makes F with 6 faces and 12 edges, built on G and H.
  for (std::size_t i = 3; i < a.size(); ++i) {
    VOKPrtFeature* input = part->FindFeature(a[i]);
    if (!input) return Fail(r.call, "no feature " + a[i] + " in " + names[0] + " (an import that did not happen?)");
    inputs.push_back(input);
    inputNames += (inputNames.empty() ? "" : ", ") + a[i];
  }
  VOKPrtFeature* feature = part->FindBody(names[1])->AddFeature(names[2]);
  if (!feature) return Fail(r.call, "cannot make feature " + a[0]);
  // The reader bounded both counts.
  long faces = std::stol(a[1]), edges = std::stol(a[2]);
  feature->AddSubElements(static_cast<int>(faces), static_cast<int>(edges));
  for (VOKPrtFeature* input : inputs) feature->AddInput(input);
  r.out << "   feature " << names[2] << " made: " << faces << " face(s), " << edges << " edge(s)"
        << (inputNames.empty() ? std::string() : ", built on " + inputNames) << '\n';
  return true;
}

bool RunPublish(StepRun& r) {
  auto* element = dynamic_cast<VOKPrtElement*>(Named(r, r.a[0]));
  // When Named() failed, its reason stands. The message here is for an object that was found but
  // is no VOKPrtElement.
  if (!element) return r.call.error.empty() ? Fail(r.call, "nothing to publish at " + r.a[0]) : false;
  element->Publish();
  r.out << "   " << r.a[0] << " published\n";
  return true;
}

bool RunEdit(StepRun& r) {
  r.session.Edit(r.session.Part(r.a[0]));
  r.out << "   the current editor works on " << r.a[0] << '\n';
  return true;
}

bool RunModify(StepRun& r) {
  VOKPrtFeature* feature = FeatureAt(r, r.a[0]);
  if (!feature) return false;
  // The change comes before the report, so that the stale list shows its effect.
  feature->Modify();
  r.out << "   " << feature->Name() << " changed" << StaleIn(*feature) << '\n';
  return true;
}

bool RunLoad(StepRun& r) {
  const auto& a = r.a;
  const std::string file = r.session.FileName(a[1]);
  std::string reason;
  // The part is loaded completely before the session hears of it: a file that cannot be read or
  // exceeds the session's limit adds no part, and the reason goes into the step's error.
  VOKPrtPart* part = vok::modeler::LoadPart(a[0], file, r.session.MaxLoadBytes(), reason);
  if (!part) return Fail(r.call, "cannot load " + a[1] + ": " + reason);
  r.session.AddPart(part);
  // The report takes the first feature for the loaded solid, so a loaded part must hold at least
  // one.
  const VOKPrtFeature& solid = *part->Features().front();
  r.out << "   part " << a[0] << " loaded from " << a[1] << ": body PartBody, feature Solid.1 with "
        << solid.CountOf(VOKPrtKind::Face) << " face(s), " << solid.CountOf(VOKPrtKind::Edge) << " edge(s)\n";
  return true;
}

bool RunExport(StepRun& r) {
  const auto& a = r.a;
  std::string reason;
  // The running scenario's own file goes along, null when there is none, because an export must
  // not write over it.
  if (!vok::modeler::ExportPart(*r.session.Part(a[0]), r.session.FileName(a[1]), reason, r.session.ScenarioFile()))
    return Fail(r.call, "cannot export " + a[0] + " to " + a[1] + ": " + reason);
  r.out << "   " << a[0] << " written to " << a[1] << " (STEP)\n";
  return true;
}

bool RunDescribe(StepRun& r) {
  const std::string part = vok::scenario::SplitPath(r.a[0])[0];
  std::vector<std::string> lines;
  std::string error;
  // The path's first name picks the part, while the whole path says what to describe. The lines
  // are collected first, so a description that fails prints nothing.
  if (!vok::modeler::Describe(*r.session.Part(part), r.a[0], lines, error)) return Fail(r.call, error);
  for (const std::string& l : lines) r.out << "   " << l << '\n';
  return true;
}

// pad, pocket, hole, fillet, chamfer: the verb names the kind.
bool RunShape(StepRun& r) {
  const auto& a = r.a;
  auto names = vok::scenario::SplitPath(a[0]);
  VOKPrtPart* part = r.session.Part(names[0]);
  vok::modeler::Parameters parameters;
  for (std::size_t i = 1; i < a.size(); ++i) {
    // Cut at the first equals sign: "h=20" gives the name "h" and the value "20", and a further
    // equals sign would stay in the value. Both remain text here; AddShapeFeature judges them and
    // words the error.
    const std::size_t eq = a[i].find('=');
    parameters.emplace_back(a[i].substr(0, eq), a[i].substr(eq + 1));
  }
  std::string error;
  const std::string kind(vok::scenario::VerbName(r.step.verb));
  VOKPrtFeature* feature = vok::modeler::AddShapeFeature(*part->FindBody(names[1]), names[2], kind, parameters, error);
  if (!feature) return Fail(r.call, "cannot make " + a[0] + ": " + error);
  std::string inputs;
  // Read back from the finished feature rather than from the step's words, so the report shows
  // what the feature is really built on.
  for (const VOKPrtFeature* in : feature->Inputs()) inputs += (inputs.empty() ? "" : ", ") + in->Name();
  r.out << "   " << kind << " " << names[2] << " made" << (inputs.empty() ? std::string() : ", built on " + inputs)
        << "; stale until an update\n";
  return true;
}

bool RunSet(StepRun& r) {
  const auto& a = r.a;
  VOKPrtFeature* feature = FeatureAt(r, a[0]);
  if (!feature) return false;
  std::string error;
  // The value is handed on as text, and a refusal comes back in words that become the step's
  // error. The stale list is made after the change, as for a modify step.
  if (!vok::modeler::SetParameter(*feature, a[1], a[2], error)) return Fail(r.call, error);
  r.out << "   " << feature->Name() << " " << a[1] << "=" << a[2] << StaleIn(*feature) << '\n';
  return true;
}

// --- Agent steps -----------------------------------------------------------------

// What a command derived from the agent would ask for: the services' selected element.
struct VOKScnAgentPeek : VOKFeatureAgent {
  static VOKBaseUnknown_var Selected(VOKFeatureAgent& agent, VOKPathElement* path) {
    // Naming the member through the derived class gives access even where it is protected, and the
    // resulting pointer has the base's type, so it can be applied to an agent that is no
    // VOKScnAgentPeek. No object of this struct is made.
    return (agent.*(&VOKScnAgentPeek::GiveSelectedElement))(path, 0);
  }
};

// The agent a step acts on: a command's dialog agent the host passed, or a
// scenario agent; null (and the call failed) when none.
VOKFeatureAgent* AgentOf(StepRun& r) {
  // An agent passed by the host goes before a scenario agent of the same name; a[0] then serves
  // for the message alone.
  if (r.call.agent) {
    auto* found = dynamic_cast<VOKFeatureAgent*>(r.call.agent);
    if (!found) Fail(r.call, r.a[0] + " is a " + r.call.agent->IsA() + ", not a feature agent");
    return found;
  }
  // The pointer carries no reference: the session keeps the agent until it is dropped.
  if (VOKScnSessionCom::Agent* entry = r.session.FindAgent(r.a[0])) return entry->agent;
  Fail(r.call, "no agent " + r.a[0]);
  return nullptr;
}

VOKFeatureImportAgent* ImportOf(StepRun& r) {
  VOKFeatureAgent* agent = AgentOf(r);
  if (!agent) return nullptr;
  // The object's real class decides, not the `import` flag stored with a scenario agent, so a
  // dialog agent passed by the host is judged in the same way.
  auto* import = dynamic_cast<VOKFeatureImportAgent*>(agent);
  if (!import) Fail(r.call, r.a[0] + " is a " + agent->IsA() + ", not an import agent");
  return import;
}

// The modifier of a pick or an acquisition (0 when none; the reader checked it).
int Modifier(const StepRun& r) {
  long modifier = 0;
  // The bounds are those of a 32-bit int, so the cast below loses nothing. The lower one is
  // written as a subtraction because 2147483648 itself does not fit a 32-bit long.
  if (r.a.size() > 2) vok::scenario::ParseInteger(r.a[2], -2147483647L - 1, 2147483647L, modifier);
  return static_cast<int>(modifier);
}

// The words an agent gives for what a step refuses: its prompt, where the
// services' decoding message goes and where an override writes its own.
// Cleared for the step, so that a reason is the step's own, and put back
// after it (a command's prompt stays the command's).
class ReasonScope {
 public:
  // The prompt is copied in the initializer list, before the body clears it; the other way round
  // the command's own words would be lost.
  explicit ReasonScope(VOKFeatureAgent& agent) : agent_(agent), prompt_(agent.GetPrompt()) {
    agent_.SetPrompt(VOKString());
  }
  // Runs on every way out, an exception included. Reason() must therefore be read while the scope
  // is alive, which is why Report() is given the scope itself.
  ~ReasonScope() { agent_.SetPrompt(prompt_); }
  ReasonScope(const ReasonScope&) = delete;
  ReasonScope& operator=(const ReasonScope&) = delete;
  std::string Reason() const { return agent_.GetPrompt().str(); }

 private:
  VOKFeatureAgent& agent_;
  VOKString prompt_;
};

// The agent's value and what the services say of it; under it the reason,
// when the step refused a path and the agent gave one.
void Report(StepRun& r, VOKFeatureAgent& agent, const char* outcome, bool decoded, const ReasonScope& reason,
            bool refusedSome) {
  r.call.outcome = outcome;
  VOKPathElement* value = agent.GetValue();
  std::string element = VOKPrtNameOf(agent.GetElementValue());
  std::string selected = value ? VOKPrtNameOf(VOKScnAgentPeek::Selected(agent, value).get()) : "none";
  int context = agent.ElementInContext(value);
  int featurized = agent.FeaturizedElement(value);
  int error = agent.AgentError();
  // Asked for when something was refused, so that words an agent writes while accepting are not
  // shown as a refusal's reason.
  const std::string why = refusedSome ? reason.Reason() : std::string();
  // The verdict compares the outcome's text, so callers must pass exactly "accepted". The context
  // goes through unsigned before it is widened: -1 becomes FFFFFFFF, where a direct conversion to
  // a 64-bit unsigned long would fill all sixteen digits.
  r.call.verdict = {true,  std::string(outcome) == "accepted", value ? VOKPrtPathText(value) : std::string(),
                    error, static_cast<unsigned long>(static_cast<unsigned>(context)), featurized, why};
  r.out << "   " << outcome << "; value " << (value ? VOKPrtPathText(value) : std::string("none"));
  if (value) r.out << " (element " << element << ", selected " << selected << ")";
  // The error is printed for steps that went through the agent's decoding, which is the pick; the
  // verdict carries it in every case.
  if (decoded) r.out << "; error " << error;
  r.out << "; context " << VOKHexText(static_cast<unsigned>(context)) << "; featurized " << featurized << '\n';
  if (!why.empty()) r.out << "   reason: " << why << '\n';
}

bool RunAgent(StepRun& r) {
  const auto& a = r.a;
  // Any other word makes a plain feature agent.
  bool import = a[1] == "import";
  // The mere presence of a third word sets the behaviour bit; its text is not looked at here.
  unsigned long bits = a.size() > 2 ? MfFunctionalFeaturization : 0;
  VOKBaseUnknown_var none;
  VOKFeatureAgent* agent = import ? new VOKFeatureImportAgent(VOKString(a[0]), nullptr, 0, bits, none, 0)
                                  : new VOKFeatureAgent(VOKString(a[0]), nullptr, 0, bits, none, 0);
  if (!agent) return Fail(r.call, "no storage for agent " + a[0]);
  // From here on the session owns the agent, and the pointer below is borrowed from it.
  r.session.AddAgent(a[0], {agent, import});
  unsigned long reportedBits = 0, reportedFlags = 0;
  VOKBaseUnknown_var object;
  // The behaviour is read back from the agent, so the report shows what the agent holds and not
  // what was asked for.
  agent->GetAgentBehavior(reportedBits, object, reportedFlags);
  r.call.outcome = agent->IsA();
  r.out << "   " << a[0] << " is a " << agent->IsA() << "; behaviour bits " << VOKHexText(reportedBits) << ", flags "
        << VOKHexText(reportedFlags) << '\n';
  return true;
}

bool RunTransform(StepRun& r) {
  VOKFeatureAgent* agent = AgentOf(r);
  if (!agent) return false;
  double c[12];
  // The word after the agent's name is the first coefficient: c[0] comes from a[1] and c[11] from
  // a[12], so the step needs thirteen arguments.
  for (int i = 0; i < 12; ++i) vok::scenario::ParseDecimal(r.a[static_cast<std::size_t>(i) + 1], c[i]);
  // A transformation that is not rigid does not fail the step; the outcome and the report line say
  // so instead.
  const bool rigid = VOKPrtServices::SetAgentTransformation(*agent, c);
  r.call.outcome = rigid ? "rigid" : "not rigid";
  r.out << "   transformation of " << r.a[0] << " set: "
        << (rigid ? "rigid" : "not rigid (a geometric import through it is refused)") << '\n';
  return true;
}

bool RunPick(StepRun& r) {
  VOKFeatureAgent* agent = AgentOf(r);
  if (!agent) return false;
  std::string picked = r.a.size() > 1 ? r.a[1] : std::string();
  // A ray pick finds its path first and then goes on like a pick by name. The origin is read from
  // a[2] to a[4] and the direction from a[5] to a[7].
  if (vok::scenario::IsRayPick(r.step)) {
    double o[3], d[3];
    for (int i = 0; i < 3; ++i) {
      vok::scenario::ParseDecimal(r.a[static_cast<std::size_t>(i) + 2], o[i]);
      vok::scenario::ParseDecimal(r.a[static_cast<std::size_t>(i) + 5], d[i]);
    }
    auto hit = vok::modeler::PickRay(r.session.Parts(), o, d);
    r.out << "   picked " << (hit ? hit->path : std::string("nothing")) << '\n';
    // A ray that meets nothing is a completed step with the outcome "nothing". The agent is not
    // asked, so the call's verdict stays unreported.
    if (!hit) {
      r.call.outcome = "nothing";
      return true;
    }
    picked = hit->path;
  }
  // A path found by the ray passes the same checks as one written in the scenario.
  VOKPathElement* path = PathTo(r, picked);
  if (!path) return false;
  VOKBaseUnknown_var heldPath = Adopted(path);
  auto* pick = new VOKPickNotification(path, Modifier(r));
  if (!pick) return Fail(r.call, "no storage for the pick");
  VOKBaseUnknown_var heldPick = Adopted(pick);
  // Opened right before the agent is asked, so that the reason can come from this decoding alone,
  // and still open when Report() reads it.
  ReasonScope reason(*agent);
  // The session stands as the activating command, and a null answer from the decoding is what
  // counts as a refusal.
  bool accepted = agent->DecodeNotification(&r.session, pick) != nullptr;
  Report(r, *agent, accepted ? "accepted" : "refused", true, reason, !accepted);
  return true;
}

// An agent step on one path (acquire, select): `take` answers whether the
// agent took the path.
template <class Take>
bool RunOnOnePath(StepRun& r, Take take) {
  VOKFeatureAgent* agent = AgentOf(r);
  if (!agent) return false;
  VOKPathElement* path = PathTo(r, r.a[1]);
  if (!path) return false;
  // Held until the function returns, because Report() still works with the agent's value after
  // `take` has run.
  VOKBaseUnknown_var held = Adopted(path);
  ReasonScope reason(*agent);
  const bool accepted = take(*agent, path);
  // The decoding flag is false: `take` calls the agent directly, with no notification, so no error
  // is printed. A refusal is reported and the step still completes.
  Report(r, *agent, accepted ? "accepted" : "refused", false, reason, !accepted);
  return true;
}

// The second word is the path, and an optional third one is the modifier.
bool RunAcquire(StepRun& r) {
  return RunOnOnePath(r, [&](VOKFeatureAgent& agent, VOKPathElement* path) {
    return agent.AcquirePath(path, Modifier(r)) != 0;
  });
}

bool RunSelect(StepRun& r) {
  // Differs from an acquisition in the agent's method and in taking no modifier.
  return RunOnOnePath(r, [](VOKFeatureAgent& agent, VOKPathElement* path) { return agent.SetValueToSelect(path) != 0; });
}

bool RunSelectList(StepRun& r) {
  const auto& a = r.a;
  VOKFeatureAgent* agent = AgentOf(r);
  if (!agent) return false;
  auto* paths = new VOKSO(0);
  if (!paths) return Fail(r.call, "no storage for the list");
  VOKBaseUnknown_var heldPaths = Adopted(paths);
  // All the paths are made before the agent is asked: if one names nothing, the step fails with
  // the agent's values untouched.
  for (std::size_t i = 1; i < a.size(); ++i) {
    VOKPathElement* path = PathTo(r, a[i]);
    if (!path) return false;
    // The reference from making the path goes at the end of each turn; after that the path depends
    // on the list.
    VOKBaseUnknown_var held = Adopted(path);
    paths->AddElement(path, 1);
  }
  ReasonScope reason(*agent);
  int count = agent->SetListOfValuesToSelect(paths);
  std::string values;
  if (VOKSO* list = agent->GetListOfValues())
    for (int i = 0; i < list->GetSize(); ++i)
      values += (i ? ", " : "") + VOKPrtPathText(dynamic_cast<VOKPathElement*>(list->GetElement(i)));
  r.out << "   " << count << " of " << a.size() - 1 << " path(s) accepted; list "
        << (values.empty() ? std::string("none") : values) << '\n';
  // One accepted path is enough for "accepted", yet a reason is asked for as soon as one was
  // refused: 2 of 3 gives an accepted verdict together with the refusal's words, if the agent gave
  // any.
  Report(r, *agent, count ? "accepted" : "refused", false, reason, count < static_cast<int>(a.size() - 1));
  // Must follow Report(), which has just stored its plain outcome in the same field.
  r.call.outcome = std::to_string(count) + " of " + std::to_string(a.size() - 1) + " accepted";
  return true;
}

bool RunAppId(StepRun& r) {
  VOKFeatureImportAgent* import = ImportOf(r);
  if (!import) return false;
  vok::scenario::Identifier id;
  vok::scenario::ParseIdentifier(r.a[1], id);
  GUID guid{id.data1, id.data2, id.data3, {}};
  // The scenario's identifier and GUID are separate types, so the last eight bytes are copied one
  // by one.
  for (int i = 0; i < 8; ++i) guid.Data4[i] = id.data4[i];
  long status = import->SetImportApplicativeId(guid);
  r.call.outcome = SUCCEEDED(status) ? "stored" : "refused";
  // Narrowed to 32 bits without a sign before it is widened for printing: a status of -1 shows as
  // FFFFFFFF also where long has 64 bits. A refused identifier is reported as an outcome and does
  // not fail the step.
  r.out << "   applicative identifier " << r.call.outcome << ", status "
        << VOKHexText(static_cast<unsigned long>(static_cast<std::uint32_t>(status))) << '\n';
  return true;
}

bool RunCreated(StepRun& r) {
  VOKFeatureImportAgent* import = ImportOf(r);
  if (!import) return false;
  VOKPathElement* path = PathTo(r, r.a[1]);
  if (!path) return false;
  VOKBaseUnknown_var held = Adopted(path);
  // Zero is an ordinary answer and completes the step; a path that names nothing has already
  // failed above.
  int created = import->HowManyElementsCreated(path);
  r.call.outcome = std::to_string(created);
  r.out << "   " << created << " element(s) created for " << r.a[1] << '\n';
  return true;
}

bool RunTree(StepRun& r) {
  VOKFeatureAgent* agent = AgentOf(r);
  if (!agent) return false;
  // Any word but "on" switches the selection off.
  if (r.a[1] == "on") agent->EnableTreeSelection();
  else agent->DisableTreeSelection();
  r.call.outcome = r.a[1];
  r.out << "   tree selection " << r.a[1] << '\n';
  return true;
}

bool RunDrop(StepRun& r) {
  // Called for its check and message: an unknown name fails here, before anything is dropped.
  if (!AgentOf(r)) return false;
  // The host's command owns this agent and the session holds no reference to it, so there is
  // nothing here to release.
  if (r.call.agent) return Fail(r.call, r.a[0] + " is a command's agent; its command destroys it");
  r.session.DropAgent(r.a[0]);
  r.call.outcome = "destroyed";
  r.out << "   agent " << r.a[0] << " destroyed\n";
  return true;
}

// Each verb's runner, from the verb table.
using Runner = bool (*)(StepRun&);
// Each line of the verb table gives one entry, its `run` column completing the function's name:
// Shape becomes &RunShape, and several verbs may share it. The table is indexed by the verb's
// value, so the order of the lines must follow the enumeration.
constexpr Runner kRunners[] = {
#define VOK_VERB(Id, name, minArgs, maxArgs, check, makes, route, run, diagram, usage) &Run##run,
#include "VOKVerbs.def"
};
// Compares the counts alone; two entries in the wrong order would still compile.
static_assert(std::size(kRunners) == vok::scenario::kVerbCount, "one runner per verb");

// The step command of the model and the selection steps: the verb's runner.
class VOKScnVerbCom final : public VOKScnStepCom {
 public:
  VOKScnVerbCom(const char* name, StepCall* call) : VOKScnStepCom(name, call) {}

 protected:
  bool Run(VOKScnSessionCom& session, StepCall& call) override {
    // May be dereferenced because MakeVerbStep refuses a call without a step.
    const Step& step = *call.step;
    StepRun r{session, call, step, step.args, session.Out()};
    // Set before the runner starts, so that a runner with a more exact outcome replaces it.
    if (vok::scenario::RouteOf(step.verb) == vok::scenario::Route::Model) call.outcome = "done";
    return kRunners[static_cast<std::size_t>(step.verb)](r);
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
    // Nothing here touches call.step, which is null for this command. Without an update the report
    // still succeeds, with a line or in silence as the call asks.
    if (!VOKPrtServices::LastUpdate(&r)) {
      if (!call.reportOnlyIfRan) out << "   no update ran\n";
      return true;
    }
    // The report is already in `r`; clearing the services' copy keeps the next report from telling
    // the same update again.
    VOKPrtServices::ClearLastUpdate();
    if (r.recomputed.empty()) {
      out << "   " << r.part << " is up to date (" << r.features << " feature(s))\n";
      return true;
    }
    std::string names;
    for (const std::string& n : r.recomputed) names += (names.empty() ? "" : ", ") + n;
    // The same list is worded by what the update did: a check names what is stale, a real run what
    // it recomputed, as in "recomputed in P: Pad.1, Hole.1 (2 of 5 feature(s))".
    out << "   " << (r.checkOnly ? "stale in " : "recomputed in ") << r.part << ": " << names << " ("
        << r.recomputed.size() << " of " << r.features << " feature(s))\n";
    for (const std::string& f : r.failed) out << "   failed: " << f << '\n';
    return true;
  }
};

// --- Factories and module ----------------------------------------------------------

void* MakeSession(void* argument) {
  auto* setup = vok::scenario::ArgumentAs<vok::scenario::SessionSetup>(argument);
  // An output is required, since Out() dereferences the pointer without a test and even the
  // destructor writes to it.
  if (!setup || !setup->out) return nullptr;
  // Converted to VOKBaseUnknown before it becomes a void pointer, because that is the type the
  // receiver casts back to. The other factories here do the same.
  return static_cast<VOKBaseUnknown*>(new VOKScnSessionCom(*setup));
}

// The step command named `Name` (the factory's own name).
template <const char* Name>
void* MakeVerbStep(void* argument) {
  // With the name as a template argument, one body serves the model and the selection factory, and
  // each instance is a plain function that the dictionary can store.
  auto* call = vok::scenario::ArgumentAs<StepCall>(argument);
  if (!call || !call->step) return nullptr;
  return static_cast<VOKBaseUnknown*>(new VOKScnVerbCom(Name, call));
}

void* MakeUpdateReport(void* argument) {
  auto* call = vok::scenario::ArgumentAs<StepCall>(argument);
  // A missing step is accepted here, unlike in MakeVerbStep, because the report reads none.
  if (!call) return nullptr;
  return static_cast<VOKBaseUnknown*>(new VOKScnUpdateReportCom(call));
}

// Declared ahead to break a circle: the module is built from the table, the table holds
// RegisterFactories, and that function returns the module.
VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactories() {
  // The names come from the shared header, which the host also uses to create the commands, so
  // both sides must keep to these constants. Registering stores functions; no command is made yet.
  VOKFillDictionary::Register(vok::scenario::kSessionFactory, &MakeSession);
  VOKFillDictionary::Register(vok::scenario::kModelFactory, &MakeVerbStep<vok::scenario::kModelFactory>);
  VOKFillDictionary::Register(vok::scenario::kSelectionFactory, &MakeVerbStep<vok::scenario::kSelectionFactory>);
  VOKFillDictionary::Register(vok::scenario::kUpdateReportFactory, &MakeUpdateReport);
  VOKFillDictionary::Register(vok::scenario::kViewFactory, &VOKScnMakeView);
  return ModuleObject();
}

const VOKOMRegistrationFunction kTable[] = {&RegisterFactories, nullptr};
// The second pointer stands at the null entry, so a registration function added to the table goes
// before it and this index moves along.
VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[1]});
VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace
