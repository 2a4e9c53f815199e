/*
 * Turns stored items into text: the mark bit gives a leading "*", the low 11 bits three hex
 * digits. The named and trace forms add the frame's mnemonic.
 */
#include "ui/FrameMonitorList.h"

#include <cstdio>

#include "ui/FrameMnemonic.h"

namespace hpil {

std::string FrameMonitorList::Text(std::size_t index) const {
  const std::uint16_t item = Items_.at(index);
  char text[8];
  // "*7FF" and its terminator fit the eight bytes.
  std::snprintf(text, sizeof text, "%s%03X", (item & MarkBit) ? "*" : "", item & 0x7FFu);
  return text;
}

std::string FrameMonitorList::NamedText(std::size_t index) const {
  return Text(index) + ' ' + FrameMnemonic(static_cast<Frame>(Items_.at(index) & 0x7FF));
}

std::string FrameMonitorList::TraceLine(std::size_t index) const {
  std::string line = Text(index);
  // "421" gains two spaces and "*123" one.
  line.resize(5, ' ');  // "421  LAD 1", "*123 DSR 23": the mnemonics line up
  return line + FrameMnemonic(static_cast<Frame>(Items_.at(index) & 0x7FF));
}

std::string FrameMonitorList::Trace() const {
  std::string trace;
  // About fourteen characters per line is reserved.
  trace.reserve(Items_.size() * 14);
  for (std::size_t i = 0; i < Items_.size(); ++i) trace += TraceLine(i) + '\n';
  return trace;
}

}  // namespace hpil
