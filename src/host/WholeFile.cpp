/*
 * Reads a regular file into memory chunk by chunk up to a size cap, and replaces a file by writing
 * a fresh sibling, syncing it, closing it and renaming it over the resolved target. Descriptor
 * closes any descriptor it still holds when it leaves scope, so every early return releases the
 * file. ReplaceWholeFile takes its descriptor back out of Descriptor so that close's own result
 * can be checked. Failures give the errno value through the error argument.
 */
#include "host/WholeFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace hpil {

namespace {

// Owns one descriptor; -1 means there is nothing to close.
struct Descriptor {
  int Fd = -1;
  ~Descriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

bool WriteAll(int fd, const std::string& data, int& error) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that stores zero bytes without an error is reported as ENOSPC, because looping on
      // it would make no progress.
      error = put < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The file a path names, through symbolic links; the path itself when it
// does not exist yet.
std::string ResolvedPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// Creates a new file beside target under a name no other writer uses (two
// writers of the same file never share or rename each other's temporary
// file); the name is given back in temporary. -1 with errno on failure.
int CreateSibling(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Only a name collision tries the next count; success or any other failure ends the loop at
    // once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // A bare file name means the current folder, and a path like "/x" gives "/".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.Fd >= 0) ::fsync(dir.Fd);  // the rename itself reaches the disk; best effort
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& contents, int& error) {
  contents.clear();
  // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat rejects anything that
  // is not a regular file.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.Fd < 0) {
    error = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(file.Fd, &info) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  char chunk[8192];
  while (true) {
    const ssize_t got = ::read(file.Fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) return true;
    // Checked before appending, so contents never grows past MaxWholeFileBytes.
    if (contents.size() + static_cast<std::size_t>(got) > MaxWholeFileBytes) {
      error = EFBIG;
      return false;
    }
    contents.append(chunk, static_cast<std::size_t>(got));
  }
}

bool ReplaceWholeFile(const std::string& path, const std::string& contents, int& error) {
  const std::string target = ResolvedPath(path);
  std::string temporary;
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;

  bool ok = false;
  {
    Descriptor file{CreateSibling(target, temporary)};
    if (file.Fd < 0) {
      error = errno;
      return false;
    }
    // Only the permission bits are copied; a new file with no predecessor keeps 0666 less the
    // umask.
    if (hadOld) ::fchmod(file.Fd, old.st_mode & 07777);
    ok = WriteAll(file.Fd, contents, error);
    if (ok && ::fsync(file.Fd) != 0) {
      error = errno;
      ok = false;
    }
    const int fd = file.Fd;
    // Cleared first so Descriptor does not close it a second time, and close can then report a
    // delayed write error.
    file.Fd = -1;
    if (::close(fd) != 0 && ok) {
      error = errno;
      ok = false;
    }
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(target);
  return true;
}

}  // namespace hpil
