// The part modeler's interface meta-classes (its publication, the element
// facts and the element topology) made while a step of the making fails: the modeler loaded by name
// with the fault armed (its registration entry makes them), then each failed
// making retried. Nothing of a failed making is left in the dictionary, and
// the next retrieval makes the meta-class once. Each case runs in a fresh
// process, where the modeler was not loaded yet.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <ostream>
#include <string>

#include "FreshProcess.h"
#include "VOKDictionary.h"
#include "VOKIPrtElementTopology.h"
#include "VOKMetaClass.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

constexpr const char kPublication[] = "VOKIPrdPublication";
constexpr const char kFacts[] = "VOKIPrtElementFacts";
constexpr const char kTopology[] = "VOKIPrtElementTopology";

struct Fault {
  const char* name;
  void (*arm)(int);
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class ModelerMetaFault : public testing::TestWithParam<Fault> {};

TEST_P(ModelerMetaFault, FailedMakingLeavesNoEntryAndIsMadeAgain) {
  VOK_RUN_IN_FRESH_PROCESS();
  const Fault& fault = GetParam();
  VOKBaseUnknown::MetaObject();
  const auto module = VOKModuleLoader::Load("VOKMecModUIUseItf");
  ASSERT_NE(module.handle, nullptr) << module.error;

  // The registration entry fails at its first making, the publication's.
  fault.arm(1);
  const auto loaded = VOKModuleLoader::Load("VOKPartModeler");
  VOKProbe::ClearFaults();
  ASSERT_NE(loaded.handle, nullptr) << loaded.error;
  const VOKOMModule* modeler = nullptr;
  for (const VOKOMModule* m : VOKOMModule::Modules()) {
    if (m->Info().end - m->Info().first == 2) modeler = m;
  }
  ASSERT_NE(modeler, nullptr);
  const auto calls = modeler->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].threw) << "the services' entry makes no meta-class";
  EXPECT_TRUE(calls[1].threw);
  EXPECT_EQ(loaded.failedEntries.size(), 1u);
  EXPECT_EQ(VOKFindDictionaryEntry(kPublication), nullptr);
  EXPECT_EQ(VOKFindDictionaryEntry(kFacts), nullptr);
  EXPECT_EQ(VOKFillDictionary::Find(IID_VOKIPrtElementFacts), nullptr);
  EXPECT_EQ(VOKFindDictionaryEntry(kTopology), nullptr);
  EXPECT_EQ(VOKFillDictionary::Find(IID_VOKIPrtElementTopology), nullptr);

  // The publication's next retrieval makes it, once.
  using MetaObjectFn = VOKMetaClass* (*)();
  auto publicationMeta =
      reinterpret_cast<MetaObjectFn>(::dlsym(loaded.handle, "_ZN18VOKIPrdPublication10MetaObjectEv"));
  ASSERT_NE(publicationMeta, nullptr) << ::dlerror();
  VOKProbe::Reset();
  VOKMetaClass* publication = publicationMeta();
  ASSERT_NE(publication, nullptr);
  EXPECT_EQ(VOKProbe::Snapshot().metaClassConstructions, 1);
  EXPECT_EQ(VOKProbe::Snapshot().addDictionary, 1);
  const info_dic* entry = VOKFindDictionaryEntry(kPublication);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->object, publication);
  EXPECT_STREQ(publication->GetFWname(), "VOKPartModeler");
  EXPECT_EQ(publicationMeta(), publication);

  // Run again with the fault armed, the entry fails at the element facts'.
  const VOKOMRegistrationFunction registerPublication = modeler->Info().first[1];
  fault.arm(1);
  EXPECT_THROW(registerPublication(), VOKInjectedFault);
  VOKProbe::ClearFaults();
  EXPECT_EQ(VOKFindDictionaryEntry(kFacts), nullptr);
  EXPECT_EQ(VOKFillDictionary::Find(IID_VOKIPrtElementFacts), nullptr);
  EXPECT_EQ(VOKFindDictionaryEntry(kTopology), nullptr);
  EXPECT_EQ(VOKFillDictionary::Find(IID_VOKIPrtElementTopology), nullptr);

  // And without it registers all three, making only the element facts' and
  // the element topology's.
  VOKProbe::Reset();
  EXPECT_NE(registerPublication(), nullptr);
  EXPECT_EQ(VOKProbe::Snapshot().metaClassConstructions, 2);
  EXPECT_EQ(VOKProbe::Snapshot().addDictionary, 2);
  const info_dic* topology = VOKFindDictionaryEntry(kTopology);
  ASSERT_NE(topology, nullptr);
  ASSERT_NE(VOKFillDictionary::Find(IID_VOKIPrtElementTopology), nullptr);
  EXPECT_EQ(topology->object, VOKFillDictionary::Find(IID_VOKIPrtElementTopology));
  EXPECT_STREQ(VOKFillDictionary::Find(IID_VOKIPrtElementTopology)->GetFWname(), "VOKPartModeler");
  // It extends the facts' interface, as its meta-class says.
  EXPECT_EQ(VOKFillDictionary::Find(IID_VOKIPrtElementTopology)->GetBaseMetaClass(),
            VOKFillDictionary::Find(IID_VOKIPrtElementFacts));
  const info_dic* facts = VOKFindDictionaryEntry(kFacts);
  ASSERT_NE(facts, nullptr);
  ASSERT_NE(VOKFillDictionary::Find(IID_VOKIPrtElementFacts), nullptr);
  EXPECT_EQ(facts->object, VOKFillDictionary::Find(IID_VOKIPrtElementFacts));
  EXPECT_STREQ(VOKFillDictionary::Find(IID_VOKIPrtElementFacts)->GetFWname(), "VOKPartModeler");
  EXPECT_EQ(VOKFindDictionaryEntry(kPublication)->object, publication);

  EXPECT_TRUE(VOKModuleLoader::Unload(loaded.handle));
  EXPECT_TRUE(VOKModuleLoader::Unload(module.handle));
}

INSTANTIATE_TEST_SUITE_P(Faults, ModelerMetaFault,
                         testing::Values(Fault{"MetaClassConstruction", &VOKProbe::ThrowOnMetaClassConstruction},
                                         Fault{"SetFWname", &VOKProbe::ThrowOnSetFWname},
                                         Fault{"AddDictionary", &VOKProbe::ThrowOnAddDictionary}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vok::test
