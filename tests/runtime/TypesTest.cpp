// Layout and values of the basic types: modules compiled elsewhere rely on them.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "VOKTypes.h"
#include "VOKInt64Begin.h"  // this file spells "unsigned __int64"

namespace vok::test {
namespace {

TEST(Types, GuidIsSixteenBytesWithFixedFieldOffsets) {
  // The offsetof checks below are guaranteed to be meaningful only for a standard-layout type.
  static_assert(std::is_standard_layout_v<GUID>);
  EXPECT_EQ(sizeof(GUID), 16u);
  EXPECT_EQ(offsetof(GUID, Data1), 0u);
  EXPECT_EQ(offsetof(GUID, Data2), 4u);
  EXPECT_EQ(offsetof(GUID, Data3), 6u);
  // The fields follow each other without padding: 4 + 2 + 2 bytes put Data4 at offset 8, and its 8
  // bytes bring the size to 16.
  EXPECT_EQ(offsetof(GUID, Data4), 8u);
  EXPECT_EQ(sizeof(IID), 16u);
  EXPECT_EQ(sizeof(CLSID), 16u);
}

TEST(Types, GuidEqualityComparesEveryByte) {
  constexpr GUID base = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_TRUE(base == base);
  for (std::size_t byte = 0; byte < sizeof(GUID); ++byte) {
    GUID other = base;
    // Flips the lowest bit of one byte per round, 16 rounds in all, so a comparison that skips any
    // field fails at that byte's number. Access through unsigned char is allowed for any object.
    reinterpret_cast<unsigned char*>(&other)[byte] ^= 0x01;
    EXPECT_FALSE(base == other) << "byte " << byte;
  }
  EXPECT_FALSE(IID_IUnknown == IID_VOKBaseUnknown);
}

TEST(Types, SixtyFourBitSpelling) {
  EXPECT_EQ(sizeof(unsigned __int64), 8u);
  EXPECT_TRUE(std::is_unsigned_v<unsigned __int64>);
  // Converting -1 sets every bit, so a narrower type would give a smaller value.
  EXPECT_EQ(static_cast<unsigned __int64>(-1), 0xFFFFFFFFFFFFFFFFull);
}

struct StatusCase {
  const char* name;
  long value;
  long long expected;  // the 32-bit code read as signed
};

// E_FAIL, for example, is 0x80004005, or 2147500037 unsigned; subtracting 4294967296 gives
// -2147467259. Where long has 64 bits, the unsigned reading would be positive and FAILED would
// miss it.
constexpr StatusCase kFailures[] = {
    {"E_NOTIMPL", E_NOTIMPL, -2147467263LL},     {"E_NOINTERFACE", E_NOINTERFACE, -2147467262LL},
    {"E_POINTER", E_POINTER, -2147467261LL},     {"E_FAIL", E_FAIL, -2147467259LL},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY, -2147024882LL}, {"VOK_E_NOLATETYPE", VOK_E_NOLATETYPE, -2147221164LL},
};

TEST(Types, FailureCodesAreNegativeAsLongAndAsInt) {
  static_assert(E_FAIL == -2147467259L);
  static_assert(static_cast<int>(E_FAIL) == -2147467259);
  for (const auto& c : kFailures) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value, c.expected);
    EXPECT_LT(c.value, 0L);
    EXPECT_LT(static_cast<int>(c.value), 0);
    EXPECT_EQ(static_cast<long>(static_cast<int>(c.value)), c.value);  // fits in 32 bits
    EXPECT_TRUE(FAILED(c.value));
    EXPECT_FALSE(SUCCEEDED(c.value));
  }
}

TEST(Types, SucceededAndFailedSplitAtZero) {
  // The cases sit on both sides of the boundary: S_FALSE is 1 and still a success, 0x7FFFFFFF is
  // the largest positive 32-bit code, and -1 is the failure closest to zero.
  constexpr struct {
    long hr;
    bool succeeded;
  } kCases[] = {{S_OK, true}, {S_FALSE, true}, {0x7FFFFFFFL, true}, {-1L, false}, {E_FAIL, false}};
  static_assert(S_OK == 0 && S_FALSE == 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hr);
    EXPECT_EQ(SUCCEEDED(c.hr), c.succeeded);
    EXPECT_EQ(FAILED(c.hr), !c.succeeded);
  }
}

}  // namespace
}  // namespace vok::test
