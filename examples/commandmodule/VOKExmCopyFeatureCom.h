#pragma once
// A command of a command author's module, built against the installed
// package. The user picks a feature of the part being edited (dialog agent
// "Feature"; a picked body stands for its last feature) and a feature of
// another part to copy into it (dialog agent "Import"). Both agents are made
// known to the framework, so that a host can drive them by name.
//
// Once a feature is picked, the command has the part updated by the update
// command (made by name) and ends: when it is activated with a feature picked
// already, or later, inside the pick that values its "Feature" agent (it
// hears of it through the framework's VOKAgentValuedEvent). Activated before,
// it stays and waits for the picks; pick the feature to import first. Picks
// before its activation only value the agents. Made by
// name through the factory "VOKExmCopyFeatureCom", whose argument is the
// part's name (a VOKString*) or null.
#include "VOKCommand.h"
#include "VOKString.h"

class VOKFeatureAgent;
class VOKFeatureImportAgent;

class VOKExmCopyFeatureCom : public VOKCommand {
 public:
  static constexpr const char kFactory[] = "VOKExmCopyFeatureCom";
  static constexpr const char kFeatureAgent[] = "Feature";
  static constexpr const char kImportAgent[] = "Import";

  explicit VOKExmCopyFeatureCom(const VOKString* part = nullptr);
  ~VOKExmCopyFeatureCom() override;
  VOKExmCopyFeatureCom(const VOKExmCopyFeatureCom&) = delete;
  VOKExmCopyFeatureCom& operator=(const VOKExmCopyFeatureCom&) = delete;

  VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification* notification) override;

  // The agents (no reference for the caller).
  VOKFeatureAgent* FeatureAgent() const { return feature_; }
  VOKFeatureImportAgent* ImportAgent() const { return import_; }
  // The feature picked (no reference), or null.
  VOKBaseUnknown* PickedFeature();
  // How many elements the import made for the path its agent holds, or a
  // negative status when it cannot tell (nothing picked: 0).
  int CopiedElements();
  // Updates this command had run.
  int Updates() const { return updates_; }

 private:
  // Has the part updated and ends the command (once).
  void Finish();
  // The framework's callback: the "Feature" agent got a value.
  static void FeatureValued(VOKEventSubscriber* self, VOKBaseUnknown* agent, const char* event, void* value,
                            void* clientData);

  VOKString part_;
  VOKFeatureAgent* feature_;        // one reference of ours
  VOKFeatureImportAgent* import_;   // one reference of ours
  int updates_ = 0;
  bool activated_ = false;  // picks before the activation only store their value
};
