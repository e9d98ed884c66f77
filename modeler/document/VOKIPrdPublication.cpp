/*
 * Gives the publication interface its identity and a meta-class cached in one atomic pointer;
 * ClassName goes through MetaObject, so asking for the name can create the meta-class.
 */
#include "VOKIPrdPublication.h"

#include <atomic>

#include "VOKMetaClass.h"
#include "VOKOMGuard.h"

extern "C" {
IID IID_VOKIPrdPublication = {0x5C0B7E21, 0x4A3D, 0x4E8F, {0x9B, 0x62, 0x1D, 0xA4, 0x37, 0xC8, 0x0E, 0x95}};
}

namespace {
std::atomic<VOKMetaClass*> g_meta{nullptr};
}

VOKIPrdPublication::~VOKIPrdPublication() = default;

const GUID& VOKIPrdPublication::ClassId() { return IID_VOKIPrdPublication; }
const char* VOKIPrdPublication::ClassName() { return MetaObject()->GetClassName(); }

VOKMetaClass* VOKIPrdPublication::MetaObject() {
  // Acquire, not relaxed: callers read through this pointer, which another thread may have just
  // set.
  if (VOKMetaClass* m = g_meta.load(std::memory_order_acquire)) return m;
  return qel::internal::MakeInterfaceMeta(g_meta, &IID_VOKIPrdPublication, "VOKIPrdPublication",
                                          &VOKBaseUnknown::MetaObject, "VOKPartModeler");
}
