/*
 * Ties two dialog agents to a single part update. The constructor makes both agents and hands them
 * to the framework; Activate then reads the feature agent's value to choose between waiting and
 * updating. The import agent's value has no say in that choice: CopiedElements reads it, to ask
 * about the path it holds.
 */
#include "VOKExmCopyFeatureCom.h"

#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKPathElement.h"

VOKExmCopyFeatureCom::VOKExmCopyFeatureCom(const VOKString* part)
    : VOKCommand(VOKString(kFactory)),
      part_(part ? *part : VOKString()),
      feature_(new VOKFeatureAgent(VOKString(kFeatureAgent), nullptr, 0, MfFunctionalFeaturization,
                                   VOKBaseUnknown_var(), 0)),
      import_(new VOKFeatureImportAgent(VOKString(kImportAgent), nullptr, 0, 0, VOKBaseUnknown_var(), 0)) {
  // The framework takes its own reference on each and drops it when this
  // command is destroyed.
  AddDialogAgent(feature_);
  AddDialogAgent(import_);
}

VOKExmCopyFeatureCom::~VOKExmCopyFeatureCom() {
  if (import_) import_->Release();
  if (feature_) feature_->Release();
}

VOKStatusChangeRC VOKExmCopyFeatureCom::Activate(VOKCommand*, VOKNotification*) {
  if (!PickedFeature()) return VOKStatusChangeRCCompleted;  // wait for the picks
  // A null part_ is passed on as a null argument, so the services get no name rather than a
  // pointer to a null string.
  auto* made = static_cast<VOKBaseUnknown*>(
      VOKFillDictionary::CreateByName("VOKPrtUpdateCom", part_.IsNull() ? nullptr : &part_));
  if (auto* update = dynamic_cast<VOKCommand*>(made)) {
    update->Activate(this, nullptr);  // it requests its own destruction, taking our reference
    ++updates_;
  } else if (made) {
    // An object that is not a VOKCommand cannot be activated and so never queues its own
    // destruction; its reference is dropped here.
    made->Release();
  }
  RequestDelayedDestruction();
  return VOKStatusChangeRCCompleted;
}

VOKBaseUnknown* VOKExmCopyFeatureCom::PickedFeature() {
  return feature_ ? feature_->GetElementValue() : nullptr;
}

int VOKExmCopyFeatureCom::CopiedElements() {
  if (!import_) return 0;
  VOKPathElement* source = import_->GetValue();
  return source ? import_->HowManyElementsCreated(source) : 0;
}
