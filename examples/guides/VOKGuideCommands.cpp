// The command author's guide (docs/command-authors.md) in one program: a
// command with a feature agent and an import agent, valued from a path and
// from a list of paths, the update command made by name and directly, and the
// module object that registers the command's factory at load. It runs against
// the minimal services component of examples/minimal-services (every pick
// accepted as it is) and exits 0 when every result is as the guide says and
// no object of the model is left alive.
#include <cstdio>
#include <string>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKOMModule.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPrtUpdateCom.h"
#include "VOKMinimalServices.h"
#include "VOKRuntimeProbe.h"
#include "VOKSO.h"

namespace {
bool allPassed = true;
void Expect(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  allPassed = allPassed && ok;
}
}  // namespace

// snippet-begin: construct-agents includes: VOKCommand.h VOKFeatureAgent.h VOKFeatureImportAgent.h VOKMfFunctionalFeaturization.h
// A command that lets the user pick edges to round, and a feature to import.
class VOKGuideFilletCom : public VOKCommand {
 public:
  VOKGuideFilletCom()
      : VOKCommand(VOKString("VOKGuideFilletCom")),
        edges_(new VOKFeatureAgent(VOKString("Edges"),  // the agent's name
                                   nullptr,  // second text: handed to VOKPathElementAgent as is
                                   0,        // 64-bit dialog behaviour, completed by the agent
                                   MfFunctionalFeaturization,  // behaviour bits
                                   VOKBaseUnknown_var(),       // object handle (none)
                                   0)),                        // agent flags
        source_(new VOKFeatureImportAgent(VOKString("Source"), nullptr, 0, 0,
                                          VOKBaseUnknown_var(), 0)) {}
  // The command owns one reference on each agent; releasing it destroys the
  // agent, which has the services release its context.
  ~VOKGuideFilletCom() override {
    if (source_) source_->Release();
    if (edges_) edges_->Release();
  }
  VOKGuideFilletCom(const VOKGuideFilletCom&) = delete;
  VOKGuideFilletCom& operator=(const VOKGuideFilletCom&) = delete;
  // snippet-end: construct-agents

  VOKFeatureAgent* Edges() const { return edges_; }
  VOKFeatureImportAgent* Source() const { return source_; }

  // snippet-begin: valuation includes: VOKFeatureAgent.h VOKPathElement.h VOKSO.h
  // Values the edges agent from one path, as if the user had picked it: the
  // path goes through DecodePath and ProcessPath (the services decide), and
  // the result becomes the agent's value. 1 when the agent got a value.
  int PreselectEdge(VOKPathElement* edge) { return edges_ ? edges_->SetValueToSelect(edge) : 0; }

  // Values it from several paths at once; the agent flags carry the list
  // valuation bit while the services see them. The number of paths kept.
  int PreselectEdges(VOKPathElement* first, VOKPathElement* second) {
    if (!edges_) return 0;
    auto* paths = new VOKSO;  // one reference, ours; may be null (no storage)
    if (!paths) return 0;
    paths->AddElement(first);  // the set takes its own reference on each path
    paths->AddElement(second);
    int kept = edges_->SetListOfValuesToSelect(paths);  // reads the set, keeps nothing of it
    paths->Release();
    return kept;
  }

  // The feature the agent holds: no reference for the caller; valid until
  // the agent's value changes or the agent goes.
  VOKBaseUnknown* PickedFeature() { return edges_ ? edges_->GetElementValue() : nullptr; }
  // snippet-end: valuation

  // snippet-begin: import includes: VOKFeatureImportAgent.h VOKPathElement.h
  // Hands the services the import's identifier before the pick, and asks
  // them afterwards how many elements the import created for the path.
  int ImportFrom(VOKPathElement* feature) {
    static constexpr GUID kFilletImport = {0x6B1D2A7E, 0x3C4F, 0x4E59,
                                           {0x8A, 0x10, 0x2F, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F}};
    if (!source_ || FAILED(source_->SetImportApplicativeId(kFilletImport))) return -1;
    if (!source_->SetValueToSelect(feature)) return 0;
    return source_->HowManyElementsCreated(feature);  // a count, or a negative status
  }
  // snippet-end: import

  // snippet-begin: update includes: VOKCommand.h VOKDictionary.h VOKPrtUpdateCom.h
  // Done: has the part updated, then ends. The update command made by name
  // updates the part that the services find for the name.
  VOKStatusChangeRC Activate(VOKCommand*, VOKNotification*) override {
    VOKString part("Bracket");
    if (auto* update = static_cast<VOKPrtUpdateCom*>(
            VOKFillDictionary::CreateByName("VOKPrtUpdateCom", &part))) {
      update->Activate(this, nullptr);  // runs the update, queues its own destruction
    }
    RequestDelayedDestruction();  // VOKCommandManager::Drain() releases the command
    return VOKStatusChangeRCCompleted;
  }
  // snippet-end: update

