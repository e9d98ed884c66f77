#pragma once
// Runtime-internal services shared by its translation units.
#include <functional>
#include <string>
#include <vector>

#include "VOKBaseUnknown.h"

class VOKMetaClass;

namespace vok::runtime {

// Looks up and makes the extension answering `iid` for `owner` of `lateType`.
long queryExtension(VOKBaseUnknown* owner, const char* lateType, const GUID& iid, void** ppv);

// What purging one image [lo, hi) took out of the runtime's tables: put back
// when the image turns out to stay mapped, or dropped for good once it is gone.
// Purging compares addresses and never reads what lies in the image.
struct PurgedImage {
  const void* lo = nullptr;
  const void* hi = nullptr;
  // Meta-classes the purge made unreachable (deleted by Discard); a retrieved
  // class based on one of them goes too.
  std::vector<const VOKMetaClass*> doomed;
  std::vector<std::function<void()>> restore;
  std::vector<std::function<void()>> discard;

  void Restore() {
    for (auto it = restore.rbegin(); it != restore.rend(); ++it) (*it)();
    restore.clear();
    discard.clear();
  }
  void Discard() {
    for (auto& d : discard) d();
    restore.clear();
    discard.clear();
  }
};

// Each takes what points into the image out of its table, in this order
// (the retrieved classes need the dictionary's doomed meta-classes).
void purgeDictionary(PurgedImage& image);
void purgeExtensions(PurgedImage& image);
void purgeModules(PurgedImage& image);
// The registration entries that threw in the walks of the module objects that
// lie in [lo, hi): "registration entry <position in the table> threw: <what>".
std::vector<std::string> failedRegistrations(const void* lo, const void* hi);
void purgeRetrievedClasses(PurgedImage& image);


// The base address of the loaded file (program or library) that `p` lies
// in, or null when it lies in none (the heap, a stack).
const void* imageOf(const void* p) noexcept;
// Whether `held` and `coming` lie in one loaded file: a file may replace its
// own registration, never another's.
inline bool sameImage(const void* held, const void* coming) noexcept {
  const void* image = imageOf(held);
  return image && image == imageOf(coming);
}
// Records a refused registration of `coming` over `held` (see VOKFillDictionary).
void recordRefusal(const char* kind, std::string name, const void* held, const void* coming);

inline bool inRange(const void* p, const void* lo, const void* hi) noexcept {
  return p >= lo && p < hi;
}

}  // namespace vok::runtime
