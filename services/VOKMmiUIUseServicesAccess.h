#pragma once
// The one way the module reaches its services: a plain component object of
// late type "VOKMmrUIUseServices", asked for one services interface.
#include "VOKMecModUIUseItfExport.h"

// The late type of the services component: what a services implementer
// registers its two interfaces for (VOKExtensions::Register).
inline constexpr char VOKMmrUIUseServicesLateType[] = "VOKMmrUIUseServices";

class VOKIMmiUseFeatureAgentServices;
class VOKIMmiUseUpdateComServices;

class ExportedByVOKMecModUIUseItf VOKMmiUIUseServicesAccess {
 public:
  // Each call makes a new component object and caches nothing. On success
  // *services holds the interface with one reference for the caller. Returns
  // E_FAIL, leaving *services untouched, when no storage is had for the
  // object; otherwise the query's own status (on failure *services is null).
  static long CreateMmiUseFeatureAgentServices(VOKIMmiUseFeatureAgentServices** services);
  // The same for the update command services.
  static long CreateMmiUseUpdateComServices(VOKIMmiUseUpdateComServices** services);

  // Nothing to assign: the object itself, unchanged.
  VOKMmiUIUseServicesAccess& operator=(const VOKMmiUIUseServicesAccess& other);
  // Nothing to assign: the object itself, unchanged.
  VOKMmiUIUseServicesAccess& operator=(VOKMmiUIUseServicesAccess&& other);
};
