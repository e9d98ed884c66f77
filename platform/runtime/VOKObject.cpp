#include "VOKObject.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "VOKOMGuard.h"
#include "VOKProcessSingleton.h"
#include "VOKTextFormat.h"
#include "internal/VOKImageLock.h"
#include "internal/VOKProbeInternal.h"
#include "internal/VOKRuntimeInternal.h"

VOKObject::VOKObject(const char* lateType, const char*) {
  vok::runtime::maybeThrow(vok::runtime::Fault::ComponentConstruction);
  SetLateType(lateType ? lateType : "");
}

VOKObject::~VOKObject() = default;

const char* VOKObject::IsA() const { return "VOKObject"; }

namespace {

struct Maker {
  VOKExtensionMaker make;
  void* cookie;
};

struct GuidLess {
  // Orders by bytes in memory, not by field value: on a little-endian machine Data1 0x100 (00 01
  // 00 00) sorts before 0x1 (01 00 00 00). The map only needs a consistent order that agrees with
  // operator==.
  bool operator()(const GUID& a, const GUID& b) const noexcept {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
  }
};

struct Registry {
  std::shared_mutex mutex;
  std::map<std::string, std::map<GUID, Maker, GuidLess>, std::less<>> byType;
};

Registry& registry() { return VOKProcessSingleton<Registry>(); }

}  // namespace

namespace VOKExtensions {

bool Register(const char* lateType, const GUID& iid, VOKExtensionMaker maker, void* cookie) {
  if (!lateType || !maker) return false;
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  auto& makers = r.byType[lateType];
  auto [it, made] = makers.try_emplace(iid, Maker{maker, cookie});
  if (made) return true;
  const void* held = reinterpret_cast<const void*>(it->second.make);
  const void* coming = reinterpret_cast<const void*>(maker);
  if (it->second.make != maker && !vok::runtime::sameImage(held, coming)) {
    lock.unlock();
    vok::runtime::recordRefusal("extension", std::string(lateType) + " " + VOKGuidText(iid), held, coming);
    return false;
  }
  it->second = {maker, cookie};
  return true;
}

bool Remove(const char* lateType, const GUID& iid) {
  if (!lateType) return false;
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  auto it = r.byType.find(std::string_view(lateType));
  if (it == r.byType.end() || it->second.erase(iid) == 0) return false;
  // A type left without extensions is dropped, so that a later query reports VOK_E_NOLATETYPE
  // rather than E_NOINTERFACE and IsKnown turns false.
  if (it->second.empty()) r.byType.erase(it);
  return true;
}

int RemoveAll(const char* lateType) {
  if (!lateType) return 0;
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  auto it = r.byType.find(std::string_view(lateType));
  if (it == r.byType.end()) return 0;
  int n = static_cast<int>(it->second.size());
  r.byType.erase(it);
  return n;
}

bool IsKnown(const char* lateType) {
  if (!lateType) return false;
  vok::runtime::ImageShared images;
  auto& r = registry();
  std::shared_lock lock(r.mutex);
  return r.byType.find(std::string_view(lateType)) != r.byType.end();
}

}  // namespace VOKExtensions

namespace vok::runtime {

long queryExtension(VOKBaseUnknown* owner, const char* lateType, const GUID& iid, void** ppv) {
  // Held across the maker's call: its code stays mapped while it runs, and
  // what it makes is in the ledger before an unload can look.
  ImageShared images;
  // A copy, because the entry may be replaced or removed as soon as the registry lock is released.
  Maker maker{};
  {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto type = r.byType.find(std::string_view(lateType ? lateType : ""));
    if (type == r.byType.end()) return VOK_E_NOLATETYPE;
    auto it = type->second.find(iid);
    if (it == type->second.end()) return E_NOINTERFACE;
    maker = it->second;
  }
  // Made outside the registry's lock: a maker may query or register in turn.
  IUnknown* made = maker.make(owner, iid, maker.cookie);
  if (!made) return E_OUTOFMEMORY;
  *ppv = made;
  return S_OK;
}

void purgeExtensions(PurgedImage& image) {
  struct Taken {
    std::string lateType;
    GUID iid;
    Maker maker;
  };
  std::vector<Taken> taken;
  auto& r = registry();
  std::unique_lock lock(r.mutex);
  for (auto type = r.byType.begin(); type != r.byType.end();) {
    std::erase_if(type->second, [&](const auto& e) {
      // Either pointer is enough: a maker in a library that stays loaded is still dropped when its
      // cookie lies in the departing image.
      bool gone = inRange(reinterpret_cast<const void*>(e.second.make), image.lo, image.hi) ||
                  inRange(e.second.cookie, image.lo, image.hi);
      if (gone) taken.push_back({type->first, e.first, e.second});
      return gone;
    });
    type = type->second.empty() ? r.byType.erase(type) : std::next(type);
  }
  // Restoring assigns, so it overwrites a registration made for the same type and identifier since
  // the purge. The step takes the registry lock itself and must run after this function has
  // returned.
  image.restore.push_back([taken = std::move(taken)] {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    for (const Taken& t : taken) r.byType[t.lateType][t.iid] = t.maker;
  });
}

}  // namespace vok::runtime
