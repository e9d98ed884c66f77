#pragma once
// Observation and fault injection for tests and benchmarks. Production code
// never calls these; while nothing is armed the hooks cost one relaxed load.
#include <cstddef>
#include <string>
#include <vector>

#include "VOKRuntimeExport.h"

namespace VOKProbe {

// Calls made into the runtime since the last Reset().
struct Counters {
  long metaClassConstructions = 0;  // VOKMetaClass constructors that completed
  long addDictionary = 0;
  long setFWname = 0;
  long registerById = 0;
  long registerByName = 0;
  long guardAcquisitions = 0;  // om_guard constructions
  long retrieveMetaObject = 0;
  long objectAllocations = 0;  // VOKBaseUnknown::operator new calls (counted while the ledger is on)
  long failedAllocations = 0;  // of which failed by injection
};
ExportedByVOKObjectRuntime Counters Snapshot();
ExportedByVOKObjectRuntime void Reset();

// --- Faults ---------------------------------------------------------------
// After `skip` further successful VOKBaseUnknown allocations, the next `count`
// ones return null.
ExportedByVOKObjectRuntime void FailAllocations(long skip, long count = 1);
// The next `count` meta-class constructions / AddDictionary / SetFWname /
// Register calls (either form) throw VOKInjectedFault.
ExportedByVOKObjectRuntime void ThrowOnMetaClassConstruction(int count = 1);
ExportedByVOKObjectRuntime void ThrowOnAddDictionary(int count = 1);
ExportedByVOKObjectRuntime void ThrowOnSetFWname(int count = 1);
ExportedByVOKObjectRuntime void ThrowOnRegister(int count = 1);
// The next `count` VOKObject constructions throw VOKInjectedFault.
ExportedByVOKObjectRuntime void ThrowOnComponentConstruction(int count = 1);
ExportedByVOKObjectRuntime void ClearFaults();

// --- Live-object ledger ------------------------------------------------------
// While enabled, every VOKBaseUnknown constructed is recorded until destroyed.
// Disabling forgets everything recorded so far.
ExportedByVOKObjectRuntime void EnableLedger(bool on);
struct LiveObject {
  const void* address;
  std::string className;
  unsigned long refs;
};
ExportedByVOKObjectRuntime std::vector<LiveObject> LiveObjects();
ExportedByVOKObjectRuntime std::size_t LiveCount();
// "2 VOKPathElement (refs 1, 3); 1 VOKSO (refs 1)", or "" when none.
ExportedByVOKObjectRuntime std::string DescribeLiveObjects();

// How the runtime made an implementation class's meta-class
// (qel::internal::fct_RetrieveMetaObject's arguments); false when it did not.
struct RetrievedClass {
  std::string className;
  int kind = 0;
  const void* baseMetaClass = nullptr;
  std::string extensionOf;
  std::string frameworkName;
  unsigned long long instanceSize = 0;
};
ExportedByVOKObjectRuntime bool FindRetrievedClass(const char* className, RetrievedClass* out);

// Whether the current thread holds the runtime lock (and how many times).
ExportedByVOKObjectRuntime int GuardDepthOnThisThread();

}  // namespace VOKProbe

struct ExportedByVOKObjectRuntime VOKInjectedFault {
  const char* where;
  const char* what() const noexcept { return where; }
};
