// The stand-ins' index of names to positions, against a plain map that does
// the same: names come and go in every order, across growth, in tables small
// enough that runs wrap around the end of the array and erasures shift
// entries back over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "VOKNameIndex.h"

namespace vok::test {
namespace {

using Position = VOKNameIndex::Position;

// The entries the index points into, and what the index must answer.
struct Model {
  std::vector<std::string> names;  // by position: the name there, "" for none
  std::unordered_map<std::string, Position> where;

  auto NameAt() const {
    return [this](Position p) -> const std::string& { return names.at(p); };
  }
  // Every name of the universe answers as the model says, and only those.
  void ExpectSame(const VOKNameIndex& index, const std::vector<std::string>& universe) const {
    ASSERT_EQ(index.Size(), where.size());
    for (const std::string& n : universe) {
      auto it = where.find(n);
      ASSERT_EQ(index.Find(n, NameAt()), it == where.end() ? VOKNameIndex::kNone : it->second) << n;
    }
  }
};

std::vector<std::string> Universe(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("P" + std::to_string(i));
  return names;
}

struct ChurnCase {
  const char* name;
  int universe;    // distinct names
  int operations;  // random insertions, moves and erasures
  int checkEvery;  // operations between full comparisons
  friend void PrintTo(const ChurnCase& c, std::ostream* os) { *os << c.name; }
};

class NameIndexChurn : public testing::TestWithParam<ChurnCase> {};

// Random insertions, moves and erasures; after each batch every name of the
// universe (present or not) answers as the map says.
TEST_P(NameIndexChurn, AnswersAsAMapWould) {
  const ChurnCase& c = GetParam();
  const std::vector<std::string> universe = Universe(c.universe);
  std::mt19937 random(20240611u + static_cast<unsigned>(c.universe));
  VOKNameIndex index;
  Model model;
  for (int op = 0; op < c.operations; ++op) {
    const std::string& name = universe[random() % universe.size()];
    auto it = model.where.find(name);
    if (it == model.where.end()) {
      // A new entry at a new position.
      const auto at = static_cast<Position>(model.names.size());
      model.names.push_back(name);
      index.Insert(name, at);
      model.where.emplace(name, at);
    } else if (random() % 3 == 0) {
      // The name moves to a new position; the old one is left empty.
      const auto now = static_cast<Position>(model.names.size());
      model.names.push_back(name);
      ASSERT_TRUE(index.Move(name, it->second, now));
      model.names[it->second].clear();
      it->second = now;
    } else {
      ASSERT_TRUE(index.Erase(name, it->second));
      model.names[it->second].clear();
      model.where.erase(it);
    }
    if (op % c.checkEvery == 0) model.ExpectSame(index, universe);
  }
  model.ExpectSame(index, universe);
  // Emptied one by one, it answers nothing; refilled, it answers again.
  std::vector<std::pair<std::string, Position>> left(model.where.begin(), model.where.end());
  std::shuffle(left.begin(), left.end(), random);
  for (const auto& [name, at] : left) {
    ASSERT_TRUE(index.Erase(name, at));
    model.where.erase(name);
  }
  model.ExpectSame(index, universe);
  for (const std::string& name : universe) {
    const auto at = static_cast<Position>(model.names.size());
    model.names.push_back(name);
    index.Insert(name, at);
    model.where.emplace(name, at);
  }
  model.ExpectSame(index, universe);
}

const ChurnCase kChurn[] = {
    // At most 14 names in 16 slots: every run wraps, every erasure shifts.
    {"WithinOneSmallArray", 14, 20000, 1},
    // Growth through several doublings while names come and go.
    {"AcrossGrowth", 3000, 60000, 997},
    // Mostly absent names: look-ups that end at a free slot.
    {"SparseUniverse", 50000, 30000, 4999},
};

INSTANTIATE_TEST_SUITE_P(Table, NameIndexChurn, testing::ValuesIn(kChurn),
                         [](const auto& info) { return std::string(info.param.name); });

// What the index refuses leaves it as it was.
TEST(NameIndex, RefusalsChangeNothing) {
  Model model;
  model.names = {"A", "B"};
  VOKNameIndex index;
  EXPECT_EQ(index.Find("A", model.NameAt()), VOKNameIndex::kNone);  // empty
  EXPECT_FALSE(index.Erase("A", 0));
  EXPECT_FALSE(index.Move("A", 0, 1));
  index.Insert("A", 0);
  index.Insert("B", 1);
  model.where = {{"A", 0}, {"B", 1}};
  const std::vector<std::string> names{"A", "B", "C"};
  EXPECT_FALSE(index.Erase("A", 1));            // not A's position
  EXPECT_FALSE(index.Erase("C", 0));            // not a name it holds
  EXPECT_FALSE(index.Move("B", 0, 1));          // not B's position
  EXPECT_FALSE(index.Move("A", 0, VOKNameIndex::kNone));
  EXPECT_THROW(index.Insert("C", VOKNameIndex::kNone), std::bad_alloc);
  model.ExpectSame(index, names);
  // Cleared, it holds nothing and takes names again.
  index.Clear();
  model.where.clear();
  model.ExpectSame(index, names);
  index.Insert("B", 1);
  model.where = {{"B", 1}};
  model.ExpectSame(index, names);
}

// Only 32 bits of each hash are kept, which names share once there are
// hundreds of thousands of them: a name answers only for an entry of that
// very name, never for another that shares its bits (nor for a prefix).
TEST(NameIndex, ComparesTheWholeName) {
  constexpr int kNames = 200000;
  Model model;
  VOKNameIndex index;
  for (int i = 0; i < kNames; ++i) {
    model.names.push_back("Part" + std::to_string(i));
    index.Insert(model.names.back(), static_cast<Position>(i));
  }
  for (int i = 0; i < kNames; ++i) {
    // Absent names of the same shape: some share 32 bits of hash with a present one.
    ASSERT_EQ(index.Find("Nope" + std::to_string(i), model.NameAt()), VOKNameIndex::kNone) << i;
    ASSERT_EQ(index.Find("Part" + std::to_string(i), model.NameAt()), static_cast<Position>(i));
  }
  EXPECT_EQ(index.Find("Part", model.NameAt()), VOKNameIndex::kNone);
  EXPECT_EQ(index.Find("", model.NameAt()), VOKNameIndex::kNone);
}

}  // namespace
}  // namespace vok::test
