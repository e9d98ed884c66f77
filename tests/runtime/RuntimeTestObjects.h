#pragma once
// Objects the runtime's tests share: a counting object, a test interface with
// its handle, an object implementing it directly, and an extension that
// implements it for a late type while holding a reference on its owner.
#include <atomic>
#include <string>

#include "VOKBaseUnknown_var.h"
#include "VOKObject.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {

// Counts its constructions (copies included) and destructions.
class Counting : public VOKBaseUnknown {
 public:
  Counting() { ++constructed; }
  Counting(const Counting& other) : VOKBaseUnknown(other) { ++constructed; }
  Counting& operator=(const Counting&) = default;
  ~Counting() override { ++destroyed; }

  static inline std::atomic<int> constructed{0};
  static inline std::atomic<int> destroyed{0};
};

// A view of *ppv as the interface it was queried for.
template <class Itf>
Itf* As(void* queried) {
  return static_cast<Itf*>(static_cast<IUnknown*>(queried));
}

// `base` made unique in the process, for tests of first registrations that
// must also pass when repeated.
inline std::string Fresh(const char* base) {
  static std::atomic<int> serial{0};
  return std::string(base) + "#" + std::to_string(serial++);
}
inline GUID Fresh(GUID base) {
  static std::atomic<std::uint32_t> serial{0};
  base.Data1 += serial++;
  return base;
}

// Counter deltas between two snapshots.
inline VOKProbe::Counters Delta(const VOKProbe::Counters& a, const VOKProbe::Counters& b) {
  return {b.metaClassConstructions - a.metaClassConstructions,
          b.addDictionary - a.addDictionary,
          b.setFWname - a.setFWname,
          b.registerById - a.registerById,
          b.registerByName - a.registerByName,
          b.guardAcquisitions - a.guardAcquisitions,
          b.retrieveMetaObject - a.retrieveMetaObject,
          b.objectAllocations - a.objectAllocations,
          b.failedAllocations - a.failedAllocations};
}

}  // namespace vok::test

// The tests' own interface and its handle (exported by nobody).
#define VOK_RT_TEST_EXPORT
inline constexpr IID IID_IVOKRtTestItf = {
    0x5D2E9A41, 0x7C03, 0x4B8E, {0xA6, 0x1F, 0x02, 0xC4, 0x9B, 0x7E, 0x35, 0xD8}};
// An identifier nothing implements.
inline constexpr IID IID_IVOKRtAbsent = {
    0x0E6B3F19, 0xD45A, 0x4F27, {0x91, 0x3C, 0xB8, 0x60, 0x2D, 0xE4, 0x17, 0xA5}};

class IVOKRtTestItf : public VOKBaseUnknown {
 public:
  virtual int Answer() const = 0;
};
VOK_DECLARE_HANDLE(IVOKRtTestItf, VOK_RT_TEST_EXPORT);

namespace vok::test {

// Implements the test interface itself.
class Direct : public IVOKRtTestItf {
 public:
  using VOKBaseUnknown::QueryInterface;
  long QueryInterface(const GUID& iid, void** ppv) override {
    if (ppv && iid == IID_IVOKRtTestItf) {
      AddRef();
      *ppv = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return VOKBaseUnknown::QueryInterface(iid, ppv);
  }
  int Answer() const override { return 7; }
};

// Implements the test interface for an owner, which it keeps alive.
class TestExtension : public IVOKRtTestItf {
 public:
  TestExtension(VOKBaseUnknown* owner, int answer) : owner_(owner), answer_(answer) {
    owner_->AddRef();
  }
  ~TestExtension() override {
    owner_->Release();
    ++destroyed;
  }
  using VOKBaseUnknown::QueryInterface;
  long QueryInterface(const GUID& iid, void** ppv) override {
    ++queries;
    if (ppv && iid == IID_IVOKRtTestItf) {
      AddRef();
      *ppv = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return VOKBaseUnknown::QueryInterface(iid, ppv);
  }
  int Answer() const override { return answer_; }
  VOKBaseUnknown* Owner() const { return owner_; }

  static inline std::atomic<int> made{0};
  static inline std::atomic<int> destroyed{0};
  static inline std::atomic<int> queries{0};  // of any extension

 private:
  VOKBaseUnknown* owner_;
  int answer_;
};

// Extension maker: the cookie, when given, points at the answer.
inline IUnknown* MakeTestExtension(VOKBaseUnknown* owner, const GUID& iid, void* cookie) {
  if (!(iid == IID_IVOKRtTestItf)) return nullptr;
  auto* made = new TestExtension(owner, cookie ? *static_cast<const int*>(cookie) : 0);
  if (made) ++TestExtension::made;
  return made;
}

// A maker that cannot make anything.
inline IUnknown* MakeNothing(VOKBaseUnknown*, const GUID&, void*) { return nullptr; }

}  // namespace vok::test