 private:
  VOKFeatureAgent* edges_;
  VOKFeatureImportAgent* source_;
};

// snippet-begin: update-direct includes: VOKCommandManager.h VOKPrtUpdateCom.h
// The full constructor: the services create the context from the target, the
// first, second and fourth integers and the mode; the update then runs with
// `second` and `fourth` (the third integer is ignored).
void UpdateDirectly(VOKBaseUnknown* feature) {
  auto* update = new VOKPrtUpdateCom(VOKBaseUnknown_var(feature), 0, 1, 0, VOKCommandModeOneShot, 0);
  if (update) update->Activate(nullptr, nullptr);  // the queue now owns our reference
  VOKCommandManager::Drain();
}
// snippet-end: update-direct

// snippet-begin: register-factory includes: VOKCommand.h VOKDictionary.h VOKOMModule.h
// The module's load-time registration: one module object, built by the
// library's static initialization from a table of registration functions,
// calls each entry once. Here the one entry registers the command's factory
// under its name, so that anyone can make it through the dictionary.
namespace {

VOKOMModule* ModuleObject();

// A factory has the form void* (*)(void*). Its argument is what the caller of
// CreateByName passes (the host: a VOKString* naming the command line's part,
// or null); its result the new object's address (one reference for the
// caller), null when no storage. Callers convert it with
// static_cast<VOKBaseUnknown*>, then dynamic_cast to the class they expect.
void* MakeFilletCom(void*) { return static_cast<VOKCommand*>(new VOKGuideFilletCom); }

VOKOMModule* RegisterFactories() {
  VOKFillDictionary::Register("VOKGuideFilletCom", &MakeFilletCom);
  return ModuleObject();
}

// Entries are walked from the first up to, not including, the trailing null.
const VOKOMRegistrationFunction kRegistrationTable[] = {&RegisterFactories, nullptr};
VOKOMModule moduleObject(VOKOMModuleInfo{&kRegistrationTable[0], &kRegistrationTable[1]});
VOKOMModule* ModuleObject() { return &moduleObject; }

}  // namespace
// snippet-end: register-factory

int main() {
  VOKProbe::EnableLedger(true);
  VOKMinimalServices::Register();
  {
    auto* feature = new VOKObject("Feature", nullptr);
    auto* edge1 = new VOKPathElement(feature);
    auto* edge2 = new VOKPathElement(feature);

    auto* command = static_cast<VOKCommand*>(VOKFillDictionary::CreateByName("VOKGuideFilletCom"));
    auto* fillet = static_cast<VOKGuideFilletCom*>(command);
    Expect(fillet != nullptr, "the factory registered at load makes the command by name");
    if (fillet) {
      Expect(fillet->PreselectEdge(edge1) == 1, "SetValueToSelect gives the agent a value");
      Expect(fillet->PickedFeature() == feature, "GetElementValue answers the picked feature");
      Expect(fillet->PreselectEdges(edge1, edge2) == 2, "SetListOfValuesToSelect keeps both paths");
      Expect(fillet->Edges()->GetListOfValues() && fillet->Edges()->GetListOfValues()->GetSize() == 2,
             "the agent's list of values holds both");
      Expect(fillet->ImportFrom(edge1) == 0, "HowManyElementsCreated answers the services' count");
      Expect(fillet->Edges()->GetDialogBehaviour() == 0x240000000000ull,
             "a dialog behaviour of 0 is completed to 0x240000000000");
      unsigned long bits = 0, flags = 0;
      VOKBaseUnknown_var object;
      fillet->Source()->GetAgentBehavior(bits, object, flags);
      Expect((flags & VOKFeatureAgent::ImportModeBit) != 0, "the import agent's context is in import mode");
      fillet->Activate(nullptr, nullptr);
    }
    VOKCommandManager::Drain();
    UpdateDirectly(feature);

    edge2->Release();
    edge1->Release();
    feature->Release();
    VOKMinimalServices::Counts counts = VOKMinimalServices::GetCounts();
    Expect(counts.updatesRun == 2, "both update commands ran");
    Expect(counts.contextsMade == 4 && counts.contextsReleased == 4,
           "four contexts (two agents, two update commands) made and released");
  }
  VOKMinimalServices::Unregister();
  Expect(VOKProbe::LiveCount() == 0, "no object of the model is left alive");
  std::printf("objects alive: %zu\n", VOKProbe::LiveCount());
  return allPassed ? 0 : 1;
}
