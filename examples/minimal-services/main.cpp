// Runs the minimal services against the module: a feature agent valued from a
// path, an import agent, the update command made by name. Exits 0 when each
// step answers as the services decided and no object of the model is left.
#include <cstdio>

#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMinimalServices.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRuntimeProbe.h"

namespace {
// Failed checks only add up here; the run goes on, and main turns a nonzero total into exit code
// 1.
int failures = 0;
void Expect(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}
}  // namespace

int main() {
  VOKProbe::EnableLedger(true);
  // Registering zeroes the counters and must come before the first agent, whose constructor
  // already asks the services for a context.
  VOKMinimalServices::Register();
  {
    auto* feature = new VOKObject("Feature", nullptr);
    auto* path = new VOKPathElement(feature);

    auto* agent = new VOKFeatureAgent(VOKString("Features"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    Expect(agent->SetValueToSelect(path) == 1, "the agent is valued from a path");
    Expect(agent->GetElementValue() == feature, "its element is the path's leaf");
    // Pointer equality holds because DecodePath and ProcessPath both hand back the path they were
    // given.
    Expect(agent->GetValue() == path, "the accepted path is the agent's value");

    auto* importer = new VOKFeatureImportAgent(VOKString("Import"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
    // Zero at the start, so the bit checked below can only come from the call.
    unsigned long bits = 1, flags = 0;
    VOKBaseUnknown_var object;
    importer->GetAgentBehavior(bits, object, flags);
    Expect(flags == VOKFeatureAgent::ImportModeBit, "the import agent's context is in import mode");
    Expect(importer->HowManyElementsCreated(path) == 0, "nothing was imported");

    // No Release follows for this command, yet the final live count expects it gone once the queue
    // is drained.
    auto* update = static_cast<VOKPrtUpdateCom*>(VOKFillDictionary::CreateByName("VOKPrtUpdateCom"));
    Expect(update != nullptr, "the update command is made by name");
    if (update) update->Activate(nullptr, nullptr);
    VOKCommandManager::Drain();

    importer->Release();
    agent->Release();
    path->Release();
    feature->Release();
  }
  VOKMinimalServices::Counts counts = VOKMinimalServices::GetCounts();
  Expect(counts.updatesRun == 1, "the update ran once");
  // Three contexts: feature agent, import agent and update command. The counts are read after the
  // block, when the agents have been released.
  Expect(counts.contextsMade == 3 && counts.contextsReleased == 3, "three contexts made and released");
  // Comes after the releases, since contexts are given back through the registered services.
  VOKMinimalServices::Unregister();
  Expect(VOKProbe::LiveCount() == 0, "no object of the model is left alive");
  std::printf("objects alive: %zu\n", VOKProbe::LiveCount());
  return failures == 0 ? 0 : 1;
}
