#pragma once
// The one way the module reaches its services: a plain component object of
// late type "VOKMmrUIUseServices", asked for one services interface.
#include "VOKMecModUIUseItfExport.h"

class VOKIMmiUseFeatureAgentServices;
class VOKIMmiUseUpdateComServices;

class ExportedByVOKMecModUIUseItf VOKMmiUIUseServicesAccess {
 public:
  // Each call makes a new component object and caches nothing. On success
  // *services holds the interface with one reference for the caller. Returns
  // E_FAIL, leaving *services untouched, when no storage is had for the
  // object; otherwise the query's own status (on failure *services is null).
  static long CreateMmiUseFeatureAgentServices(VOKIMmiUseFeatureAgentServices** services);
  static long CreateMmiUseUpdateComServices(VOKIMmiUseUpdateComServices** services);

  VOKMmiUIUseServicesAccess& operator=(const VOKMmiUIUseServicesAccess& other);
  VOKMmiUIUseServicesAccess& operator=(VOKMmiUIUseServicesAccess&& other);
};
