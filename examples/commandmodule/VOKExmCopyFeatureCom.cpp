#include "VOKExmCopyFeatureCom.h"

#include "VOKDictionary.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMfFunctionalFeaturization.h"
#include "VOKPathElement.h"
#include "VOKPathElementAgent.h"

VOKExmCopyFeatureCom::VOKExmCopyFeatureCom(const VOKString* part)
    : VOKCommand(VOKString(kFactory)),
      part_(part ? *part : VOKString()),
      feature_(new VOKFeatureAgent(VOKString(kFeatureAgent), nullptr, 0, MfFunctionalFeaturization,
                                   VOKBaseUnknown_var(), 0)),
      import_(new VOKFeatureImportAgent(VOKString(kImportAgent), nullptr, 0, 0, VOKBaseUnknown_var(), 0)) {
  // The framework takes its own reference on each and drops it when this
  // command is destroyed.
  // snippet-begin: listen includes: VOKPathElementAgent.h
  AddDialogAgent(feature_);
  AddDialogAgent(import_);
  // The framework tells the command when the feature agent gets a value, from
  // a pick or a valuation; the callback runs inside it.
  if (feature_) AddCallback(feature_, VOKAgentValuedEvent, &FeatureValued);
  // snippet-end: listen
}

VOKExmCopyFeatureCom::~VOKExmCopyFeatureCom() {
  if (import_) import_->Release();
  if (feature_) feature_->Release();
}

// snippet-begin: valued includes: VOKDictionary.h VOKExmCopyFeatureCom.h
VOKStatusChangeRC VOKExmCopyFeatureCom::Activate(VOKCommand*, VOKNotification*) {
  // Nothing picked yet: the command stays alive, waiting for the picks.
  activated_ = true;
  if (PickedFeature()) Finish();
  return VOKStatusChangeRCCompleted;
}

void VOKExmCopyFeatureCom::FeatureValued(VOKEventSubscriber* self, VOKBaseUnknown*, const char*, void* value,
                                         void*) {
  auto* command = static_cast<VOKExmCopyFeatureCom*>(self);
  if (value && command->activated_) command->Finish();  // null: the value was cleared
}

void VOKExmCopyFeatureCom::Finish() {
  if (IsLogicallyDead() || !PickedFeature()) return;
  auto* made = static_cast<VOKBaseUnknown*>(
      VOKFillDictionary::CreateByName("VOKPrtUpdateCom", part_.IsNull() ? nullptr : &part_));
  if (auto* update = dynamic_cast<VOKCommand*>(made)) {
    update->Activate(this, nullptr);  // it requests its own destruction, taking our reference
    ++updates_;
  } else if (made) {
    made->Release();
  }
  // Ends the command; inside a pick the destruction waits for the next Drain.
  RequestDelayedDestruction();
}
// snippet-end: valued

VOKBaseUnknown* VOKExmCopyFeatureCom::PickedFeature() {
  return feature_ ? feature_->GetElementValue() : nullptr;
}

int VOKExmCopyFeatureCom::CopiedElements() {
  if (!import_) return 0;
  VOKPathElement* source = import_->GetValue();
  return source ? import_->HowManyElementsCreated(source) : 0;
}
