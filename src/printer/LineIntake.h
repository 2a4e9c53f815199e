// The printer's input side: interprets each data byte (control codes, escape
// sequences, bar codes), keeps the modes in the status word, charges the room
// on the line and builds the encoded line that the renderer draws. A carriage
// return has the line printed through the window seam. Runs on the loop thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "printer/HeliosState.h"

namespace hpil {

class HeliosWindowSeam;

class LineIntake {
 public:
  // window may be null: lines are then taken and dropped at their end.
  LineIntake(HeliosState& state, HeliosWindowSeam* window);

  // A line that grows to this many buffer bytes without a carriage return is
  // printed as it is, so that endless input cannot exhaust memory.
  static constexpr std::size_t MaxLineBytes = 4096;
  // Escape parameters longer than this are swallowed whole and do nothing.
  static constexpr std::size_t MaxParameterLength = 64;

  void PutByte(std::uint8_t b);
  // Empties the line, ends a bar code and the escape parser, clears
  // EndOfLine, RightJustify and ColumnMode.
  void ResetLine();
  // The line and parser part of a printer reset.
  void ResetPrinterLine();
  // Applies a reset left by the window thread; loop thread only.
  void TakePendingReset();
  // "0" clears the bit, "1" sets it, any other parameter changes nothing.
  void SetModeFromParameter(std::uint16_t bit);

 private:
  void Escape(std::uint8_t b, std::int32_t p);
  void Execute(char letter);
  void EndLine(std::int32_t p);
  void PrintAndReset();
  void EndEscape();
  void NoteData(std::int32_t p);
  std::int32_t CharacterWidth() const;
  // The mode code that makes the renderer draw with the modes now charged.
  std::uint8_t ChargedModeCode() const;
  void DoubleWidthChanged();
  void Append(std::uint8_t b) { State_.Line.LineBuffer.push_back(b); }
  void Append(std::initializer_list<std::uint8_t> bytes);

  HeliosState& State_;
  HeliosWindowSeam* Window_;
};

}  // namespace hpil
