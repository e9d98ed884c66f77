#pragma once
// Observation and fault injection for tests and benchmarks. Production code
// never calls these; while nothing is armed the hooks cost one relaxed load.
#include <cstddef>
#include <string>
#include <vector>

#include "VOKRuntimeExport.h"

namespace VOKProbe {

// Calls made into the runtime since the last Reset(), while counting is on.
struct Counters {
  long metaClassConstructions = 0;  // VOKMetaClass constructors that completed
  // AddDictionary calls.
  long addDictionary = 0;
  // VOKMetaClass::SetFWname calls.
  long setFWname = 0;
  // VOKFillDictionary::Register calls by identifier.
  long registerById = 0;
  // VOKFillDictionary::Register calls by name.
  long registerByName = 0;
  long guardAcquisitions = 0;  // om_guard constructions
  // Qel::internal::fct_RetrieveMetaObject calls.
  long retrieveMetaObject = 0;
  long objectAllocations = 0;  // VOKBaseUnknown::operator new calls (counted while EnableLedger(true) too)
  long failedAllocations = 0;  // of which failed by injection
};
// Counting on or off (off by default: the production paths pay one relaxed
// load per counted call). Test mains and benchmarks switch it on first.
ExportedByVOKObjectRuntime void CountCalls(bool on);
// The counters now.
ExportedByVOKObjectRuntime Counters Snapshot();
// Sets every counter to zero.
ExportedByVOKObjectRuntime void Reset();

// --- Faults ---------------------------------------------------------------
// After `skip` further successful VOKBaseUnknown allocations, the next `count`
// ones return null.
ExportedByVOKObjectRuntime void FailAllocations(long skip, long count = 1);
// The next `count` meta-class constructions / AddDictionary / SetFWname /
// Register calls (either form) throw VOKInjectedFault.
ExportedByVOKObjectRuntime void ThrowOnMetaClassConstruction(int count = 1);
// The next `count` AddDictionary calls throw VOKInjectedFault.
ExportedByVOKObjectRuntime void ThrowOnAddDictionary(int count = 1);
// The next `count` SetFWname calls throw VOKInjectedFault.
ExportedByVOKObjectRuntime void ThrowOnSetFWname(int count = 1);
// The next `count` Register calls (either form) throw VOKInjectedFault.
ExportedByVOKObjectRuntime void ThrowOnRegister(int count = 1);
// The next `count` VOKObject constructions throw VOKInjectedFault.
ExportedByVOKObjectRuntime void ThrowOnComponentConstruction(int count = 1);
// Disarms every fault above.
ExportedByVOKObjectRuntime void ClearFaults();

// --- Live-object ledger ------------------------------------------------------
// The runtime's ledger (internal/VOKLiveObjects.h: when it is on and what it
// costs), seen by tests. While enabled, every VOKBaseUnknown constructed is
// recorded for the probe until destroyed.
// Disabling forgets everything recorded so far. Switch it while no other
// thread makes or destroys objects (a test's start or end): a thread that
// has not seen the switch yet records as before it.
ExportedByVOKObjectRuntime void EnableLedger(bool on);
// An object recorded by the ledger and not yet destroyed.
struct LiveObject {
  // Where it lives.
  const void* address;
  // Its class (IsA()).
  std::string className;
  // Its reference count.
  unsigned long refs;
};
// The objects alive, as the ledger recorded them. Safe while other threads
// make and destroy objects: one whose destruction has begun is left out, one
// another thread may still be constructing is listed with the class name
// "(being made on another thread)".
ExportedByVOKObjectRuntime std::vector<LiveObject> LiveObjects();
// Called on the destroying thread when an object's last reference has gone:
// once with its count still 0, once more with the count of its destruction,
// both before its destructor runs (null: none, the default).
using LastReleaseHook = void (*)(const void* object);
// Installs the hook a test watches last releases with; null removes it.
ExportedByVOKObjectRuntime void OnLastRelease(LastReleaseHook hook);
// How many objects are alive (0 while the ledger is off).
ExportedByVOKObjectRuntime std::size_t LiveCount();
// "2 VOKPathElement (refs 1, 3); 1 VOKSO (refs 1)", or "" when none.
ExportedByVOKObjectRuntime std::string DescribeLiveObjects();

// How the runtime made an implementation class's meta-class
// (qel::internal::fct_RetrieveMetaObject's arguments); false when it did not.
struct RetrievedClass {
  // First argument.
  std::string className;
  // ENUMTypeOfClass.
  int kind = 0;
  // The base meta-class.
  const void* baseMetaClass = nullptr;
  // Fourth argument.
  std::string extensionOf;
  // Fifth argument.
  std::string frameworkName;
  // Sixth argument.
  unsigned long long instanceSize = 0;
  int callerGuardDepth = 0;  // the caller's hold on the runtime lock at that call
};
// Fills *out with how the runtime made the meta-class named `className`; false when it made none.
ExportedByVOKObjectRuntime bool FindRetrievedClass(const char* className, RetrievedClass* out);

// Whether the current thread holds the runtime lock (and how many times).
ExportedByVOKObjectRuntime int GuardDepthOnThisThread();

}  // namespace VOKProbe

struct ExportedByVOKObjectRuntime VOKInjectedFault {
  // What failed by injection.
  const char* where;
  // The same text.
  const char* what() const noexcept { return where; }
};
