#pragma once
// A one-shot command: when activated it has the update services run the
// update with its context, then requests its own delayed destruction.
#include "VOKBaseUnknown_var.h"
#include "VOKCommand.h"
#include "VOKMecModUIUseItfExport.h"
#include "VOKServicesContext.h"

class ExportedByVOKMecModUIUseItf VOKPrtUpdateCom : public VOKCommand {
 public:
  // By name (null by default): run values 0 and 1, command mode 3; the
  // services create the context from the name, which is neither read nor kept.
  VOKPrtUpdateCom(VOKString* name = nullptr);
  // Full form: run values `second` and `fourth`; the services create the
  // context from every argument but `third`, which the command ignores.
  VOKPrtUpdateCom(VOKBaseUnknown_var target, int first, int second, int third, VOKCommandMode mode,
                  int fourth);
  // Copies share the services; see the .cpp for who releases which context.
  VOKPrtUpdateCom(VOKPrtUpdateCom& source);
  ~VOKPrtUpdateCom() override;
  // Has the services release this command's own context, then takes the source's base, run values and services, with a null context.
  VOKPrtUpdateCom& operator=(const VOKPrtUpdateCom& source);

  // Runs the update, requests the delayed destruction, returns 0. Nothing of
  // the command is touched after the request.
  VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification* notification) override;

 private:
  int firstRunValue_;
  int secondRunValue_;
  ServicesContext context_;
  VOKBaseUnknown_var services_;
};

// Makes a command by name (`name` is a VOKString*, may be null); null when no
// storage is had. Registered in the dictionary under "VOKPrtUpdateCom".
extern "C" ExportedByVOKMecModUIUseItf void* fctCreateVOKPrtUpdateCom(void* name);
