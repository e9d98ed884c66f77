#pragma once
// A message sent to commands about something that happened in the interaction.
#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"
#include "VOKString.h"

class ExportedByVOKInteractiveFramework VOKNotification : public VOKBaseUnknown {
 public:
  // `kind` tells receivers what happened; a null kind is the empty text.
  explicit VOKNotification(const char* kind = "VOKNotification");
  VOKNotification(const VOKNotification& other);
  VOKNotification& operator=(const VOKNotification& other);
  ~VOKNotification() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;

  const VOKString& GetKind() const noexcept { return _kind; }

  static const char* ClassName();
  static const GUID& ClassId();
  static VOKMetaClass* MetaObject();

 private:
  VOKString _kind;
};
