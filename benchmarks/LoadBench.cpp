// Loading a module by name and unloading it again, each iteration timed on
// its own: the module with its registration walk against an empty module
// loaded the same way. This program does not link the module, so every load
// maps it afresh and runs the walk (checked: "registrations_per_load").
//
// With `--count=<module>:<n>` it loads and unloads the module n times inside
// VOKBenchCountedLoads instead (after one warm-up outside it), for callgrind
// to count (benchmarks/count_instructions.py), and prints the units done.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VOKFrameworkTrace.h"
#include "VOKModuleLoader.h"
#include "VOKRuntimeProbe.h"

namespace {

long Registrations() {
  const VOKProbe::Counters c = VOKProbe::Snapshot();
  return c.registerById + c.registerByName;
}

double Median(std::vector<double>& samples) {
  auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

// "median_ns": the median of Load + Unload over the run's iterations;
// "load_median_ns" and "unload_median_ns" split it.
void BM_LoadUnload(benchmark::State& state, const char* moduleName) {
  using Clock = std::chrono::steady_clock;
  const auto ns = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
  };
  std::vector<double> total, load, unload;
  for (auto* v : {&total, &load, &unload}) v->reserve(static_cast<std::size_t>(state.max_iterations));
  const long registrations0 = Registrations();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    VOKModuleLoader::Result loaded = VOKModuleLoader::Load(moduleName);
    const Clock::time_point middle = Clock::now();
    const bool unloaded = loaded.handle && VOKModuleLoader::Unload(loaded.handle);
    const Clock::time_point stop = Clock::now();
    if (!unloaded) {
      state.SkipWithError(loaded.handle ? "unload failed" : loaded.error.c_str());
      break;
    }
    total.push_back(ns(start, stop));
    load.push_back(ns(start, middle));
    unload.push_back(ns(middle, stop));
  }
  if (total.empty()) return;
  using C = benchmark::Counter;
  state.counters["registrations_per_load"] =
      C(static_cast<double>(Registrations() - registrations0) / static_cast<double>(total.size()),
        C::kAvgThreads);
  state.counters["median_ns"] = C(Median(total), C::kAvgThreads);
  state.counters["load_median_ns"] = C(Median(load), C::kAvgThreads);
  state.counters["unload_median_ns"] = C(Median(unload), C::kAvgThreads);
}
BENCHMARK_CAPTURE(BM_LoadUnload, module, "VOKMecModUIUseItf")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadUnload, empty, "VOKBenchEmptyModule")->Unit(benchmark::kMicrosecond);

bool LoadAndUnload(const char* moduleName) {
  VOKModuleLoader::Result loaded = VOKModuleLoader::Load(moduleName);
  if (!loaded.handle) {
    std::fprintf(stderr, "vok_bench_load: %s\n", loaded.error.c_str());
    return false;
  }
  return static_cast<bool>(VOKModuleLoader::Unload(loaded.handle));
}

}  // namespace

// Everything callgrind counts in the load+unload rows happens inside this
// function. False when a load or an unload failed.
extern "C" __attribute__((noinline, used, visibility("default"))) bool VOKBenchCountedLoads(
    const char* moduleName, long n) {
  for (long i = 0; i < n; ++i)
    if (!LoadAndUnload(moduleName)) return false;
  return true;
}

namespace {

int CountOnly(const char* spec) {
  const char* colon = std::strchr(spec, ':');
  const long n = colon ? std::strtol(colon + 1, nullptr, 10) : 0;
  if (!colon || n <= 0) {
    std::fprintf(stderr, "vok_bench_load: --count=<module>:<n>\n");
    return 2;
  }
  const std::string name(spec, colon);
  const long registrations0 = Registrations();
  if (!LoadAndUnload(name.c_str()) || !VOKBenchCountedLoads(name.c_str(), n)) return 1;
  std::printf("units %ld\nregistrations_per_load %g\n", n,
              static_cast<double>(Registrations() - registrations0) / static_cast<double>(n + 1));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The rows report the runtime's lock and registration counts.
  VOKProbe::CountCalls(true);
  // A host has the framework loaded before any module: this reference keeps
  // it among the program's own libraries (the linker drops libraries nothing
  // refers to), so that a load maps and relocates the module alone.
  if (VOKFrameworkTrace::IsInstalled()) return 1;
  if (argc == 2 && std::strncmp(argv[1], "--count=", 8) == 0) return CountOnly(argv[1] + 8);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
