#pragma once
// A GoogleTest listener that fails every test which leaves objects of the
// model alive (the runtime's live-object ledger) or services contexts
// unreleased (contexts made by the services recorder or the mock services).
// One line in a test main, after InitGoogleTest / InitGoogleMock:
//
//   testing::UnitTest::GetInstance()->listeners().Append(new VOKLeakCheckListener);
//
// The listener turns the ledger on when it is made. Objects and contexts that
// exist when a test starts (process-wide singletons, what an earlier test
// left) are not that test's: the failure counts and names only what the test
// itself left, and is reported at the test's own line (its TEST macro).
// Objects are named by their C++ class, a command author's derived class
// included, followed by the class of the model they answer for when that
// differs ("MyFilletCom [VOKCommand] (refs 1)"). It also clears any fault
// injection a test left armed (VOKProbe::ClearFaults).
//
// Header-only: it links against the object runtime only, and finds the test
// kit's context ledger at run time when the kit is loaded, so it also serves
// programs that must not load the module.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "VOKBaseUnknown.h"
#include "VOKRuntimeProbe.h"

class VOKLeakCheckListener : public testing::EmptyTestEventListener {
 public:
  VOKLeakCheckListener() { VOKProbe::EnableLedger(true); }

  // Clears armed faults and notes the objects and contexts that exist before the test.
  void OnTestStart(const testing::TestInfo&) override {
    VOKProbe::ClearFaults();
    before_.clear();
    for (const VOKProbe::LiveObject& o : VOKProbe::LiveObjects()) before_.push_back(o.address);
    std::sort(before_.begin(), before_.end());
    objectsBefore_ = before_.size();
    contextsBefore_ = LiveContexts();
    contextsMadeBefore_ = ContextsMade();
  }
  // Fails the test, at its own line, when it leaves more objects or contexts
  // than it started with, naming those it made.
  void OnTestEnd(const testing::TestInfo& test) override {
    VOKProbe::ClearFaults();
    const std::size_t objects = VOKProbe::LiveCount();
    if (objects > objectsBefore_)
      ADD_FAILURE_AT(test.file(), test.line())
          << "left alive: " << DescribeNewObjects() << " (" << objects - objectsBefore_ << " more than at the start)";
    const std::size_t contexts = LiveContexts();
    if (contexts > contextsBefore_)
      ADD_FAILURE_AT(test.file(), test.line()) << "contexts never released: " << DescribeContextsSince(contextsMadeBefore_);
  }

  // The C++ class of a live object of the model: its dynamic type, and its
  // class of the model (IsA()) in brackets when the two differ.
  // A class compiled without run-time type information (-fno-rtti) has none
  // in its virtual table (the Itanium C++ ABI keeps it in the word before the
  // first slot); it is named by its class of the model alone.
  static std::string ClassOf(const VOKBaseUnknown& object, const std::string& modelClass) {
    const void* const* table = *reinterpret_cast<const void* const* const*>(&object);
    if (!table || !table[-1]) return modelClass;
    const char* mangled = typeid(object).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    return name == modelClass ? name : name + " [" + modelClass + "]";
  }

 private:
  using CountFn = std::size_t (*)();
  using DescribeSinceFn = const char* (*)(std::size_t);

  // "2 MyCom [VOKCommand] (refs 1, 1); 1 VOKSO (refs 1)": the objects alive now that were not at the start.
  std::string DescribeNewObjects() const {
    std::map<std::string, std::vector<unsigned long>> byClass;
    for (const VOKProbe::LiveObject& o : VOKProbe::LiveObjects()) {
      if (std::binary_search(before_.begin(), before_.end(), o.address)) continue;
      byClass[ClassOf(*static_cast<const VOKBaseUnknown*>(o.address), o.className)].push_back(o.refs);
    }
    std::string text;
    for (const auto& [name, refs] : byClass) {
      text += (text.empty() ? "" : "; ") + std::to_string(refs.size()) + " " + name + " (refs";
      for (std::size_t i = 0; i < refs.size(); ++i) text += (i ? ", " : " ") + std::to_string(refs[i]);
      text += ")";
    }
    return text.empty() ? "objects that replaced ones alive at the start" : text;
  }

  // The kit's functions, when the kit is loaded in this process.
  static std::size_t LiveContexts() { return Call<CountFn>("VOKServicesKitLiveContexts"); }
  static std::size_t ContextsMade() { return Call<CountFn>("VOKServicesKitContextsMade"); }
  static std::string DescribeContextsSince(std::size_t made) {
    auto fn = reinterpret_cast<DescribeSinceFn>(dlsym(RTLD_DEFAULT, "VOKServicesKitDescribeContextsSince"));
    return fn ? fn(made) : "";
  }
  template <class Fn>
  static std::size_t Call(const char* name) {
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
    return fn ? fn() : 0;
  }

  std::vector<const void*> before_;
  std::size_t objectsBefore_ = 0;
  std::size_t contextsBefore_ = 0;
  std::size_t contextsMadeBefore_ = 0;
};
