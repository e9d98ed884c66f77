#pragma once
// Temporary visualization properties of an object, shown while a command runs.
#include "VOKInterfaceDecl.h"

// The identifier of VOKIMmiTemporaryVisProperties.
extern ExportedByVOKMecModUIUseItf IID IID_VOKIMmiTemporaryVisProperties;

class ExportedByVOKMecModUIUseItf VOKIMmiTemporaryVisProperties : public VOKBaseUnknown {
  VOK_DECLARE_INTERFACE(VOKIMmiTemporaryVisProperties)

 public:
  // Shows `object` with the temporary colour `rgb` until reset.
  virtual long SetTemporaryVisProperties(VOKBaseUnknown* object, unsigned int rgb) = 0;
  // Shows `object` with its own properties again.
  virtual long ResetTemporaryVisProperties(VOKBaseUnknown* object) = 0;
};

VOK_DECLARE_HANDLE(VOKIMmiTemporaryVisProperties, ExportedByVOKMecModUIUseItf);
