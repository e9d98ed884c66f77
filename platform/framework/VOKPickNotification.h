#pragma once
// The user picked something: the path to it and the keys held while picking.
#include "VOKFrameworkExport.h"
#include "VOKNotification.h"

class VOKPathElement;

class ExportedByVOKInteractiveFramework VOKPickNotification : public VOKNotification {
 public:
  // Holds its own reference on `path` (which may be null) until destroyed.
  explicit VOKPickNotification(VOKPathElement* path, int modifier = 0);
  VOKPickNotification(const VOKPickNotification& other);
  VOKPickNotification& operator=(const VOKPickNotification& other);
  ~VOKPickNotification() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;

  // No reference for the caller.
  VOKPathElement* GetPath() const noexcept { return _path; }
  int GetModifier() const noexcept { return _modifier; }

  static const char* ClassName();
  static const GUID& ClassId();
  static VOKMetaClass* MetaObject();

 private:
  VOKPathElement* _path;
  int _modifier;
};
