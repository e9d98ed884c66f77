#pragma once
// The runtime-wide lock and the implementation-class meta-class service.
#include <atomic>

#include "VOKMetaClass.h"
#include "VOKInt64Begin.h"  // "unsigned __int64" below; VOKInt64End.h at the end

namespace qel::internal {

// Takes the runtime's single lock for its lifetime. The lock is re-entrant: a
// thread that holds it may take it again.
class ExportedByVOKObjectRuntime om_guard {
 public:
  om_guard();
  ~om_guard();
  om_guard(const om_guard&) = delete;
  om_guard& operator=(const om_guard&) = delete;
};

// The meta-class of an implementation class, made once per class name and
// never null. The runtime gives it a stable identifier derived from the name.
ExportedByVOKObjectRuntime VOKMetaClass* fct_RetrieveMetaObject(
    const char* className, ENUMTypeOfClass kind, VOKMetaClass* base, const char* extensionOf,
    const char* frameworkName, unsigned __int64 instanceSize);

// The one routine that makes a meta-class at a class's first need, for every
// library (the runtime's base class, the framework's classes and interfaces,
// a module's): the fast path is the caller's acquire load of `cache`; these
// run when it found null. Under the runtime lock, unless another thread got
// there first (then its meta-class is answered): the base's meta-class is
// fetched (`base` null: none), the meta-class made, and `cache` set last,
// with a release store. When any step throws, nothing is left behind: no
// dictionary entry, the meta-class's storage given back, `cache` still null,
// so that the next call makes it again; the exception passes on.
//
// An interface's: constructed (identifier `iid`, name `name`, kind
// interface), named after `frameworkName`, then entered in the dictionary
// under `name` with `iid` (never registered under its identifier: a module
// does that at its load).
ExportedByVOKObjectRuntime VOKMetaClass* MakeInterfaceMeta(std::atomic<VOKMetaClass*>& cache,
                                                           const GUID* iid, const char* name,
                                                           VOKMetaClass* (*base)(),
                                                           const char* frameworkName);
// An implementation class's: fct_RetrieveMetaObject's for `className` on top
// of `base`'s, of kind implementation, extension of "VOKNull", with the
// framework name and the instance size given.
ExportedByVOKObjectRuntime VOKMetaClass* MakeClassMeta(std::atomic<VOKMetaClass*>& cache,
                                                       const char* className, VOKMetaClass* (*base)(),
                                                       const char* frameworkName,
                                                       unsigned __int64 instanceSize);

}  // namespace qel::internal

#include "VOKInt64End.h"
