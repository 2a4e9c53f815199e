// A name under which a lost serial port may be opened again. A device node
// (an adapter unplugged and plugged in again) is opened again as it is. A
// pseudo-terminal's number goes to the next program that asks for one (a
// new terminal window, say), so a pseudo-terminal is opened again only
// through a link made anew since it was lost (the emulator started again),
// never under its old number or a link that still leads to it.
#pragma once

#include <sys/types.h>

#include <ctime>

#include <string>

namespace hpil {

class ComeBackName {
 public:
  // Looks at what the name leads to now, while the port is open.
  explicit ComeBackName(std::string name);

  const std::string& Name() const { return Name_; }
  // The name may be opened again: it is no pseudo-terminal, or it is a link
  // that has been made anew.
  bool MayOpen() const;
  // No name of this pseudo-terminal can ever lead to a new line.
  bool Never() const { return Pty_ && !Link_; }

 private:
  std::string Name_;
  bool Pty_ = false;
  bool Link_ = false;
  // The link as it was: a link made anew differs in one of these (its inode
  // number alone may be reused at once).
  dev_t Device_ = 0;
  ino_t Inode_ = 0;
  timespec Changed_{};
  std::string Target_;
};

// The name leads to a pseudo-terminal's slave side.
bool IsPseudoTerminal(const std::string& path);

}  // namespace hpil
