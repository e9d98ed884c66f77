#include "VOKNotification.h"

#include "VOKFrameworkPrivate.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"

VOK_FW_IMPLEMENT_CLASS(VOKNotification, VOKBaseUnknown)
VOK_FW_IMPLEMENT_CLASS(VOKPickNotification, VOKNotification)

VOKNotification::VOKNotification(const char* kind) : _kind(kind) {}
VOKNotification::VOKNotification(const VOKNotification& other) : VOKBaseUnknown(other), _kind(other._kind) {}
VOKNotification& VOKNotification::operator=(const VOKNotification& other) {
  VOKBaseUnknown::operator=(other);
  _kind = other._kind;
  return *this;
}
VOKNotification::~VOKNotification() = default;

VOKPickNotification::VOKPickNotification(VOKPathElement* path, int modifier)
    : VOKNotification("VOKPickNotification"), _path(path), _modifier(modifier) {
  if (_path) _path->AddRef();
}

VOKPickNotification::VOKPickNotification(const VOKPickNotification& other)
    : VOKNotification(other), _path(other._path), _modifier(other._modifier) {
  if (_path) _path->AddRef();
}

VOKPickNotification& VOKPickNotification::operator=(const VOKPickNotification& other) {
  VOKNotification::operator=(other);
  if (other._path) other._path->AddRef();  // first: other may hold our last reference
  if (_path) _path->Release();
  _path = other._path;
  _modifier = other._modifier;
  return *this;
}

VOKPickNotification::~VOKPickNotification() {
  if (_path) _path->Release();
}
