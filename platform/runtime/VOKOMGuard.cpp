#include "VOKOMGuard.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "VOKDictionary.h"
#include "VOKProcessSingleton.h"
#include "VOKRuntimeProbe.h"
#include "internal/VOKProbeInternal.h"
#include "internal/VOKRuntimeInternal.h"
#include "VOKInt64Begin.h"  // this file spells "unsigned __int64"

using namespace vok::runtime;

namespace {

std::recursive_mutex& runtimeLock() { return VOKProcessSingleton<std::recursive_mutex>(); }
thread_local int t_depth = 0;

// An implementation class's meta-class with the texts it refers to.
struct RetrievedEntry {
  std::string name;
  std::string extensionOf;
  std::string frameworkName;
  GUID id{};
  int kind = 0;
  unsigned long long size = 0;
  int callerGuardDepth = 0;
  VOKMetaClass* meta = nullptr;
  // The caller's texts, by address only: they tell which image asked, so that
  // the entry goes when that image is unloaded.
  const void* callerTexts[3] = {};
};

using RetrievedTable = std::map<std::string, std::unique_ptr<RetrievedEntry>, std::less<>>;

// Its own lock, taken last: an unload purges the table without the runtime
// lock, which a factory running under the image lock may be waiting for.
// Entries are made under the runtime lock (one meta-class per name).
struct Retrieved {
  std::mutex mutex;
  RetrievedTable table;
};
Retrieved& retrieved() { return VOKProcessSingleton<Retrieved>(); }

RetrievedEntry* findRetrieved(std::string_view name) {
  Retrieved& r = retrieved();
  std::lock_guard lock(r.mutex);
  auto it = r.table.find(name);
  return it == r.table.end() ? nullptr : it->second.get();
}

// A stable identifier for a class name: two FNV-1a hashes of the name.
GUID identifierFor(const std::string& name) {
  auto fnv = [&](std::uint64_t h) {
    for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
    return h;
  };
  std::uint64_t a = fnv(0xCBF29CE484222325ull), b = fnv(0x84222325CBF29CE4ull);
  GUID g;
  g.Data1 = static_cast<std::uint32_t>(a >> 32);
  g.Data2 = static_cast<std::uint16_t>(a >> 16);
  g.Data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x8000);  // marks runtime-made identifiers
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
  return g;
}

}  // namespace

