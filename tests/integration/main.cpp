/*
 * Runs the integration tests, with the failure recap registered after gtest is initialised.
 */
#include <gtest/gtest.h>

#include "support/FailureRecap.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  hpil::test::AddFailureRecap();
  return RUN_ALL_TESTS();
}
