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
}  // namespace vok::test

#define VOK_FRESH_PROCESS_TEST(Suite, Name)                                   \
  static void Suite##_##Name##_FreshBody();                                   \
  TEST(Suite, Name) {                                                         \
    if (vok::test::InFreshChild())                                            \
      Suite##_##Name##_FreshBody();                                           \
    else                                                                      \
      vok::test::ExpectPassesInFreshProcess(#Suite "." #Name);                \
  }                                                                           \
  static void Suite##_##Name##_FreshBody()
