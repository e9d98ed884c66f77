// The update through the module's VOKPrtUpdateCom: stale features recomputed
// in dependency order, the part chosen from the target, the name or the
// current editor, and the two run values.
#include <gtest/gtest.h>

#include "ModelerTestSupport.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKPrtUpdateCom.h"

namespace vok::test {
namespace {

// Gear: A; B on A; C on A; D on B and C; E on nothing.
class Update : public ModelerFixture {
 protected:
  void SetUp() override {
    ModelerFixture::SetUp();
    gear = VOKPrtPart::Create("Gear");
    VOKPrtBody* main = gear->AddBody("Main");
    VOKPrtBody* extra = gear->AddBody("Extra");
    for (const char* n : {"A", "B", "C", "D", "E"}) (n[0] == 'C' ? extra : main)->AddFeature(n);
    F("B")->AddInput(F("A"));
    F("C")->AddInput(F("A"));
    F("D")->AddInput(F("C"));
    F("D")->AddInput(F("B"));
  }
  void TearDown() override {
    gear->Release();
    ModelerFixture::TearDown();
  }
  VOKPrtFeature* F(const char* name) { return gear->FindFeature(name); }

  // Runs a command made with the full constructor on `target`.
  std::vector<std::string> RunFull(VOKBaseUnknown* target, int firstRun, int secondRun) {
    auto* command = new VOKPrtUpdateCom(VOKBaseUnknown_var(target), 7, firstRun, 99, VOKCommandModeOneShot, secondRun);
    command->Activate(nullptr, nullptr);
    EXPECT_EQ(VOKCommandManager::Drain(), 1);
    return Recomputed();
  }
  static std::vector<std::string> Recomputed() {
    VOKPrtUpdateReport r;
    if (!VOKPrtServices::LastUpdate(&r)) return {"no update"};
    VOKPrtServices::ClearLastUpdate();
    return r.recomputed;
  }
  std::vector<int> Builds() {
    std::vector<int> b;
    for (VOKPrtFeature* f : gear->Features()) b.push_back(f->Builds());
    return b;
  }

  VOKPrtPart* gear = nullptr;
};

using Names = std::vector<std::string>;

struct OrderCase {
  const char* name;
  Names modified;
  Names recomputed;
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

const OrderCase kOrderCases[] = {
    {"Root", {"A"}, {"A", "B", "C", "D"}},
    {"OneBranch", {"B"}, {"B", "D"}},
    {"OtherBranch", {"C"}, {"C", "D"}},
    {"Leaf", {"D"}, {"D"}},
    {"Independent", {"E"}, {"E"}},
    {"DependentBeforeItsInput", {"D", "C", "A"}, {"A", "B", "C", "D"}},
    {"Nothing", {}, {}},
};

class UpdateOrder : public Update, public testing::WithParamInterface<OrderCase> {};

TEST_P(UpdateOrder, RecomputesWhatWentStaleInputsFirst) {
  ASSERT_EQ(RunFull(gear, 0, 1), (Names{"A", "B", "C", "D", "E"}));  // everything is new
  std::vector<int> before = Builds();
  for (const std::string& n : GetParam().modified) F(n.c_str())->Modify();

  EXPECT_EQ(RunFull(gear, 0, 1), GetParam().recomputed);
  std::vector<int> after = Builds();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::string& n = gear->Features()[i]->Name();
    bool redone = std::count(GetParam().recomputed.begin(), GetParam().recomputed.end(), n) == 1;
    EXPECT_EQ(after[i], before[i] + (redone ? 1 : 0)) << n;
    EXPECT_FALSE(gear->Features()[i]->IsStale()) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, UpdateOrder, testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Update, RunValuesForceEverythingOrOnlyCheck) {
  RunFull(gear, 0, 1);
  F("B")->Modify();
  // A second run value of 0 only says what is stale.
  EXPECT_EQ(RunFull(gear, 0, 0), (Names{"B", "D"}));
  EXPECT_TRUE(F("B")->IsStale());
  EXPECT_EQ(Builds(), (std::vector<int>{1, 1, 1, 1, 1}));
  // A first run value forces every feature.
  EXPECT_EQ(RunFull(gear, 1, 1), (Names{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(Builds(), (std::vector<int>{2, 2, 2, 2, 2}));
}

TEST_F(Update, TheFullConstructorsTargetNamesThePart) {
  // An element stands for its part; the third integer goes nowhere.
  EXPECT_EQ(RunFull(F("C"), 0, 1), (Names{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(TakeLog(), (Names{
                           "svc1: CreateUpdateContext(C, 7, 0, mode 3, 1) -> ctx1, part Gear",
                           "svc1: RunUpdate(ctx1, 0, 1) -> recomputed A, B, C, D, E",
                           "svc1: ReleaseUpdateContext(ctx1)",
                       }));
  // No part: nothing is updated, and the context is still released.
  EXPECT_EQ(RunFull(nullptr, 0, 1), (Names{"no update"}));
}

TEST_F(Update, ByNameTheNamedPartOrTheEditedOne) {
  VOKString name("Gear");
  auto run = [](VOKString* n) {
    void* made = VOKFillDictionary::CreateByName("VOKPrtUpdateCom", n);
    auto* command = dynamic_cast<VOKCommand*>(static_cast<VOKBaseUnknown*>(made));
    EXPECT_NE(command, nullptr);
    if (command) command->Activate(nullptr, nullptr);
    VOKCommandManager::Drain();
    return Recomputed();
  };
  EXPECT_EQ(run(&name), (Names{"A", "B", "C", "D", "E"}));  // the editor works on the bracket
  EXPECT_EQ(run(nullptr), (Names{"Pad.1", "Pocket.1", "Fillet.1", "Hole.1"}));
  EXPECT_EQ(TakeLog(), (Names{
                           "svc1: CreateUpdateContextFromName(\"Gear\") -> ctx1, part Gear",
                           "svc1: RunUpdate(ctx1, 0, 1) -> recomputed A, B, C, D, E",
                           "svc1: ReleaseUpdateContext(ctx1)",
                           "svc2: CreateUpdateContextFromName(null) -> ctx2, part Bracket",
                           "svc2: RunUpdate(ctx2, 0, 1) -> recomputed Pad.1, Pocket.1, Fillet.1, Hole.1",
                           "svc2: ReleaseUpdateContext(ctx2)",
                       }));
}

}  // namespace
}  // namespace vok::test
