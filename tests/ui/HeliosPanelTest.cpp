// The thermal printer window's controls offscreen: the mode switch, the
// Print and Adv keys, the rows box, the scroll keys, Esc, and saving the
// paper through the save dialog.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "core/Host.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "printer/HeliosLine.h"
#include "printer/HeliosState.h"
#include "support/HeliosLines.h"
#include "support/LinkHarness.h"
#include "ui/HeliosForm.h"
#include "ui/HeliosPanel.h"

namespace hpil {
namespace {

using namespace helios;

using test::TextLine;

// Answers the save dialog as told and records what was asked and shown.
class DesktopStub : public Host {
 public:
  // Answers are used front first, one per request. Once the list is empty, every request is
  // answered as Cancel.
  std::vector<std::optional<SaveFileChoice>> Answers;
  std::vector<FileDialogRequest> Asked;
  std::vector<std::string> Messages;
  // Each request is recorded, including those answered from an empty list.
  std::optional<SaveFileChoice> AskSaveFileName(const FileDialogRequest& request) override {
    Asked.push_back(request);
    if (Answers.empty()) return std::nullopt;
    auto answer = Answers.front();
    Answers.erase(Answers.begin());
    return answer;
  }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
};

class PrinterWindow : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  SettingsFile Settings{Folder.File("s.ini")};
  DesktopStub Desktop;
  HeliosState State;
  LoopCore Loop;
  std::unique_ptr<THeliosForm> Form;

  // The status starts at AfterReset so tests can compare whole status words. The form must be
  // exposed before simulated mouse clicks reach its widgets.
  void SetUp() override {
    State.Status.Store(AfterReset);
    Form = std::make_unique<THeliosForm>(Settings, HeliosFormServices{&Desktop, &State, &Loop});
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  }
  THeliosPanel& Panel() { return *Form->FrontPanel(); }
  QScrollBar* Bar() { return Form->PrinterScrollBox()->verticalScrollBar(); }
  void PrintLines(int count) {
    HeliosStatusWord status;
    for (int i = 0; i < count; ++i) Form->PrintLine(TextLine("LINE"), status);
  }
  // The click must select the whole count so the typed text replaces it. The final key, Return by
  // default, ends the edit.
  void TypeRows(const QString& text, int key = Qt::Key_Return) {
    QLineEdit* edit = Panel().RowsEdit;
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(edit->selectedText(), edit->text()) << "a click selects the whole count";
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, static_cast<Qt::Key>(key));
  }
  // Keeps only the two mode bits, so the other status bits do not affect the comparisons.
  std::uint16_t Modes() const { return State.Status.Load() & (TraceMode | NormalMode); }
};

TEST_F(PrinterWindow, ControlsAreThereWithTheirHints) {
  EXPECT_EQ(Form->width(), THeliosForm::ClientWidth);
  // Equal minimum and maximum width fix the width and leave only the height resizable.
  EXPECT_EQ(Form->minimumWidth(), Form->maximumWidth()) << "only the height can change";
  EXPECT_EQ(Panel().height(), 33);
  struct Control {
    QWidget* Widget;
    QRect Geometry;
    const char* Caption;
  };
  // Geometry is in panel coordinates. The rows box has no caption; the text check skips it because
  // it is not a QToolButton.
  const Control controls[] = {
      {Panel().ManButton, {2, 4, 40, 25}, "Man"},       {Panel().NormButton, {46, 4, 40, 25}, "Norm"},
      {Panel().TraceButton, {90, 4, 40, 25}, "Trace"},  {Panel().RowsEdit, {164, 6, 34, 21}, ""},
      {Panel().PrinterButton, {202, 4, 48, 25}, "Start"}, {Panel().PrintButton, {254, 4, 48, 25}, "Print"},
      {Panel().AdvanceButton, {306, 4, 48, 25}, "Adv"},
  };
  for (const Control& c : controls) {
    EXPECT_EQ(c.Widget->geometry(), c.Geometry) << c.Caption;
    EXPECT_FALSE(c.Widget->toolTip().isEmpty()) << c.Caption;
    if (auto* button = qobject_cast<QToolButton*>(c.Widget)) {
      EXPECT_EQ(button->text(), c.Caption);
    }
  }
  EXPECT_FALSE(Panel().AdvanceButton->icon().isNull()) << "the Adv key's arrow";
  EXPECT_FALSE(Form->PrinterPaper()->toolTip().isEmpty());
  EXPECT_EQ(Form->StatusBar()->currentMessage(), THeliosForm::StatusNotice());
  EXPECT_TRUE(Panel().ManButton->isChecked()) << "manual mode at start";
  EXPECT_EQ(Panel().RowsEdit->text(), "128");
}

