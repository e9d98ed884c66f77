#include "VOKOMModule.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "VOKRuntimeProbe.h"

#include "VOKProcessSingleton.h"
#include "internal/VOKRuntimeInternal.h"

namespace {

struct Record {
  const VOKOMModule* module;
  std::vector<VOKOMModule::Call> calls;
  // Per entry that threw: its position in the table and what it threw.
  std::vector<std::pair<std::size_t, std::string>> failures;
};

// What an escaping exception says, as far as it can be told.
std::string Describe(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const VOKInjectedFault& f) {
    return f.what();
  } catch (...) {
    return "an exception of an unknown type";
  }
}

struct Modules {
  std::mutex mutex;
  std::vector<Record> records;
};

Modules& modules() { return VOKProcessSingleton<Modules>(); }

}  // namespace

VOKOMModule::VOKOMModule(const VOKOMModuleInfo& info) : info_(info) {
  // The record may be a temporary: from here on only the copy is used.
  std::vector<Call> calls;
  std::vector<std::pair<std::size_t, std::string>> failures;
  for (auto entry = info_.first; entry && entry != info_.end; ++entry) {
    if (!*entry) continue;
    try {
      calls.push_back({*entry, (*entry)(), false});
    } catch (...) {
      calls.push_back({*entry, nullptr, true});
      failures.emplace_back(static_cast<std::size_t>(entry - info_.first), Describe(std::current_exception()));
    }
  }
  auto& m = modules();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.records.push_back({this, std::move(calls), std::move(failures)});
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

std::vector<std::string> failedRegistrations(const void* lo, const void* hi) {
  auto& m = modules();
  std::lock_guard<std::mutex> lock(m.mutex);
  std::vector<std::string> out;
  for (const Record& r : m.records) {
    if (!inRange(r.module, lo, hi)) continue;
    for (const auto& [index, what] : r.failures)
      out.push_back("registration entry " + std::to_string(index) + " threw: " + what);
  }
  return out;
}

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
