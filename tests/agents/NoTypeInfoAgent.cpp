// Built with -fno-rtti; includes nothing of the tests' own.
#include "NoTypeInfoAgent.h"

#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"

namespace vok::test {
namespace {

class NoTypeInfoAgent final : public VOKFeatureAgent {
 public:
  NoTypeInfoAgent() : VOKFeatureAgent(VOKString("NoTypeInfo"), nullptr, 0, 0, VOKBaseUnknown_var(), 0) {}
  int decodes = 0;

 protected:
  // The call is counted and then passed to the base class, so the valuation's result is the usual
  // one.
  VOKPathElement* DecodePath(VOKPathElement* path, VOKString& text, int* modifier) override {
    ++decodes;
    return VOKFeatureAgent::DecodePath(path, text, modifier);
  }
};

}  // namespace

NoTypeInfoRun RunNoTypeInfoAgent(VOKPathElement* path, VOKSO* paths) {
  NoTypeInfoRun run;
  auto* agent = new NoTypeInfoAgent();
  run.single = agent->SetValueToSelect(path);
  run.decodesAfterSingle = agent->decodes;
  run.valueIsPath = agent->GetValue() == path;
  run.list = agent->SetListOfValuesToSelect(paths);
  run.decodesAfterList = agent->decodes;
  // Bound by reference, since a copied handle would add a reference of its own to the count read
  // next.
  const VOKBaseUnknown_var& services = VOKFeatureAgentAccess::Services(*agent);
  run.servicesRefs = services ? services->GetRefCount() : 0;
  // The counters and the services count live with the agent, so they must be read before this
  // release.
  agent->Release();
  return run;
}

}  // namespace vok::test