TEST_F(PrinterWindow, ModeButtonsActByWhichButtonWasClicked) {
  struct Step {
    QToolButton* THeliosPanel::*Button;
    std::uint16_t Modes;
    const char* Down;  // the buttons down afterwards
  };
  // The steps run in order, each starting from the previous step's state. The third field lists
  // which of Man, Norm and Trace are checked afterwards.
  const Step steps[] = {
      {&THeliosPanel::NormButton, NormalMode, "N"},
      {&THeliosPanel::TraceButton, NormalMode | TraceMode, "T"},  // Trace leaves Norm
      {&THeliosPanel::ManButton, 0, "M"},
      {&THeliosPanel::TraceButton, TraceMode, "T"},
      {&THeliosPanel::NormButton, NormalMode, "N"},
      // A click on the button that is down raises it and still applies its mode.
      {&THeliosPanel::NormButton, NormalMode, ""},
      {&THeliosPanel::TraceButton, NormalMode | TraceMode, "T"},
      {&THeliosPanel::TraceButton, NormalMode | TraceMode, ""},
      {&THeliosPanel::ManButton, 0, "M"},
      {&THeliosPanel::ManButton, 0, ""},
  };
  // These bits are set beforehand so each step can check that the mode buttons change nothing but
  // the mode bits.
  State.Status.Set(PrintKey | LowerCase);
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    // The pointer to member picks the step's button from the current panel.
    QTest::mouseClick(Panel().*step.Button, Qt::LeftButton);
    EXPECT_EQ(Modes(), step.Modes);
    std::string down;
    if (Panel().ManButton->isChecked()) down += "M";
    if (Panel().NormButton->isChecked()) down += "N";
    if (Panel().TraceButton->isChecked()) down += "T";
    EXPECT_EQ(down, step.Down);
    EXPECT_TRUE(State.Status.Has(PrintKey | LowerCase)) << "other bits untouched";
  }
}

TEST_F(PrinterWindow, PrintAndAdvRaiseServiceRequestsWhilePressed) {
  struct Case {
    TKeyButton* THeliosPanel::*Button;
    std::uint16_t Key;
    Qt::MouseButton Mouse;
  };
  // The third case shows that a right-button press acts on Print just as the left button does.
  const Case cases[] = {{&THeliosPanel::PrintButton, PrintKey, Qt::LeftButton},
                        {&THeliosPanel::AdvanceButton, AdvanceKey, Qt::LeftButton},
                        {&THeliosPanel::PrintButton, PrintKey, Qt::RightButton}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    // Replies and AdvancePending are reset for each case, so the counts below belong to this press
    // alone.
    Loop.ClearReplies();
    State.AdvancePending = false;
    TKeyButton* button = Panel().*c.Button;
    QTest::mousePress(button, c.Mouse);
    // A press adds its key bit and ServiceRequest on top of AfterReset.
    EXPECT_EQ(State.Status.Load(), AfterReset | c.Key | ServiceRequest);
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(Loop.QueuedCount(), 1u);
    // The press queues exactly one reply and arms it for sending, and taking it yields 0x700.
    EXPECT_TRUE(Loop.SendArmed()) << "0x700 goes out without a frame coming in";
    EXPECT_EQ(Loop.TakeArmedReply(), std::optional<Frame>(0x700));
    EXPECT_EQ(State.AdvancePending.load(), c.Key == AdvanceKey);
    QTest::mouseRelease(button, c.Mouse);
    // Release restores AfterReset but leaves AdvancePending as the press set it.
    EXPECT_EQ(State.Status.Load(), AfterReset);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(State.AdvancePending.load(), c.Key == AdvanceKey) << "kept for the next CR";
    EXPECT_EQ(Loop.QueuedCount(), 0u) << "nothing is queued on release";
  }
}

