// The names the frame monitor gives frames.
#include <gtest/gtest.h>

#include <utility>

#include "ui/FrameMnemonic.h"

namespace hpil {
namespace {

TEST(FrameMnemonic, NamesEveryClassOfFrame) {
  // Each pair holds a frame value and the exact text the monitor is expected to show for it.
  const std::pair<Frame, const char*> cases[] = {
      {0x041, "DAB 41"}, {0x141, "DSR 41"}, {0x20D, "END 0D"}, {0x3FF, "ESR FF"},
      {0x404, "SDC"},    {0x414, "DCL"},    {0x421, "LAD 1"},  {0x43F, "UNL"},
      {0x448, "TAD 8"},  {0x45F, "UNT"},    {0x490, "IFC"},    {0x49A, "AAU"},
      {0x49B, "LPD"},    {0x4A5, "DDL 5"},  {0x4C2, "DDT 2"},  {0x500, "RFC"},
      {0x540, "ETO"},    {0x541, "ETE"},    {0x542, "NRD"},    {0x560, "SDA"},
      {0x561, "SST"},    {0x562, "SDI"},    {0x563, "SAI"},    {0x58A, "AAD 10"},
      {0x700, "ISR 00"}, {0x612, "IDY 12"}, {0x4F0, "CMD F0"}, {0x57F, "RDY 7F"},
  };
  // std::hex stays set on the failure message's stream, so a failing case names its frame in
  // hexadecimal.
  for (const auto& [frame, name] : cases) EXPECT_EQ(FrameMnemonic(frame), name) << std::hex << frame;
}

}  // namespace
}  // namespace hpil
