/*
 * Parses INI text into line records that point into the kept text by offset, and edits that text
 * in place. Parse rebuilds every record from scratch. SetValue changes Text_ and then calls Parse
 * again, so the offsets in Lines_ and any pointer that FindKey returned hold only until the next
 * edit. Lookups scan the records in file order and compare names without regard to ASCII case. So
 * the first matching key wins, and a section split over several headers acts as one.
 */
#include "core/IniText.h"

#include <algorithm>

namespace hpil {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// ASCII only: bytes outside A-Z, UTF-8 bytes included, must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// [begin, end) narrowed past blanks at both ends.
void Trim(const std::string& text, std::size_t& begin, std::size_t& end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
}

bool OneLine(const std::string& text) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

IniText::IniText(std::string text) : Text_(std::move(text)) { Parse(); }

void IniText::Parse() {
  Lines_.clear();
  Unreadable_ = 0;
  std::string section;
  // A byte-order mark before the first line is no part of it.
  std::size_t at = Text_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < Text_.size()) {
    const std::size_t newline = Text_.find('\n', at);
    Line line;
    line.Begin = at;
    // A last line without '\n' runs to the end of the text; the '\r' of a CR LF stays inside End
    // and is trimmed as a blank.
    line.End = newline == std::string::npos ? Text_.size() : newline;
    at = newline == std::string::npos ? Text_.size() : newline + 1;

    std::size_t b = line.Begin, e = line.End;
    Trim(Text_, b, e);
    // A NUL anywhere in the raw line, even inside a comment, makes the whole line unreadable.
    if (std::find(Text_.begin() + line.Begin, Text_.begin() + line.End, '\0') !=
        Text_.begin() + line.End) {
      line.What = Kind::Unreadable;
    } else if (b == e) {
      line.What = Kind::Blank;
    } else if (Text_[b] == ';' || Text_[b] == '#') {
      line.What = Kind::Comment;
    } else if (Text_[b] == '[') {
      const std::size_t close = Text_.find(']', b);
      // The ']' must come before the trimmed end; any text after it, as in "[a] x", is ignored.
      if (close == std::string::npos || close >= e) {
        line.What = Kind::Unreadable;
      } else {
        std::size_t nb = b + 1, ne = close;
        Trim(Text_, nb, ne);
        line.What = Kind::Section;
        line.Name = Text_.substr(nb, ne - nb);
        // Keys belong to this header until the next readable one; an unreadable header leaves the
        // previous section in force.
        section = line.Name;
      }
    } else {
      const std::size_t equals = Text_.find('=', b);
      // Without an '=' on this line the key span is empty, which marks the line unreadable; "=x"
      // gives an empty key as well.
      std::size_t kb = b, ke = equals == std::string::npos || equals >= e ? b : equals;
      Trim(Text_, kb, ke);
      if (kb == ke) {
        line.What = Kind::Unreadable;  // no '=', or nothing before it
      } else {
        line.What = Kind::Key;
        line.Name = Text_.substr(kb, ke - kb);
        line.Section = section;
        // The value runs from just after the '=' to the trimmed end of the line: "a = 1 " gives
        // "1".
        line.ValueBegin = equals + 1;
        line.ValueEnd = e;
        Trim(Text_, line.ValueBegin, line.ValueEnd);
      }
    }
    if (line.What == Kind::Unreadable) ++Unreadable_;
    Lines_.push_back(std::move(line));
  }
}

const IniText::Line* IniText::FindKey(const std::string& section, const std::string& key) const {
  for (const Line& line : Lines_) {
    if (line.What == Kind::Key && SameName(line.Section, section) && SameName(line.Name, key))
      return &line;
  }
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> IniText::Keys() const {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const Line& line : Lines_) {
    if (line.What == Kind::Key) keys.emplace_back(line.Section, line.Name);
  }
  return keys;
}

std::optional<std::string> IniText::Value(const std::string& section, const std::string& key) const {
  const Line* line = FindKey(section, key);
  if (line == nullptr) return std::nullopt;
  return Text_.substr(line->ValueBegin, line->ValueEnd - line->ValueBegin);
}

bool IniText::SetValue(const std::string& section, const std::string& key, const std::string& value) {
  // Every check runs before any change, so a false return leaves Text_ untouched.
  if (!OneLine(section) || !OneLine(key) || !OneLine(value) || section.find(']') != std::string::npos)
    return false;
  // The key must read back as written: no '=' inside, nothing that starts a
  // comment or a section, no blanks at its ends.
  std::size_t kb = 0, ke = key.size();
  Trim(key, kb, ke);
  if (key.empty() || kb != 0 || ke != key.size() || key.find('=') != std::string::npos ||
      key[0] == ';' || key[0] == '#' || key[0] == '[')
    return false;
  std::size_t sb = 0, se = section.size();
  Trim(section, sb, se);
  if (sb != 0 || se != section.size()) return false;

  // An existing key keeps its line and its spacing; only the value bytes change, and then Parse
  // refreshes every offset.
  if (const Line* line = FindKey(section, key)) {
    Text_.replace(line->ValueBegin, line->ValueEnd - line->ValueBegin, value);
    Parse();
    return true;
  }
  // Line breaks as the file has them.
  const std::size_t firstBreak = Text_.find('\n');
  // The first line break sets the style: CR LF when a '\r' comes before it, otherwise LF, which
  // also covers text with no break at all.
  const std::string eol =
      firstBreak != std::string::npos && firstBreak > 0 && Text_[firstBreak - 1] == '\r' ? "\r\n" : "\n";
  const std::string keyLine = key + "=" + value + eol;

  // After the last key (or the header) of the section, wherever it appears.
  const Line* anchor = nullptr;
  for (const Line& line : Lines_) {
    if ((line.What == Kind::Section && SameName(line.Name, section)) ||
        (line.What == Kind::Key && SameName(line.Section, section)))
      anchor = &line;
  }
  // A key for the unnamed section, in a file that has lines but no such keys, goes at the very
  // start, ahead of any header.
  if (anchor == nullptr && section.empty() && !Lines_.empty()) {
    // Keys before the first header: the file's start.
    Text_.insert(Lines_.front().Begin, keyLine);
    Parse();
    return true;
  }
  if (anchor != nullptr) {
    // When the anchor is the last line and has no break, a break is added first so that the new
    // key starts its own line.
    if (anchor->End == Text_.size()) {
      Text_ += eol + keyLine;
    } else {
      // End is the offset of the anchor's '\n', so End + 1 inserts just after the anchor's line.
      Text_.insert(anchor->End + 1, keyLine);
    }
  } else {
    // A new section goes at the end after a blank line: "a=1" becomes "a=1\n\n[s]\nk=v\n".
    if (!Text_.empty() && Text_.back() != '\n') Text_ += eol;
    if (!Text_.empty()) Text_ += eol;
    Text_ += "[" + section + "]" + eol + keyLine;
  }
  Parse();
  return true;
}

}  // namespace hpil
