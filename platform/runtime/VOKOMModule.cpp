/*
 * Constructing a module object calls the functions in its registration table and files the
 * outcomes in a process-wide list. Calls and Modules copy from that list under its mutex. On
 * unload, purgeModules takes out the records of modules inside the image and queues a step that
 * can put them back.
 */
#include "VOKOMModule.h"

#include <algorithm>
#include <mutex>

#include "VOKProcessSingleton.h"
#include "internal/VOKRuntimeInternal.h"

namespace {

struct Record {
  const VOKOMModule* module;
  std::vector<VOKOMModule::Call> calls;
};

struct Modules {
  std::mutex mutex;
  std::vector<Record> records;
};

Modules& modules() { return VOKProcessSingleton<Modules>(); }

}  // namespace

VOKOMModule::VOKOMModule(const VOKOMModuleInfo& info) : info_(info) {
  // The record may be a temporary: from here on only the copy is used.
  std::vector<Call> calls;
  for (auto entry = info_.first; entry && entry != info_.end; ++entry) {
    if (!*entry) continue;
    try {
      calls.push_back({*entry, (*entry)(), false});
    } catch (...) {
      calls.push_back({*entry, nullptr, true});
    }
  }
  // Locked only after the walk, so an entry may itself construct a module without deadlocking;
  // that inner module is then listed before this one.
  auto& m = modules();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.records.push_back({this, std::move(calls)});
}

std::vector<VOKOMModule::Call> VOKOMModule::Calls() const {
  auto& m = modules();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (const auto& r : m.records)
    if (r.module == this) return r.calls;
  return {};
}

std::vector<const VOKOMModule*> VOKOMModule::Modules() {
  auto& m = modules();
  std::lock_guard<std::mutex> lock(m.mutex);
  std::vector<const VOKOMModule*> out;
  for (const auto& r : m.records) out.push_back(r.module);
  return out;
}

namespace vok::runtime {

void purgeModules(PurgedImage& image) {
  std::vector<Record> taken;
  auto& m = modules();
  std::lock_guard<std::mutex> lock(m.mutex);
  std::erase_if(m.records, [&](const Record& r) {
    bool gone = inRange(r.module, image.lo, image.hi);
    if (gone) taken.push_back(r);
    return gone;
  });
  // The records are moved out, so this step restores them only once. They go to the end: A, B, C
  // with B purged and restored becomes A, C, B.
  image.restore.push_back([taken = std::move(taken)]() mutable {
    auto& m = modules();
    std::lock_guard<std::mutex> lock(m.mutex);
    for (Record& r : taken) m.records.push_back(std::move(r));
  });
}

}  // namespace vok::runtime
