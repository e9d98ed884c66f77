// The agent's forwarding operations on the trivial services, each against the
// design's floor (the same services reached by a query, the call and a
// release: what any forwarding call must do) and, as context, against the
// same services calls made through a cached interface pointer.
#include "BenchOperations.h"

namespace vok::bench {
namespace {

template <void (*Op)(const Subjects&)>
void Timed(benchmark::State& state) {
  const Subjects s = GetSubjects();
  LockCounter locks;
  TimedLoop(state, 1, [&s] { Op(s); });
  locks.Report(state);
}

void BM_ForwardCheckPath(benchmark::State& state) { Timed<ForwardCheckPath>(state); }
void BM_FloorCheckPath(benchmark::State& state) { Timed<FloorCheckPath>(state); }
void BM_CachedCheckPath(benchmark::State& state) { Timed<CachedCheckPath>(state); }
void BM_ForwardProcessPath(benchmark::State& state) { Timed<ForwardProcessPath>(state); }
void BM_FloorProcessPath(benchmark::State& state) { Timed<FloorProcessPath>(state); }
void BM_CachedProcessPath(benchmark::State& state) { Timed<CachedProcessPath>(state); }
void BM_ForwardElementInContext(benchmark::State& state) { Timed<ForwardElementInContext>(state); }
void BM_FloorElementInContext(benchmark::State& state) { Timed<FloorElementInContext>(state); }
void BM_CachedElementInContext(benchmark::State& state) { Timed<CachedElementInContext>(state); }
void BM_ForwardSetValueToSelect(benchmark::State& state) { Timed<ForwardSetValueToSelect>(state); }
void BM_CachedSetValueToSelect(benchmark::State& state) { Timed<CachedSetValueToSelect>(state); }
void BM_FloorSetValueToSelect(benchmark::State& state) { Timed<FloorSetValueToSelect>(state); }
BENCHMARK(BM_ForwardCheckPath);
BENCHMARK(BM_FloorCheckPath);
BENCHMARK(BM_CachedCheckPath);
BENCHMARK(BM_ForwardProcessPath);
BENCHMARK(BM_FloorProcessPath);
BENCHMARK(BM_CachedProcessPath);
BENCHMARK(BM_ForwardElementInContext);
BENCHMARK(BM_FloorElementInContext);
BENCHMARK(BM_CachedElementInContext);
BENCHMARK(BM_ForwardSetValueToSelect);
BENCHMARK(BM_CachedSetValueToSelect);
BENCHMARK(BM_FloorSetValueToSelect);

// Context: the cost built up on the cached pointer - the two reference count
// updates around the call, and a fresh services handle made from a kept one,
// as the agent does it, without the agent around it.
void BM_FloorAddRefCheckPathRelease(benchmark::State& state) {
  const Subjects s = GetSubjects();
  TimedLoop(state, 1, [&s] {
    s.services->AddRef();
    CachedCheckPath(s);
    s.services->Release();
  });
}
BENCHMARK(BM_FloorAddRefCheckPathRelease);

void BM_VirtualFloorCheckPath(benchmark::State& state) {
  const Subjects s = GetSubjects();
  const VirtualFloor* floor = MakeVirtualFloor();
  TimedLoop(state, 1, [&s, floor] { VirtualFloorCheckPath(s, floor); });
}
BENCHMARK(BM_VirtualFloorCheckPath);

void BM_FreshHandleCheckPath(benchmark::State& state) {
  const Subjects s = GetSubjects();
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
}  // namespace vok::bench
