// The cassette drive's registers, for tests that set a drive up in one state
// and look at the state a frame leaves.
#pragma once

#include <array>
#include <cstdint>

#include "devices/TapeUnit.h"

namespace hpil::test {

struct TapeProbe {
  explicit TapeProbe(XTapeDevice& t)
      : Buffer(t.Buffer),
        LastRecord(t.LastRecord),
        RecordGroups(t.RecordGroups),
        BytePointer(t.BytePointer),
        BufferSelect(t.BufferSelect),
        RecordLow(t.RecordLow),
        RecordHigh(t.RecordHigh),
        SeekPhase(t.SeekPhase),
        ListenMode(t.ListenMode),
        TalkMode(t.TalkMode),
        WriteBack(t.WriteBack) {}

  std::array<std::uint8_t, 2 * XTapeDevice::RecordSize>& Buffer;
  std::int32_t& LastRecord;
  std::int32_t& RecordGroups;
  std::uint8_t& BytePointer;
  std::uint8_t& BufferSelect;
  std::uint8_t& RecordLow;
  std::uint8_t& RecordHigh;
  std::uint8_t& SeekPhase;
  std::uint8_t& ListenMode;
  std::uint8_t& TalkMode;
  std::uint8_t& WriteBack;
};

}  // namespace hpil::test
