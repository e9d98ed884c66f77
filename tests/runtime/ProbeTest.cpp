// VOKProbe: the live-object ledger, counters and fault switches.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"
#include "VOKOMGuard.h"

using vok::test::Counting;
using vok::test::Delta;

namespace vok::test {
namespace {

// The two class names differ so that the sorted listing has a fixed group order: VOKRtLeakProbe
// comes before VOKRtOtherProbe.
class LeakProbe : public VOKBaseUnknown {
 public:
  const char* IsA() const override { return "VOKRtLeakProbe"; }
};
class OtherProbe : public VOKBaseUnknown {
 public:
  const char* IsA() const override { return "VOKRtOtherProbe"; }
};

TEST(ProbeLedger, ListsLiveObjectsWithClassAndCount) {
  // This test compares the whole listing, so it needs an empty ledger and not just a baseline. On
  // failure the message names what is still alive.
  ASSERT_EQ(VOKProbe::LiveCount(), 0u) << VOKProbe::DescribeLiveObjects();
  auto* a = new LeakProbe;
  auto* a2 = new LeakProbe;
  auto* b = new OtherProbe;
  a->AddRef();
  a->AddRef();
  EXPECT_EQ(VOKProbe::LiveCount(), 3u);

  const auto live = VOKProbe::LiveObjects();
  ASSERT_EQ(live.size(), 3u);
  // Sorted by class name, then address.
  const bool aFirst = static_cast<const void*>(a) < static_cast<const void*>(a2);
  // The heap gives the two objects addresses in either order, so the expected positions are worked
  // out from the actual addresses. The object a holds 1 + 2 = 3 references, a2 holds 1.
  EXPECT_EQ(live[0].address, aFirst ? static_cast<void*>(a) : static_cast<void*>(a2));
  EXPECT_EQ(live[0].className, "VOKRtLeakProbe");
  EXPECT_EQ(live[0].refs, aFirst ? 3u : 1u);
  EXPECT_EQ(live[1].className, "VOKRtLeakProbe");
  EXPECT_EQ(live[1].refs, aFirst ? 1u : 3u);
  EXPECT_EQ(live[2].address, static_cast<void*>(b));
  EXPECT_EQ(live[2].className, "VOKRtOtherProbe");
  EXPECT_EQ(live[2].refs, 1u);
  // Objects are grouped by class, with the counts in address order. If a has the lower address,
  // the text is "2 VOKRtLeakProbe (refs 3, 1); 1 VOKRtOtherProbe (refs 1)".
  EXPECT_EQ(VOKProbe::DescribeLiveObjects(),
            std::string("2 VOKRtLeakProbe (refs ") + (aFirst ? "3, 1" : "1, 3") +
                "); 1 VOKRtOtherProbe (refs 1)");

  a->Release();
  a->Release();
  a->Release();
  EXPECT_EQ(VOKProbe::DescribeLiveObjects(), "1 VOKRtLeakProbe (refs 1); 1 VOKRtOtherProbe (refs 1)");
  a2->Release();
  b->Release();
  EXPECT_EQ(VOKProbe::LiveCount(), 0u);
  EXPECT_EQ(VOKProbe::DescribeLiveObjects(), "");
}

// An object whose last reference has gone is still in the ledger until its
// destruction takes it out: a listing meanwhile must neither pin it (a count
// of 0 taken back to 1 and dropped again destroys it twice) nor list it.
struct LastRelease {
  static inline const void* watched = nullptr;
  static inline int calls = 0, listed = 0;
  static void Hook(const void* object) {
    if (object != watched) return;
    ++calls;
    for (const auto& o : VOKProbe::LiveObjects()) listed += o.address == object;
  }
};

TEST(ProbeLedger, DoesNotPinAnObjectWhoseDestructionHasBegun) {
  const int destroyed0 = Counting::destroyed;
  auto* o = new Counting;
  auto* other = new LeakProbe;
  LastRelease::watched = o;
  VOKProbe::OnLastRelease(&LastRelease::Hook);
  EXPECT_EQ(o->Release(), 0u);
  VOKProbe::OnLastRelease(nullptr);
  EXPECT_EQ(LastRelease::calls, 2) << "at a count of 0 and at the destruction's count";
  EXPECT_EQ(LastRelease::listed, 0) << "an object whose destruction had begun was listed";
  EXPECT_EQ(Counting::destroyed - destroyed0, 1) << "destroyed once";
  // The other objects are listed as ever.
  ASSERT_EQ(VOKProbe::LiveCount(), 1u);
  EXPECT_EQ(VOKProbe::LiveObjects()[0].refs, 1u);
  other->Release();
}

TEST(ProbeLedger, RecordsObjectsWhereverTheyLiveAndOnlyWhileOn) {
  const std::size_t live0 = VOKProbe::LiveCount();
  {
    // Neither object comes from new, yet both count, the copy-constructed one included. They leave
    // the ledger when the scope ends, without any Release.
    LeakProbe onStack;
    LeakProbe copy(onStack);
    EXPECT_EQ(VOKProbe::LiveCount(), live0 + 2);
  }
  EXPECT_EQ(VOKProbe::LiveCount(), live0);

  // While the ledger is off, a new object is neither listed nor added to objectAllocations.
  VOKProbe::EnableLedger(false);
  const auto before = VOKProbe::Snapshot();
  auto* unseen = new LeakProbe;
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).objectAllocations, 0);
  VOKProbe::EnableLedger(true);
  // Switching the ledger on again does not pick up objects created in the meantime.
  EXPECT_EQ(VOKProbe::LiveCount(), live0);
  // Destroying an object that was never recorded must not lower the count, which would fall below
  // the baseline.
  unseen->Release();
  EXPECT_EQ(VOKProbe::LiveCount(), live0);

