#pragma once
// A fuzz target's check: a broken condition is reported with its place and
// ends the run as a crash, which the fuzzer keeps as a failing input.
#include <cstdio>
#include <cstdlib>

#define VOK_FUZZ_CHECK(condition)                                                        \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
