// VOKOMModule: the load-time walk of a registration table.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

#include "VOKOMModule.h"

namespace vok::test {
namespace {

// Module objects are never destroyed; these live in static storage.
alignas(VOKOMModule) unsigned char g_storage[3][sizeof(VOKOMModule)];
VOKOMModule* const kModule = reinterpret_cast<VOKOMModule*>(g_storage[0]);

std::vector<int> g_log;
VOKOMModule* First() {
  g_log.push_back(1);
  return kModule;
}
// An entry that throws: recorded, and the walk goes on.
VOKOMModule* Second() {
  g_log.push_back(2);
  throw 42;
}
VOKOMModule* Third() {
  g_log.push_back(3);
  return kModule;
}
// The end entry: the walk stops before it.
VOKOMModule* End() {
  g_log.push_back(-1);
  return nullptr;
}

const VOKOMRegistrationFunction kTable[] = {nullptr, First, nullptr, Second, Third, End};

// The bounds are given in a temporary that is gone once the constructor returns.
VOKOMModule* ConstructFromTemporary(void* storage) {
  return ::new (storage) VOKOMModule(VOKOMModuleInfo{kTable, kTable + 5});
}

TEST(OMModule, WalksEachNonNullEntryOnceInOrderPastOneThatThrows) {
  g_log.clear();
  const auto modules0 = VOKOMModule::Modules();
  VOKOMModule* m = ConstructFromTemporary(g_storage[0]);
  EXPECT_EQ(g_log, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m->Info().first, kTable);
  EXPECT_EQ(m->Info().end, kTable + 5);

  const auto calls = m->Calls();
  ASSERT_EQ(calls.size(), 3u);
  const VOKOMRegistrationFunction functions[] = {First, Second, Third};
  const VOKOMModule* results[] = {m, nullptr, m};
  const bool threw[] = {false, true, false};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].function, functions[i]) << i;
    EXPECT_EQ(calls[i].result, results[i]) << i;
    EXPECT_EQ(calls[i].threw, threw[i]) << i;
  }

  const auto modules = VOKOMModule::Modules();
  EXPECT_EQ(modules.size(), modules0.size() + 1);
  EXPECT_EQ(modules.back(), m);
}

TEST(OMModule, EmptyTablesCallNothingButAreListed) {
  const VOKOMModuleInfo empty[] = {{kTable + 1, kTable + 1}, {nullptr, nullptr}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    g_log.clear();
    const auto modules0 = VOKOMModule::Modules();
    VOKOMModule* m = ::new (g_storage[1 + i]) VOKOMModule(empty[i]);
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(m->Calls().empty());
    const auto modules = VOKOMModule::Modules();
    EXPECT_EQ(modules.size(), modules0.size() + 1);
    EXPECT_NE(std::find(modules.begin(), modules.end(), m), modules.end());
  }
}

}  // namespace
}  // namespace vok::test
