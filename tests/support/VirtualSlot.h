#pragma once
// The virtual-table slot of a virtual member function (Itanium C++ ABI: the
// member pointer is {1 + byte offset of the slot, this adjustment}).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vok::test {

template <class MemberPointer>
std::ptrdiff_t VirtualSlot(MemberPointer pm) {
  static_assert(sizeof(MemberPointer) == 2 * sizeof(std::uintptr_t));
  struct {
    std::uintptr_t ptr, adj;
  } raw;
  std::memcpy(&raw, &pm, sizeof raw);
  if ((raw.ptr & 1) == 0) return -1;  // not virtual
  return static_cast<std::ptrdiff_t>((raw.ptr - 1) / sizeof(void*));
}

// The function stored in `object`'s virtual table at `slot`.
inline void* SlotFunction(const void* object, std::ptrdiff_t slot) {
  void* const* vtable = *static_cast<void* const* const*>(object);
  return vtable[slot];
}

// Number of slots VOKBaseUnknown's sixteen operations span (two for the destructor).
inline constexpr std::ptrdiff_t kBaseUnknownSlots = 17;

}  // namespace vok::test

#define VOK_SLOT(Class, Member) ::vok::test::VirtualSlot(&Class::Member)
