// HP-IL frames: 11-bit values held in 16 bits, and the mnemonics the loop uses.
#pragma once

#include <cstdint>

namespace hpil {

using Frame = std::uint16_t;

namespace frames {
constexpr Frame SDC = 0x404;  // selected device clear
constexpr Frame DCL = 0x414;  // device clear
constexpr Frame LAD = 0x420;  // listen address group (+ address)
constexpr Frame UNL = 0x43F;  // unlisten
constexpr Frame TAD = 0x440;  // talk address group (+ address)
constexpr Frame UNT = 0x45F;  // untalk
constexpr Frame IFC = 0x490;  // interface clear
constexpr Frame AAU = 0x49A;  // auto address unconfigure
constexpr Frame LPD = 0x49B;  // loop power down
constexpr Frame DDL = 0x4A0;  // device-dependent listener command group (+ n)
constexpr Frame DDT = 0x4C0;  // device-dependent talker command group (+ n)
constexpr Frame RFC = 0x500;  // ready for command
constexpr Frame ETO = 0x540;  // end of transmission, OK
constexpr Frame ETE = 0x541;  // end of transmission, error
constexpr Frame NRD = 0x542;  // not ready for data
constexpr Frame SDA = 0x560;  // send data
constexpr Frame SST = 0x561;  // send status
constexpr Frame SDI = 0x562;  // send device ID
constexpr Frame SAI = 0x563;  // send accessory ID
constexpr Frame AAD = 0x580;  // auto address group (+ address)
constexpr Frame IDY_SRQ = 0x700;  // identify 00 with the service-request bit

constexpr Frame EndBit = 0x200;      // END: last byte of a record
constexpr Frame ServiceBit = 0x100;  // service request on a data frame
}  // namespace frames

constexpr Frame FrameGroup(Frame f) { return f & 0xFE0; }
constexpr unsigned FrameParameter(Frame f) { return f & 0x1F; }
constexpr bool IsDataFrame(Frame f) { return f < 0x400; }
constexpr std::uint8_t DataByte(Frame f) { return static_cast<std::uint8_t>(f & 0xFF); }
constexpr bool HasEndBit(Frame f) { return IsDataFrame(f) && (f & frames::EndBit) != 0; }

}  // namespace hpil
