#pragma once
// Tests of process-wide first-use state. VOK_FRESH_PROCESS_TEST(Suite, Name)
// declares a test whose body runs in a new process started for it alone (the
// test binary re-executed with a filter naming this test), so that its
// outcome depends neither on the order of tests nor on what ran before.
#include <gtest/gtest.h>

#include <string>

namespace vok::test {
// True inside the process started for one fresh-process test.
bool InFreshChild();
// Re-executes this binary for test `fullName` and fails unless it passes.
void ExpectPassesInFreshProcess(const std::string& fullName);
// "Suite.Name" of the running test, as --gtest_filter wants it.
std::string CurrentTestName();
}  // namespace vok::test

// At the start of any test body (TEST_P included): the rest of the body runs
// in a fresh process; in the parent the test only checks that it passed.
#define VOK_RUN_IN_FRESH_PROCESS()                                            \
  do {                                                                        \
    if (!vok::test::InFreshChild()) {                                         \
      vok::test::ExpectPassesInFreshProcess(vok::test::CurrentTestName());    \
      return;                                                                 \
    }                                                                         \
  } while (0)

#define VOK_FRESH_PROCESS_TEST(Suite, Name)                                   \
  static void Suite##_##Name##_FreshBody();                                   \
  TEST(Suite, Name) {                                                         \
    if (vok::test::InFreshChild())                                            \
      Suite##_##Name##_FreshBody();                                           \
    else                                                                      \
      vok::test::ExpectPassesInFreshProcess(#Suite "." #Name);                \
  }                                                                           \
  static void Suite##_##Name##_FreshBody()
