#include "devices/TapeMedium.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hpil {

FileMedium::FileMedium(int fd) : Fd_(fd) {
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0) Length_ = info.st_size;
}

std::size_t FileMedium::ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const {
  if (Fd_ < 0 || offset < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(Fd_, into + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace hpil
