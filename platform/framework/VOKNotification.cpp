/*
 * Implements a notification that carries a text kind, and a pick notification that adds a counted
 * path and a modifier. The path is a raw pointer, so the pick class's constructors, assignment and
 * destructor must balance AddRef and Release by hand. A null path is accepted and skips the
 * counting.
 */
#include "VOKNotification.h"

#include <utility>

#include "VOKRef.h"
#include "internal/VOKFrameworkPrivate.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"

VOK_FW_IMPLEMENT_CLASS(VOKNotification, VOKBaseUnknown)
VOK_FW_IMPLEMENT_CLASS(VOKPickNotification, VOKNotification)

VOKNotification::VOKNotification(const char* kind) : kind_(kind) {}
VOKNotification::VOKNotification(const VOKNotification& other) : VOKBaseUnknown(other), kind_(other.kind_) {}
VOKNotification& VOKNotification::operator=(const VOKNotification& other) {
  VOKBaseUnknown::operator=(other);
  kind_ = other.kind_;
  return *this;
}
VOKNotification::~VOKNotification() = default;

VOKPickNotification::VOKPickNotification(VOKPathElement* path, int modifier)
    : VOKNotification("VOKPickNotification"), path_(path), modifier_(modifier) {
  if (path_) path_->AddRef();
}

VOKPickNotification::VOKPickNotification(const VOKPickNotification& other)
    : VOKNotification(other), path_(other.path_), modifier_(other.modifier_) {
  if (path_) path_->AddRef();
}

VOKPickNotification& VOKPickNotification::operator=(const VOKPickNotification& other) {
  VOKNotification::operator=(other);
  VOKRef<VOKPathElement> taken(other.path_);  // first: other may hold our last reference
  // The member already holds the new path when the old one is released, so code run by that
  // release finds no stale pointer here.
  VOKRef<VOKPathElement>::Adopt(std::exchange(path_, taken.Detach())).Reset();
  modifier_ = other.modifier_;
  return *this;
}

VOKPickNotification::~VOKPickNotification() {
  if (path_) path_->Release();
}
