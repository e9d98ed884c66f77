/*
 * Describes classes as nodes linked to their base and answers kind queries by walking those links;
 * a node owns none of them, so a base must outlive its derived classes.
 */
#include "VOKMetaClass.h"

#include <cstring>
#include <new>

#include "internal/VOKProbeInternal.h"

extern "C" const CLSID CLSID_VOKMetaClass = {
    0x3C0B5D27, 0x91A4, 0x4E6F, {0x8B, 0x52, 0x17, 0xD0, 0x6E, 0x2A, 0x9F, 0x40}};

using namespace vok::runtime;

VOKMetaClass::VOKMetaClass(const GUID* classId, const char* className, VOKMetaClass* base,
                           VOKMetaClass* second, ENUMTypeOfClass kind)
    : classId_(classId), name_(className), base_(base), second_(second), kind_(kind) {
  // Precedes the count, so a construction that throws here goes uncounted.
  maybeThrow(Fault::MetaClassConstruction);
  bump(counters().metaClassConstructions);
}

VOKMetaClass::~VOKMetaClass() = default;

void VOKMetaClass::SetFWname(const char* frameworkName) {
  // If this throws, the earlier framework name stays in place.
  maybeThrow(Fault::SetFWname);
  bump(counters().setFWname);
  fwName_ = frameworkName;
}

int VOKMetaClass::IsAKindOf(const char* className) const {
  if (!className) return 0;
  // Follows base_ only, never second_; an unnamed class is passed over and its bases are still
  // compared.
  for (const VOKMetaClass* m = this; m; m = m->base_)
    if (m->name_ && std::strcmp(m->name_, className) == 0) return 1;
  return 0;
}

void* VOKMetaClass::operator new(std::size_t size) { return ::operator new(size); }
void VOKMetaClass::operator delete(void* p) noexcept { ::operator delete(p); }
