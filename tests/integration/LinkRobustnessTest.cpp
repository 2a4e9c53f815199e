// The link under a hostile host: lines that hang up or come back elsewhere,
// readers that stop reading, signals from broken writes, a second copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/LinkHarness.h"

namespace hpil {
namespace {

using namespace frames;
using test::LinkHarness;

std::string LinkTarget(const std::string& path) {
  char target[512] = {};
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Another copy in the same folder has since linked the name to its own line:
// the shutdown leaves that link alone.
TEST(LinkShutdown, LeavesAPeerLinkThatIsNotOurs) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  const std::string linkPath = link.TheLink.PeerLinkPath();
  ASSERT_EQ(LinkTarget(linkPath), link.TheLink.PeerPath());
  ASSERT_EQ(::unlink(linkPath.c_str()), 0);
  ASSERT_EQ(::symlink("/dev/pts/other-copy", linkPath.c_str()), 0);
  link.Shutdown();
  EXPECT_EQ(LinkTarget(linkPath), "/dev/pts/other-copy");
}

// A write that the host refuses by a signal (a pipe whose reader has gone, a
// file past the size limit) is a failed write, not the end of the process.
TEST(LinkSignals, OutputPipeWithoutReaderDropsTheByte) {
  LinkHarness link;
  const std::string fifo = link.Folder.File("OUTPUT.DAT");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(link.Start());
  test::TestController& ctl = link.Ctl();
  ctl.Send(LAD + 7);
  ctl.Send(0x041);
  ASSERT_TRUE(ctl.SendExpectingSilence(UNL));
  char got = 0;
  EXPECT_EQ(::read(reader, &got, 1), 1);
  EXPECT_EQ(got, 'A');
  ::close(reader);
  ctl.Send(LAD + 7);
  ctl.Send(0x042);  // the reader has gone
  EXPECT_TRUE(ctl.SendExpectingSilence(UNL)) << "the link goes on";
}

TEST(LinkSignals, TapeWritePastTheFileSizeLimitReportsStatus21) {
  LinkHarness link;
  ASSERT_TRUE(link.Start());
  test::TestController& ctl = link.Ctl();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 256;  // room for record 0 only
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ctl.Send(LAD + 2);
  ctl.Send(DDL + 4);  // seek record 1
  ctl.Send(0x000);
  ctl.Send(0x001);
  ctl.Send(DDL + 2);
  ctl.Send(EndBit | 0x041);  // one byte and END: the record is written
  ctl.Send(UNL);
  ctl.Send(TAD + 2);
  const std::vector<Frame> status = ctl.Transact(SST);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(status, (std::vector<Frame>{21, ETO}));
}

}  // namespace
}  // namespace hpil