  const auto counted = VOKProbe::Snapshot();
  auto* seen = new LeakProbe;
  EXPECT_EQ(Delta(counted, VOKProbe::Snapshot()).objectAllocations, 1);
  EXPECT_EQ(VOKProbe::LiveCount(), live0 + 1);
  seen->Release();
}

// An object recorded while the ledger was on and destroyed while it was off
// must not be reported (nor read) once the ledger is on again.
TEST(ProbeLedger, ForgetsWhatDiedWhileItWasOff) {
  const std::size_t live0 = VOKProbe::LiveCount();
  auto* dying = new LeakProbe;
  auto* surviving = new OtherProbe;
  ASSERT_EQ(VOKProbe::LiveCount(), live0 + 2);
  VOKProbe::EnableLedger(false);
  dying->Release();
  VOKProbe::EnableLedger(true);
  for (const auto& o : VOKProbe::LiveObjects()) EXPECT_NE(o.className, "VOKRtLeakProbe");
  // The surviving object may be either remembered or forgotten across the gap, so live0 and live0
  // + 1 are both accepted. Once it is released, the count has to be exactly live0.
  EXPECT_LE(VOKProbe::LiveCount(), live0 + 1);
  surviving->Release();
  EXPECT_EQ(VOKProbe::LiveCount(), live0);
}

// --- Fault switches ---------------------------------------------------------------

constexpr GUID kFaultId = {0xC2000001, 0x2001, 0x4201, {9, 8, 7, 6, 5, 4, 3, 2}};
// Inside this namespace the one-argument form hides the three-argument MakeNothing of the shared
// header, so Register receives a function with the factory's signature.
void* MakeNothing(void*) { return nullptr; }

// The object is built on the first call, and that construction is itself subject to the meta-class
// fault. Tests call this before arming anything, so the construction cannot throw or use up an
// armed count.
VOKMetaClass& FaultMeta() {
  static VOKMetaClass meta(&kFaultId, "VOKRtFaultMeta", nullptr, nullptr, VOKClassKindInterface);
  return meta;
}

struct FaultCase {
  const char* name;
  // Plain function pointers, so two cases can be compared to see whether they share a switch.
  void (*arm)(int);
  void (*action)();
};

