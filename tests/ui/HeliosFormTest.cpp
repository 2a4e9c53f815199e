// The thermal printer window offscreen: placement and rows from the
// settings and back, clearing the paper, hiding on close, and the seam that
// drives it from another thread.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "core/SettingsFile.h"
#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"
#include "support/HeliosLines.h"
#include "support/LinkHarness.h"
#include "ui/HeliosForm.h"
#include "ui/QtHeliosWindow.h"
#include "ui/QtHost.h"

namespace hpil {
namespace {

using test::TextLine;

// True only when every pixel equals 255 in the paper's own format and size, which the tests treat
// as blank paper.
bool PaperIsWhite(const QImage& paper) {
  QImage white(paper.size(), paper.format());
  white.fill(255);
  return paper == white;
}

// A scratch settings file, the Qt host and a status word for each test.
class HeliosForm : public ::testing::Test {
 protected:
  // Each test gets a fresh folder, so settings written by one test never reach another.
  test::ScratchFolder Folder;
  SettingsFile Settings{Folder.File("s.ini")};
  QtHost Host;
  HeliosStatusWord Status;
  void WriteSettings(const std::string& text) { Folder.Write("s.ini", text); }
};

TEST_F(HeliosForm, PlacementAndRowsComeFromTheSettings) {
  struct Case {
    const char* Settings;
    int Left, Top, Height, Rows;
  };
  // An empty file, Rows=0, a negative count and non-numeric text all fall back to 128 rows, and
  // missing placement falls back to 0,0 and ClientHeight. Rows=1 shows that a count of one is
  // kept.
  const Case cases[] = {
      {"", 0, 0, THeliosForm::ClientHeight, 128},
      {"[Helios]\nLeft=40\nTop=50\nHeight=300\nRows=64\n", 40, 50, 300, 64},
      {"[Helios]\nRows=0\n", 0, 0, THeliosForm::ClientHeight, 128},
      {"[Helios]\nRows=-3\n", 0, 0, THeliosForm::ClientHeight, 128},
      {"[Helios]\nRows=many\n", 0, 0, THeliosForm::ClientHeight, 128},
      {"[Helios]\nRows=1\n", 0, 0, THeliosForm::ClientHeight, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Settings);
    WriteSettings(c.Settings);
    THeliosForm form(Settings);
    EXPECT_EQ(form.windowTitle(), "HP-82162A HP-IL Thermal Printer");
    EXPECT_EQ(form.pos(), QPoint(c.Left, c.Top));
    EXPECT_EQ(form.height(), c.Height);
    EXPECT_EQ(form.width(), THeliosForm::ClientWidth);
    EXPECT_EQ(form.Rows(), c.Rows);
    // The paper is 760 pixels wide and 16 pixels per row: 128 rows give 2048 pixels, 64 rows give
    // 1024.
    EXPECT_EQ(form.Renderer().Paper().size(), QSize(760, c.Rows * 16));
    EXPECT_EQ(form.PrinterPaper()->size(), QSize(760, c.Rows * 16));
    EXPECT_EQ(form.PaperY(), 0);
  }
}

TEST_F(HeliosForm, DestructionWritesPlacementAndRows) {
  WriteSettings("[Helios]\nLeft=40\nTop=50\nHeight=300\nRows=0\n");
  {
    THeliosForm form(Settings);
    form.show();
    form.move(70, 80);
    form.resize(form.width(), 420);
    // SetRows(32) replaces the stored 0, so the destructor writes 32 rather than the fallback.
    form.SetRows(32);
  }
  EXPECT_EQ(Settings.ReadInteger("Helios", "Left", -1), 70);
  EXPECT_EQ(Settings.ReadInteger("Helios", "Top", -1), 80);
  EXPECT_EQ(Settings.ReadInteger("Helios", "Height", -1), 420);
  EXPECT_EQ(Settings.ReadInteger("Helios", "Rows", -1), 32);

  // A window that was never touched writes what it read (a stored 0 as 128).
  WriteSettings("[Helios]\nRows=0\n");
  { THeliosForm form(Settings); }
  EXPECT_EQ(Settings.ReadInteger("Helios", "Rows", -1), 128);
  EXPECT_EQ(Settings.ReadInteger("Helios", "Height", -1), THeliosForm::ClientHeight);
}

// The window is shown so the scroll area has a real viewport height.
TEST_F(HeliosForm, DoubleClickOnThePaperClearsIt) {
  THeliosForm form(Settings);
  form.show();
  // Sixty lines of 16 pixels reach well past the visible height, so the scroll bar has moved off
  // zero.
  for (int i = 0; i < 60; ++i) form.PrintLine(TextLine("LINE"), Status);
  QScrollBar* bar = form.PrinterScrollBox()->verticalScrollBar();
  ASSERT_GT(bar->value(), 0);
  ASSERT_FALSE(PaperIsWhite(form.Renderer().Paper()));

  // The click point is in paper coordinates, 10 pixels below the scrolled top, so it falls on the
  // visible part of the paper.
  QTest::mouseDClick(form.PrinterPaper(), Qt::LeftButton, {}, QPoint(10, bar->value() + 10));
  EXPECT_EQ(form.PaperY(), 0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(PaperIsWhite(form.Renderer().Paper()));
}

TEST_F(HeliosForm, PaperIsShownAsDrawn) {
  THeliosForm form(Settings);
  form.show();
  for (int i = 0; i < 3; ++i) form.PrintLine(TextLine("THE QUICK BROWN FOX JUMPS"), Status);
  const QImage& paper = form.Renderer().Paper();
  // The second rectangle starts at an odd offset, so a shift or scaling of the shown paper would
  // fail the comparison as well.
  for (const QRect part : {QRect(0, 0, 340, 64), QRect(101, 7, 200, 30)}) {
    const QImage shown =
        form.PrinterPaper()->grab(part).toImage().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_TRUE(shown == paper.copy(part)) << part.x() << "," << part.y();
  }
}

// The print row stays in view as lines arrive, whether the view starts
// above or below it.
TEST_F(HeliosForm, PrintRowStaysInView) {
  THeliosForm form(Settings);
  form.show();
  QScrollBar* bar = form.PrinterScrollBox()->verticalScrollBar();
  const int view = form.PrinterScrollBox()->viewport()->height();
  ASSERT_GT(view, 100);
  ASSERT_EQ(bar->maximum(), 128 * 16 - view);
  for (int i = 0; i < 50; ++i) {
    const int row = form.PaperY();
    form.PrintLine(TextLine("A"), Status);
    // Each line moves PaperY down 16 pixels. The bar keeps a point 20 pixels below the old row at
    // the bottom of the view. For example, with a 400-pixel view and row 400, the value becomes
    // 20; while that point is still in view, it stays 0.
    EXPECT_EQ(bar->value(), std::max(0, row + 20 - view)) << i;
  }
  // With the view scrolled fully below the print row, one line brings the old row to the top of
  // the view.
  bar->setValue(bar->maximum());
  const int row = form.PaperY();
  form.PrintLine(TextLine("A"), Status);
  EXPECT_EQ(bar->value(), row);
}

TEST_F(HeliosForm, ClosingOnlyHides) {
  QtHeliosWindow window(Host, Settings);
  window.ShowPrinterWindow();
  ASSERT_TRUE(window.WindowExists());
  THeliosForm* form = window.Form();
  ASSERT_TRUE(form->isVisible());
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(window.WindowExists());
  EXPECT_EQ(window.Form(), form);

  // Printing goes on into the hidden window, which is not shown again.
  window.PrintLine(TextLine("AB"), Status);
  window.ShowPrinterWindow();
  EXPECT_EQ(window.Form(), form);
  // The line printed while hidden moved PaperY from 0 to 16.
  EXPECT_EQ(form->PaperY(), 16);
  EXPECT_FALSE(form->isVisible());

  window.ClosePrinterWindow();
  EXPECT_FALSE(window.WindowExists());
  EXPECT_EQ(window.Form(), nullptr);
  // Closing through the seam destroys the form, which writes its settings: the default 128 rows.
  EXPECT_EQ(Settings.ReadInteger("Helios", "Rows", -1), 128);
}

// The loop thread's calls run on the window thread while it waits.
TEST_F(HeliosForm, SeamServesAnotherThread) {
  // No Height is given, yet the written Left, Top and Rows must come back unchanged after the
  // window is opened and closed from the other thread.
  WriteSettings("[Helios]\nLeft=12\nTop=34\nRows=64\n");
  QtHeliosWindow window(Host, Settings);
  const QThread* windowThread = QThread::currentThread();
  std::atomic<bool> done{false};
  std::atomic<bool> wrongThread{false};
  int paperYSeen = -1;
  bool existedWhileOpen = false;

  std::thread loop([&] {
    window.ShowPrinterWindow();
    existedWhileOpen = window.WindowExists();
      for (int i = 0; i < 10; ++i) window.PrintLine(TextLine("ABC"), Status);
    // Called from the loop thread, CallOnWindowThread returns the lambda's result once the window
    // thread has run it. This can only happen while WaitProcessingEvents is turning events.
    paperYSeen = Host.CallOnWindowThread([&] {
      if (QThread::currentThread() != windowThread) wrongThread = true;
      return window.Form() ? window.Form()->PaperY() : -1;
    });
    window.ClosePrinterWindow();
    done = true;
  });
  // Without this event handling on the window thread, the loop thread's calls into it would never
  // complete and join would wait for ever.
  Host.WaitProcessingEvents([&] { return done.load(); });
  loop.join();

  EXPECT_FALSE(wrongThread);
  EXPECT_TRUE(existedWhileOpen);
  // Ten lines of 16 pixels each put PaperY at 160.
  EXPECT_EQ(paperYSeen, 160);
  EXPECT_FALSE(window.WindowExists());
  EXPECT_EQ(Settings.ReadInteger("Helios", "Left", -1), 12);
  EXPECT_EQ(Settings.ReadInteger("Helios", "Top", -1), 34);
  EXPECT_EQ(Settings.ReadInteger("Helios", "Rows", -1), 64);
}

TEST_F(HeliosForm, SeamWithoutWindowDropsTheLine) {
  QtHeliosWindow window(Host, Settings);
  window.PrintLine(TextLine("A"), Status);
  window.ClosePrinterWindow();
  EXPECT_FALSE(window.WindowExists());
  // With no window ever made, nothing is written and the -1 default comes back.
  EXPECT_EQ(Settings.ReadInteger("Helios", "Rows", -1), -1);

  // A window still open when the seam goes is freed with it.
  {
    QtHeliosWindow other(Host, Settings);
    other.ShowPrinterWindow();
  }
  // The scope ends with the window still open, and the written 128 rows show that the form was
  // destroyed along with the seam.
  EXPECT_EQ(Settings.ReadInteger("Helios", "Rows", -1), 128);
}

}  // namespace
}  // namespace hpil
