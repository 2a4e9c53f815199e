// The display device's console: shows bytes in the console window, with a
// few escape sequences for the cursor, and logs what it shows in CONSOLE.TXT.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "host/ConsoleView.h"

namespace hpil {

class ScreenBuffer;

class XConsole {
 public:
  static constexpr const char* Title = "Kestrix Console";
  static constexpr const char* LogFileName = "CONSOLE.TXT";

  // logPath: the full name of the log file.
  XConsole(ConsoleView& view, std::string logPath);
  ~XConsole();  // closes when open
  XConsole(const XConsole&) = delete;
  XConsole& operator=(const XConsole&) = delete;

  // Gets the console window and starts the log empty.
  void Open();
  // Closes the log and gives the console window back.
  void Close();
  // Starts the log empty again (opening first when closed), blanks the
  // visible window and puts the cursor at its top-left cell.
  void Clear();
  // Shows one byte, or takes it as part of an escape sequence.
  void PutChar(std::uint8_t byte);
  // Loop character code to the code page 437 glyph shown for it.
  static std::uint8_t TranslateChar(std::uint8_t byte);

  // Writes what the log holds in memory to the file.
  void FlushLog();
  bool LogPending() const { return !LogBuffer_.empty(); }

  ConsoleView& View() { return View_; }

  // Escape-sequence state: 0 normal, 1 after ESC, 2 column expected, 3 row expected.
  std::uint8_t EscState = 0;
  std::uint8_t EscColumn = 0;
  std::uint8_t EscRow = 0;
  char EscCommand = 0;
  bool IsOpen = false;

 private:
  void DoEscape();
  void RestartLog();
  void CloseLog();
  void Log(std::uint8_t byte);

  ConsoleView& View_;
  std::string LogPath_;
  int LogFd_ = -1;
  std::string LogBuffer_;
};

// The program's one console: created the first time the display device needs
// it and kept across restarts of the link until the program ends.
class ConsoleHolder {
 public:
  // programPath ends in '/'; the log lives there.
  explicit ConsoleHolder(const std::string& programPath);
  ~ConsoleHolder();  // FreeConsoleWindow
  ConsoleHolder(const ConsoleHolder&) = delete;
  ConsoleHolder& operator=(const ConsoleHolder&) = delete;

  // Creates the console on first use, on view (or, when null, on a console
  // of its own that no window shows), and opens it when it is closed.
  XConsole& NeedConsole(ConsoleView* view);
  // At program end: closes and frees the console.
  void FreeConsoleWindow();
  // The console, or null before the first use (any thread may ask).
  XConsole* Existing() const { return Published_.load(); }

 private:
  std::string LogPath_;
  std::unique_ptr<ScreenBuffer> OwnScreen_;
  std::unique_ptr<XConsole> Console_;
  std::atomic<XConsole*> Published_{nullptr};
};

}  // namespace hpil
