// A file size limit for the test's process: writes past it fail (EFBIG)
// as on a full disk, without filling a real one.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace hpil::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    Signal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &Old_);
    rlimit limit = Old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &Old_);
    std::signal(SIGXFSZ, Signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit Old_{};
  void (*Signal_)(int);
};

}  // namespace hpil::test
