/*
 * File-backed tape media. FileMedium reads an open descriptor with pread. FileMediumWriter adds
 * pwrite, fdatasync and whole-file replacement, and keeps the errno of the last failure and
 * whether bytes were written or the file replaced, for the caller to act on. OpenTapeImage opens
 * an existing regular file under an exclusive lock.
 */
#include "devices/TapeMedium.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/WholeFile.h"

namespace hpil {

FileMedium::FileMedium(int fd) : Fd_(fd) {
  struct stat info {};
  // The length is taken once, here; a negative fd or a failed fstat leaves 0. FileMediumWriter
  // builds a fresh FileMedium on each call, so it sees the size after its own writes.
  if (fd >= 0 && ::fstat(fd, &info) == 0) Length_ = info.st_size;
}

std::size_t FileMedium::ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const {
  if (Fd_ < 0 || offset < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    // pread may return short counts, so the loop resumes at offset + done. EINTR is retried, and 0
    // (end of file) or an error stops with fewer bytes reported.
    const ssize_t got = ::pread(Fd_, into + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

FileMediumWriter::FileMediumWriter(int fd, std::string path) : Fd_(fd), Path_(std::move(path)) {}

std::int64_t FileMediumWriter::Length() const { return FileMedium(Fd_).Length(); }

std::size_t FileMediumWriter::ReadAt(std::int64_t offset, std::uint8_t* into, std::size_t size) const {
  return FileMedium(Fd_).ReadAt(offset, into, size);
}

bool FileMediumWriter::WriteAt(std::int64_t offset, const std::uint8_t* from, std::size_t size) {
  if (Fd_ < 0 || offset < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(Fd_, from + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A pwrite that writes nothing without an error sets no errno, so it is recorded as ENOSPC.
      Error_ = put < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(put);
    // This is set as soon as any bytes land, even if the write then fails, so the medium still
    // counts as changed.
    Wrote_ = true;
  }
  return done == size;
}

bool FileMediumWriter::Sync() {
  int result;
  do {
    result = ::fdatasync(Fd_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) Error_ = errno;
  return result == 0;
}

bool FileMediumWriter::ReplaceAll(const std::vector<std::uint8_t>& bytes) {
  int error = 0;
  if (!ReplaceWholeFile(Path_, std::string(bytes.begin(), bytes.end()), error)) {
    Error_ = error;
    return false;
  }
  Replaced_ = true;
  return true;
}

int OpenTapeImage(const std::string& name, int mode, int& error, std::int64_t& length) {
  // Non-blocking so that a named pipe cannot hold the open; cleared below.
  const int fd = ::open(name.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    // Directories, devices and pipes are no medium: reads would fail or block.
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;  // EWOULDBLOCK: someone else has the image
  } else {
    // Clears O_NONBLOCK so later reads and writes block normally; if F_GETFL fails, the flag stays
    // set.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    length = info.st_size;
    return fd;
  }
  ::close(fd);
  // Every failure after the open closes the descriptor first, so a rejected file keeps neither a
  // descriptor nor a lock.
  return -1;
}

}  // namespace hpil
