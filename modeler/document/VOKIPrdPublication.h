#pragma once
// Offered by an element of a part that is published: made known under a name
// so that other parts and commands can refer to it. Its meta-class is entered
// in the dictionary when the modeler is loaded, which is what lets a path find
// published elements by the interface's name ("VOKIPrdPublication").
#include "VOKBaseUnknown.h"
#include "VOKPartModelerExport.h"

extern "C" ExportedByVOKPartModeler IID IID_VOKIPrdPublication;

class ExportedByVOKPartModeler VOKIPrdPublication : public VOKBaseUnknown {
 public:
  // The name under which the element is published.
  virtual const char* GetPublishedName() const = 0;

  ~VOKIPrdPublication() override;

  static const GUID& ClassId();
  static const char* ClassName();
  // Made at first need under the runtime lock, entered in the dictionary.
  static VOKMetaClass* MetaObject();

 protected:
  VOKIPrdPublication() = default;
  VOKIPrdPublication(const VOKIPrdPublication& other) : VOKBaseUnknown(other) {}
  VOKIPrdPublication& operator=(const VOKIPrdPublication& other) {
    VOKBaseUnknown::operator=(other);
    return *this;
  }
};
