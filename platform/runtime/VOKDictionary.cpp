#include "VOKDictionary.h"

#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "VOKProbeInternal.h"
#include "VOKRuntimeInternal.h"

using namespace VOKProbe::detail;

namespace {

struct Dictionary {
  std::mutex mutex;
  std::list<info_dic> entries;  // stable addresses for the pointers AddDictionary returns
  std::vector<std::pair<GUID, const VOKMetaClass*>> metaById;
  std::map<std::string, VOKFactory, std::less<>> factories;
};

// Never destroyed: what it points to must stay reachable for the process's life.
Dictionary& dictionary() {
  static auto* d = new Dictionary;
  return *d;
}

}  // namespace

const info_dic* AddDictionary(const GUID* classId, const GUID* typeId, const char* className,
                              const char* accessName, const char* text5, void* object,
                              const char* text7, void* pointer8, int int9, int int10, int int11,
                              const char* text12) {
  maybeThrow(Fault::AddDictionary);
  bump(counters().addDictionary);
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.entries.push_back({classId, typeId, className, accessName, text5, object, text7, pointer8,
                       int9, int10, int11, text12});
  return &d.entries.back();
}

const info_dic* VOKFindDictionaryEntry(const char* className) {
  if (!className) return nullptr;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (auto it = d.entries.rbegin(); it != d.entries.rend(); ++it)
    if (it->className && std::strcmp(it->className, className) == 0) return &*it;
  return nullptr;
}

bool VOKFillDictionary::Register(const GUID& iid, const VOKMetaClass* metaClass) {
  maybeThrow(Fault::Register);
  bump(counters().registerById);
  if (!metaClass) return false;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (auto& [id, meta] : d.metaById)
    if (id == iid) {
      meta = metaClass;
      return true;
    }
  d.metaById.emplace_back(iid, metaClass);
  return true;
}

bool VOKFillDictionary::Register(const char* name, VOKFactory factory) {
  maybeThrow(Fault::Register);
  bump(counters().registerByName);
  if (!name || !factory) return false;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.factories[name] = factory;
  return true;
}

const VOKMetaClass* VOKFillDictionary::Find(const GUID& iid) {
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (const auto& [id, meta] : d.metaById)
    if (id == iid) return meta;
  return nullptr;
}

VOKFactory VOKFillDictionary::FindFactory(const char* name) {
  if (!name) return nullptr;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  auto it = d.factories.find(std::string_view(name));
  return it == d.factories.end() ? nullptr : it->second;
}

void* VOKFillDictionary::CreateByName(const char* name, void* argument) {
  VOKFactory f = FindFactory(name);
  return f ? f(argument) : nullptr;
}

namespace VOKRuntime::detail {

void purgeDictionary(const void* lo, const void* hi) {
  auto& d = dictionary();
  std::vector<VOKMetaClass*> doomed;
  std::lock_guard<std::mutex> lock(d.mutex);
  for (auto it = d.entries.begin(); it != d.entries.end();) {
    if (inRange(it->className, lo, hi) || inRange(it->classId, lo, hi)) {
      // What lies in [lo, hi) is unmapped already: compare addresses, never read it.
      if (it->typeId && !inRange(it->typeId, lo, hi) && *it->typeId == CLSID_VOKMetaClass &&
          it->object)
        doomed.push_back(static_cast<VOKMetaClass*>(it->object));
      it = d.entries.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(d.metaById, [&](const auto& e) {
    for (VOKMetaClass* m : doomed)
      if (e.second == m) return true;
    return inRange(e.second, lo, hi) || inRange(e.second->GetClassName(), lo, hi);
  });
  std::erase_if(d.factories, [&](const auto& e) {
    return inRange(reinterpret_cast<const void*>(e.second), lo, hi);
  });
  for (VOKMetaClass* m : doomed) delete m;
}

}  // namespace VOKRuntime::detail
