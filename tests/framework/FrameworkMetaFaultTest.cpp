// An interface meta-class whose making fails is not published and is made
// on the next call. Each case runs in a fresh process, where the interface
// was not made yet.
#include <gtest/gtest.h>

#include <ostream>

#include <tuple>

#include "FreshProcess.h"
#include "VOKDictionary.h"
#include "VOKISpecImportManager.h"
#include "VOKIWorkbench.h"
#include "VOKIWorkbenchAddin.h"
#include "VOKMetaClass.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

// The interface's dictionary name and the function that makes its meta-class on first use and
// returns the same one later.
struct Itf {
  const char* name;
  VOKMetaClass* (*meta)();
};
void PrintTo(const Itf& c, std::ostream* os) { *os << c.name; }

// A step of the making at which the probe can throw; `arm` sets the fault up before the meta-class
// is requested.
struct Fault {
  const char* name;
  void (*arm)(int);
};
void PrintTo(const Fault& c, std::ostream* os) { *os << c.name; }

using FaultCase = std::tuple<Itf, Fault>;

class FrameworkMetaFault : public testing::TestWithParam<FaultCase> {};

// Fails the making once, checks that nothing was left in the dictionary, then asks again and
// expects a complete meta-class.
TEST_P(FrameworkMetaFault, FailedMakingLeavesNoEntryAndIsRetried) {
  VOK_RUN_IN_FRESH_PROCESS();
  const auto& [itf, fault] = GetParam();
  // The base's meta-class is made first, so that the armed fault hits the interface under test and
  // not its base.
  VOKBaseUnknown::MetaObject();
  ASSERT_EQ(VOKFindDictionaryEntry(itf.name), nullptr);

  fault.arm(1);
  EXPECT_THROW(itf.meta(), VOKInjectedFault);
  EXPECT_EQ(VOKFindDictionaryEntry(itf.name), nullptr);
  // The fault has to be off before the retry, and the probe is reset after it so that the count of
  // 1 covers the retry alone.
  VOKProbe::ClearFaults();

  VOKProbe::Reset();
  VOKMetaClass* meta = itf.meta();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(VOKProbe::Snapshot().addDictionary, 1);
  const info_dic* entry = VOKFindDictionaryEntry(itf.name);
  ASSERT_NE(entry, nullptr);
  // The dictionary must hold the very object the caller received, not a leftover of the failed
  // attempt.
  EXPECT_EQ(entry->object, meta);
  EXPECT_STREQ(meta->GetFWname(), "VOKInteractiveFramework");
  EXPECT_EQ(itf.meta(), meta);
}

// Three interfaces times three failing steps give nine cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameworkMetaFault,
    testing::Combine(testing::Values(Itf{"VOKIWorkbenchAddin", &VOKIWorkbenchAddin::MetaObject},
                                     Itf{"VOKIWorkbench", &VOKIWorkbench::MetaObject},
                                     Itf{"VOKISpecImportManager", &VOKISpecImportManager::MetaObject}),
                     testing::Values(Fault{"MetaClassConstruction", &VOKProbe::ThrowOnMetaClassConstruction},
                                     Fault{"SetFWname", &VOKProbe::ThrowOnSetFWname},
                                     Fault{"AddDictionary", &VOKProbe::ThrowOnAddDictionary})),
    [](const testing::TestParamInfo<FaultCase>& info) {
      // Joins both names without a separator, for example VOKIWorkbenchSetFWname, which keeps each
      // case name unique.
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace vok::test
