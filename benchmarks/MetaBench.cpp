// Reads of meta-classes that exist already: an interface's static MetaObject()
// and ClassName(), a feature agent's virtual IsA() and GetMetaObject(), each
// against a function-local static read in a library of its own; and the same
// reads from 1 and from 14 threads at once.
#include "BaselineAccessor.h"
#include "BenchSupport.h"
#include "VOKIPrtWksAddin.h"

namespace vok::bench {
namespace {

void BM_MetaBaselineStatic(benchmark::State& state) {
  LockCounter locks;
  TimedLoop(state, 1, [] { Use(BaselineInstance()); });
  locks.Report(state);
}
BENCHMARK(BM_MetaBaselineStatic);

// The same read through a virtual call into that library: the shape of the
// agent's IsA() and GetMetaObject().
void BM_MetaBaselineVirtual(benchmark::State& state) {
  const BaselineVirtual* object = Opaque(BaselineVirtualObject());
  LockCounter locks;
  TimedLoop(state, 1, [object] { Use(object->Instance()); });
  locks.Report(state);
}
BENCHMARK(BM_MetaBaselineVirtual);

void BM_InterfaceMetaObject(benchmark::State& state) {
  LockCounter locks;
  TimedLoop(state, 1, [] { Use(VOKIPrtWksAddin::MetaObject()); });
  locks.Report(state);
}
BENCHMARK(BM_InterfaceMetaObject);

void BM_InterfaceClassName(benchmark::State& state) {
  LockCounter locks;
  TimedLoop(state, 1, [] { Use(VOKIPrtWksAddin::ClassName()); });
  locks.Report(state);
}
BENCHMARK(BM_InterfaceClassName);

void BM_AgentIsA(benchmark::State& state) {
  const VOKBaseUnknown* agent = Opaque<VOKBaseUnknown>(Environment::Get().agent);
  LockCounter locks;
  TimedLoop(state, 1, [agent] { Use(agent->IsA()); });
  locks.Report(state);
}
BENCHMARK(BM_AgentIsA);

void BM_AgentGetMetaObject(benchmark::State& state) {
  const VOKBaseUnknown* agent = Opaque<VOKBaseUnknown>(Environment::Get().agent);
  LockCounter locks;
  TimedLoop(state, 1, [agent] { Use(agent->GetMetaObject()); });
  locks.Report(state);
}
BENCHMARK(BM_AgentGetMetaObject);

// The four hot reads above, one after the other, on every thread at once;
// the agent is shared by all threads.
void BM_HotMetaReads(benchmark::State& state) {
  const VOKBaseUnknown* agent = Opaque<VOKBaseUnknown>(Environment::Get().agent);
  LockCounter locks;
  TimedLoop(state, 4, [agent] {
    Use(VOKIPrtWksAddin::MetaObject());
    Use(VOKIPrtWksAddin::ClassName());
    Use(agent->IsA());
    Use(agent->GetMetaObject());
  });
  locks.Report(state);
}
BENCHMARK(BM_HotMetaReads)->Threads(1)->Threads(14);

// Control for the above: the baseline's read, four times, from 1 and 14
// threads. What it loses at 14 threads is the machine's, not the module's.
void BM_BaselineStaticReads(benchmark::State& state) {
  TimedLoop(state, 4, [] {
    Use(BaselineInstance());
    Use(BaselineInstance());
    Use(BaselineInstance());
    Use(BaselineInstance());
  });
}
BENCHMARK(BM_BaselineStaticReads)->Threads(1)->Threads(14);

}  // namespace
}  // namespace vok::bench
