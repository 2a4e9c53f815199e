// The system-printer copy of printed lines: dot and line sizes from the
// printer's resolution, where each dot lands, and new pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"
#include "printer/PaperRenderer.h"
#include "printer/SystemPrinterCopy.h"

namespace hpil {
namespace {

// One filled rectangle, tagged with the page number current when it was drawn.
struct Rect {
  int Page, X, Y, W, H;
  bool operator==(const Rect&) const = default;
};

// A PagePrintJob that draws nothing. It counts pages from 1 and records every FillRect with its
// page, so positions can be compared exactly.
class RecordingJob : public PagePrintJob {
 public:
  RecordingJob(int dpiX, int dpiY, int pageHeight) : DpiX_(dpiX), DpiY_(dpiY), Page_(pageHeight) {}
  int DpiX() const override { return DpiX_; }
  int DpiY() const override { return DpiY_; }
  int PageHeight() const override { return Page_; }
  void NewPage() override { ++Pages; }
  void FillRect(int x, int y, int w, int h) override { Rects.push_back({Pages, x, y, w, h}); }
  bool End(std::string&) override { return true; }
  void Abort() override {}
  int Pages = 1;
  std::vector<Rect> Rects;

 private:
  int DpiX_, DpiY_, Page_;
};

// A HeliosLine whose buffer holds 0xF1 followed by the given column bytes.
HeliosLine Columns(std::vector<std::uint8_t> columns) {
  HeliosLine line;
  line.LineBuffer.push_back(0xF1);
  for (std::uint8_t column : columns) line.LineBuffer.push_back(column);
  return line;
}

// MulDiv(a, b, d) rounds a*b/d to the nearest integer. For example, 2*300/96 = 6.25 gives 6, and
// 2*600/96 = 12.5 gives 13. Also, -48/96 = -0.5 gives -1, and a zero divisor gives 0.
TEST(SystemPrinterCopy, MulDivRoundsToTheNearest) {
  struct Case {
    std::int64_t A, B, D, Expected;
  };
  const Case cases[] = {{2, 300, 96, 6},        {16, 300, 96, 50},   {2, 600, 96, 13},
                        {2, 1200, 96, 25},      {16, 1200, 96, 200}, {1, 48, 96, 1},
                        {-1, 48, 96, -1},       {5, 7, 0, 0},        {1, 1, 3, 0},
                        {1LL << 40, 1LL << 20, 1LL << 30, 1LL << 30}};
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.A, c.B, c.D), c.Expected) << c.A << "*" << c.B << "/" << c.D;
}

// At 300 by 600 dpi the dot is MulDiv(2,300,96) = 6 wide and MulDiv(2,600,96) = 13 high. A line is
// MulDiv(16,600,96) = 100 high.
TEST(SystemPrinterCopy, DotsLandWhereLineHeightAndDotSizePutThem) {
  PaperRenderer paper(8);
  SystemPrinterCopy copy;
  RecordingJob job(300, 600, 100000);
  paper.SetLineCopy(&copy);
  HeliosStatusWord status;
  // Printed before Start, so no rectangle is recorded.
  paper.PrintLine(Columns({0x01}), status);  // not copied: no job yet
  copy.Start(job);
  EXPECT_EQ(copy.PrinterDotWidth(), 6);
  EXPECT_EQ(copy.PrinterDotHeight(), 13);
  EXPECT_EQ(copy.PrinterLineHeight(), 100);
  paper.PrintLine(Columns({0x01, 0x00, 0x41}), status);  // rows 0 | - | 0 and 6
  paper.PrintLine(Columns({0x00, 0x02}), status);
  // Positions are computed from the column and row index, not by adding dot sizes. Column 2 is at
  // MulDiv(4,300,96) = 13, not 12, and row 6 is at MulDiv(12,600,96) = 75. The second line starts
  // at y = 100.
  EXPECT_EQ(job.Rects, (std::vector<Rect>{{1, 0, 0, 6, 13},
                                          {1, 13, 0, 6, 13},
                                          {1, 13, 75, 6, 13},
                                          {1, 6, 100 + 13, 6, 13}}));
  // Two lines of 100 have been printed.
  EXPECT_EQ(copy.PrinterY(), 200);
  copy.Stop();
  paper.PrintLine(Columns({0x7F}), status);
  EXPECT_EQ(job.Rects.size(), 4u) << "nothing after the job ended";
}

// At 96 dpi a dot is 2 by 2 and a line is 16. A 40-high page takes two lines (32), so the third
// line starts page 2 at y 0.
TEST(SystemPrinterCopy, NewPagesAsNeededAndABarCodeStaysWhole) {
  PaperRenderer paper(64);
  SystemPrinterCopy copy;
  RecordingJob job(96, 96, 40);  // room for two rows of 16
  paper.SetLineCopy(&copy);
  copy.Start(job);
  HeliosStatusWord status;
  for (int i = 0; i < 3; ++i) paper.PrintLine(Columns({0x01}), status);
  EXPECT_EQ(job.Pages, 2);
  EXPECT_EQ(job.Rects.back(), (Rect{2, 0, 0, 2, 2}));
  // One row is left on the page: the two-row bar code goes on the next.
  HeliosLine bar;
  bar.LineBuffer = {0x80, 0x01};
  paper.PrintLine(bar, status);
  EXPECT_EQ(job.Pages, 3);
  // The bar code's rectangle lands on page 3, and PrinterY then counts its two rows.
  EXPECT_EQ(job.Rects.back(), (Rect{3, 0, 14, 2, 2}));
  EXPECT_EQ(copy.PrinterY(), 32);
}

}  // namespace
}  // namespace hpil
