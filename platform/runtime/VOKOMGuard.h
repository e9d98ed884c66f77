#pragma once
// The runtime-wide lock and the implementation-class meta-class service.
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

}  // namespace qel::internal

#include "VOKInt64End.h"
