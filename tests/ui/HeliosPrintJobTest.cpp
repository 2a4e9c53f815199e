// The thermal printer window's copy onto the system printer, printed to PDF
// files: Start, lines, Start up gives the pages; an aborted job leaves no
// file; Cancel and a job that cannot begin raise Start again.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "core/Host.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "printer/HeliosLine.h"
#include "support/HeliosLines.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"
#include "ui/HeliosForm.h"
#include "ui/HeliosPanel.h"
#include "ui/QtHeliosWindow.h"
#include "ui/QtPagePrintJob.h"
#include "ui/QtPrintJob.h"

namespace hpil {
namespace {

// At 192 dpi two rendered pixels per paper pixel make a paper pixel 1/96 inch, so a 15 mm margin
// becomes qRound(15 / 25.4 * 192) = 113 rendered pixels.
constexpr int RenderDpi = 192;  // two rendered pixels for every paper pixel

// The pages of a PDF rendered at RenderDpi in grey.
std::vector<QImage> RenderPdf(const std::string& pdf, const std::string& folder) {
  // findExecutable searches the PATH and gives an empty string when the tool is absent; the test
  // then records a failure and returns no pages, so the page-count assertions fail instead of
  // reading nothing.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (tool.isEmpty()) {
    ADD_FAILURE() << "pdftoppm is missing: run scripts/install-deps";
    return {};
  }
  QProcess run;
  const QString prefix = QString::fromStdString(folder + "page");
  // pdftoppm writes one grey PNG per page, named prefix-1.png, prefix-2.png and so on, into the
  // scratch folder.
  run.start(tool, {QStringLiteral("-r"), QString::number(RenderDpi), QStringLiteral("-gray"),
                   QStringLiteral("-png"), QString::fromStdString(pdf), prefix});
  // A timeout only records a failure; the loop below still reads whatever pages were written.
  EXPECT_TRUE(run.waitForFinished(60000));
  std::vector<QImage> pages;
  // Pages are read in order until the first number whose file cannot be loaded, which QImage
  // reports as a null image.
  for (int i = 1;; ++i) {
    QImage page(prefix + QStringLiteral("-%1.png").arg(i));
    if (page.isNull()) break;
    // Every page is converted to 8-bit grey, so qGray on any pixel gives one brightness from 0 to
    // 255.
    pages.push_back(page.convertToFormat(QImage::Format_Grayscale8));
  }
  return pages;
}

using test::TextLine;

// The form is built on its own, with no printer device (the nullptr), a recording host that
// collects messages, and a job factory that prints to a PDF in the scratch folder.
class SystemPrinter : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  SettingsFile Settings{Folder.File("s.ini")};
  test::RecordingHost Desktop;
  LoopCore Loop;
  QtPagePrintJobFactory Jobs;
  int Dialogs = 0;
  bool DialogAnswer = true;
  std::unique_ptr<THeliosForm> Form;

  void SetUp() override {
    // Every job writes to job.pdf, so whether a page went out can be told by whether that file
    // exists.
    Jobs.SetOutputFileName(QString::fromStdString(Folder.File("job.pdf")));
    // This takes the place of the print dialog and checks that the loop driver is paused for as
    // long as the dialog is open.
    Jobs.AskPrinter = [this](QPrinter&, QWidget*) {
      ++Dialogs;
      EXPECT_TRUE(Loop.DriverPaused()) << "the driver holds still while the job begins";
      return DialogAnswer;
    };
    Form = std::make_unique<THeliosForm>(Settings,
                                         HeliosFormServices{&Desktop, nullptr, &Loop, &Jobs});
    Form->show();
  }
  // Start is the panel's printer button, a checkable toggle: down begins the copy, up ends it.
  QToolButton* Start() { return Form->FrontPanel()->PrinterButton; }
  // The line goes straight to the form with a fresh status word, without passing through the loop.
  void Print(const std::string& text) {
    HeliosStatusWord status;
    Form->PrintLine(TextLine(text), status);
  }
  // The file appears only once a finished job has sent at least one page.
  bool PdfExists() const { return QFileInfo::exists(QString::fromStdString(Folder.File("job.pdf"))); }
};

