/*
 * Collects each failed assertion during the run, tagged with the name of the test that was
 * running, and prints them all when the program ends. The test name is recorded at test start and
 * reset at test end, and each failing part result adds one formatted entry.
 */
#include "FailureRecap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hpil::test {
namespace {

class FailureRecap final : public ::testing::EmptyTestEventListener {
 public:
  // The test's name is taken at its start: gtest holds its own lock while
  // it reports a result.
  void OnTestStart(const ::testing::TestInfo& test) override {
    Current_ = std::string(test.test_suite_name()) + "." + test.name();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { Current_ = "(outside a test)"; }

  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    // Passing results are ignored, so only failures are kept.
    if (!result.failed()) return;
    std::string line = Current_ + "\n  ";
    // The file name can be null, and "?" is printed in that case.
    line += result.file_name() ? result.file_name() : "?";
    line += ":" + std::to_string(result.line_number()) + "\n  ";
    line += result.message();
    Failures_.push_back(std::move(line));
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (Failures_.empty()) return;
    std::printf("\nWhat failed, again:\n");
    for (const std::string& failure : Failures_) std::printf("%s\n", failure.c_str());
    std::fflush(stdout);
  }

 private:
  std::string Current_ = "(outside a test)";
  std::vector<std::string> Failures_;
};

}  // namespace

// gtest's listener list takes ownership of the appended listener and deletes it.
void AddFailureRecap() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
}

}  // namespace hpil::test
