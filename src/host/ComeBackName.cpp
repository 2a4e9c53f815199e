/*
 * Decides whether a lost serial port's name may be opened again. The constructor runs while the
 * port is open and records whether the name reaches a pseudo-terminal slave, judged by device
 * major. If the name itself is a symbolic link, it also records the link's device, inode, change
 * time and target. MayOpen later compares a fresh lstat and readlink of the name against that
 * record.
 */
#include "host/ComeBackName.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

namespace hpil {
namespace {

// The slave sides of pseudo-terminals have these device majors.
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;

// Empty when the name is no link or cannot be read; readlink adds no terminating NUL, so its
// returned length bounds the string.
std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

bool IsPseudoTerminal(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link is judged by the node it leads to.
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const unsigned kind = major(info.st_rdev);
  return kind >= FirstPtySlaveMajor && kind <= LastPtySlaveMajor;
}

ComeBackName::ComeBackName(std::string name) : Name_(std::move(name)) {
  Pty_ = IsPseudoTerminal(Name_);
  struct stat link {};
  // lstat looks at the name itself, so Link_ stays false for a pseudo-terminal named directly.
  if (::lstat(Name_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    Link_ = true;
    Device_ = link.st_dev;
    Inode_ = link.st_ino;
    Changed_ = link.st_ctim;
    Target_ = LinkTarget(Name_);
  }
}

bool ComeBackName::MayOpen() const {
  if (!Pty_) return true;
  if (!Link_) return false;
  struct stat link {};
  // The link is gone and not yet made anew.
  if (::lstat(Name_.c_str(), &link) != 0) return false;
  // Change time and target catch a link remade under a reused inode number.
  const bool same = link.st_dev == Device_ && link.st_ino == Inode_ &&
                    link.st_ctim.tv_sec == Changed_.tv_sec && link.st_ctim.tv_nsec == Changed_.tv_nsec &&
                    LinkTarget(Name_) == Target_;
  return !same;
}

}  // namespace hpil
