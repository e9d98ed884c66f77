#include "VOKOMGuard.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "VOKProbeInternal.h"
#include "VOKRuntimeProbe.h"

using namespace VOKProbe::detail;

namespace {

std::recursive_mutex& runtimeLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}
thread_local int t_depth = 0;

// An implementation class's meta-class with the texts it refers to.
struct RetrievedEntry {
  std::string name;
  std::string extensionOf;
  std::string frameworkName;
  GUID id{};
  int kind = 0;
  unsigned long long size = 0;
  VOKMetaClass* meta = nullptr;
};

// Guarded by the runtime lock; never destroyed.
std::map<std::string, std::unique_ptr<RetrievedEntry>, std::less<>>& retrieved() {
  static auto* m = new std::map<std::string, std::unique_ptr<RetrievedEntry>, std::less<>>;
  return *m;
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
  om_guard guard;
  bump(counters().retrieveMetaObject);
  const std::string name = className ? className : "";
  auto& table = retrieved();
  if (auto it = table.find(name); it != table.end()) return it->second->meta;

  auto entry = std::make_unique<RetrievedEntry>();
  entry->name = name;
  entry->extensionOf = extensionOf ? extensionOf : "";
  entry->frameworkName = frameworkName ? frameworkName : "";
  entry->id = identifierFor(name);
  entry->kind = kind;
  entry->size = instanceSize;
  auto meta = std::make_unique<VOKMetaClass>(&entry->id, entry->name.c_str(), base, nullptr, kind);
  meta->SetFWname(entry->frameworkName.c_str());
  entry->meta = meta.release();
  VOKMetaClass* result = entry->meta;
  table.emplace(name, std::move(entry));
  return result;
}

}  // namespace qel::internal

namespace VOKProbe {

int GuardDepthOnThisThread() { return t_depth; }

bool FindRetrievedClass(const char* className, RetrievedClass* out) {
  qel::internal::om_guard guard;
  auto& table = retrieved();
  auto it = table.find(std::string_view(className ? className : ""));
  if (it == table.end()) return false;
  const RetrievedEntry& e = *it->second;
  if (out) *out = {e.name, e.kind, e.meta->GetBaseMetaClass(), e.extensionOf, e.frameworkName, e.size};
  return true;
}

}  // namespace VOKProbe
