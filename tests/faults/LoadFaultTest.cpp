// The module loaded while a runtime call of its load-time registration walk
// fails: the exception reaches the runtime's walk, which records it and goes
// on (it would otherwise end the host inside the loader); what failed is
// missing from the dictionary, everything else is registered, and running the
// failed entry again registers it.
#include <gtest/gtest.h>

#include <string>

#include "FreshProcess.h"
#include "VOKDictionary.h"
#include "VOKIWorkbench.h"
#include "VOKIWorkbenchAddin.h"
#include "VOKMetaClass.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

// The first entry of the registration table registers this interface.
constexpr const char kFirstInterface[] = "VOKIVOKMmrLgcl3DShpWksAddin";
const GUID kFirstId = {0x37B7E64F, 0xF08D, 0x42D8, {0x89, 0xB7, 0x84, 0xC7, 0x61, 0x4D, 0x62, 0x6F}};
// The last interface entry.
const GUID kLastId = {0xDFFE25E4, 0x5F2B, 0x11D1, {0xA5, 0xCA, 0x00, 0xA0, 0xC9, 0x5A, 0xF8, 0x4C}};

struct LoadFault {
  const char* name;
  void (*arm)(int);
  int count;          // calls that throw
  bool firstOnly;     // only the first entry fails; else every entry
  const char* what;   // what the fault says
};

void PrintTo(const LoadFault& f, std::ostream* os) { *os << f.name; }

const LoadFault kLoadFaults[] = {
    {"FirstMetaClassConstruction", &VOKProbe::ThrowOnMetaClassConstruction, 1, true, "meta-class construction"},
    {"FirstAddDictionary", &VOKProbe::ThrowOnAddDictionary, 1, true, "AddDictionary"},
    {"FirstSetFWname", &VOKProbe::ThrowOnSetFWname, 1, true, "SetFWname"},
    {"FirstRegister", &VOKProbe::ThrowOnRegister, 1, true, "Register"},
    {"EveryRegister", &VOKProbe::ThrowOnRegister, 100, false, "Register"},
};

class LoadFaults : public testing::TestWithParam<LoadFault> {};

TEST_P(LoadFaults, LoadCompletesAndWhatFailedCanBeRegisteredAgain) {
  VOK_RUN_IN_FRESH_PROCESS();
  const LoadFault& f = GetParam();
  VOKBaseUnknown::MetaObject();
  VOKIWorkbench::MetaObject();
  VOKIWorkbenchAddin::MetaObject();
  f.arm(f.count);
  const auto loaded = VOKModuleLoader::Load("VOKMecModUIUseItf");
  VOKProbe::ClearFaults();
  ASSERT_NE(loaded.handle, nullptr) << loaded.error;
  EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 0);
  const auto modules = VOKOMModule::Modules();
  ASSERT_EQ(modules.size(), 1u);
  const auto calls = modules[0]->Calls();
  ASSERT_EQ(calls.size(), 8u) << "every entry ran";
  EXPECT_TRUE(calls[0].threw);
  EXPECT_EQ(calls[0].result, nullptr);
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].threw, !f.firstOnly) << i;
  // The load says so: each entry that threw, by its position in the table.
  ASSERT_EQ(loaded.failedEntries.size(), f.firstOnly ? 1u : calls.size());
  EXPECT_EQ(loaded.failedEntries[0], std::string("registration entry 1 threw: ") + f.what);
  if (!f.firstOnly) {
    EXPECT_EQ(loaded.failedEntries.back(), "registration entry 8 threw: Register");
  }

  EXPECT_EQ(VOKFillDictionary::Find(kFirstId), nullptr) << "the failed entry registered nothing";
  EXPECT_EQ(VOKFillDictionary::Find(kLastId) != nullptr, f.firstOnly);
  EXPECT_EQ(VOKFillDictionary::FindFactory("VOKPrtUpdateCom") != nullptr, f.firstOnly);

  // The failed entry, run again without the fault, registers its interface.
  const VOKOMModuleInfo& table = modules[0]->Info();
  EXPECT_EQ(table.first[1](), modules[0]);
  const VOKMetaClass* meta = VOKFillDictionary::Find(kFirstId);
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->GetClassName(), kFirstInterface);
  EXPECT_STREQ(meta->GetFWname(), "VOKMecModUIUseItf");
  EXPECT_TRUE(VOKModuleLoader::Unload(loaded.handle));
}

INSTANTIATE_TEST_SUITE_P(Faults, LoadFaults, testing::ValuesIn(kLoadFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
