// SetListOfValuesToSelect on 1 000 and on 100 000 paths: time per path, and
// the heap allocations of one call, with those of the result set's storage
// (the growth of its entry vector, made inside VOKSO::AddElement) counted
// apart.
#include <cstring>

#include "BenchOperations.h"
#include "VOKFrameworkTrace.h"

namespace vok::bench {
namespace {

VOKSO* PathsFor(const benchmark::State& state) {
  Environment& e = Environment::Get();
  return state.range(0) == 1000 ? e.paths1k : e.paths100k;
}

void BM_ListValuation(benchmark::State& state) {
  VOKFeatureAgent* agent = Opaque(Environment::Get().agent);
  VOKSO* paths = PathsFor(state);
  const double count = static_cast<double>(paths->GetSize());
  LockCounter locks;
  TimedLoop(state, 1, [agent, paths] { ListValuation(agent, paths); });
  locks.Report(state);
  state.counters["paths"] = count;
}
BENCHMARK(BM_ListValuation)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Attribution window: opened by the framework's report of an AddElement,
// which comes first in that operation, and closed by the next report or by
// the next call into the services (the next path's DecodePath). Besides
// AddElement it spans only the release of the decoded path and the next
// path's services handle, which allocate nothing with the trivial services;
// the counts found, one per doubling of the set's vector, bear that out.
void TraceAddElement(void*, const char* event, const void*) {
  SetAttribution(std::strcmp(event, VOKFrameworkEvents::AddElement) == 0);
}

void BM_ListValuationAllocations(benchmark::State& state) {
  VOKFeatureAgent* agent = Opaque(Environment::Get().agent);
  VOKSO* paths = PathsFor(state);
  VOKFrameworkTrace::Install(&TraceAddElement, nullptr);
  std::uint64_t total = 0, inAddElement = 0;
  for (auto _ : state) {
    const std::uint64_t all0 = ThreadAllocations(), set0 = ThreadAttributedAllocations();
    ListValuation(agent, paths);
    SetAttribution(false);
    total += ThreadAllocations() - all0;
    inAddElement += ThreadAttributedAllocations() - set0;
  }
  VOKFrameworkTrace::Uninstall();
  const double n = static_cast<double>(state.iterations());
  using C = benchmark::Counter;
  state.counters["allocs_per_call"] = C(static_cast<double>(total) / n, C::kAvgThreads);
  state.counters["set_storage_allocs"] = C(static_cast<double>(inAddElement) / n, C::kAvgThreads);
  state.counters["other_allocs"] =
      C(static_cast<double>(total - inAddElement) / n, C::kAvgThreads);
  state.counters["paths"] = static_cast<double>(paths->GetSize());
}
BENCHMARK(BM_ListValuationAllocations)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(8)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vok::bench
