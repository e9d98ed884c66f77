#pragma once
// A command of a command author's module, built against the installed
// package. The user picks a feature of the part being edited (dialog agent
// "Feature"; a picked body stands for its last feature) and a feature of
// another part to copy into it (dialog agent "Import"). Both agents are made
// known to the framework, so that a host can drive them by name.
//
// Activated while a feature is picked, the command has the part updated by
// the update command (made by name) and ends; activated before, it stays and
// waits for the picks. Made by name through the factory "VOKExmCopyFeatureCom",
// whose argument is the part's name (a VOKString*) or null.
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
  VOKString part_;
  VOKFeatureAgent* feature_;        // one reference of ours
  VOKFeatureImportAgent* import_;   // one reference of ours
  int updates_ = 0;
};
