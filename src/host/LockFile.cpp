#include "host/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace hpil {
namespace {

long ReadProcessId(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 ? pid : 0;
}

}  // namespace

LockFile::LockFile(const std::string& path) {
  Fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
  if (Fd_ < 0) {
    Error_ = errno;
    return;
  }
  if (::flock(Fd_, LOCK_EX | LOCK_NB) != 0) {
    Error_ = errno;
    if (Error_ == EWOULDBLOCK) {
      Result_ = Outcome::HeldByOther;
      OtherProcess_ = ReadProcessId(Fd_);
    }
    ::close(Fd_);
    Fd_ = -1;
    return;
  }
  Result_ = Outcome::Taken;
  // Only the holder writes, so a reader sees a whole number or an empty file.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(Fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t put = ::pwrite(Fd_, pid.data(), pid.size(), 0);
  }
}

LockFile::~LockFile() {
  if (Fd_ >= 0) ::close(Fd_);  // lets go of the lock; the file stays for the next holder
}

}  // namespace hpil
