// The text console window that the display device writes to, as the few
// operations of a system console it needs. Characters are bytes of code page
// 437; output is processed (CR, LF, BS, TAB, BEL act) and wraps at the end of
// the line. Every operation fails (false, or nothing happens) while no console
// is allocated. Coordinates are 0-based buffer coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hpil {

struct ConsoleCoord {
  int X = 0;
  int Y = 0;
  bool operator==(const ConsoleCoord&) const = default;
};

// Inclusive edges, as the console reports its visible window.
struct ConsoleRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const ConsoleRect&) const = default;
};

struct ConsoleScreenInfo {
  ConsoleCoord Size;    // columns and rows of the buffer
  ConsoleCoord Cursor;  // cursor position in the buffer
  ConsoleRect Window;   // the visible window over the buffer
};

struct ConsoleCursorInfo {
  int Size = 25;  // percent of the cell, 1 to 100
  bool Visible = true;
  bool operator==(const ConsoleCursorInfo&) const = default;
};

// The program's console outlives the link that writes to it.
class ConsoleView {
 public:
  virtual ~ConsoleView() = default;

  // Gives the program its console, new and blank, and shows it. False when
  // the program already has one.
  virtual bool Allocate() = 0;
  // Takes the console away (its window goes).
  virtual void Release() = 0;
  virtual bool SetTitle(const std::string& title) = 0;
  // Writes at the cursor and moves it on; shows a hidden console window.
  virtual bool Write(const std::uint8_t* chars, std::size_t count) = 0;
  virtual bool GetScreenInfo(ConsoleScreenInfo& info) const = 0;
  virtual bool GetCursorInfo(ConsoleCursorInfo& info) const = 0;
  // Fails for a size outside 1 to 100.
  virtual bool SetCursorInfo(const ConsoleCursorInfo& info) = 0;
  // Fails outside the buffer; the visible window follows the cursor.
  virtual bool SetCursorPosition(ConsoleCoord position) = 0;
};

}  // namespace hpil
