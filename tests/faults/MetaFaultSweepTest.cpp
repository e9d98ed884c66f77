// Every meta-class the module makes at first use, with each runtime call that
// making it needs failing in turn (the meta-class construction, the
// dictionary entry, the framework name, a registration): the fault passes to
// the caller as it was thrown, the runtime lock is free again, and the next
// call makes the meta-class and answers it from then on. Each case runs in a
// process of its own, where that first use is the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "VOKDictionary.h"
#include "InterfaceCases.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMetaClass.h"
#include "VOKPathElementAgent.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

struct Fault {
  const char* name;
  void (*arm)(int);
  long VOKProbe::Counters::*counter;
};
const Fault kMetaClassConstruction{"MetaClassConstruction", &VOKProbe::ThrowOnMetaClassConstruction,
                                   &VOKProbe::Counters::metaClassConstructions};
const Fault kAddDictionary{"AddDictionary", &VOKProbe::ThrowOnAddDictionary, &VOKProbe::Counters::addDictionary};
const Fault kSetFWname{"SetFWname", &VOKProbe::ThrowOnSetFWname, &VOKProbe::Counters::setFWname};
const Fault kRegister{"Register", &VOKProbe::ThrowOnRegister, nullptr};
const Fault kAllFaults[] = {kMetaClassConstruction, kAddDictionary, kSetFWname, kRegister};

struct Entry {
  std::string name;               // the class whose meta-class is made
  VOKMetaClass* (*metaObject)();  // makes it at first use
  void (*before)();               // makes what must exist already
  // The calls that making it needs, each a row of the sweep; the others are
  // not called at all (MakesOnlyTheCallsOfItsRows).
  std::vector<Fault> faults;
};

void Nothing() {}
void AgentMade() { VOKFeatureAgent::MetaObject(); }

std::vector<Entry> Entries() {
  // An interface's meta-class is entered in the dictionary; it is registered
  // under its identifier by the module's load, not by its first use. An
  // implementation class's is never entered nor registered.
  const std::vector<Fault> interface{kMetaClassConstruction, kAddDictionary, kSetFWname};
  const std::vector<Fault> implementation{kMetaClassConstruction, kSetFWname};
  std::vector<Entry> entries;
  for (const auto& c : vok::test::AllInterfaces()) entries.push_back({c.name, c.metaObject, &Nothing, interface});
  entries.push_back({"VOKFeatureAgent", &VOKFeatureAgent::MetaObject, &Nothing, implementation});
  // First use of the import agent's: the agent's is made first, and fails first.
  entries.push_back({"VOKFeatureImportAgent", &VOKFeatureImportAgent::MetaObject, &Nothing, implementation});
  entries.push_back({"VOKFeatureImportAgent", &VOKFeatureImportAgent::MetaObject, &AgentMade, implementation});
  return entries;
}

std::string EntryName(const Entry& e) { return e.name + (e.before == &AgentMade ? "AfterAgent" : ""); }

struct Case {
  Entry entry;
  Fault fault;
  std::string name;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Entry& e : Entries())
    for (const Fault& f : e.faults) cases.push_back({e, f, EntryName(e) + "_" + f.name});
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
  ASSERT_TRUE(thrown) << c.fault.name << " was not called: not a row of this entry";
  EXPECT_EQ(meta, nullptr);
  // Nothing is left of the failed making: no dictionary entry (an
  // implementation class's is never entered), and the storage given back
  // (the sanitizers' leak check holds that).
  EXPECT_EQ(VOKFindDictionaryEntry(c.entry.name.c_str()), nullptr) << "an entry outlived the failure";
  meta = c.entry.metaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->GetClassName(), c.entry.name);
  EXPECT_STREQ(meta->GetFWname(), "VOKMecModUIUseItf");
  if (const info_dic* entry = VOKFindDictionaryEntry(c.entry.name.c_str())) {
    EXPECT_EQ(entry->object, meta) << "the dictionary names another meta-class";
  }
  const auto made = VOKProbe::Snapshot();
  EXPECT_EQ(c.entry.metaObject(), meta) << "made once, then kept";
  const auto after = VOKProbe::Snapshot();
  EXPECT_EQ(after.metaClassConstructions, made.metaClassConstructions);
  EXPECT_EQ(after.retrieveMetaObject, made.retrieveMetaObject);
  EXPECT_EQ(after.guardAcquisitions, made.guardAcquisitions);
}

INSTANTIATE_TEST_SUITE_P(Faults, MetaFaultSweep, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// What the sweep leaves out is never called: a first use makes exactly the
// calls of its rows, each at least once.
class MetaFirstUseCalls : public testing::TestWithParam<Entry> {};

TEST_P(MetaFirstUseCalls, MakesOnlyTheCallsOfItsRows) {
  VOK_RUN_IN_FRESH_PROCESS();
  const Entry& e = GetParam();
  vok::test::WarmBaseMetaClasses();
  VOKPathElementAgent::MetaObject();
  e.before();
  const auto before = VOKProbe::Snapshot();
  ASSERT_NE(e.metaObject(), nullptr);
  const auto after = VOKProbe::Snapshot();
  for (const Fault& f : kAllFaults) {
    const bool row = std::any_of(e.faults.begin(), e.faults.end(),
                                 [&](const Fault& r) { return std::string(r.name) == f.name; });
    const long calls = Calls(after, f) - Calls(before, f);
    if (row)
      EXPECT_GE(calls, 1) << f.name;
    else
      EXPECT_EQ(calls, 0) << f.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, MetaFirstUseCalls, testing::ValuesIn(Entries()),
                         [](const auto& info) { return EntryName(info.param); });

}  // namespace
}  // namespace vok::test
