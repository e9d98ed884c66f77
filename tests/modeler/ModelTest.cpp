// The part document on its own: parts found by name among the live ones,
// staleness on shapes of dependency graph that a walk gets wrong or makes slow
// (long chains, shared inputs, links made after an update, cycles), and the
// update order on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VOKPathElement.h"
#include "VOKPrtModel.h"

namespace vok::test {
namespace {

using Names = std::vector<std::string>;

std::string N(std::size_t i) { return "F" + std::to_string(i); }

// A part with one body and `count` features F0.., each built on the
// `fanIn` features made just before it.
struct Graph {
  Graph(std::size_t count, std::size_t fanIn) : part(VOKPrtPart::Create("Graph")) {
    VOKPrtBody* body = part->AddBody("Main");
    for (std::size_t i = 0; i < count; ++i) {
      VOKPrtFeature* f = body->AddFeature(N(i));
      for (std::size_t k = 1; k <= fanIn && k <= i; ++k) f->AddInput(part->Features()[i - k]);
    }
  }
  ~Graph() { part->Release(); }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  VOKPrtFeature* At(std::size_t i) const { return part->Features()[i]; }
  std::size_t Size() const { return part->Features().size(); }
  std::size_t StaleCount() const {
    std::size_t n = 0;
    for (const VOKPrtFeature* f : part->Features()) n += f->IsStale();
    return n;
  }
  // The names from `first` to the end, in document order.
  Names From(std::size_t first) const {
    Names out;
    for (std::size_t i = first; i < Size(); ++i) out.push_back(N(i));
    return out;
  }

