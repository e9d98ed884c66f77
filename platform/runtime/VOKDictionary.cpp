/*
 * Holds the process-wide tables behind AddDictionary and VOKFillDictionary, all guarded by one
 * mutex. Registration stores plain pointers and settles a clash by comparing the images the two
 * sides lie in: the same image replaces, another is refused and noted through recordRefusal.
 * Look-ups by name or identifier take the shared image lock first and the mutex second. For an
 * unload, purgeDictionary moves what belongs to an address range out of the tables and leaves two
 * callbacks, one to put it back and one to destroy it.
 */
#include "VOKDictionary.h"

#include <dlfcn.h>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VOKProcessSingleton.h"
#include "VOKTextFormat.h"
#include "internal/VOKImageLock.h"
#include "internal/VOKProbeInternal.h"
#include "internal/VOKRuntimeInternal.h"

using namespace vok::runtime;
using vok::runtime::ImageShared;
using vok::runtime::inRange;

namespace {

struct Dictionary {
  std::mutex mutex;
  std::list<info_dic> entries;  // stable addresses for the pointers AddDictionary returns
  // Searched linearly and kept in order of first registration, which MetaClasses hands on.
  std::vector<std::pair<GUID, const VOKMetaClass*>> metaById;
  // std::less<> lets FindFactory search with a string_view, without building a std::string.
  std::map<std::string, VOKFactory, std::less<>> factories;
  std::vector<VOKRefusedRegistration> refused;
};

// Never destroyed: what it points to must stay reachable for the process's life.
Dictionary& dictionary() { return VOKProcessSingleton<Dictionary>(); }

}  // namespace

const info_dic* AddDictionary(const GUID* classId, const GUID* typeId, const char* className,
                              const char* accessName, const char* text5, void* object,
                              const char* text7, void* pointer8, int int9, int int10, int int11,
                              const char* text12) {
  // Comes before any change, so a throw here leaves the tables and the counter untouched.
  maybeThrow(Fault::AddDictionary);
  bump(counters().addDictionary);
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  // Only the pointers are stored. The strings and GUIDs must outlive the entry, and their
  // addresses later tell purgeDictionary which image the entry belongs to.
  d.entries.push_back({classId, typeId, className, accessName, text5, object, text7, pointer8,
                       int9, int10, int11, text12});
  return &d.entries.back();
}

const info_dic* VOKFindDictionaryEntry(const char* className) {
  if (!className) return nullptr;
  ImageShared images;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  // Walks from the newest entry back, so of two entries with the same name the later one is found.
  // Entries put back by a restore go to the end and therefore count as newest.
  for (auto it = d.entries.rbegin(); it != d.entries.rend(); ++it)
    if (it->className && std::strcmp(it->className, className) == 0) return &*it;
  return nullptr;
}

