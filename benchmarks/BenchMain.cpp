// Entry point of the module benchmarks: checks that allocation counting sees
// the libraries, makes the shared environment, runs the benchmarks.
//
// With `--count=<operation>:<n>` it runs one operation n times inside
// VOKBenchCounted instead, for callgrind to count the instructions of
// (benchmarks/count_instructions.py: valgrind --tool=callgrind
// --collect-atstart=no --toggle-collect=VOKBenchCounted), and prints the
// number of units done (calls, or paths for a list valuation).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchOperations.h"
#include "VOKIPrtWksAddin.h"
#include "VOKObject.h"
#include "VOKRuntimeProbe.h"

namespace vok::bench {
namespace {

Environment* g_environment = nullptr;

VOKSO* MakePaths(VOKBaseUnknown* element, int count) {
  auto* set = new VOKSO(count);
  for (int i = 0; i < count; ++i) {
    auto* path = new VOKPathElement(element);
    set->AddElement(path, 1);
    path->Release();
  }
  return set;
}

}  // namespace

Environment::Environment() {
  agent = new VOKFeatureAgent(VOKString("BenchAgent"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  cached = MakeTrivialServices();
  element = new VOKObject("VOKBenchElement", nullptr);
  path = new VOKPathElement(element);
  paths1k = MakePaths(element, 1000);
  paths100k = MakePaths(element, 100000);
  // Every meta-class the benchmarks read exists from here on.
  VOKIPrtWksAddin::MetaObject();
  VOKFeatureAgent::MetaObject();
  agent->IsA();
}

Environment::~Environment() {
  agent->Release();
  cached->Release();
  path->Release();
  paths1k->Release();
  paths100k->Release();
  element->Release();
}

Environment& Environment::Get() { return *g_environment; }

namespace {

// The operations the instruction-count mode knows, in VOKBenchCounted's order.
enum class Counted { ForwardCheckPath, FloorCheckPath, ForwardProcessPath, FloorProcessPath,
                     ForwardElementInContext, FloorElementInContext, ForwardSetValueToSelect,
                     CachedSetValueToSelect, List1000, List100000, VirtualFloorCheckPath,
                     FloorSetValueToSelect };
constexpr const char* kCountedNames[] = {"ForwardCheckPath", "FloorCheckPath", "ForwardProcessPath",
                                         "FloorProcessPath", "ForwardElementInContext",
                                         "FloorElementInContext", "ForwardSetValueToSelect",
                                         "CachedSetValueToSelect", "List1000", "List100000",
                                         "VirtualFloorCheckPath", "FloorSetValueToSelect"};

template <class Body>
inline __attribute__((always_inline)) void Repeat(long n, Body body) {
  for (long i = 0; i < n; ++i) body();
}

// Each operation's loop is inlined here, so a count is the operation's plus a
// loop's increment and branch, the same for a subject and its baseline. One
// instance is counted, the other warms up.
template <int kInstance>
__attribute__((noinline)) void RunOperation(int which, long n) {
  const Subjects s = GetSubjects();
  Environment& e = Environment::Get();
  switch (static_cast<Counted>(which)) {
    case Counted::ForwardCheckPath: Repeat(n, [&] { ForwardCheckPath(s); }); break;
    case Counted::FloorCheckPath: Repeat(n, [&] { FloorCheckPath(s); }); break;
    case Counted::ForwardProcessPath: Repeat(n, [&] { ForwardProcessPath(s); }); break;
    case Counted::FloorProcessPath: Repeat(n, [&] { FloorProcessPath(s); }); break;
    case Counted::ForwardElementInContext: Repeat(n, [&] { ForwardElementInContext(s); }); break;
    case Counted::FloorElementInContext: Repeat(n, [&] { FloorElementInContext(s); }); break;
    case Counted::ForwardSetValueToSelect: Repeat(n, [&] { ForwardSetValueToSelect(s); }); break;
    case Counted::CachedSetValueToSelect: Repeat(n, [&] { CachedSetValueToSelect(s); }); break;
    case Counted::FloorSetValueToSelect: Repeat(n, [&] { FloorSetValueToSelect(s); }); break;
    case Counted::List1000: Repeat(n, [&] { ListValuation(s.agent, e.paths1k); }); break;
    case Counted::List100000: Repeat(n, [&] { ListValuation(s.agent, e.paths100k); }); break;
    case Counted::VirtualFloorCheckPath: {
      const VirtualFloor* floor = MakeVirtualFloor();
      Repeat(n, [&] { VirtualFloorCheckPath(s, floor); });
      break;
    }
  }
}

}  // namespace
}  // namespace vok::bench

// Everything callgrind counts happens inside this function.
extern "C" __attribute__((noinline, used, visibility("default"))) void VOKBenchCounted(int which, long n) {
  vok::bench::RunOperation<0>(which, n);
}

namespace {

// `--count=<operation>:<n>`: one warm-up run outside the counted function,
// then n counted runs. Returns the exit status.
int CountOnly(const char* spec) {
  const char* colon = std::strchr(spec, ':');
  const std::string name = colon ? std::string(spec, colon) : std::string(spec);
  const long n = colon ? std::strtol(colon + 1, nullptr, 10) : 0;
  int which = -1;
  for (int i = 0; i < static_cast<int>(std::size(vok::bench::kCountedNames)); ++i)
    if (name == vok::bench::kCountedNames[i]) which = i;
  if (which < 0 || n <= 0) {
    std::fprintf(stderr, "vok_bench: --count=<operation>:<n>, operation one of:");
    for (const char* known : vok::bench::kCountedNames) std::fprintf(stderr, " %s", known);
    std::fprintf(stderr, "\n");
    return 2;
  }
  vok::bench::RunOperation<1>(which, 1);  // warm-up, not counted
  const vok::bench::Environment& e = vok::bench::Environment::Get();
  const long perRun = which == static_cast<int>(vok::bench::Counted::List1000)     ? e.paths1k->GetSize()
                      : which == static_cast<int>(vok::bench::Counted::List100000) ? e.paths100k->GetSize()
                                                                                   : 1;
  VOKBenchCounted(which, n);
  std::printf("units %ld\n", n * perRun);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The rows report the runtime's lock and registration counts.
  VOKProbe::CountCalls(true);
  if (argc == 2 && std::strncmp(argv[1], "--count=", 8) == 0) {
    vok::bench::g_environment = new vok::bench::Environment;
    const int status = CountOnly(argv[1] + 8);
    delete vok::bench::g_environment;
    return status;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vok::bench::CheckAllocationCounting();
  vok::bench::g_environment = new vok::bench::Environment;
  benchmark::RunSpecifiedBenchmarks();
  delete vok::bench::g_environment;
  benchmark::Shutdown();
  return 0;
}
