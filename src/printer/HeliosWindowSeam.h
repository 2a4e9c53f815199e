// What the thermal printer device needs of its window. The real one runs
// each call on the window thread and waits; tests record the calls.
#pragma once

namespace hpil {

struct HeliosLine;
class HeliosStatusWord;

class HeliosWindowSeam {
 public:
  virtual ~HeliosWindowSeam() = default;
  // Creates and shows the window if it does not exist (a hidden one counts as existing).
  virtual void ShowPrinterWindow() = 0;
  // Closes and frees the window (aborting a system-printer job under way).
  virtual void ClosePrinterWindow() = 0;
  virtual bool WindowExists() const = 0;
  // Draws a finished line onto the paper (and the system printer copy).
  virtual void PrintLine(const HeliosLine& line, HeliosStatusWord& status) = 0;
};

}  // namespace hpil
