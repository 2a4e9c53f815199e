// The print line being assembled: filled by the line intake on the loop
// thread, drawn by the paper renderer (on the window thread, while the loop
// thread waits), then reset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hpil {

// The byte codes of the encoded line. Character bytes are 0x00 to 0x7F; in
// column mode and bar codes those bytes are dot columns instead (bit 0 the
// top dot).
namespace linecode {
constexpr std::uint8_t BarCodeFirst = 0x80;    // 0x80 + n - 1: n bar-code bytes follow
constexpr std::uint8_t BarCodeLast = 0x8F;
constexpr std::uint8_t SkipCharacters = 0xA0;  // + count, 0 to 23 characters
constexpr std::uint8_t SkipCharactersLast = 0xB7;
constexpr std::uint8_t SkipColumns = 0xB8;     // + count, 0 to 7 dot columns
constexpr std::uint8_t SkipColumnsLast = 0xBF;
constexpr std::uint8_t SplitMark = 0xC0;
constexpr std::uint8_t ModesFirst = 0xD0;  // + bits: 1 lower case, 2 column mode, 4 double width
constexpr std::uint8_t ModesLast = 0xDF;
constexpr std::uint8_t ColumnModeOff = 0xF0;
constexpr std::uint8_t ColumnModeOn = 0xF1;
// Bar-code columns: a bar is a full dot column, a space an empty one.
constexpr std::uint8_t Bar = 0xFF;
constexpr std::uint8_t Space = 0x00;
}  // namespace linecode

// Where the escape parser stands inside an escape sequence.
enum class EscapeStep : std::uint8_t {
  Start = 0,      // after ESC: '&' or '*' opens a sequence, '|' selects the raw set
  Group = 1,      // after '&' or '*': the lower-case letter
  Parameter = 2,  // digits and '+', up to the upper-case command letter
  Graphics = 4,   // the column bytes of ESC *b<n>G
};

struct HeliosLine {
  static constexpr std::int32_t FullRoom = 336;  // 24 characters of 14 pixels

  std::vector<std::uint8_t> LineBuffer;  // encoded line; positions are 1-based
  std::int32_t RoomLeft = FullRoom;      // pixels; may go negative
  std::int32_t FirstDataPosition = -1;
  std::int32_t LastDataPosition = -1;
  std::int32_t SplitPosition = -1;
  // Bytes the intake put at the start of the line on its own (the mode code
  // of a double width carried over from the line before); 0 or 1.
  std::int32_t LeadLength = 0;
  bool BarCodeMode = false;
  std::int32_t BarCodeCount = 0;
  std::int32_t GraphicsCount = 0;
  char EscapeGroup = 0;   // '&' or '*'
  char EscapeLetter = 0;  // 'a', 'b', 'k', 'l' or 'z'
  std::string EscapeParameter;
  // The escape parser's state; survives a missing window.
  bool EscapeActive = false;
  EscapeStep EscapeState = EscapeStep::Start;
};

}  // namespace hpil
