// Every meta-class the module makes at first use, with each runtime call that
// making it needs failing in turn (the meta-class construction, the
// dictionary entry, the framework name, a registration): the fault passes to
// the caller as it was thrown, the runtime lock is free again, and the next
// call makes the meta-class and answers it from then on. Each case runs in a
// process of its own, where that first use is the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "InterfaceCases.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMetaClass.h"
#include "VOKPathElementAgent.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

struct Entry {
  std::string name;               // the class whose meta-class is made
  VOKMetaClass* (*metaObject)();  // makes it at first use
  void (*before)();               // makes what must exist already
};

void Nothing() {}
void AgentMade() { VOKFeatureAgent::MetaObject(); }

std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  for (const auto& c : vok::test::AllInterfaces()) entries.push_back({c.name, c.metaObject, &Nothing});
  entries.push_back({"VOKFeatureAgent", &VOKFeatureAgent::MetaObject, &Nothing});
  // First use of the import agent's: the agent's is made first, and fails first.
  entries.push_back({"VOKFeatureImportAgent", &VOKFeatureImportAgent::MetaObject, &Nothing});
  entries.push_back({"VOKFeatureImportAgent", &VOKFeatureImportAgent::MetaObject, &AgentMade});
  return entries;
}

struct Fault {
  const char* name;
  void (*arm)(int);
  long VOKProbe::Counters::*counter;
};
const Fault kFaults[] = {
    {"MetaClassConstruction", &VOKProbe::ThrowOnMetaClassConstruction, &VOKProbe::Counters::metaClassConstructions},
    {"AddDictionary", &VOKProbe::ThrowOnAddDictionary, &VOKProbe::Counters::addDictionary},
    {"SetFWname", &VOKProbe::ThrowOnSetFWname, &VOKProbe::Counters::setFWname},
    {"Register", &VOKProbe::ThrowOnRegister, nullptr},
};

struct Case {
  Entry entry;
  Fault fault;
  std::string name;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Entry& e : Entries())
    for (const Fault& f : kFaults) {
      std::string name = e.name + (e.before == &AgentMade ? "AfterAgent" : "") + "_" + f.name;
      cases.push_back({e, f, name});
    }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

long Calls(const VOKProbe::Counters& c, const Fault& f) {
  return f.counter ? c.*f.counter : c.registerById + c.registerByName;
}

class MetaFaultSweep : public testing::TestWithParam<Case> {};

TEST_P(MetaFaultSweep, FaultPassesLockIsFreeAndTheNextCallSucceeds) {
  VOK_RUN_IN_FRESH_PROCESS();
  const Case& c = GetParam();
  vok::test::WarmBaseMetaClasses();
  VOKPathElementAgent::MetaObject();
  c.entry.before();

  const auto before = VOKProbe::Snapshot();
  c.fault.arm(1);
  bool thrown = false;
  VOKMetaClass* meta = nullptr;
  try {
    meta = c.entry.metaObject();
  } catch (const VOKInjectedFault&) {
    thrown = true;
  }
  VOKProbe::ClearFaults();
  EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 0) << "the runtime lock is held after the failure";
  if (!thrown) {
    // This making needs no such call: nothing to fail.
    EXPECT_EQ(Calls(VOKProbe::Snapshot(), c.fault), Calls(before, c.fault));
    ASSERT_NE(meta, nullptr);
    std::printf("%s: no %s call to fail\n", c.entry.name.c_str(), c.fault.name);
    return;
  }
  meta = c.entry.metaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->GetClassName(), c.entry.name);
  EXPECT_STREQ(meta->GetFWname(), "VOKMecModUIUseItf");
  const auto made = VOKProbe::Snapshot();
  EXPECT_EQ(c.entry.metaObject(), meta) << "made once, then kept";
  const auto after = VOKProbe::Snapshot();
  EXPECT_EQ(after.metaClassConstructions, made.metaClassConstructions);
  EXPECT_EQ(after.retrieveMetaObject, made.retrieveMetaObject);
  EXPECT_EQ(after.guardAcquisitions, made.guardAcquisitions);
  std::printf("%s: %s failed once, then made\n", c.entry.name.c_str(), c.fault.name);
}

INSTANTIATE_TEST_SUITE_P(Faults, MetaFaultSweep, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vok::test
