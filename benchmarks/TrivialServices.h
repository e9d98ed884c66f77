#pragma once
// Feature agent services that decide nothing: every operation that produces a
// path writes the given path back (DecodePath with the one reference its
// contract hands over), everything else leaves its out values alone. While a
// TrivialServicesRegistration lives, they answer for the late type
// "VOKMmrUIUseServices". InitValueToSelect and DecodePath also close the
// allocation attribution window (AllocationCounter.h) that the list
// valuation benchmark opens at each VOKSO::AddElement.
#include "VOKIMmiUseFeatureAgentServices.h"

namespace vok::bench {

class TrivialServicesRegistration {
 public:
  TrivialServicesRegistration();
  ~TrivialServicesRegistration();
  TrivialServicesRegistration(const TrivialServicesRegistration&) = delete;
  TrivialServicesRegistration& operator=(const TrivialServicesRegistration&) = delete;
};

// One services instance obtained the way an agent obtains its own; the caller
// owns the reference.
VOKIMmiUseFeatureAgentServices* MakeTrivialServices();

}  // namespace vok::bench
