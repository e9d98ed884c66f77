// Entry point of the module benchmarks: checks that allocation counting sees
// the libraries, makes the shared environment, runs the benchmarks.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "VOKIPrtWksAddin.h"
#include "VOKObject.h"

namespace vokbench {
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

}  // namespace vokbench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vokbench::CheckAllocationCounting();
  vokbench::g_environment = new vokbench::Environment;
  benchmark::RunSpecifiedBenchmarks();
  delete vokbench::g_environment;
  benchmark::Shutdown();
  return 0;
}
