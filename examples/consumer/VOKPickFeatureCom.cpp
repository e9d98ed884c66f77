// A command written by a command author: it lets the user pick one feature
// through a VOKFeatureAgent and then has the part updated by the module's
// update command, made by name. Here the recording services stand in for the
// modeler, so the program shows which services calls the command causes.
#include <cstdio>
#include <string>

#include "VOKCommand.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKServicesRecorder.h"

class VOKPickFeatureCom : public VOKCommand {
 public:
  VOKPickFeatureCom()
      : VOKCommand(VOKString("VOKPickFeatureCom")),
        agent_(new VOKFeatureAgent(VOKString("FeatureAgent"), nullptr, 0, 0, VOKBaseUnknown_var(), 0)) {}
  ~VOKPickFeatureCom() override {
    if (agent_) agent_->Release();
  }

  // Values the agent as if the user had picked `path`; 1 when accepted.
  int Preselect(VOKPathElement* path) { return agent_ ? agent_->SetValueToSelect(path) : 0; }
  // The feature picked, no reference.
  VOKBaseUnknown* Picked() { return agent_ ? agent_->GetElementValue() : nullptr; }

  // Has the part updated, then ends.
  VOKStatusChangeRC Activate(VOKCommand*, VOKNotification*) override {
    if (auto* update = static_cast<VOKCommand*>(
            static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName("VOKPrtUpdateCom", nullptr))))
      update->Activate(this, nullptr);  // the update command requests its own destruction
    RequestDelayedDestruction();
    return VOKStatusChangeRCCompleted;
  }

 private:
  VOKFeatureAgent* agent_;
};

int main() {
  using Op = VOKServicesRecorder::Op;
  // Not a GoogleTest program: breaches of the services contract are counted here.
  int breaches = 0;
  VOKServicesRecorder services(false, [&](const std::string& message) {
    std::printf("contract breach: %s\n", message.c_str());
    ++breaches;
  });
  services.On(Op::DecodePath).path = VOKServicesRecorder::Out::New;
  services.On(Op::ProcessPath).path = VOKServicesRecorder::Out::Given;

  auto* feature = new VOKObject("Feature", nullptr);
  auto* path = new VOKPathElement(feature);
  services.Name(path, "Pad.1");

  auto* command = new VOKPickFeatureCom;
  int accepted = command->Preselect(path);
  bool picked = command->Picked() == feature;
  command->Activate(nullptr, nullptr);
  VOKCommandManager::Drain();
  path->Release();
  feature->Release();

  for (const std::string& call : services.Log()) std::printf("%s\n", call.c_str());
  bool ok = accepted == 1 && breaches == 0 && picked && services.LiveContexts() == 0 && services.ContextErrors() == 0;
  std::printf("%s\n", ok ? "consumer: ok" : "consumer: FAILED");
  return ok ? 0 : 1;
}
