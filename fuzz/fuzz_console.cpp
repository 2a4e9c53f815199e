// The display device's console: escape sequences and the screen buffer
// behind the console window, with the CONSOLE.TXT log in a scratch folder.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

#include "devices/ConsoleUnit.h"
#include "host/ScreenBuffer.h"

using namespace hpil;


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchDir folder;
  static ScreenBuffer screen;
  static XConsole console(screen, folder.File(XConsole::LogFileName));

  // Every input starts on a new console; the first byte chooses whether it
  // was cleared as the display device clears it, or closed (it then opens
  // again at the first byte).
  console.Close();
  console.Open();
  if (size > 0 && data[0] == 0xFE) console.Clear();
  if (size > 0 && data[0] == 0xFF) console.Close();
  for (std::size_t i = 0; i < size; ++i) {
    console.PutChar(data[i]);
    ConsoleScreenInfo info;
    FUZZ_CHECK(screen.GetScreenInfo(info));
    const ConsoleRect& w = info.Window;
    FUZZ_CHECK(info.Cursor.X >= 0 && info.Cursor.X < ScreenBuffer::BufferColumns);
    FUZZ_CHECK(info.Cursor.Y >= 0 && info.Cursor.Y < ScreenBuffer::BufferRows);
    FUZZ_CHECK(w.Left >= 0 && w.Top >= 0 && w.Right < ScreenBuffer::BufferColumns &&
          w.Bottom < ScreenBuffer::BufferRows);
    FUZZ_CHECK(w.Right - w.Left + 1 == ScreenBuffer::WindowColumns &&
          w.Bottom - w.Top + 1 == ScreenBuffer::WindowRows);
    FUZZ_CHECK(info.Cursor.X >= w.Left && info.Cursor.X <= w.Right && info.Cursor.Y >= w.Top &&
          info.Cursor.Y <= w.Bottom);
  }
  const ScreenSnapshot shot = screen.Snapshot();
  FUZZ_CHECK(shot.Cells.size() ==
        static_cast<std::size_t>(ScreenBuffer::WindowColumns) * ScreenBuffer::WindowRows);
  console.FlushLog();
  return 0;
}
