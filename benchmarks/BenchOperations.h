#pragma once
// The measured operations of the forwarding and list benchmarks, each one
// call (or one list valuation) on the shared environment. The wall-clock
// benchmarks time them in their loops; the instruction-count mode of
// vok_bench (BenchMain.cpp) runs the same bodies under callgrind.
#include "BenchSupport.h"

namespace vok::bench {

struct Subjects {
  VOKFeatureAgent* agent;
  VOKIMmiUseFeatureAgentServices* services;  // a services instance of our own
  VOKPathElement* path;
};

inline Subjects GetSubjects() {
  Environment& e = Environment::Get();
  return {Opaque(e.agent), Opaque(e.cached), Opaque(e.path)};
}

// --- The agent's forwarding calls (each makes a fresh services handle) ----------

inline void ForwardCheckPath(const Subjects& s) { Use(s.agent->CheckPath(s.path, 0)); }
inline void ForwardProcessPath(const Subjects& s) { Use(s.agent->ProcessPath(s.path, 0)); }
inline void ForwardElementInContext(const Subjects& s) { Use(s.agent->ElementInContext(s.path)); }
inline void ForwardSetValueToSelect(const Subjects& s) { Use(s.agent->SetValueToSelect(s.path)); }

// --- The same services calls through the cached pointer -------------------------

inline void CachedCheckPath(const Subjects& s) {
  VOKPathElement* result = nullptr;
  s.services->CheckPath(nullptr, s.path, 0, result);
  Use(result);
}

inline void CachedProcessPath(const Subjects& s) {
  VOKPathElement* result = nullptr;
  s.services->ProcessPath(nullptr, s.path, 0, result);
  Use(result);
}

inline void CachedElementInContext(const Subjects& s) {
  int value = 0;
  s.services->ElementInContext(s.path, value);
  Use(value);
}

// The valuation written with the cached pointer: the same services calls, the
// same text and modifier, the same SetValue on the agent, the same releases.
inline void CachedSetValueToSelect(const Subjects& s) {
  s.services->InitValueToSelect(nullptr);
  VOKString text;
  int modifier = -1;
  VOKPathElement* decoded = nullptr;
  s.services->DecodePath(nullptr, s.path, text, &modifier, decoded);
  int result = 0;
  if (decoded) {
    VOKPathElement* processed = nullptr;
    s.services->ProcessPath(nullptr, decoded, modifier, processed);
    if (processed) {
      s.agent->SetValue(processed);
      result = 1;
      if (processed != decoded) processed->Release();
    }
    decoded->Release();
  }
  Use(result);
}

// --- The design's floor: the services reached as a forwarding call must reach
// them (a query, which takes one reference), the call, and the release --------

template <class Call>
inline void ThroughQuery(const Subjects& s, Call call) {
  void* found = nullptr;
  s.services->QueryInterface(IID_VOKIMmiUseFeatureAgentServices, &found);
  if (auto* services = static_cast<VOKIMmiUseFeatureAgentServices*>(found)) {
    call(services);
    services->Release();
  }
}

inline void FloorCheckPath(const Subjects& s) {
  VOKPathElement* result = nullptr;
  ThroughQuery(s, [&](VOKIMmiUseFeatureAgentServices* services) {
    services->CheckPath(nullptr, s.path, 0, result);
  });
  Use(result);
}

inline void FloorProcessPath(const Subjects& s) {
  VOKPathElement* result = nullptr;
  ThroughQuery(s, [&](VOKIMmiUseFeatureAgentServices* services) {
    services->ProcessPath(nullptr, s.path, 0, result);
  });
  Use(result);
}

inline void FloorElementInContext(const Subjects& s) {
  int value = 0;
  ThroughQuery(s, [&](VOKIMmiUseFeatureAgentServices* services) {
    services->ElementInContext(s.path, value);
  });
  Use(value);
}

// The floor reached the way an agent's operation is: through a virtual call
// into a function of its own that does the query, the call and the release.
// Context only: it shows what the agent's own call costs on top of the floor.
struct VirtualFloor {
  virtual ~VirtualFloor() = default;
  virtual VOKPathElement* CheckPath(const Subjects& s) const;
};
VirtualFloor* MakeVirtualFloor();  // one, made at first call, never destroyed

inline void VirtualFloorCheckPath(const Subjects& s, const VirtualFloor* floor) {
  Use(Opaque(floor)->CheckPath(s));
}

// The floor of SetValueToSelect as a valuation must run: one query and
// release for the valuation (InitValueToSelect), one for DecodePath and one
// for ProcessPath (each hook makes its own handle), the calls, and the value
// handed to the agent.
inline void FloorSetValueToSelect(const Subjects& s) {
  int result = 0;
  ThroughQuery(s, [&](VOKIMmiUseFeatureAgentServices* valuation) {
    valuation->InitValueToSelect(nullptr);
    VOKString text;
    int modifier = -1;
    VOKPathElement* decoded = nullptr;
    ThroughQuery(s, [&](VOKIMmiUseFeatureAgentServices* services) {
      services->DecodePath(nullptr, s.path, text, &modifier, decoded);
    });
    if (!decoded) return;
    VOKPathElement* processed = nullptr;
    ThroughQuery(s, [&](VOKIMmiUseFeatureAgentServices* services) {
      services->ProcessPath(nullptr, decoded, modifier, processed);
    });
    if (processed) {
      s.agent->SetValue(processed);
      result = 1;
      if (processed != decoded) processed->Release();
    }
    decoded->Release();
  });
  Use(result);
}

// --- List valuation --------------------------------------------------------------

inline void ListValuation(VOKFeatureAgent* agent, VOKSO* paths) {
  Use(agent->SetListOfValuesToSelect(paths));
}

}  // namespace vok::bench
