// The roster fuzz target's run: the roster is built once and brought back to
// its start after every input, so that an input's result (the bytes written
// back, the monitor, the messages, every data file) is the same whatever ran
// before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/LinkHarness.h"
#include "support/RosterRun.h"

namespace hpil {
namespace {

struct Seed {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};

// The seed inputs: the tape, both printers, the display, the file devices.
std::vector<Seed> Seeds() {
  std::vector<Seed> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(HPIL_SOURCE_DIR "/fuzz/corpus/roster")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.push_back({entry.path().filename().string(),
                     std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  std::sort(seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.Name < b.Name; });
  return seeds;
}

void ExpectSame(const test::RosterRun::Result& got, const test::RosterRun::Result& fresh,
                const std::string& name) {
  EXPECT_EQ(got.Written, fresh.Written) << name;
  EXPECT_EQ(got.Monitored, fresh.Monitored) << name;
  EXPECT_EQ(got.Messages, fresh.Messages) << name;
  EXPECT_EQ(got.Notices, fresh.Notices) << name;
  EXPECT_EQ(got.StatusNotes, fresh.StatusNotes) << name;
  ASSERT_EQ(got.Files.size(), fresh.Files.size());
  for (std::size_t i = 0; i < got.Files.size(); ++i)
    EXPECT_EQ(got.Files[i], fresh.Files[i]) << name << ": " << test::RosterRun::FileNames()[i];
}

TEST(RosterRun, AnInputsResultDoesNotDependOnTheInputsBefore) {
  const std::vector<Seed> seeds = Seeds();
  ASSERT_GE(seeds.size(), 5u);
  test::ScratchFolder folder;  // one folder: messages name its files
  std::vector<test::RosterRun::Result> fresh(seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    test::RosterRun run(folder.Path());
    run.Run(seeds[i].Bytes.data(), seeds[i].Bytes.size(), &fresh[i]);
  }
  EXPECT_NE(fresh.front().Written, fresh.back().Written) << "the seeds do different things";

  // All on one roster, forwards and then backwards: every input follows
  // another, the last one itself.
  test::RosterRun run(folder.Path());
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < seeds.size(); ++i) order.push_back(i);
  for (std::size_t i = seeds.size(); i-- > 0;) order.push_back(i);
  for (std::size_t i : order) {
    test::RosterRun::Result got;
    run.Run(seeds[i].Bytes.data(), seeds[i].Bytes.size(), &got);
    ExpectSame(got, fresh[i], seeds[i].Name);
  }
}

}  // namespace
}  // namespace hpil
