/*
 * Keeps a console's text in memory as a ConsoleView: a fixed grid of code page 437 bytes with a
 * cursor, a visible window, a cursor shape and a title. Every operation holds Lock_, and the
 * observer hears of a change only after the lock is released, so it may call Snapshot from
 * ScreenChanged. Write acts on CR, LF, BS, TAB and BEL, wraps at the end of a row and scrolls past
 * the last one. It then moves the window to keep the cursor in view. Snapshot copies out just the
 * visible window.
 */
#include "host/ScreenBuffer.h"

#include <algorithm>

namespace hpil {

std::string ScreenSnapshot::Row(int row) const {
  // A row outside the snapshot gives an empty string.
  if (row < 0 || row >= Rows) return {};
  const auto begin = Cells.begin() + row * Columns;
  return std::string(begin, begin + Columns);
}

// The grid exists before any allocation, so Snapshot and BufferRow always have cells to read.
ScreenBuffer::ScreenBuffer() { Reset(); }

void ScreenBuffer::Reset() {
  // A new console is all blanks, with its window at the top left of the buffer.
  Cells_.assign(static_cast<std::size_t>(BufferColumns) * BufferRows, Blank);
  Cursor_ = {};
  Window_ = {0, 0, WindowColumns - 1, WindowRows - 1};
  CursorInfo_ = {};
  Title_.clear();
}

void ScreenBuffer::Notify(bool show) {
  // The observer pointer is loaded atomically, so it may be set from another thread; with none
  // set, nothing is told.
  if (ScreenObserver* observer = Observer_.load()) observer->ScreenChanged(show);
}

bool ScreenBuffer::Allocate() {
  {
    std::lock_guard<std::mutex> guard(Lock_);
    // A second Allocate fails and keeps the contents; each successful one starts blank.
    if (Allocated_) return false;
    Reset();
    Allocated_ = true;
  }
  Notify(true);
  return true;
}

void ScreenBuffer::Release() {
  {
    std::lock_guard<std::mutex> guard(Lock_);
    if (!Allocated_) return;
    // The contents stay until the next Allocate, but every other operation fails from here on.
    Allocated_ = false;
  }
  Notify(false);
}

bool ScreenBuffer::Allocated() const {
  std::lock_guard<std::mutex> guard(Lock_);
  return Allocated_;
}

bool ScreenBuffer::SetTitle(const std::string& title) {
  {
    std::lock_guard<std::mutex> guard(Lock_);
    if (!Allocated_) return false;
    Title_ = title;
  }
  Notify(false);
  return true;
}

void ScreenBuffer::NewLine() {
  // On the last row the cursor stays put and the grid scrolls under it.
  if (Cursor_.Y < BufferRows - 1) {
    ++Cursor_.Y;
    return;
  }
  // Past the last row: everything moves up one row, the top row is lost.
  std::copy(Cells_.begin() + BufferColumns, Cells_.end(), Cells_.begin());
  std::fill(Cells_.end() - BufferColumns, Cells_.end(), Blank);
}

void ScreenBuffer::Put(std::uint8_t c) {
  // Put keeps the cursor inside the grid: reaching BufferColumns wraps it to column 0 of the next
  // row.
  Cells_[static_cast<std::size_t>(Cursor_.Y) * BufferColumns + Cursor_.X] = c;
  if (++Cursor_.X == BufferColumns) {
    Cursor_.X = 0;
    NewLine();
  }
}

void ScreenBuffer::FollowCursor() {
  // These are one less than the window's width and height, because the edges are inclusive.
  const int rows = Window_.Bottom - Window_.Top;
  const int columns = Window_.Right - Window_.Left;
  if (Cursor_.Y < Window_.Top) Window_.Top = Cursor_.Y;
  // Example: a 25-row window (rows 0 to 24) with the cursor on row 30 gets Top = 30 - 24 = 6 and
  // Bottom = 30.
  if (Cursor_.Y > Window_.Top + rows) Window_.Top = Cursor_.Y - rows;
  if (Cursor_.X < Window_.Left) Window_.Left = Cursor_.X;
  if (Cursor_.X > Window_.Left + columns) Window_.Left = Cursor_.X - columns;
  Window_.Bottom = Window_.Top + rows;
  Window_.Right = Window_.Left + columns;
}

bool ScreenBuffer::Write(const std::uint8_t* chars, std::size_t count) {
  {
    std::lock_guard<std::mutex> guard(Lock_);
    if (!Allocated_) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t c = chars[i];
      switch (c) {
        case '\r':
          Cursor_.X = 0;
          break;
        case '\n':  // a new console returns to column 0 on LF as well
          Cursor_.X = 0;
          NewLine();
          break;
        case '\b':
          if (Cursor_.X > 0) --Cursor_.X;
          break;
        case '\t':
          // At least one blank is written, up to the next multiple of 8: from column 3 to 8, from
          // 8 to 16. A wrap lands on column 0, which also ends the loop.
          do {
            Put(Blank);
          } while (Cursor_.X % 8 != 0);
          break;
        case '\a':
          // BEL changes nothing in the buffer.
          break;
        default:
          Put(c);
          break;
      }
    }
    // The window is moved once, after the whole batch.
    FollowCursor();
  }
  // An empty write changes nothing and does not show the console.
  if (count > 0) Notify(true);
  return true;
}

