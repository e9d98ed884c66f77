#pragma once
// Objects and observers shared by the framework tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "VOKFrameworkTrace.h"
#include "VOKISpecImportManager.h"
#include "VOKObject.h"

namespace vok::test {

// Late types of test objects: the first offers VOKISpecImportManager, the
// second offers nothing.
inline constexpr const char kImportable[] = "FwTestImportable";
inline constexpr const char kPlain[] = "FwTestPlain";

// The extension answering VOKISpecImportManager; keeps its owner alive.
class ImportExtension : public VOKISpecImportManager {
 public:
  explicit ImportExtension(VOKBaseUnknown* owner) : owner_(owner) { owner_->AddRef(); }
  ~ImportExtension() override { owner_->Release(); }
  int CanImport(const VOKString& source) override { return source == "known" ? 1 : 0; }
  long Import(const VOKString&, VOKBaseUnknown*) override { return S_OK; }

 private:
  VOKBaseUnknown* owner_;
};

inline IUnknown* MakeImportExtension(VOKBaseUnknown* owner, const GUID&, void*) {
  return new ImportExtension(owner);  // null when there is no storage
}

// Registers the extension for kImportable objects for its lifetime. Makes
// the interface's dictionary entry first, so that queries by name resolve.
class ImportableType {
 public:
  ImportableType() {
    VOKISpecImportManager::ClassName();
    VOKExtensions::Register(kImportable, IID_VOKISpecImportManager, &MakeImportExtension);
  }
  ~ImportableType() { VOKExtensions::Remove(kImportable, IID_VOKISpecImportManager); }
  ImportableType(const ImportableType&) = delete;
  ImportableType& operator=(const ImportableType&) = delete;
};

// A new object of the model with one reference for the caller.
inline VOKBaseUnknown* MakeObject(bool importable = false) {
  return new VOKObject(importable ? kImportable : kPlain, nullptr);
}

inline std::vector<unsigned long> RefCounts(const std::vector<VOKBaseUnknown*>& objects) {
  std::vector<unsigned long> counts;
  for (const VOKBaseUnknown* o : objects) counts.push_back(o ? o->GetRefCount() : 0);
  return counts;
}

inline void ReleaseAll(const std::vector<VOKBaseUnknown*>& objects) {
  for (VOKBaseUnknown* o : objects)
    if (o) o->Release();
}

// Records the framework's trace while alive.
class TraceLog {
 public:
  struct Entry {
    std::string event;
    const void* object;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  TraceLog() { VOKFrameworkTrace::Install(&Record, this); }
  ~TraceLog() { VOKFrameworkTrace::Uninstall(); }
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  const std::vector<Entry>& Entries() const { return entries_; }
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    for (const Entry& e : entries_) events.push_back(e.event);
    return events;
  }
  void Clear() { entries_.clear(); }

 private:
  static void Record(void* cookie, const char* event, const void* object) {
    static_cast<TraceLog*>(cookie)->entries_.push_back({event ? event : "", object});
  }
  std::vector<Entry> entries_;
};

inline void PrintTo(const TraceLog::Entry& e, std::ostream* os) { *os << e.event << "@" << e.object; }

}  // namespace vok::test
