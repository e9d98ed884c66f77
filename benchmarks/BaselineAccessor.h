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

// The same read reached the way an agent's IsA() and GetMetaObject() are: a
// virtual call into another library, whose function returns what a
// function-local static holds.
class ExportedByVOKBenchBaseline BaselineVirtual {
 public:
  virtual ~BaselineVirtual();
  virtual BaselineObject* Instance() const;
};
// One, made at the first call, never destroyed.
ExportedByVOKBenchBaseline const BaselineVirtual* BaselineVirtualObject();

}  // namespace vok::bench
