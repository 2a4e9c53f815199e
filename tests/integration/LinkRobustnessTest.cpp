// The link under a hostile host: lines that hang up or come back elsewhere,
// readers that stop reading, signals from broken writes, a second copy.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hpil