// The order matters: RegisterFaultCoversBothForms picks the two register cases by their indexes 3
// and 4.
const FaultCase kFaults[] = {
    {"MetaClassConstruction", VOKProbe::ThrowOnMetaClassConstruction,
     [] { VOKMetaClass m(&kFaultId, "VOKRtFaultMeta", nullptr, nullptr, VOKClassKindUnknown); }},
    {"AddDictionary", VOKProbe::ThrowOnAddDictionary,
     [] {
       AddDictionary(nullptr, nullptr, "VOKRtFaultEntry", nullptr, nullptr, nullptr, nullptr, nullptr,
                     0, 0, 0, nullptr);
     }},
    {"SetFWname", VOKProbe::ThrowOnSetFWname, [] { FaultMeta().SetFWname("VOKRtFaultFw"); }},
    {"RegisterByName", VOKProbe::ThrowOnRegister,
     [] { VOKFillDictionary::Register("VOKRtFaultFactory", MakeNothing); }},
    {"RegisterById", VOKProbe::ThrowOnRegister, [] { VOKFillDictionary::Register(kFaultId, &FaultMeta()); }},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ProbeFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ProbeFault, ThrowsAsOftenAsArmedAndOnlyThere) {
  const FaultCase& c = GetParam();
  FaultMeta();
  c.arm(2);
  // Other kinds of call are not affected and do not use the fault up.
  for (const FaultCase& other : kFaults) {
    // Compares switches, not names, because RegisterByName and RegisterById share ThrowOnRegister.
    // Running one while testing the other would throw and use up one of the two armed faults.
    if (other.arm != c.arm) {
      EXPECT_NO_THROW(other.action()) << other.name;
    }
  }
  for (int i = 0; i < 2; ++i) {
    // Written out instead of using EXPECT_THROW so that the message of the exception can be
    // checked as well.
    try {
      c.action();
      ADD_FAILURE() << "call " << i << " did not throw";
    } catch (const VOKInjectedFault& f) {
      ASSERT_NE(f.what(), nullptr);
      EXPECT_STRNE(f.what(), "");
    }
  }
  // With two faults armed, calls 0 and 1 throw and this third one goes through.
  EXPECT_NO_THROW(c.action());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProbeFault, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeFaults, ThrowingCallsHaveNoEffect) {
  const auto before = VOKProbe::Snapshot();
  VOKProbe::ThrowOnAddDictionary(1);
  EXPECT_THROW(AddDictionary(nullptr, nullptr, "VOKRtNeverEntered", nullptr, nullptr, nullptr,
                             nullptr, nullptr, 0, 0, 0, nullptr),
               VOKInjectedFault);
  // The fault strikes before the entry is made, so the name stays unknown. The counters compared
  // at the end show that a throwing call is not counted either.
  EXPECT_EQ(VOKFindDictionaryEntry("VOKRtNeverEntered"), nullptr);
  VOKProbe::ThrowOnRegister(1);
  EXPECT_THROW(VOKFillDictionary::Register("VOKRtNeverFactory", MakeNothing), VOKInjectedFault);
  EXPECT_EQ(VOKFillDictionary::FindFactory("VOKRtNeverFactory"), nullptr);
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.addDictionary, 0);
  EXPECT_EQ(d.registerByName, 0);
}

TEST(ProbeFaults, RegisterFaultCoversBothForms) {
  FaultMeta();
  // Both forms draw on one count: the call by name uses the first fault, the call by identifier
  // the second, and after that both succeed.
  VOKProbe::ThrowOnRegister(2);
  EXPECT_THROW(kFaults[3].action(), VOKInjectedFault);
  EXPECT_THROW(kFaults[4].action(), VOKInjectedFault);
  EXPECT_NO_THROW(kFaults[3].action());
  EXPECT_NO_THROW(kFaults[4].action());
}

TEST(ProbeFaults, ClearFaultsDisarmsEverything) {
  FaultMeta();
  for (const FaultCase& c : kFaults) c.arm(3);
  // Allocation failures have no case in kFaults, so the new Counting at the end is what checks
  // that they were disarmed.
  VOKProbe::FailAllocations(0, 3);
  VOKProbe::ClearFaults();
  for (const FaultCase& c : kFaults) EXPECT_NO_THROW(c.action()) << c.name;
  auto* o = new Counting;
  ASSERT_NE(o, nullptr);
  o->Release();
}

// The counters count only while switched on (the test main switches them on
// at its start); off, a lock and a dictionary entry leave them as they were.
TEST(ProbeCounters, CountOnlyWhileSwitchedOn) {
  for (const bool on : {false, true}) {
    VOKProbe::CountCalls(on);
    const auto before = VOKProbe::Snapshot();
    { qel::internal::om_guard guard; }
    AddDictionary(nullptr, nullptr, on ? "VOKRtCountedOn" : "VOKRtCountedOff", nullptr, nullptr,
                  nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    const auto d = Delta(before, VOKProbe::Snapshot());
    EXPECT_EQ(d.guardAcquisitions, on ? 1 : 0) << "counting " << (on ? "on" : "off");
    EXPECT_EQ(d.addDictionary, on ? 1 : 0) << "counting " << (on ? "on" : "off");
  }
}

TEST(ProbeCounters, ResetZeroesThem) {
  AddDictionary(nullptr, nullptr, "VOKRtCounted", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                0, nullptr);
  // Without a counter above zero beforehand, finding zeros after Reset would prove nothing.
  ASSERT_GT(VOKProbe::Snapshot().addDictionary, 0);
  VOKProbe::Reset();
  const auto s = VOKProbe::Snapshot();
  // Listed by hand, so a counter added to the struct is checked here only once it is added to this
  // array.
  const long all[] = {s.metaClassConstructions, s.addDictionary, s.setFWname, s.registerById,
                      s.registerByName, s.guardAcquisitions, s.retrieveMetaObject,
                      s.objectAllocations, s.failedAllocations};
  for (long v : all) EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace vok::test
