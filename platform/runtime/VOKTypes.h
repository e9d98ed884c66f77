#pragma once
// Basic types of the object model: identifiers, status codes, the IUnknown base.
#include <cstdint>
#include <cstring>

#include "VOKRuntimeExport.h"

#if __cplusplus < 202002L
#error "these headers need C++20 or later (-std=c++20)"
#endif

// A 128-bit identifier: one 32-bit field, two 16-bit fields and eight bytes,
// independent of the width of `long`.
struct GUID {
  // First field.
  std::uint32_t Data1;
  // Second field.
  std::uint16_t Data2;
  // Third field.
  std::uint16_t Data3;
  // The eight bytes.
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");
#include "VOKInt64Begin.h"
static_assert(sizeof(unsigned __int64) == 8, "unsigned __int64 must be 64 bits");
#include "VOKInt64End.h"

// An interface identifier.
using IID = GUID;
// A class identifier.
using CLSID = GUID;

// Whether two identifiers are the same 16 bytes.
inline bool operator==(const GUID& a, const GUID& b) noexcept {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Status codes are `long` values; negative means failure. Each failure code is
// built through a 32-bit signed type so that it stays negative as a `long` and
// as an `int` on LP64.
constexpr long VOKMakeStatus(std::uint32_t code) noexcept {
  return static_cast<long>(static_cast<std::int32_t>(code));
}
// Success.
inline constexpr long S_OK = 0;
// Success, with nothing done.
inline constexpr long S_FALSE = 1;
// Not implemented.
inline constexpr long E_NOTIMPL = VOKMakeStatus(0x80004001u);
// The interface is not offered.
inline constexpr long E_NOINTERFACE = VOKMakeStatus(0x80004002u);
// A null pointer where one was needed.
inline constexpr long E_POINTER = VOKMakeStatus(0x80004003u);
// Unspecified failure, 0x80004005.
inline constexpr long E_FAIL = VOKMakeStatus(0x80004005u);
// No storage.
inline constexpr long E_OUTOFMEMORY = VOKMakeStatus(0x8007000Eu);
// Nothing answers for the late type of the object queried (as opposed to
// E_NOINTERFACE: the late type is known but offers no such interface).
inline constexpr long VOK_E_NOLATETYPE = VOKMakeStatus(0x80040154u);

static_assert(E_FAIL == -2147467259L && static_cast<int>(E_FAIL) == -2147467259);

// Whether a status means success (zero or positive).
constexpr bool SUCCEEDED(long hr) noexcept { return hr >= 0; }
// Whether a status means failure (negative).
constexpr bool FAILED(long hr) noexcept { return hr < 0; }

// The three first virtual operations of every object of the model.
class IUnknown {
 public:
  // The interface `iid` into *ppv, with one reference for the caller; on failure *ppv is null.
  virtual long QueryInterface(const GUID& iid, void** ppv) = 0;
  // Takes one more reference; the new count.
  virtual unsigned long AddRef() = 0;
  // Drops one reference; the last one destroys the object.
  virtual unsigned long Release() = 0;

 protected:
  IUnknown() = default;
  // Copies carry nothing: the reference count is the implementation's.
  IUnknown(const IUnknown&) = default;
  // Assignments carry nothing either.
  IUnknown& operator=(const IUnknown&) = default;
  ~IUnknown() = default;
};

// The identifier of IUnknown.
extern "C" ExportedByVOKObjectRuntime const IID IID_IUnknown;
// The identifier of VOKBaseUnknown.
extern "C" ExportedByVOKObjectRuntime const IID IID_VOKBaseUnknown;
