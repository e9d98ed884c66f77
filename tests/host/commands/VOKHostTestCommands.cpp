// A command author's module as the host's tests load it with --module: its
// module object registers command factories by name, as any user module
// would. Each factory takes what `command <factory> [<part>]` hands it (a
// VOKString* with the part's name, or null).
#include <stdexcept>
#include <string>
#include <string_view>

#include "VOKCommand.h"
#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKOMModule.h"
#include "VOKPathElement.h"
#include "VOKSO.h"

namespace {

// Stays alive after its activation; owns a feature agent "feat" and an
// import agent "imp", made known to the framework as its dialog agents.
class VOKTstPickCom final : public VOKCommand {
 public:
  VOKTstPickCom() : VOKCommand(VOKString("VOKTstPickCom"), VOKCommandModeShared) {
    VOKBaseUnknown_var none;
    VOKFeatureAgent* feat = new VOKFeatureAgent(VOKString("feat"), nullptr, 0, 0, none, 0);
    AddDialogAgent(feat);
    feat->Release();
    VOKFeatureAgent* imp = new VOKFeatureImportAgent(VOKString("imp"), nullptr, 0, 0, none, 0);
    AddDialogAgent(imp);
    imp->Release();
  }
};

// Stays alive; its agent "face" takes faces only, and gives its own words
// for anything else (the reason the host prints).
class VOKTstFaceAgent final : public VOKFeatureAgent {
 public:
  VOKTstFaceAgent() : VOKFeatureAgent(VOKString("face"), nullptr, 0, 0, VOKBaseUnknown_var(), 0) {}
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override {
    return Face(path) ? VOKFeatureAgent::CheckPath(path, modifier) : nullptr;
  }
  VOKPathElement* ProcessPath(VOKPathElement* path, int modifier) override {
    return Face(path) ? VOKFeatureAgent::ProcessPath(path, modifier) : nullptr;
  }

 private:
  bool Face(VOKPathElement* path) {
    const char* leaf = path && path->GetLeaf() ? path->GetLeaf()->IsA() : nullptr;
    if (leaf && std::string_view(leaf) == "VOKPrtFace") return true;
    SetPrompt(VOKString(std::string("a face will do, not a ") + (leaf ? leaf : "null")));
    return false;
  }
};

class VOKTstFaceCom final : public VOKCommand {
 public:
  VOKTstFaceCom() : VOKCommand(VOKString("VOKTstFaceCom"), VOKCommandModeShared) {
    VOKFeatureAgent* face = new VOKTstFaceAgent;
    AddDialogAgent(face);
    face->Release();
  }
};

// A one-shot: ends as soon as it is activated.
class VOKTstOnceCom final : public VOKCommand {
 public:
  VOKTstOnceCom() : VOKCommand(VOKString("VOKTstOnceCom"), VOKCommandModeOneShot) {}
  VOKStatusChangeRC Activate(VOKCommand*, VOKNotification*) override {
    RequestDelayedDestruction();
    return VOKStatusChangeRCCompleted;
  }
};

// A one-shot that makes the update command by name for the part it was
// given, activates it, and ends: a command made by another command.
class VOKTstUpdateCom final : public VOKCommand {
 public:
  explicit VOKTstUpdateCom(const VOKString* part)
      : VOKCommand(VOKString("VOKTstUpdateCom"), VOKCommandModeOneShot), part_(part ? *part : VOKString("")) {}
  VOKStatusChangeRC Activate(VOKCommand*, VOKNotification*) override {
    VOKStatusChangeRC rc = VOKStatusChangeRCAborted;
    void* made = VOKFillDictionary::CreateByName("VOKPrtUpdateCom", &part_);
    if (auto* update = dynamic_cast<VOKCommand*>(static_cast<VOKBaseUnknown*>(made))) {
      // The update requests its own delayed destruction, taking over the
      // factory's reference.
      rc = update->Activate(this, nullptr);
    }
    RequestDelayedDestruction();
    return rc;
  }

 private:
  VOKString part_;
};

// Its activation throws.
class VOKTstThrowCom final : public VOKCommand {
 public:
  VOKTstThrowCom() : VOKCommand(VOKString("VOKTstThrowCom"), VOKCommandModeShared) {}
  VOKStatusChangeRC Activate(VOKCommand*, VOKNotification*) override { throw std::runtime_error("boom"); }
};

template <class Com>
void* Make(void*) {
  return static_cast<VOKBaseUnknown*>(new Com);
}
void* MakeNothing(void*) { return nullptr; }
void* MakeUpdate(void* part) {
  return static_cast<VOKBaseUnknown*>(new VOKTstUpdateCom(static_cast<const VOKString*>(part)));
}
void* MakeASet(void*) { return static_cast<VOKBaseUnknown*>(new VOKSO(0)); }

VOKOMModule* ModuleObject();

VOKOMModule* RegisterFactories() {
  VOKFillDictionary::Register("VOKTstPickCom", &Make<VOKTstPickCom>);
  VOKFillDictionary::Register("VOKTstOnceCom", &Make<VOKTstOnceCom>);
  VOKFillDictionary::Register("VOKTstFaceCom", &Make<VOKTstFaceCom>);
  VOKFillDictionary::Register("VOKTstThrowCom", &Make<VOKTstThrowCom>);
  VOKFillDictionary::Register("VOKTstNothingCom", &MakeNothing);
  VOKFillDictionary::Register("VOKTstSetCom", &MakeASet);
  VOKFillDictionary::Register("VOKTstUpdateCom", &MakeUpdate);
  return ModuleObject();
}

const VOKOMRegistrationFunction kTable[] = {&RegisterFactories, nullptr};
VOKOMModule g_module(VOKOMModuleInfo{&kTable[0], &kTable[1]});
VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace
