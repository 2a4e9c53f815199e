/*
 * Names an 11-bit HP-IL frame for the trace. Data frames are named by their two flag bits,
 * stand-alone commands and ready frames come from a table, and addressed groups get their
 * parameter as a number. Anything else falls back to a broad class name with the low byte in hex.
 */
#include "ui/FrameMnemonic.h"

#include <cstdio>

namespace hpil {
namespace {

std::string WithHex(const char* name, unsigned value) {
  char text[16];
  // Only the low byte is printed, for example "END 41" for 0x241.
  std::snprintf(text, sizeof text, "%s %02X", name, value & 0xFF);
  return text;
}

std::string WithNumber(const char* name, unsigned value) { return std::string(name) + " " + std::to_string(value); }

// Commands and ready frames that stand alone.
const char* SingleName(Frame f) {
  switch (f) {
    case 0x400: return "NUL";
    case 0x401: return "GTL";
    case 0x404: return "SDC";
    case 0x405: return "PPD";
    case 0x408: return "GET";
    case 0x40F: return "ELN";
    case 0x410: return "NOP";
    case 0x411: return "LLO";
    case 0x414: return "DCL";
    case 0x415: return "PPU";
    case 0x418: return "EAR";
    case 0x43F: return "UNL";
    case 0x45F: return "UNT";
    case 0x490: return "IFC";
    case 0x492: return "REN";
    case 0x493: return "NRE";
    case 0x49A: return "AAU";
    case 0x49B: return "LPD";
    case 0x500: return "RFC";
    case 0x540: return "ETO";
    case 0x541: return "ETE";
    case 0x542: return "NRD";
    case 0x560: return "SDA";
    case 0x561: return "SST";
    case 0x562: return "SDI";
    case 0x563: return "SAI";
    case 0x564: return "TCT";
    default: return nullptr;
  }
}

}  // namespace

std::string FrameMnemonic(Frame frame) {
  // Only the 11 frame bits count.
  const Frame f = frame & 0x7FF;
  if (IsDataFrame(f)) {
    // Bit 9 ends a record, bit 8 requests service.
    static const char* const data[] = {"DAB", "DSR", "END", "ESR"};
    // For example, 0x041 gives DAB, 0x141 DSR, 0x241 END and 0x341 ESR.
    return WithHex(data[(f >> 8) & 3], f);
  }
  // Checked before the groups, so a single name such as UNL at 0x43F wins.
  if (const char* name = SingleName(f)) return name;
  const unsigned n = FrameParameter(f);
  switch (FrameGroup(f)) {
    case 0x420: return WithNumber("LAD", n);
    case 0x440: return WithNumber("TAD", n);
    case 0x460: return WithNumber("SAD", n);
    case 0x4A0: return WithNumber("DDL", n);
    case 0x4C0: return WithNumber("DDT", n);
    case 0x580: return WithNumber("AAD", n);
    case 0x5A0: return WithNumber("AEP", n);
    case 0x5C0: return WithNumber("AES", n);
    case 0x5E0: return WithNumber("AMP", n);
    default: break;
  }
  // 0x600 to 0x6FF give IDY and 0x700 up ISR; below that, 0x500 up gives RDY and the rest CMD, for
  // example "ISR A5" for 0x7A5.
  if (f >= 0x600) return WithHex(f >= 0x700 ? "ISR" : "IDY", f);
  return WithHex(f >= 0x500 ? "RDY" : "CMD", f);
}

}  // namespace hpil
