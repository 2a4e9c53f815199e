// An advisory lock held for the life of the program on a file of its own,
// which is never replaced or removed (a lock on a file that gets replaced is
// lost with it). The holder writes its process id into the file, so that a
// second process that finds the lock taken can name the one holding it.
#pragma once

#include <string>

namespace hpil {

class LockFile {
 public:
  enum class Outcome {
    Taken,         // this process holds the lock until it is destroyed
    HeldByOther,   // another process holds it; OtherProcess() names it when known
    Unavailable,   // the lock file cannot be made or locked (Error() says why)
  };

  // Opens or creates path and takes the lock without waiting.
  explicit LockFile(const std::string& path);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  Outcome Result() const { return Result_; }
  // The holder's process id as written in the file; 0 when unknown.
  long OtherProcess() const { return OtherProcess_; }
  int Error() const { return Error_; }

 private:
  int Fd_ = -1;
  Outcome Result_ = Outcome::Unavailable;
  long OtherProcess_ = 0;
  int Error_ = 0;
};

}  // namespace hpil
