#pragma once
// Basic types of the object model: identifiers, status codes, the IUnknown base.
#include <cstdint>
#include <cstring>

#include "VOKRuntimeExport.h"

// Some callers spell 64-bit integers the way other compilers do ("unsigned __int64").
#ifndef __int64
#define __int64 long long
#endif

// A 128-bit identifier: one 32-bit field, two 16-bit fields and eight bytes,
// independent of the width of `long`.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");
static_assert(sizeof(unsigned __int64) == 8, "unsigned __int64 must be 64 bits");

using IID = GUID;
using CLSID = GUID;

inline bool operator==(const GUID& a, const GUID& b) noexcept {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Status codes are `long` values; negative means failure. Each failure code is
// built through a 32-bit signed type so that it stays negative as a `long` and
// as an `int` on LP64.
constexpr long VOKMakeStatus(std::uint32_t code) noexcept {
  return static_cast<long>(static_cast<std::int32_t>(code));
}
inline constexpr long S_OK = 0;
inline constexpr long S_FALSE = 1;
inline constexpr long E_NOTIMPL = VOKMakeStatus(0x80004001u);
inline constexpr long E_NOINTERFACE = VOKMakeStatus(0x80004002u);
inline constexpr long E_POINTER = VOKMakeStatus(0x80004003u);
inline constexpr long E_FAIL = VOKMakeStatus(0x80004005u);
inline constexpr long E_OUTOFMEMORY = VOKMakeStatus(0x8007000Eu);
// Nothing answers for the late type of the object queried (as opposed to
// E_NOINTERFACE: the late type is known but offers no such interface).
inline constexpr long VOK_E_NOLATETYPE = VOKMakeStatus(0x80040154u);

static_assert(E_FAIL == -2147467259L && static_cast<int>(E_FAIL) == -2147467259);

constexpr bool SUCCEEDED(long hr) noexcept { return hr >= 0; }
constexpr bool FAILED(long hr) noexcept { return hr < 0; }

// The three first virtual operations of every object of the model.
class IUnknown {
 public:
  virtual long QueryInterface(const GUID& iid, void** ppv) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = default;
  IUnknown& operator=(const IUnknown&) = default;
  ~IUnknown() = default;
};

extern "C" ExportedByVOKObjectRuntime const IID IID_IUnknown;
extern "C" ExportedByVOKObjectRuntime const IID IID_VOKBaseUnknown;
