// The thermal printer's line intake, with every finished line drawn by the
// paper renderer. The first byte picks the starting mode bits of the status
// word; the rest are data bytes from the loop.
#include <cstddef>
#include <cstdint>

#include "printer/HeliosState.h"
#include "printer/LineIntake.h"
#include "support/PaperHeliosWindow.h"

#include "FuzzSupport.h"

using namespace hpil;


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A small paper keeps each scroll cheap; one row is the edge case.
  static test::PaperHeliosWindow window(2);
  window.Paper.SetRows(1 + (data[0] >> 7));
  window.Exists = true;

  HeliosState state;
  state.Status.Store(static_cast<std::uint16_t>(helios::AfterReset | (data[0] & 0x1F)));
  LineIntake intake(state, &window);
  for (std::size_t i = 1; i < size; ++i) {
    intake.PutByte(data[i]);
    // The line never grows without bound (a bar code or graphics sequence
    // that starts near the limit is kept whole), nor does the parameter.
    FUZZ_CHECK(state.Line.LineBuffer.size() <= LineIntake::MaxLineBytes + 512);
    FUZZ_CHECK(state.Line.EscapeParameter.size() <= LineIntake::MaxParameterLength + 1);
    FUZZ_CHECK(window.Paper.PaperY() >= 0 && window.Paper.PaperY() <= window.Paper.PaperHeight());
  }
  // A carriage return prints what is left (in column mode it is a dot column).
  intake.PutByte('\r');
  return 0;
}