  VOKPrtPart* part;
};

struct ScaleCase {
  const char* name;
  std::size_t count;
  std::size_t fanIn;
  friend void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }
};

// A chain deep enough to overflow the stack of a recursive walk (under ASan
// certainly), and a ladder of shared inputs on which a walk without memory
// takes exponential time.
const ScaleCase kScaleCases[] = {
    {"Chain", 40000, 1},
    {"EachOnTheTwoBefore", 10000, 2},
    {"EachOnTheFiveBefore", 4000, 5},
};

class LargeGraph : public testing::TestWithParam<ScaleCase> {};

TEST_P(LargeGraph, StalenessFollowsEveryLinkAndTheUpdateTakesTheDocumentOrder) {
  Graph g(GetParam().count, GetParam().fanIn);
  const std::size_t n = g.Size();
  ASSERT_EQ(n, GetParam().count);
  EXPECT_EQ(g.StaleCount(), n);  // nothing computed yet

  VOKPrtUpdateReport first = g.part->Update(false, false);
  EXPECT_EQ(first.recomputed, g.From(0));
  EXPECT_EQ(g.StaleCount(), 0u);

  // A change in the middle makes stale what is built on it, directly or not,
  // and nothing before it.
  const std::size_t middle = n / 2;
  g.At(middle)->Modify();
  EXPECT_FALSE(g.At(middle - 1)->IsStale());
  EXPECT_TRUE(g.At(n - 1)->IsStale());
  EXPECT_EQ(g.StaleCount(), n - middle);

  VOKPrtUpdateReport check = g.part->Update(false, true);
  EXPECT_EQ(check.recomputed, g.From(middle));
  EXPECT_EQ(g.At(n - 1)->Builds(), 1);  // checking recomputes nothing

  VOKPrtUpdateReport second = g.part->Update(false, false);
  EXPECT_EQ(second.recomputed, g.From(middle));
  EXPECT_EQ(g.At(middle - 1)->Builds(), 1);
  EXPECT_EQ(g.At(middle)->Builds(), 2);
  EXPECT_EQ(g.At(n - 1)->Builds(), 2);
  EXPECT_EQ(g.StaleCount(), 0u);

  // The first feature: everything.
  g.At(0)->Modify();
  EXPECT_EQ(g.part->Update(false, false).recomputed, g.From(0));
  EXPECT_EQ(g.At(n - 1)->Builds(), 3);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeGraph, testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Links made by hand, in any order: "X on Y" is X->AddInput(Y).
struct OrderCase {
  const char* name;
  Names features;  // in the order they are made
  std::vector<std::pair<const char*, const char*>> links;
  Names initial;     // the first update
  Names modified;    // after it
  Names recomputed;  // by the second update
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

const Names kBackwards = {"D", "C", "B", "A"};
const std::vector<std::pair<const char*, const char*>> kDiamond = {
    {"D", "B"}, {"D", "C"}, {"B", "A"}, {"C", "A"}};

const OrderCase kOrderCases[] = {
    // A diamond whose shared dependent was made first: inputs go before what
    // is built on them, and among the ready ones the one made first goes first.
    {"DiamondMadeBackwards", kBackwards, kDiamond, {"A", "C", "B", "D"}, {"A"}, {"A", "C", "B", "D"}},
    {"DiamondMadeBackwardsOneSide", kBackwards, kDiamond, {"A", "C", "B", "D"}, {"B"}, {"B", "D"}},
    {"DiamondMadeBackwardsTip", kBackwards, kDiamond, {"A", "C", "B", "D"}, {"D"}, {"D"}},
    {"TwoDiamondsSharingTheirTip", {"A", "B", "C", "D", "E", "F"},
     {{"B", "A"}, {"C", "A"}, {"D", "B"}, {"D", "C"}, {"E", "D"}, {"F", "D"}},
     {"A", "B", "C", "D", "E", "F"}, {"B"}, {"B", "D", "E", "F"}},
    {"BothSidesOfADiamondChanged", {"A", "B", "C", "D"}, {{"B", "A"}, {"C", "A"}, {"D", "B"}, {"D", "C"}},
     {"A", "B", "C", "D"}, {"C", "B"}, {"B", "C", "D"}},
    {"LongInputMadeLast", {"X", "Y", "Z"}, {{"X", "Z"}, {"Y", "X"}}, {"Z", "X", "Y"}, {"Z"}, {"Z", "X", "Y"}},
};

class LinkedOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(LinkedOrder, InputsGoFirstThenTheDocumentOrder) {
  const OrderCase& c = GetParam();
  VOKPrtPart* part = VOKPrtPart::Create("Linked");
  VOKPrtBody* body = part->AddBody("Main");
  for (const std::string& n : c.features) ASSERT_NE(body->AddFeature(n), nullptr);
  for (auto [from, to] : c.links) part->FindFeature(from)->AddInput(part->FindFeature(to));

  EXPECT_EQ(part->Update(false, false).recomputed, c.initial);
  for (const std::string& n : c.modified) part->FindFeature(n)->Modify();
  EXPECT_EQ(part->Update(false, true).recomputed, c.recomputed);  // what a check reports
  EXPECT_EQ(part->Update(false, false).recomputed, c.recomputed);
  for (const VOKPrtFeature* f : part->Features()) EXPECT_FALSE(f->IsStale()) << f->Name();
  part->Release();
}

INSTANTIATE_TEST_SUITE_P(Graphs, LinkedOrder, testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Staleness, LinksMadeAfterAnUpdateCount) {
  Graph g(3, 0);  // F0, F1, F2, unrelated
  g.part->Update(false, false);
  g.At(0)->Modify();
  EXPECT_FALSE(g.At(2)->IsStale());
  g.At(2)->AddInput(g.At(1));
  g.At(1)->AddInput(g.At(0));  // F2 now reaches the changed F0 through F1
  EXPECT_TRUE(g.At(1)->IsStale());
  EXPECT_TRUE(g.At(2)->IsStale());
  EXPECT_EQ(g.part->Update(false, false).recomputed, (Names{"F0", "F1", "F2"}));
}

TEST(Staleness, InputsThatAreNotOfThePartAreIgnored) {
  Graph g(2, 0);
  Graph other(1, 0);
  g.part->Update(false, false);
  g.At(1)->AddInput(other.At(0));  // another part's, never computed
  g.At(1)->AddInput(g.At(1));      // itself
  g.At(1)->AddInput(nullptr);
  g.At(1)->AddInput(g.At(0));
  g.At(1)->AddInput(g.At(0));      // twice
  EXPECT_EQ(g.At(1)->Inputs(), (std::vector<VOKPrtFeature*>{g.At(0)}));
  EXPECT_FALSE(g.At(1)->IsStale());
  g.At(0)->Modify();
  EXPECT_EQ(g.part->Update(false, false).recomputed, (Names{"F0", "F1"}));
}

TEST(Staleness, ACycleIsStaleWhenAnyOfItIsAndIsNeverRecomputed) {
  Graph g(3, 0);
  g.part->Update(false, false);
  g.At(0)->AddInput(g.At(1));
  g.At(1)->AddInput(g.At(0));
  g.At(2)->AddInput(g.At(1));
  EXPECT_EQ(g.StaleCount(), 0u);  // computed, unchanged: a walk must still end
  g.At(1)->Modify();
  EXPECT_EQ(g.StaleCount(), 3u);
  // Neither member of the cycle is ever ready, nor what is built on it.
  EXPECT_TRUE(g.part->Update(false, false).recomputed.empty());
  EXPECT_TRUE(g.part->Update(true, false).recomputed.empty());
  EXPECT_EQ(g.At(0)->Builds(), 1);
}

TEST(Staleness, AFeatureThatOutlivesItsPartIsBuiltOnNothing) {
  VOKPrtFeature* kept = nullptr;
  VOKPathElement* path = nullptr;
  {
    Graph g(2, 1);
    g.part->Update(false, false);
    kept = g.At(1);
    path = new VOKPathElement(kept);  // the feature alone: its part still goes
    g.At(0)->Modify();
    EXPECT_TRUE(kept->IsStale());
  }
  EXPECT_EQ(kept->Part(), nullptr);
  EXPECT_TRUE(kept->Inputs().empty());
  EXPECT_FALSE(kept->IsStale());  // computed, unchanged, built on nothing any more
  kept->Modify();
  EXPECT_TRUE(kept->IsStale());
  EXPECT_EQ(kept->GetRefCount(), 1u);  // the path's
  path->Release();
}

// --- Positions in a body ----------------------------------------------------------

// What Previous and LastWithResult must answer, by a walk over the body.
VOKPrtFeature* WalkedPrevious(const VOKPrtBody& body, const VOKPrtFeature& f) {
  const auto& all = body.Features();
  auto it = std::find(all.begin(), all.end(), &f);
  return it == all.end() || it == all.begin() ? nullptr : *(it - 1);
}
VOKPrtFeature* WalkedLastWithResult(const VOKPrtBody& body, const VOKPrtFeature& f) {
  const auto& all = body.Features();
  auto it = std::find(all.begin(), all.end(), &f);
  if (it == all.end()) return nullptr;
  for (;; --it) {
    if ((*it)->HasResult()) return *it;
    if (it == all.begin()) return nullptr;
  }
}

// Two bodies whose features are made interleaved (so that a feature's place
// in its part is not its place in its body), results gained and lost in
// random order between features added at the ends, every answer checked
// against a walk after every change. The kept answers must follow a change
// before the prefix they were worked out for, as well as after it.
TEST(BodyPositions, PreviousAndTheLastWithAResultFollowEveryChange) {
  VOKPrtPart* part = VOKPrtPart::Create("Positions");
  VOKPrtBody* bodies[2] = {part->AddBody("A"), part->AddBody("B")};
  std::mt19937 random(11);
  int made = 0;
  auto add = [&](int count) {
    for (int i = 0; i < count; ++i) {
      VOKPrtBody* body = bodies[random() % 2];
      ASSERT_TRUE(body->AddFeature("F" + std::to_string(made++)));
    }
  };
  auto check = [&](const char* when) {
    for (VOKPrtBody* body : bodies)
      for (VOKPrtFeature* f : body->Features()) {
        ASSERT_EQ(body->Previous(*f), WalkedPrevious(*body, *f)) << when << ", " << f->Name();
        ASSERT_EQ(body->LastWithResult(*f), WalkedLastWithResult(*body, *f)) << when << ", " << f->Name();
        ASSERT_EQ(part->Features()[f->IndexInPart()], f) << when;
        ASSERT_EQ(body->Features()[f->IndexInBody()], f) << when;
        // A feature of the other body is not of this one.
        VOKPrtBody* other = bodies[body == bodies[0] ? 1 : 0];
        ASSERT_EQ(other->Previous(*f), nullptr) << when;
        ASSERT_EQ(other->LastWithResult(*f), nullptr) << when;
      }
  };
  add(40);
  check("none with a result");
  for (int round = 0; round < 300; ++round) {
    const auto& all = part->Features();
    VOKPrtFeature* f = all[random() % all.size()];
    f->SetHasResult(!f->HasResult());
    if (round % 50 == 49) add(5);
    // Ask about one feature first: a prefix worked out now must be cut back
    // by the next change before it.
    VOKPrtBody* body = f->Body();
    body->LastWithResult(*body->Features().back());
    check("after a change");
  }
  // In order, as a first update gives results: each answer from the one before.
  for (VOKPrtFeature* f : part->Features()) f->SetHasResult(false);
  for (VOKPrtFeature* f : part->Features()) {
    f->SetHasResult(true);
    ASSERT_EQ(f->Body()->LastWithResult(*f), f);
  }
  check("all with a result");
  part->Release();
}

TEST(BodyPositions, AFeatureThatOutlivesItsPartHasNoneBeforeIt) {
  VOKPrtPart* part = VOKPrtPart::Create("Outlived");
  VOKPrtBody* body = part->AddBody("A");
  VOKPrtFeature* first = body->AddFeature("F1");
  VOKPrtFeature* second = body->AddFeature("F2");
  first->SetHasResult(true);
  EXPECT_EQ(body->Previous(*second), first);
  EXPECT_EQ(body->LastWithResult(*second), first);
  second->AddRef();
  part->Release();
  EXPECT_EQ(second->Body(), nullptr);
  second->SetHasResult(true);  // no body to tell
  EXPECT_TRUE(second->HasResult());
  second->Release();
}

// --- Parts by name ---------------------------------------------------------------

TEST(PartRegistry, FindsTheFirstMadeLiveAndForgetsWhatIsReleased) {
  VOKPrtPart* a1 = VOKPrtPart::Create("Twin");
  VOKPrtPart* b = VOKPrtPart::Create("Other");
  VOKPrtPart* a2 = VOKPrtPart::Create("Twin");
  VOKPrtPart* a3 = VOKPrtPart::Create("Twin");
  EXPECT_EQ(VOKPrtPart::Find("Twin"), a1);
  EXPECT_EQ(VOKPrtPart::Find("Other"), b);
  EXPECT_EQ(VOKPrtPart::Find("Nobody"), nullptr);
  a2->Release();  // from the middle
  EXPECT_EQ(VOKPrtPart::Find("Twin"), a1);
  a1->Release();  // the first made
  EXPECT_EQ(VOKPrtPart::Find("Twin"), a3);
  a3->Release();
  EXPECT_EQ(VOKPrtPart::Find("Twin"), nullptr);
  EXPECT_EQ(VOKPrtPart::Find("Other"), b);
  EXPECT_EQ(b->GetRefCount(), 1u);  // finding takes no reference
  b->Release();
  EXPECT_EQ(VOKPrtPart::Find("Other"), nullptr);
  // A name used again after all its parts went is a new entry.
  VOKPrtPart* again = VOKPrtPart::Create("Twin");
  EXPECT_EQ(VOKPrtPart::Find("Twin"), again);
  again->Release();
}

TEST(PartRegistry, ManyPartsReleasedInAnyOrderLeaveNothingBehind) {
  constexpr int kCount = 20000;
  std::vector<VOKPrtPart*> parts;
  for (int i = 0; i < kCount; ++i) parts.push_back(VOKPrtPart::Create("P" + std::to_string(i % 5000)));
  // Each name has four parts, made 5 000 apart; the first made answers.
  EXPECT_EQ(VOKPrtPart::Find("P17"), parts[17]);
  // The first and the third of each name go (first made first), then the
  // fourth and the second (last made first).
  for (int i = 0; i < 5000; ++i) parts[static_cast<std::size_t>(i)]->Release();
  for (int i = 10000; i < 15000; ++i) parts[static_cast<std::size_t>(i)]->Release();
  EXPECT_EQ(VOKPrtPart::Find("P17"), parts[5017]);
  for (int i = kCount - 1; i >= 15000; --i) parts[static_cast<std::size_t>(i)]->Release();
  EXPECT_EQ(VOKPrtPart::Find("P17"), parts[5017]);
  for (int i = 9999; i >= 5000; --i) parts[static_cast<std::size_t>(i)]->Release();
  EXPECT_EQ(VOKPrtPart::Find("P17"), nullptr);
  EXPECT_EQ(VOKPrtPart::Find("P4999"), nullptr);
}

// Parts of a few names made and released in a random order: every name
// answers with its first made live part all along, as names lose their last
// part and come back (the registry reuses what a name gave up).
TEST(PartRegistry, NamesComingAndGoingAnswerTheirFirstLivePart) {
  const Names names{"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta"};
  std::map<std::string, std::vector<VOKPrtPart*>> live;  // by name, in order of making
  std::vector<VOKPrtPart*> all;
  std::mt19937 random(11);
  for (int step = 0; step < 4000; ++step) {
    if (all.empty() || random() % 5 < 3) {
      const std::string& name = names[random() % names.size()];
      VOKPrtPart* part = VOKPrtPart::Create(name);
      live[name].push_back(part);
      all.push_back(part);
    } else {
      std::size_t i = random() % all.size();
      VOKPrtPart* part = all[i];
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
      auto& same = live[part->Name()];
      same.erase(std::find(same.begin(), same.end(), part));
      part->Release();
    }
    for (const std::string& name : names) {
      const auto& same = live[name];
      ASSERT_EQ(VOKPrtPart::Find(name), same.empty() ? nullptr : same.front()) << name << " at step " << step;
    }
  }
  for (VOKPrtPart* part : all) part->Release();
  for (const std::string& name : names) EXPECT_EQ(VOKPrtPart::Find(name), nullptr) << name;
}

TEST(Names, BodiesAndFeaturesAreUniqueInTheirPart) {
  VOKPrtPart* part = VOKPrtPart::Create("Names");
  VOKPrtBody* main = part->AddBody("Main");
  VOKPrtBody* extra = part->AddBody("Extra");
  EXPECT_EQ(part->AddBody("Main"), nullptr);
  EXPECT_EQ(part->AddBody(""), nullptr);
  VOKPrtFeature* pad = main->AddFeature("Pad");
  EXPECT_EQ(extra->AddFeature("Pad"), nullptr);  // taken in the part, whatever the body
  EXPECT_EQ(main->AddFeature(""), nullptr);
  EXPECT_EQ(part->FindBody("Extra"), extra);
  EXPECT_EQ(part->FindBody("Pad"), nullptr);
  EXPECT_EQ(part->FindFeature("Pad"), pad);
  EXPECT_EQ(part->FindFeature("Main"), nullptr);
  pad->AddSubElements(2, 1);
  pad->AddSubElements(1, 1);
  EXPECT_EQ(pad->CountOf(VOKPrtKind::Face), 3);
  EXPECT_EQ(pad->CountOf(VOKPrtKind::Edge), 2);
  EXPECT_EQ(pad->CountOf(VOKPrtKind::Body), 0);
  ASSERT_NE(pad->FindSubElement("Face.3"), nullptr);
  EXPECT_EQ(pad->FindSubElement("Face.3"), pad->SubElements()[3]);  // numbered after the existing ones
  EXPECT_EQ(pad->FindSubElement("Edge.2"), pad->SubElements()[4]);
  part->Release();
}

}  // namespace
}  // namespace vok::test
