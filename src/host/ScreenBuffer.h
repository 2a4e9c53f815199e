// A console of our own as plain data: a visible window of 80 x 25 cells over
// a buffer of 300 rows, as a newly allocated system console has them. Writing
// is processed output with wrap at the end of the line; the buffer scrolls
// when the cursor passes its last row and the window follows the cursor.
// Thread-safe: the loop thread writes, the window thread takes snapshots to
// paint, and neither waits for the other longer than one short lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/ConsoleView.h"

namespace hpil {

// Told of every change, on the thread that made it, outside the lock.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // show: something was written (or the console allocated), so a hidden
  // window should come back; otherwise only the picture changed.
  virtual void ScreenChanged(bool show) = 0;
};

// What a painter needs: the visible window's cells and the cursor.
struct ScreenSnapshot {
  bool Allocated = false;
  std::string Title;
  int Columns = 0;
  int Rows = 0;
  std::vector<std::uint8_t> Cells;  // Rows x Columns, code page 437
  ConsoleCoord Cursor;              // relative to the window's top-left cell
  ConsoleCursorInfo CursorInfo;
  std::uint8_t At(int column, int row) const { return Cells[row * Columns + column]; }
  // One visible row as text (code page 437 bytes).
  std::string Row(int row) const;
};

class ScreenBuffer : public ConsoleView {
 public:
  static constexpr int BufferColumns = 80;
  static constexpr int BufferRows = 300;
  static constexpr int WindowColumns = 80;
  static constexpr int WindowRows = 25;
  static constexpr std::uint8_t Blank = ' ';

  ScreenBuffer();

  void SetObserver(ScreenObserver* observer) { Observer_ = observer; }

  bool Allocate() override;
  void Release() override;
  bool SetTitle(const std::string& title) override;
  bool Write(const std::uint8_t* chars, std::size_t count) override;
  bool GetScreenInfo(ConsoleScreenInfo& info) const override;
  bool GetCursorInfo(ConsoleCursorInfo& info) const override;
  bool SetCursorInfo(const ConsoleCursorInfo& info) override;
  bool SetCursorPosition(ConsoleCoord position) override;

  bool Write(const std::string& text) {
    return Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  bool Allocated() const;
  ScreenSnapshot Snapshot() const;
  // One buffer row as text, for tests and diagnostics.
  std::string BufferRow(int row) const;

 private:
  void Reset();
  void Put(std::uint8_t c);
  void NewLine();
  void FollowCursor();
  void Notify(bool show);

  mutable std::mutex Lock_;
  bool Allocated_ = false;
  std::string Title_;
  std::vector<std::uint8_t> Cells_;
  ConsoleCoord Cursor_;
  ConsoleRect Window_;
  ConsoleCursorInfo CursorInfo_;
  std::atomic<ScreenObserver*> Observer_{nullptr};
};

}  // namespace hpil
