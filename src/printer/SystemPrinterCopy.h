// The copy of each printed line onto the system printer while a job runs:
// the paper's dots at their screen size of 96 pixels per inch (a dot is 1/48
// inch, a row 1/6 inch), new pages as needed. Window thread only.
#pragma once

#include <cstdint>

#include "host/PagePrintJob.h"
#include "printer/PaperRenderer.h"

namespace hpil {

// a * b / d in 64 bits, rounded to the nearest integer (halves away from zero);
// 0 when d is 0.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t d);

class SystemPrinterCopy : public PaperLineCopy {
 public:
  static constexpr int ScreenDpi = 96;

  // From now on every line goes onto the job's pages; PrinterY 0. The job
  // outlives the copy's use of it (until Stop).
  void Start(PagePrintJob& job);
  void Stop() { Job_ = nullptr; }

  bool Running() const override { return Job_ != nullptr; }
  void BeforeLine() override;
  void CopyLine(const QImage& paper, int paperY, int width, int rows) override;

  int PrinterDpiX() const { return PrinterDpiX_; }
  int PrinterDpiY() const { return PrinterDpiY_; }
  int PrinterDotWidth() const { return PrinterDotWidth_; }
  int PrinterDotHeight() const { return PrinterDotHeight_; }
  int PrinterLineHeight() const { return PrinterLineHeight_; }
  int PrinterY() const { return PrinterY_; }

 private:
  void NewPageIfPast(int height);

  PagePrintJob* Job_ = nullptr;
  int PrinterDpiX_ = 0;
  int PrinterDpiY_ = 0;
  int PrinterDotWidth_ = 0;
  int PrinterDotHeight_ = 0;
  int PrinterLineHeight_ = 0;
  int PrinterY_ = 0;
  int PageHeight_ = 0;
};

}  // namespace hpil
