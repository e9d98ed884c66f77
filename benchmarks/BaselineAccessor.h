#pragma once
// The reference point of the meta-class read benchmarks: a lazily made object
// reached through a function-local static, in a shared library of its own.
#define ExportedByVOKBenchBaseline __attribute__((visibility("default")))

namespace vok::bench {

struct BaselineObject {
  const char* name;
};

// The same pointer on every call; made at the first.
ExportedByVOKBenchBaseline BaselineObject* BaselineInstance();

}  // namespace vok::bench
