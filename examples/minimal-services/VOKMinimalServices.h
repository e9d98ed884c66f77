#pragma once
// The smallest services component that keeps the contract of both services
// interfaces: every pick is accepted as it is, nothing is imported, the update
// does nothing but count its runs. A starting point for a services
// implementer (docs/services-implementers.md).

namespace VOKMinimalServices {

// Registers both services interfaces for the late type "VOKMmrUIUseServices";
// from then on the module's agents and update commands reach these services.
void Register();
// Removes them again; the module then finds no services.
void Unregister();

// What the services have seen since Register().
struct Counts {
  int contextsMade = 0;
  int contextsReleased = 0;
  int updatesRun = 0;
};
Counts GetCounts();

}  // namespace VOKMinimalServices
