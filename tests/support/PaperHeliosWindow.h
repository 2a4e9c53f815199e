// A thermal printer window without a display: each printed line is drawn by
// the real paper renderer onto its paper image, as the window would do.
#pragma once

#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"
#include "printer/HeliosWindowSeam.h"
#include "printer/PaperRenderer.h"

namespace hpil::test {

class PaperHeliosWindow : public HeliosWindowSeam {
 public:
  explicit PaperHeliosWindow(int rows = PaperRenderer::DefaultRows) : Paper(rows) {}

  void ShowPrinterWindow() override { Exists = true; }
  void ClosePrinterWindow() override { Exists = false; }
  bool WindowExists() const override { return Exists; }
  void PrintLine(const HeliosLine& line, HeliosStatusWord& status) override {
    Paper.PrintLine(line, status);
    ++Lines;
  }

  PaperRenderer Paper;
  bool Exists = false;
  long Lines = 0;
};

}  // namespace hpil::test
