// The agent's forwarding operations on the trivial services, each against
// the same services calls made through a cached interface pointer. Every
// forwarding call makes a fresh services handle (query, AddRef, Release);
// the baselines keep one pointer for the whole run.
#include "BenchSupport.h"

namespace vokbench {
namespace {

struct Subjects {
  VOKFeatureAgent* agent;
  VOKIMmiUseFeatureAgentServices* services;
  VOKPathElement* path;
};

Subjects Get() {
  Environment& e = Environment::Get();
  return {Opaque(e.agent), Opaque(e.cached), Opaque(e.path)};
}

void BM_ForwardCheckPath(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] { Use(s.agent->CheckPath(s.path, 0)); });
  locks.Report(state);
}
BENCHMARK(BM_ForwardCheckPath);

void BM_CachedCheckPath(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] {
    VOKPathElement* result = nullptr;
    s.services->CheckPath(nullptr, s.path, 0, result);
    Use(result);
  });
  locks.Report(state);
}
BENCHMARK(BM_CachedCheckPath);

void BM_ForwardProcessPath(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] { Use(s.agent->ProcessPath(s.path, 0)); });
  locks.Report(state);
}
BENCHMARK(BM_ForwardProcessPath);

void BM_CachedProcessPath(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] {
    VOKPathElement* result = nullptr;
    s.services->ProcessPath(nullptr, s.path, 0, result);
    Use(result);
  });
  locks.Report(state);
}
BENCHMARK(BM_CachedProcessPath);

void BM_ForwardElementInContext(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] { Use(s.agent->ElementInContext(s.path)); });
  locks.Report(state);
}
BENCHMARK(BM_ForwardElementInContext);

void BM_CachedElementInContext(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] {
    int value = 0;
    s.services->ElementInContext(s.path, value);
    Use(value);
  });
  locks.Report(state);
}
BENCHMARK(BM_CachedElementInContext);

void BM_ForwardSetValueToSelect(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] { Use(s.agent->SetValueToSelect(s.path)); });
  locks.Report(state);
}
BENCHMARK(BM_ForwardSetValueToSelect);

// The same valuation written with the cached pointer: the same services
// calls, the same text and modifier, the same SetValue on the agent and the
// same releases.
void BM_CachedSetValueToSelect(benchmark::State& state) {
  Subjects s = Get();
  LockCounter locks;
  TimedLoop(state, 1, [&s] {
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
  });
  locks.Report(state);
}
BENCHMARK(BM_CachedSetValueToSelect);

// Diagnostics, not ratios: what a forwarding call must do by design, built
// up step by step on the cached pointer - the two reference count updates
// around the call; the query (which takes the reference) instead of AddRef;
// and a fresh services handle made from a kept one, as the agent does it,
// without the agent around it.
void BM_FloorAddRefCheckPathRelease(benchmark::State& state) {
  Subjects s = Get();
  TimedLoop(state, 1, [&s] {
    s.services->AddRef();
    VOKPathElement* result = nullptr;
    s.services->CheckPath(nullptr, s.path, 0, result);
    s.services->Release();
    Use(result);
  });
}
BENCHMARK(BM_FloorAddRefCheckPathRelease);

void BM_FloorQueryCheckPathRelease(benchmark::State& state) {
  Subjects s = Get();
  TimedLoop(state, 1, [&s] {
    void* found = nullptr;
    s.services->QueryInterface(IID_VOKIMmiUseFeatureAgentServices, &found);
    auto* services = static_cast<VOKIMmiUseFeatureAgentServices*>(found);
    VOKPathElement* result = nullptr;
    if (services) {
      services->CheckPath(nullptr, s.path, 0, result);
      services->Release();
    }
    Use(result);
  });
}
BENCHMARK(BM_FloorQueryCheckPathRelease);

void BM_FreshHandleCheckPath(benchmark::State& state) {
  Subjects s = Get();
  const VOKBaseUnknown_var kept(s.services);
  TimedLoop(state, 1, [&s, &kept] {
    VOKIMmiUseFeatureAgentServices_var services(kept);
    VOKPathElement* result = nullptr;
    if (services) services->CheckPath(nullptr, s.path, 0, result);
    Use(result);
  });
}
BENCHMARK(BM_FreshHandleCheckPath);

}  // namespace
}  // namespace vokbench
