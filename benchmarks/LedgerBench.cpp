// The cost of the runtime's live-object ledger on the commonest object work:
// `new` + `Release` of a VOKPathElement, on one thread and on four. The
// ledger is off until the first module load and stays on from there, so a
// process measures one side only: without arguments, before any load
// ("BM_NewRelease/before_load"); with `--after-load` first, after a load and
// an unload of the empty module ("BM_NewRelease/after_load"). scripts/bench.sh
// runs both and bench_report.py divides after by before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "VOKModuleLoader.h"
#include "VOKPathElement.h"

namespace {

// "ns_per_call": one new + Release, timed on the calling thread inside the
// harness's start and stop barriers, averaged over the threads.
void BM_NewRelease(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const benchmark::IterationCount n = state.max_iterations;
  benchmark::IterationCount i = 0;
  Clock::time_point start{}, stop{};
  for (auto _ : state) {
    if (i == 0) start = Clock::now();
    auto* path = new VOKPathElement();
    benchmark::DoNotOptimize(path);
    path->Release();
    if (++i == n) stop = Clock::now();
  }
  using C = benchmark::Counter;
  state.counters["ns_per_call"] =
      C(std::chrono::duration<double, std::nano>(stop - start).count() / static_cast<double>(n),
        C::kAvgThreads);
}

}  // namespace

int main(int argc, char** argv) {
  const bool afterLoad = argc > 1 && std::strcmp(argv[1], "--after-load") == 0;
  if (afterLoad) {
    argv[1] = argv[0];  // the harness reads the program's name from argv[0]
    --argc;
    ++argv;
    const VOKModuleLoader::Result loaded = VOKModuleLoader::Load("VOKBenchEmptyModule");
    if (!loaded.handle || !VOKModuleLoader::Unload(loaded.handle)) {
      std::fprintf(stderr, "vok_bench_ledger: %s\n", loaded.handle ? "unload failed" : loaded.error.c_str());
      return 1;
    }
  }
  const std::string name = std::string("BM_NewRelease/") + (afterLoad ? "after_load" : "before_load");
  benchmark::RegisterBenchmark(name.c_str(), BM_NewRelease)->Threads(1)->Threads(4);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