namespace {

// Where a meta-class belongs: its storage when that lies in a file, else its
// class name's (a meta-class a module made on the heap names itself with
// the module's text).
const void* holderOf(const VOKMetaClass* meta) {
  if (imageOf(meta)) return meta;
  return meta->GetClassName();
}

// The last path component of the file that holds `p`: "/opt/app/libx.so" gives "libx.so". Null, or
// an address in no loaded file, gives an empty string.
std::string fileOf(const void* p) {
  Dl_info info{};
  if (!p || !::dladdr(p, &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::string file = info.dli_fname;
  std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

}  // namespace

bool VOKFillDictionary::Register(const GUID& iid, const VOKMetaClass* metaClass) {
  maybeThrow(Fault::Register);
  bump(counters().registerById);
  if (!metaClass) return false;
  auto& d = dictionary();
  // A unique_lock, because a refusal must release the mutex early: recordRefusal locks the same
  // non-recursive mutex.
  std::unique_lock<std::mutex> lock(d.mutex);
  for (auto& [id, meta] : d.metaById)
    if (id == iid) {
      if (meta == metaClass) return true;
      const void* held = holderOf(meta);
      const void* coming = holderOf(metaClass);
      if (!sameImage(held, coming)) {
        // Built before the unlock, since `meta` refers into the vector, which another thread may
        // change once the mutex is free.
        std::string name = VOKGuidText(iid);
        if (const char* className = meta->GetClassName()) name.append(" (").append(className).append(")");
        lock.unlock();
        recordRefusal("meta-class", std::move(name), held, coming);
        return false;
      }
      // Replaced in place, so the identifier keeps its position in the registration order.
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
  std::unique_lock<std::mutex> lock(d.mutex);
  // Leaves an existing factory alone; `it` then points at the holder, and `made` is false.
  auto [it, made] = d.factories.try_emplace(name, factory);
  if (made || it->second == factory) return true;
  const void* held = reinterpret_cast<const void*>(it->second);
  const void* coming = reinterpret_cast<const void*>(factory);
  if (!sameImage(held, coming)) {
    lock.unlock();
    recordRefusal("factory", name, held, coming);
    return false;
  }
  it->second = factory;
  return true;
}

std::vector<VOKRefusedRegistration> VOKFillDictionary::TakeRefused() {
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  std::vector<VOKRefusedRegistration> taken;
  // The swap empties the record under the lock, so each refusal is handed out once.
  taken.swap(d.refused);
  return taken;
}

const VOKMetaClass* VOKFillDictionary::Find(const GUID& iid) {
  ImageShared images;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (const auto& [id, meta] : d.metaById)
    if (id == iid) return meta;
  return nullptr;
}

VOKFactory VOKFillDictionary::FindFactory(const char* name) {
  if (!name) return nullptr;
  ImageShared images;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  auto it = d.factories.find(std::string_view(name));
  return it == d.factories.end() ? nullptr : it->second;
}

void* VOKFillDictionary::CreateByName(const char* name, void* argument) {
  // Held across the call: the factory's code stays mapped while it runs, and
  // what it makes is in the ledger before an unload can look.
  ImageShared images;
  // FindFactory's own shared lock only raises this thread's depth count. Its mutex is released
  // before `f` runs, so a factory may itself use the dictionary.
  VOKFactory f = FindFactory(name);
  return f ? f(argument) : nullptr;
}

std::vector<std::string> VOKFillDictionary::FactoryNames() {
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  std::vector<std::string> names;
  names.reserve(d.factories.size());
  for (const auto& [name, factory] : d.factories) names.push_back(name);
  return names;
}

std::vector<const VOKMetaClass*> VOKFillDictionary::MetaClasses() {
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  std::vector<const VOKMetaClass*> metas;
  metas.reserve(d.metaById.size());
  for (const auto& [id, meta] : d.metaById) metas.push_back(meta);
  return metas;
}

namespace vok::runtime {

// The load base of the file `p` lies in, or null for a null pointer or an address in no loaded
// file, such as the heap.
const void* imageOf(const void* p) noexcept {
  Dl_info info{};
  if (!p || !::dladdr(p, &info)) return nullptr;
  return info.dli_fbase;
}

void recordRefusal(const char* kind, std::string name, const void* held, const void* coming) {
  // The file names are worked out before the mutex is taken. The caller must not hold that mutex.
  VOKRefusedRegistration r{kind, std::move(name), fileOf(held), fileOf(coming)};
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.refused.push_back(std::move(r));
}

// Only one of the two callbacks left in `image` may run: after a restore the tables point to the
// doomed meta-classes again, and a discard would delete them.
void purgeDictionary(PurgedImage& image) {
  const void* lo = image.lo;
  const void* hi = image.hi;
  auto& d = dictionary();
  std::lock_guard<std::mutex> lock(d.mutex);

  // Entries naming something in the image, spliced out whole: a restore
  // puts the same nodes back (the addresses AddDictionary returned stay good),
  // after the others.
  auto taken = std::make_shared<std::list<info_dic>>();
  std::vector<VOKMetaClass*> doomed;
  for (auto it = d.entries.begin(); it != d.entries.end();) {
    // Either address is enough: an entry whose name lies elsewhere still goes when its class
    // identifier is in the image.
    if (inRange(it->className, lo, hi) || inRange(it->classId, lo, hi)) {
      // A meta-class the module made on the heap goes with its entry; one in
      // the module's own storage goes with the image.
      if (it->typeId && !inRange(it->typeId, lo, hi) && *it->typeId == CLSID_VOKMetaClass &&
          it->object && !inRange(it->object, lo, hi))
        doomed.push_back(static_cast<VOKMetaClass*>(it->object));
      // Taken before the splice, after which `it` walks `taken` instead of the dictionary's list.
      auto next = std::next(it);
      taken->splice(taken->end(), d.entries, it);
      it = next;
    } else {
      ++it;
    }
  }
  std::vector<std::pair<GUID, const VOKMetaClass*>> metas;
  std::erase_if(d.metaById, [&](const auto& e) {
    // Calls into the meta-class, so the doomed ones must still be alive here; they are deleted
    // only by the discard callback.
    bool gone = inRange(e.second, lo, hi) || inRange(e.second->GetClassName(), lo, hi);
    for (VOKMetaClass* m : doomed) gone = gone || e.second == m;
    if (gone) metas.push_back(e);
    return gone;
  });
  std::vector<std::pair<std::string, VOKFactory>> factories;
  std::erase_if(d.factories, [&](const auto& e) {
    bool gone = inRange(reinterpret_cast<const void*>(e.second), lo, hi);
    if (gone) factories.emplace_back(e.first, e.second);
    return gone;
  });
  // Copied before the discard callback below takes the vector by move.
  image.doomed.insert(image.doomed.end(), doomed.begin(), doomed.end());

  image.restore.push_back([taken, metas = std::move(metas), factories = std::move(factories)] {
    auto& d = dictionary();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.entries.splice(d.entries.end(), *taken);
    d.metaById.insert(d.metaById.end(), metas.begin(), metas.end());
    // emplace keeps a factory registered under the same name since the purge.
    for (const auto& [name, f] : factories) d.factories.emplace(name, f);
  });
  // Needs no mutex, as the tables no longer reach these nodes. From here on the addresses
  // AddDictionary returned for them are invalid.
  image.discard.push_back([taken, doomed = std::move(doomed)] {
    taken->clear();
    for (VOKMetaClass* m : doomed) delete m;
  });
}

}  // namespace vok::runtime
