#pragma once
// The user picked something: the path to it and the keys held while picking.
#include "VOKClassDescription.h"
#include "VOKFrameworkExport.h"
#include "VOKNotification.h"

class VOKPathElement;

class ExportedByVOKInteractiveFramework VOKPickNotification : public VOKNotification {
 public:
  // Holds its own reference on `path` (which may be null) until destroyed.
  explicit VOKPickNotification(VOKPathElement* path, int modifier = 0);
  // The same path (referenced once more) and modifier.
  VOKPickNotification(const VOKPickNotification& other);
  // Takes the other's path (referenced) and modifier, drops its own path.
  VOKPickNotification& operator=(const VOKPickNotification& other);
  ~VOKPickNotification() override;

  VOK_DECLARE_CLASS_DESCRIPTION(VOKPickNotification)

  // No reference for the caller.
  VOKPathElement* GetPath() const noexcept { return path_; }
  // The keys held while picking.
  int GetModifier() const noexcept { return modifier_; }

 private:
  VOKPathElement* path_;
  int modifier_;
};
