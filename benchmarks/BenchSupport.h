#pragma once
// What the benchmarks of the agent and the meta-classes share: one feature
// agent on the trivial services, paths to feed it, and the counters every
// benchmark reports (heap allocations and runtime lock acquisitions per call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "AllocationCounter.h"
#include "VOKFeatureAgent.h"
#include "VOKRuntimeProbe.h"
#include "VOKSO.h"
#include "TrivialServices.h"

namespace vok::bench {

// Made once, before any benchmark runs, on the main thread; read-only while
// they run (the benchmarks running on several threads share it).
struct Environment {
  TrivialServicesRegistration services;
  VOKFeatureAgent* agent = nullptr;             // one reference, released at the end
  VOKIMmiUseFeatureAgentServices* cached = nullptr;  // a services instance of our own
  VOKBaseUnknown* element = nullptr;            // the one element of every path
  VOKPathElement* path = nullptr;
  VOKSO* paths1k = nullptr;                     // 1 000 distinct paths
  VOKSO* paths100k = nullptr;                   // 100 000 distinct paths

  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  static Environment& Get();
};

// Counts the runtime lock acquisitions (process-wide) made while a
// benchmark's loop runs; reported as "lock_acquisitions", the total.
class LockCounter {
 public:
  LockCounter() : guards_(VOKProbe::Snapshot().guardAcquisitions) {}
  void Report(benchmark::State& state) const {
    // Every thread sees the same total: the average over threads keeps it.
    const double guards = static_cast<double>(VOKProbe::Snapshot().guardAcquisitions - guards_);
    state.counters["lock_acquisitions"] =
        benchmark::Counter(guards, benchmark::Counter::kAvgThreads);
  }

 private:
  long guards_;
};

// The benchmark loop, with the calling thread's own clock and allocation
// count sampled around its iterations (inside the start and stop barriers of
// a multi-threaded run, so that neither waiting nor the harness's own
// allocations count). Reports "ns_per_call" and "allocs_per_call", averaged
// over threads; `callsPerIteration` is the number of measured calls the body
// makes.
template <class Body>
void TimedLoop(benchmark::State& state, double callsPerIteration, Body body) {
  using Clock = std::chrono::steady_clock;
  const benchmark::IterationCount n = state.max_iterations;
  benchmark::IterationCount i = 0;
  Clock::time_point start{}, stop{};
  std::uint64_t allocations0 = 0, allocations1 = 0;
  for (auto _ : state) {
    if (i == 0) {
      allocations0 = ThreadAllocations();
      start = Clock::now();
    }
    body();
    if (++i == n) {
      stop = Clock::now();
      allocations1 = ThreadAllocations();
    }
  }
  const double calls = static_cast<double>(n) * callsPerIteration;
  const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
  using C = benchmark::Counter;
  state.counters["ns_per_call"] = C(ns / calls, C::kAvgThreads);
  state.counters["allocs_per_call"] =
      C(static_cast<double>(allocations1 - allocations0) / calls, C::kAvgThreads);
}

// Hides a pointer's origin from the optimizer, so that calls through it stay
// virtual calls. (Not benchmark::DoNotOptimize on an lvalue: g++ 12 can
// miscompile its "+m,r" constraint.)
template <class T>
T* Opaque(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

// Makes a result count as used (an input-only barrier).
template <class T>
inline __attribute__((always_inline)) void Use(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace vok::bench