TEST_F(SystemPrinter, LinesPrintedWhileStartIsDownMakeOnePage) {
  Print("BEFORE THE JOB");
  QTest::mouseClick(Start(), Qt::LeftButton);
  ASSERT_TRUE(Start()->isChecked());
  ASSERT_TRUE(Form->RealPrintRunning());
  EXPECT_EQ(Dialogs, 1);
  EXPECT_FALSE(Loop.DriverPaused()) << "the driver goes on once the job has begun";
  // 1200 dpi with a dot 25 printer pixels wide gives 1/48 inch per dot, two paper pixels at 96
  // dpi; a row of 8 dots is 8 × 25 = 200 printer pixels, the line height, which is 1/6 inch.
  const SystemPrinterCopy& copy = Form->PrinterCopy();
  EXPECT_EQ(copy.PrinterDpiY(), 1200);
  EXPECT_EQ(copy.PrinterDotWidth(), 25);
  EXPECT_EQ(copy.PrinterLineHeight(), 200);
  // The row is taken after the job begins, so the line printed before it is not part of the
  // comparison.
  const int firstRow = Form->PaperY();
  Print("ABC");
  Print("XYZ 123");
  Print("THE QUICK BROWN FOX JUMPS");
  EXPECT_FALSE(PdfExists()) << "nothing reaches the printer before Start goes up";
  QTest::mouseClick(Start(), Qt::LeftButton);
  EXPECT_FALSE(Start()->isChecked());
  EXPECT_FALSE(Form->RealPrintRunning());
  EXPECT_TRUE(Desktop.Messages().empty());

  const std::vector<QImage> pages = RenderPdf(Folder.File("job.pdf"), Folder.Path());
  ASSERT_EQ(pages.size(), 1u);
  // 15 mm margins; each paper pixel is two rendered pixels, each row 16 paper pixels.
  const int margin = qRound(15 / 25.4 * RenderDpi);
  const QImage& page = pages[0];
  const QImage& paper = Form->Renderer().Paper();
  int dots = 0;
  for (int line = 0; line < 3; ++line) {
    // Each dot covers 2 × 2 paper pixels, so only every second pixel is sampled; 360 paper pixels
    // make 180 dots across.
    for (int py = 0; py < 16; py += 2) {
      for (int px = 0; px < 360; px += 2) {
        const bool black = qGray(paper.pixel(px, firstRow + 16 * line + py)) == 0;
        dots += black;
        const int x = margin + 2 * px + 2, y = margin + 2 * (16 * line + py) + 2;  // dot centre
        ASSERT_EQ(qGray(page.pixel(x, y)) < 128, black)
            << "line " << line << " dot " << px << "," << py;
      }
    }
  }
  // This keeps the comparison from passing on three blank lines.
  EXPECT_GT(dots, 100);
  // Nothing from before the job, nothing below the three lines.
  for (int y = margin + 2 * 48 + 4; y < page.height() - margin; y += 3)
    for (int x = margin; x < page.width() - margin; x += 3)
      ASSERT_GT(qGray(page.pixel(x, y)), 128) << x << "," << y;
}

// A print dialog that picks a printer reporting no hardware margins leaves
// the layout at the sheet's very corner; the copy still keeps 15 mm from
// every edge of a sheet of known size, across pages.
TEST_F(SystemPrinter, TheCopySitsInsideMarginsOfTheSheetWhateverTheDialogSet) {
  Jobs.AskPrinter = [](QPrinter& printer, QWidget*) {
    printer.setPageSize(QPageSize(QPageSize::A5));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return true;
  };
  QTest::mouseClick(Start(), Qt::LeftButton);
  ASSERT_TRUE(Form->RealPrintRunning());
  const int firstRow = Form->PaperY();
  // 180 mm of printable height hold 42 rows of 1/6 inch: 45 lines need two pages.
  for (int line = 0; line < 45; ++line) Print("WWWWWWWWWWWWWWWWWWWWWWWW");
  QTest::mouseClick(Start(), Qt::LeftButton);
  ASSERT_TRUE(Desktop.Messages().empty());

  // Where the first line's first dot lies on the paper, in paper pixels.
  const QImage& paper = Form->Renderer().Paper();
  // Both values start past any real dot (width and 16), so the assertion below can tell that no
  // dot was found.
  int paperLeft = paper.width(), paperTop = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < paper.width(); ++x)
      if (qGray(paper.pixel(x, firstRow + y)) == 0) {
        paperLeft = std::min(paperLeft, x);
        paperTop = std::min(paperTop, y);
      }
  ASSERT_LT(paperTop, 16) << "the line printed dots";

  const std::vector<QImage> pages = RenderPdf(Folder.File("job.pdf"), Folder.Path());
  ASSERT_EQ(pages.size(), 2u);
  // 192 / 25.4 ≈ 7.56 rendered pixels per mm: A5 is about 1119 × 1587 pixels and the margin is
  // 113.
  const double pixelsPerMm = RenderDpi / 25.4;
  const int margin = qRound(15 * pixelsPerMm);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const QImage& page = pages[i];
    EXPECT_NEAR(page.width(), 148 * pixelsPerMm, 2) << "an A5 sheet";
    EXPECT_NEAR(page.height(), 210 * pixelsPerMm, 2);
    // These track the box around every dark pixel on the page; right stays at -1 when the page has
    // none.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 128) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "page " << i << " holds dots";
    // The copy starts at the margin, and each paper pixel is two rendered pixels, so the first dot
    // must sit 2 × paperLeft further in; the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(left, margin + 2 * paperLeft, 2) << "page " << i;
    EXPECT_NEAR(top, margin + 2 * paperTop, 2) << "page " << i;
    // The right and bottom edges only have to stay inside the margin, since a line need not fill
    // the width and the last row need not fill the page.
    EXPECT_LT(right, page.width() - margin) << "page " << i;
    EXPECT_LT(bottom, page.height() - margin) << "page " << i;
  }
}