namespace qel::internal {

om_guard::om_guard() {
  runtimeLock().lock();
  ++t_depth;
  bump(counters().guardAcquisitions);
}

om_guard::~om_guard() {
  --t_depth;
  runtimeLock().unlock();
}

VOKMetaClass* fct_RetrieveMetaObject(const char* className, ENUMTypeOfClass kind,
                                     VOKMetaClass* base, const char* extensionOf,
                                     const char* frameworkName, unsigned __int64 instanceSize) {
  const int callerGuardDepth = t_depth;
  om_guard guard;
  bump(counters().retrieveMetaObject);
  const std::string name = className ? className : "";
  if (RetrievedEntry* known = findRetrieved(name)) return known->meta;

  auto entry = std::make_unique<RetrievedEntry>();
  entry->name = name;
  entry->extensionOf = extensionOf ? extensionOf : "";
  entry->frameworkName = frameworkName ? frameworkName : "";
  entry->id = identifierFor(name);
  entry->kind = kind;
  entry->size = instanceSize;
  entry->callerTexts[0] = className;
  entry->callerTexts[1] = extensionOf;
  entry->callerTexts[2] = frameworkName;
  entry->callerGuardDepth = callerGuardDepth;
  auto meta = std::make_unique<VOKMetaClass>(&entry->id, entry->name.c_str(), base, nullptr, kind);
  meta->SetFWname(entry->frameworkName.c_str());
  entry->meta = meta.release();
  VOKMetaClass* result = entry->meta;
  Retrieved& r = retrieved();
  std::lock_guard lock(r.mutex);
  r.table.emplace(name, std::move(entry));
  return result;
}

VOKMetaClass* MakeInterfaceMeta(std::atomic<VOKMetaClass*>& cache, const GUID* iid, const char* name,
                                VOKMetaClass* (*base)(), const char* frameworkName) {
  om_guard guard;
  if (VOKMetaClass* meta = cache.load(std::memory_order_relaxed)) return meta;
  VOKMetaClass* baseMeta = base ? base() : nullptr;
  // A throwing constructor gives the storage back (the new-expression's
  // operator delete).
  VOKMetaClass* meta = new VOKMetaClass(iid, name, baseMeta, nullptr, VOKClassKindInterface);
  try {
    // Named before it is entered: a failure of either leaves no entry that
    // points to a meta-class about to be thrown away.
    meta->SetFWname(frameworkName);
    AddDictionary(iid, &CLSID_VOKMetaClass, name, "MetaObject", nullptr, meta, nullptr, nullptr, 1, 0,
                  2, nullptr);
  } catch (...) {
    delete meta;  // nothing refers to it
    throw;
  }
  cache.store(meta, std::memory_order_release);
  return meta;
}

VOKMetaClass* MakeClassMeta(std::atomic<VOKMetaClass*>& cache, const char* className,
                            VOKMetaClass* (*base)(), const char* frameworkName,
                            unsigned __int64 instanceSize) {
  om_guard guard;
  if (VOKMetaClass* meta = cache.load(std::memory_order_relaxed)) return meta;
  // fct_RetrieveMetaObject keeps nothing of a making that throws.
  VOKMetaClass* meta = fct_RetrieveMetaObject(className, VOKClassKindImplementation, base ? base() : nullptr,
                                              "VOKNull", frameworkName, instanceSize);
  cache.store(meta, std::memory_order_release);
  return meta;
}

}  // namespace qel::internal

namespace VOKProbe {

int GuardDepthOnThisThread() { return t_depth; }

bool FindRetrievedClass(const char* className, RetrievedClass* out) {
  Retrieved& r = retrieved();
  std::lock_guard lock(r.mutex);
  auto it = r.table.find(std::string_view(className ? className : ""));
  if (it == r.table.end()) return false;
  const RetrievedEntry& e = *it->second;
  if (out) *out = {e.name, e.kind, e.meta->GetBaseMetaClass(), e.extensionOf, e.frameworkName, e.size,
                  e.callerGuardDepth};
  return true;
}

}  // namespace VOKProbe

namespace vok::runtime {

void purgeRetrievedClasses(PurgedImage& image) {
  auto taken = std::make_shared<std::vector<std::pair<std::string, std::unique_ptr<RetrievedEntry>>>>();
  std::vector<const VOKMetaClass*> doomed = image.doomed;
  auto isDoomed = [&](const VOKMetaClass* m) {
    return m && (inRange(m, image.lo, image.hi) ||
                 std::find(doomed.begin(), doomed.end(), m) != doomed.end());
  };
  Retrieved& r = retrieved();
  std::lock_guard lock(r.mutex);
  // Until nothing more goes: a class based on a class that went goes too.
  for (bool again = true; again;) {
    again = false;
    for (auto it = r.table.begin(); it != r.table.end();) {
      const RetrievedEntry& e = *it->second;
      bool asked = false;
      for (const void* t : e.callerTexts) asked = asked || inRange(t, image.lo, image.hi);
      if (asked || isDoomed(e.meta->GetBaseMetaClass())) {
        doomed.push_back(e.meta);
        taken->emplace_back(it->first, std::move(it->second));
        it = r.table.erase(it);
        again = true;
      } else {
        ++it;
      }
    }
  }
  image.doomed = std::move(doomed);
  image.restore.push_back([taken] {
    Retrieved& r = retrieved();
    std::lock_guard lock(r.mutex);
    for (auto& [name, entry] : *taken) r.table.emplace(name, std::move(entry));
    taken->clear();
  });
  image.discard.push_back([taken] {
    for (auto& [name, entry] : *taken) delete entry->meta;
    taken->clear();
  });
}

}  // namespace vok::runtime
