// The text of an INI file, read line by line and edited in place. A line is
// a section header ("[name]"), a key line ("key = value"), a comment (";" or
// "#" first), blank, or a line the reader cannot make sense of, which it reads
// past. An edit changes or adds one line and keeps every other byte as it
// was, so nothing the user wrote is lost. Names match without regard to case;
// sections of the same name count as one; the first of equal keys counts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hpil {

class IniText {
 public:
  explicit IniText(std::string text = {});

  const std::string& Text() const { return Text_; }

  // The value of the key, spaces around it removed; nullopt when missing.
  std::optional<std::string> Value(const std::string& section, const std::string& key) const;

  // Sets the key's value: its line is rewritten in place, or a new line goes
  // after the section's last key (the section is added at the end when
  // missing). False, with nothing changed, for a name or value that one line
  // cannot hold (line breaks, NUL, a name with '=' or ']').
  bool SetValue(const std::string& section, const std::string& key, const std::string& value);

  // Every key as (section, key) names, as written, in file order; equal
  // names more than once.
  std::vector<std::pair<std::string, std::string>> Keys() const;

  // True when some line could not be read (not a section, key, comment or
  // blank line, or holding a NUL byte).
  bool HasUnreadableLines() const { return Unreadable_ > 0; }
  std::size_t UnreadableLines() const { return Unreadable_; }

 private:
  enum class Kind { Blank, Comment, Section, Key, Unreadable };
  struct Line {
    Kind What = Kind::Blank;
    std::size_t Begin = 0;  // the line's bytes in Text_, without its line break
    std::size_t End = 0;
    std::string Name;       // section name (for Section) or key (for Key), as written
    std::string Section;    // the section a key line belongs to
    std::size_t ValueBegin = 0, ValueEnd = 0;  // the value's bytes, trimmed
  };

  void Parse();
  const Line* FindKey(const std::string& section, const std::string& key) const;

  std::string Text_;
  std::vector<Line> Lines_;
  std::size_t Unreadable_ = 0;
};

}  // namespace hpil
