#pragma once
// What the update command delegates to: its context and the update itself.
// Implemented by the component of late type "VOKMmrUIUseServices".
#include "VOKCommandMode.h"
#include "VOKInterfaceDecl.h"
#include "VOKServicesContext.h"

class VOKPrtUpdateCom;
class VOKString;

// The identifier of VOKIMmiUseUpdateComServices.
extern ExportedByVOKMecModUIUseItf IID IID_VOKIMmiUseUpdateComServices;

class ExportedByVOKMecModUIUseItf VOKIMmiUseUpdateComServices : public VOKBaseUnknown {
  VOK_DECLARE_INTERFACE(VOKIMmiUseUpdateComServices)

 public:
  // Write a new context into `context` (null before), or leave null.
  virtual long CreateUpdateContext(VOKPrtUpdateCom* command, VOKBaseUnknown_var target, int first,
                                   int second, VOKCommandMode mode, ServicesContext& context,
                                   int fourth) = 0;
  // The same for a command made by name; `name` may be null and is not kept.
  virtual long CreateUpdateContextFromName(VOKPrtUpdateCom* command, VOKString* name,
                                           ServicesContext& context) = 0;
  // Runs the update for the context (null included) with the command's two run values.
  virtual long RunUpdate(ServicesContext context, int firstRunValue, int secondRunValue) = 0;
  // Releases the context; null accepted.
  virtual long ReleaseUpdateContext(ServicesContext& context) = 0;
};

VOK_DECLARE_HANDLE(VOKIMmiUseUpdateComServices, ExportedByVOKMecModUIUseItf);