TEST_F(PrinterWindow, RowsBoxAppliesTheCountAndClearsThePaper) {
  struct Case {
    const char* Typed;
    int Rows;
  };
  // The cases run in order: "many" keeps the 32 set just before it, " 16 " is read with its spaces
  // trimmed, and 0, -5 and empty text give 128.
  const Case cases[] = {{"64", 64}, {"0", 128}, {"32", 32}, {"many", 32},
                        {" 16 ", 16}, {"-5", 128}, {"", 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    // Three lines are printed before each case, so every case can check that the paper is cleared,
    // including when the count does not change.
    PrintLines(3);
    Form->setFocus();
    TypeRows(c.Typed);
    EXPECT_EQ(Form->Rows(), c.Rows);
    EXPECT_EQ(Form->Renderer().Paper().height(), c.Rows * 16);
    EXPECT_EQ(Form->PrinterPaper()->height(), c.Rows * 16);
    EXPECT_EQ(Form->PaperY(), 0) << "cleared, also when the count stays";
    EXPECT_EQ(Panel().RowsEdit->text(), QString::number(c.Rows));
    EXPECT_FALSE(Panel().RowsEdit->hasFocus());
  }
  // Esc puts the count back without applying what was typed.
  PrintLines(2);
  // Esc comes after typing "7", with two printed lines (PaperY 32) that must survive.
  TypeRows("7", Qt::Key_Escape);
  EXPECT_EQ(Form->Rows(), 128);
  EXPECT_EQ(Panel().RowsEdit->text(), "128");
  EXPECT_FALSE(Panel().RowsEdit->hasFocus());
  EXPECT_EQ(Form->PaperY(), 32) << "the paper stays";
  EXPECT_TRUE(Form->isVisible()) << "Esc in the box does not close the window";
}

TEST_F(PrinterWindow, ScrollKeysMoveTheViewWithinTheScrollBar) {
  // After resizing to ClientHeight, qWait(0) lets the layout settle before the scroll box height
  // is asserted as 497.
  Form->resize(Form->width(), THeliosForm::ClientHeight);
  QTest::qWait(0);
  ASSERT_EQ(Form->PrinterScrollBox()->height(), 497);
  // Thirty lines of 16 pixels bring PaperY to 480.
  PrintLines(30);  // PaperY 480
  ASSERT_EQ(Form->PaperY(), 480);
  const int max = Bar()->maximum();
  struct Case {
    int Start;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int Expected;
  };
  // From 300, PageUp and PageDown move 128 (to 172 and 428) and Up and Down move 16. Ctrl+PageDown
  // and Ctrl+End put PaperY+4 at the bottom of the 497-pixel view, here clamped to 0. Home,
  // Ctrl+Home and Ctrl+PageUp go to 0. Left does nothing.
  const Case cases[] = {
      {300, Qt::Key_PageUp, {}, 172},          {100, Qt::Key_PageUp, {}, 0},
      {300, Qt::Key_PageUp, Qt::ControlModifier, 0},
      {300, Qt::Key_PageDown, {}, 428},        {max, Qt::Key_PageDown, {}, max},
      {300, Qt::Key_PageDown, Qt::ControlModifier, 0},  // 480 + 4 - 497, clamped
      {300, Qt::Key_End, {}, max},             {300, Qt::Key_End, Qt::ControlModifier, 0},
      {300, Qt::Key_Home, {}, 0},              {300, Qt::Key_Home, Qt::ControlModifier, 0},
      {300, Qt::Key_Up, {}, 284},              {300, Qt::Key_Up, Qt::ControlModifier, 284},
      {300, Qt::Key_Down, {}, 316},            {300, Qt::Key_Down, Qt::ControlModifier, 316},
      {300, Qt::Key_Left, {}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.Key | c.Mods).toString().toStdString());
    Bar()->setValue(c.Start);
    QTest::keyClick(Form.get(), c.Key, c.Mods);
    EXPECT_EQ(Bar()->value(), c.Expected);
  }
  // With the print row further down, Ctrl+End brings it to the bottom of the view.
  PrintLines(60);
  Bar()->setValue(0);
  QTest::keyClick(Form.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Bar()->value(), Form->PaperY() + 4 - 497);
  // Not while the rows box has the focus.
  QTest::mouseClick(Panel().RowsEdit, Qt::LeftButton);
  Bar()->setValue(300);
  // The key goes to the rows box, which uses Home itself, so the bar must stay where it was.
  QTest::keyClick(Panel().RowsEdit, Qt::Key_Home);
  EXPECT_EQ(Bar()->value(), 300);
}

TEST_F(PrinterWindow, EscHidesTheWindowAndKeepsThePaper) {
  PrintLines(2);
  Form->setFocus();
  // Esc hides the window but keeps the paper: PaperY stays at 32 after two lines.
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->PaperY(), 32);
}

