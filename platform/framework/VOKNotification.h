#pragma once
// A message sent to commands about something that happened in the interaction.
#include "VOKBaseUnknown.h"
#include "VOKClassDescription.h"
#include "VOKFrameworkExport.h"
#include "VOKString.h"

class ExportedByVOKInteractiveFramework VOKNotification : public VOKBaseUnknown {
 public:
  // `kind` tells receivers what happened; a null kind is the empty text.
  explicit VOKNotification(const char* kind = "VOKNotification");
  // A new notification of the same kind.
  VOKNotification(const VOKNotification& other);
  // Takes the other's kind.
  VOKNotification& operator=(const VOKNotification& other);
  ~VOKNotification() override;

  VOK_DECLARE_CLASS_DESCRIPTION(VOKNotification)

  // What happened.
  const VOKString& GetKind() const noexcept { return kind_; }

 private:
  VOKString kind_;
};