bool ScreenBuffer::GetScreenInfo(ConsoleScreenInfo& info) const {
  std::lock_guard<std::mutex> guard(Lock_);
  if (!Allocated_) return false;
  info.Size = {BufferColumns, BufferRows};
  info.Cursor = Cursor_;
  info.Window = Window_;
  return true;
}

bool ScreenBuffer::GetCursorInfo(ConsoleCursorInfo& info) const {
  std::lock_guard<std::mutex> guard(Lock_);
  if (!Allocated_) return false;
  info = CursorInfo_;
  return true;
}

bool ScreenBuffer::SetCursorInfo(const ConsoleCursorInfo& info) {
  {
    std::lock_guard<std::mutex> guard(Lock_);
    // A cursor size outside 1 to 100 is refused and the old shape kept.
    if (!Allocated_ || info.Size < 1 || info.Size > 100) return false;
    CursorInfo_ = info;
  }
  Notify(false);
  return true;
}

bool ScreenBuffer::SetCursorPosition(ConsoleCoord position) {
  {
    std::lock_guard<std::mutex> guard(Lock_);
    if (!Allocated_ || position.X < 0 || position.X >= BufferColumns || position.Y < 0 ||
        position.Y >= BufferRows)
      return false;
    Cursor_ = position;
    FollowCursor();
  }
  Notify(false);
  return true;
}

ScreenSnapshot ScreenBuffer::Snapshot() const {
  std::lock_guard<std::mutex> guard(Lock_);
  ScreenSnapshot shot;
  shot.Allocated = Allocated_;
  shot.Title = Title_;
  // The edges are inclusive, so a window from column 0 to 79 is 80 columns wide.
  shot.Columns = Window_.Right - Window_.Left + 1;
  shot.Rows = Window_.Bottom - Window_.Top + 1;
  shot.Cells.reserve(static_cast<std::size_t>(shot.Columns) * shot.Rows);
  for (int row = Window_.Top; row <= Window_.Bottom; ++row) {
    const auto begin = Cells_.begin() + static_cast<std::size_t>(row) * BufferColumns + Window_.Left;
    shot.Cells.insert(shot.Cells.end(), begin, begin + shot.Columns);
  }
  // Window-relative cursor: FollowCursor keeps it inside the window after every move.
  shot.Cursor = {Cursor_.X - Window_.Left, Cursor_.Y - Window_.Top};
  shot.CursorInfo = CursorInfo_;
  return shot;
}

// Reads the whole buffer row, regardless of the window or whether a console is allocated.
std::string ScreenBuffer::BufferRow(int row) const {
  std::lock_guard<std::mutex> guard(Lock_);
  if (row < 0 || row >= BufferRows) return {};
  const auto begin = Cells_.begin() + static_cast<std::size_t>(row) * BufferColumns;
  return std::string(begin, begin + BufferColumns);
}

}  // namespace hpil
