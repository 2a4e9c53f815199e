#include "printer/SystemPrinterCopy.h"

#include <QImage>
#include <algorithm>

#include "printer/CharSetImage.h"

namespace hpil {

std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t d) {
  if (d == 0) return 0;
  const std::int64_t product = a * b;
  const bool negative = (product < 0) != (d < 0);
  const std::int64_t magnitude = product < 0 ? -product : product;
  const std::int64_t divisor = d < 0 ? -d : d;
  const std::int64_t rounded = (magnitude + divisor / 2) / divisor;
  return negative ? -rounded : rounded;
}

void SystemPrinterCopy::Start(PagePrintJob& job) {
  Job_ = &job;
  PrinterY_ = 0;
  PrinterDpiX_ = job.DpiX();
  PrinterDpiY_ = job.DpiY();
  PageHeight_ = job.PageHeight();
  PrinterDotWidth_ = static_cast<int>(MulDiv(2, PrinterDpiX_, ScreenDpi));
  PrinterDotHeight_ = static_cast<int>(MulDiv(2, PrinterDpiY_, ScreenDpi));
  PrinterLineHeight_ = static_cast<int>(MulDiv(PaperRenderer::RowHeight, PrinterDpiY_, ScreenDpi));
}

void SystemPrinterCopy::NewPageIfPast(int height) {
  // A line never starts a page only to be cut at its bottom, unless it is
  // taller than a whole page.
  if (PrinterY_ > 0 && PageHeight_ < PrinterY_ + height) {
    Job_->NewPage();
    PrinterY_ = 0;
  }
}

void SystemPrinterCopy::BeforeLine() {
  if (Job_) NewPageIfPast(PrinterLineHeight_);
}

void SystemPrinterCopy::CopyLine(const QImage& paper, int paperY, int width, int rows) {
  if (!Job_) return;
  const int lines = rows / PaperRenderer::RowHeight;
  // A bar code takes two rows: the whole of it goes on one page.
  if (lines > 1) NewPageIfPast(lines * PrinterLineHeight_);
  const int right = std::min(width, paper.width());
  for (int py = 0; py < rows; py += charset::DotSize) {
    const int y = paperY + py;
    if (y < 0 || y >= paper.height()) continue;  // above a one-row paper: blank
    const uchar* row = paper.constScanLine(y);
    const int top = PrinterY_ + static_cast<int>(MulDiv(py, PrinterDpiY_, ScreenDpi));
    for (int px = 0; px < right; px += charset::DotSize) {
      if (row[px] != charset::Black) continue;
      Job_->FillRect(static_cast<int>(MulDiv(px, PrinterDpiX_, ScreenDpi)), top,
                     PrinterDotWidth_, PrinterDotHeight_);
    }
  }
  PrinterY_ += lines * PrinterLineHeight_;
}

}  // namespace hpil
