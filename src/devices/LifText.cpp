/*
 * Converts LIF text files to and from host text. LifTextToPlain reads the entry's blocks whole,
 * then walks its length-prefixed records and emits one line per record. PlainToLifText splits text
 * at '\n' into records, adds the end mark and pads to whole blocks with 0xFF. It builds a 32-byte
 * entry whose start block is left zero for ImportLifFile to set. On failure both functions set
 * reason and return nothing.
 */
#include "devices/LifText.h"

#include <algorithm>
#include <vector>

#include "devices/LifLayout.h"

namespace hpil {

namespace {

// A record of 0xFFFF characters is impossible, because its length word would read as the end mark.
constexpr std::size_t MaxRecord = 0xFFFE;  // 0xFFFF is the end mark
// A text file read whole: far more than any medium of this drive holds.
constexpr std::int64_t MaxTextBytes = 64 * 1024 * 1024;

}  // namespace

std::optional<std::string> LifTextToPlain(const MediumReader& medium, const LifEntry& entry, std::string& reason,
                                          std::string* warning) {
  if (entry.Type != lif::TextType) {
    reason = "\"" + entry.Name + "\" is no text file (type " + LifTypeText(entry.Type) + ")";
    return std::nullopt;
  }
  if (entry.PastEnd) {
    reason = "\"" + entry.Name + "\" runs past the end of the image";
    return std::nullopt;
  }
  // The cap is applied before allocating, since a Blocks field near 2^32 would otherwise ask for
  // about a terabyte.
  if (entry.Bytes() > MaxTextBytes) {
    reason = "\"" + entry.Name + "\" is too large for a text file";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entry.Bytes()));
  if (medium.ReadAt(std::int64_t{entry.StartBlock} * lif::BlockSize, bytes.data(), bytes.size()) != bytes.size()) {
    reason = "cannot read \"" + entry.Name + "\"";
    return std::nullopt;
  }
  std::string text;
  std::size_t at = 0;
  while (true) {
    // When fewer than two bytes remain there is no length word left. The records read so far are
    // returned, and the missing mark is only a warning.
    if (at + 2 > bytes.size()) {
      if (warning != nullptr) *warning = "\"" + entry.Name + "\" ends without its end mark";
      return text;
    }
    const std::size_t length = lif::Be16(bytes.data() + at);
    if (length == lif::EndOfDirectory) return text;  // the end mark, 0xFFFF
    at += 2;
    // A record counts as damaged only when its characters overrun the file, e.g. length 300 at
    // byte 0 of a one-block file.
    if (at + length > bytes.size()) {
      reason = "\"" + entry.Name + "\" is damaged: the record at byte " + std::to_string(at - 2) +
               " runs past the end of the file";
      return std::nullopt;
    }
    text.append(reinterpret_cast<const char*>(bytes.data() + at), length);
    text += '\n';
    // Skips the pad byte after an odd length. A 5-character record advances at by 6 beyond its
    // length word.
    at += length + (length & 1);
  }
}

std::optional<LifFile> PlainToLifText(const std::string& text, const std::string& name, const LifDate& date,
                                      std::string& reason) {
  reason = CheckLifName(name);
  if (!reason.empty()) return std::nullopt;
  std::vector<std::uint8_t> records;
  std::size_t at = 0;
  int line = 0;
  while (at < text.size()) {
    ++line;
    std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    // Dropping the '\r' lets "\r\n" count as one line end. A last line without '\n' still becomes
    // a record, while text ending in '\n' adds no empty record.
    if (end > at && text[end - 1] == '\r') --end;
    const std::size_t length = end - at;
    if (length > MaxRecord) {
      reason = "line " + std::to_string(line) + " has more than " + std::to_string(MaxRecord) + " characters";
      return std::nullopt;
    }
    // The length word is written high byte first.
    records.push_back(static_cast<std::uint8_t>(length >> 8));
    records.push_back(static_cast<std::uint8_t>(length));
    records.insert(records.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                   text.begin() + static_cast<std::ptrdiff_t>(end));
    if (length & 1) records.push_back(0x00);
    at = next;
  }
  records.push_back(0xFF);
  records.push_back(0xFF);
  // The total is rounded up to whole blocks with 0xFF, e.g. 300 bytes of records become 512.
  records.resize((records.size() + lif::BlockSize - 1) / lif::BlockSize * lif::BlockSize, 0xFF);

  LifFile file;
  // The start block and the implementation bytes stay zero.
  std::fill(file.Entry.begin(), file.Entry.end(), 0x00);
  std::string field = name;
  field.resize(lif::entry::NameSize, ' ');
  std::copy(field.begin(), field.end(), file.Entry.begin() + lif::entry::Name);
  lif::PutBe16(file.Entry.data() + lif::entry::Type, lif::TextType);
  // The length in blocks, e.g. 512 bytes of records give 2.
  lif::PutBe32(file.Entry.data() + lif::entry::Blocks, static_cast<std::uint32_t>(records.size() / lif::BlockSize));
  std::copy(date.begin(), date.end(), file.Entry.begin() + lif::entry::Date);
  lif::PutBe16(file.Entry.data() + lif::entry::Volume, lif::LastVolume);
  file.Data = std::move(records);
  return file;
}

}  // namespace hpil
