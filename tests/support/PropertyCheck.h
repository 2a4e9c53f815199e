// A broken property is a finding: say which, and abort, so that a fuzzer
// keeps the input (and a test run stops at the first one).
#pragma once

#include <cstdio>
#include <cstdlib>

#define HPIL_PROPERTY_CHECK(condition)                                                         \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (false)