// The paper as saved, read back.
QImage ReadBack(const std::string& file) {
  // Files and paper are compared as 8-bit grayscale, so the bitmap and PNG readings can match the
  // same reference.
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_Grayscale8);
}

TEST_F(PrinterWindow, SavingWritesTheWholePaperAsBitmapOrPng) {
  PrintLines(200);  // a full paper that has moved
  HeliosLine bar;
  // This last line is built from a raw LineBuffer rather than TextLine, so the saved files must
  // also hold whatever it draws.
  bar.LineBuffer = {'A', 0x80, 0x5A};
  HeliosStatusWord status;
  Form->PrintLine(bar, status);
  // copy() fixes the reference image before any saving takes place.
  const QImage paper = Form->Renderer().Paper().copy();
  ASSERT_EQ(paper.size(), QSize(760, 128 * 16));

  // The second field is the chosen filter: 0 writes a bitmap and 1 a PNG, whatever the name. So
  // "typed", with no extension, is written as PNG. The fourth answer cancels.
  Desktop.Answers = {SaveFileChoice{Folder.File("paper.bmp"), 0},
                     SaveFileChoice{Folder.File("paper.png"), 1},
                     SaveFileChoice{Folder.File("typed"), 1},
                     std::nullopt};
  // Each right click on the paper opens one save request, using up one answer.
  for (int i = 0; i < 4; ++i)
    QTest::mouseClick(Form->PrinterPaper(), Qt::RightButton, {}, QPoint(20, 20));
  ASSERT_EQ(Desktop.Asked.size(), 4u);
  EXPECT_EQ(Desktop.Asked[0].Title, "Save Printer Image");
  EXPECT_EQ(Desktop.Asked[0].DefaultExtension, "bmp");
  // rfind with position 0 only matches at the start, making this a starts-with test: the bitmap
  // filter comes first.
  EXPECT_EQ(Desktop.Asked[0].Filter.rfind("Windows Bitmap (*.bmp)|*.bmp|", 0), 0u) << "first";
  EXPECT_EQ(QFileInfo(QString::fromStdString(Desktop.Asked[0].InitialName)).suffix(), "bmp")
      << "a new name is offered";
  // Each request offers the name last saved to.
  EXPECT_EQ(Desktop.Asked[1].InitialName, Folder.File("paper.bmp")) << "the last name";
  EXPECT_EQ(Desktop.Asked[3].InitialName, Folder.File("typed"));
  EXPECT_EQ(Form->LastImageFile().toStdString(), Folder.File("typed")) << "Cancel keeps it";
  EXPECT_TRUE(Desktop.Messages.empty());

  // Bitmaps begin with "BM", and the PNG signature has "PNG" in bytes 1 to 3.
  EXPECT_EQ(Folder.Read("paper.bmp").substr(0, 2), "BM");
  EXPECT_EQ(Folder.Read("paper.png").substr(1, 3), "PNG");
  EXPECT_EQ(Folder.Read("typed").substr(1, 3), "PNG") << "the filter chosen decides";
  for (const char* name : {"paper.bmp", "paper.png", "typed"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadBack(Folder.File(name)), paper);
  }
  // The PNG of the same paper must be less than a quarter of the bitmap's size.
  EXPECT_LT(QFileInfo(QString::fromStdString(Folder.File("paper.png"))).size() * 4,
            QFileInfo(QString::fromStdString(Folder.File("paper.bmp"))).size());
}

TEST_F(PrinterWindow, SavingThatFailsTellsWhyAndWritesNothing) {
  Folder.Write("old.bmp", "kept");
  // The folder has no "missing" subfolder, so writing there fails.
  Desktop.Answers = {SaveFileChoice{Folder.File("missing/paper.bmp"), 0}};
  Form->PrinterPaperSave();
  ASSERT_EQ(Desktop.Messages.size(), 1u);
  EXPECT_NE(Desktop.Messages[0].find("missing/paper.bmp"), std::string::npos) << Desktop.Messages[0];
  // The failed save must not create the folder.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Folder.File("missing"))));
  // Cancel writes nothing; a left click does not save.
  Form->PrinterPaperSave();
  QTest::mouseClick(Form->PrinterPaper(), Qt::LeftButton, {}, QPoint(20, 20));
  // Only two requests were made: the left click asked for nothing.
  EXPECT_EQ(Desktop.Asked.size(), 2u);
  EXPECT_EQ(Folder.Read("old.bmp"), "kept");
}

}  // namespace
}  // namespace hpil