TEST_F(SystemPrinter, AnAbortedJobLeavesNoFile) {
  QTest::mouseClick(Start(), Qt::LeftButton);
  ASSERT_TRUE(Form->RealPrintRunning());
  Print("ABC");
  // An abort throws the job away, so the button must come back up and read Start again with no PDF
  // written.
  Form->AbortRealPrint();
  EXPECT_FALSE(Start()->isChecked());
  EXPECT_EQ(Start()->text(), "Start");
  EXPECT_FALSE(PdfExists());

  // Freeing the window aborts a running job too.
  QTest::mouseClick(Start(), Qt::LeftButton);
  Print("DEF");
  // Destroying the form while the job runs must abort it, so no file appears.
  Form.reset();
  EXPECT_FALSE(PdfExists());
}

TEST_F(SystemPrinter, CancelRaisesStartAgainAndBeginsNothing) {
  // With the dialog cancelled, the button has to spring back up, no message is shown and the
  // driver is running again.
  DialogAnswer = false;
  QTest::mouseClick(Start(), Qt::LeftButton);
  EXPECT_EQ(Dialogs, 1);
  EXPECT_FALSE(Start()->isChecked());
  EXPECT_FALSE(Form->RealPrintRunning());
  EXPECT_TRUE(Desktop.Messages().empty());
  EXPECT_FALSE(Loop.DriverPaused());
  Print("ABC");
  EXPECT_FALSE(PdfExists());
}

TEST_F(SystemPrinter, AJobThatCannotBeginTellsWhy) {
  // The folder does not exist, so the job cannot open its file; the single message must name the
  // path it tried.
  Jobs.SetOutputFileName(QString::fromStdString(Folder.File("missing/job.pdf")));
  QTest::mouseClick(Start(), Qt::LeftButton);
  EXPECT_FALSE(Start()->isChecked());
  EXPECT_FALSE(Form->RealPrintRunning());
  ASSERT_EQ(Desktop.MessageCount(), 1u);
  EXPECT_NE(Desktop.Messages()[0].find("missing/job.pdf"), std::string::npos)
      << Desktop.Messages()[0];
  EXPECT_FALSE(Loop.DriverPaused());
}

TEST_F(SystemPrinter, AJobWithoutDotsSendsNoPage) {
  QTest::mouseClick(Start(), Qt::LeftButton);
  // An empty line prints no dots, and a job that ends without dots must send no page, so no PDF is
  // created.
  Print("");
  QTest::mouseClick(Start(), Qt::LeftButton);
  EXPECT_FALSE(PdfExists());
  EXPECT_TRUE(Desktop.Messages().empty());
}

// The device frees the window through the seam: the job is aborted.
TEST_F(SystemPrinter, ClosingTheWindowThroughTheSeamAbortsTheJob) {
  // The fixture's form is freed first, so the only form left is the one the window creates.
  Form.reset();
  QtHeliosWindow window(Desktop, Settings, HeliosFormServices{&Desktop, nullptr, &Loop, &Jobs});
  window.ShowPrinterWindow();
  ASSERT_NE(window.Form(), nullptr);
  QTest::mouseClick(window.Form()->FrontPanel()->PrinterButton, Qt::LeftButton);
  ASSERT_TRUE(window.Form()->RealPrintRunning());
  HeliosStatusWord status;
  window.PrintLine(TextLine("ABC"), status);
  // Closing through the window frees its form with the job still running, which must abort the job
  // rather than write the page.
  window.ClosePrinterWindow();
  EXPECT_FALSE(PdfExists());
}

}  // namespace
}  // namespace hpil
