// Window tests run under an offscreen QApplication.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/FailureRecap.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  hpil::test::AddFailureRecap();
  return RUN_ALL_TESTS();
}
