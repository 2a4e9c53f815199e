// The main window's status bar: parts that each show their whole text, paths
// shortened only in their middle, the window wider when the parts need it,
// and the pseudo-terminal's path easy to copy. The tape box shows the end of
// its path.
#include "ui/StatusPartsBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScreen>
#include <QToolButton>
#include <filesystem>

#include "support/LinkHarness.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

// Open writes the settings and the tape image before building the form, so a test chooses what the
// tape holds when the form first reads it.
class StatusBarParts : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  std::unique_ptr<THpilForm> Open(const std::string& tape = "") {
    Folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n");
    Folder.Write("TAPE.LIF", tape);
    return std::make_unique<THpilForm>(Folder.File("hpil-server"));
  }
};

TEST_F(StatusBarParts, PseudoTerminalPathIsCopiedByTheButtonAndByCtrlC) {
  auto form = Open();
  // The peer path must not be empty, or the prefix check and the clipboard checks below would pass
  // on nothing.
  const QString peer = QString::fromStdString(form->TheLink().PeerPath());
  ASSERT_FALSE(peer.isEmpty());
  StatusPartsBar* bar = form->StatusBarParts();
  QLabel* line = bar->Label(THpilForm::LinePart);
  ASSERT_NE(line, nullptr);
  // The check uses startsWith rather than equality, because the label may go on after the path,
  // such as with a link name in brackets.
  EXPECT_TRUE(line->text().startsWith("Emulator line: " + peer)) << line->text().toStdString();
  // Mouse selection lets the user take the path by hand as well as by the copy button.
  EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);

  // A known clipboard text is set first, so a copy that did nothing would leave "before" there and
  // fail the check.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  ASSERT_NE(bar->CopyButton(THpilForm::LinePart), nullptr);
  bar->CopyButton(THpilForm::LinePart)->click();
  EXPECT_EQ(QApplication::clipboard()->text(), peer);

  // Ctrl+C in the part copies the path, not the send box's text.
  form->show();
  // The form must be shown and exposed so that the label can take focus and receive the key event.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QApplication::clipboard()->setText(QStringLiteral("before"));
  line->setFocus();
  // The key goes to the label itself, and the clipboard must then hold the peer path, not whatever
  // the send box holds.
  QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), peer);
  // FolderPart has no copy button, so CopyButton returns null for a part without one.
  EXPECT_EQ(bar->CopyButton(THpilForm::FolderPart), nullptr) << "only the line offers copying";
}

TEST_F(StatusBarParts, PathsAreShortenedInTheirMiddleAndTheRestStaysWhole) {
  QWidget window;  // a child is resized at once, a window only when the platform has done it
  // The bar is parented to window and goes with it, so there is no separate delete.
  StatusPartsBar& bar = *new StatusPartsBar(&window);
  window.resize(2000, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The path has many folders, so its middle can be cut while the leading /home/ and the .pty file
  // name still fit.
  const QString path = QStringLiteral("/home/someone/.local/share/a-long-folder-name/still-longer/hpil-server.pty");
  // Each part is a topic, a prefix, a path, a suffix and a fifth field that only line sets. note
  // has only a prefix and short has no prefix, so only the path field is ever shortened.
  bar.SetParts({{QStringLiteral("line"), QStringLiteral("Emulator line: /dev/pts/7 (also "), path,
                 QStringLiteral(")"), QStringLiteral("/dev/pts/7")},
                {QStringLiteral("note"), QStringLiteral("COM3 is used after Restart"), {}, {}, {}},
                {QStringLiteral("short"), {}, QStringLiteral("/dev/ttyS0"), QStringLiteral(" opens at Restart"), {}}});
  // Ten pixels over FullWidth leaves room for every part to show whole.
  bar.resize(bar.FullWidth() + 10, 20);
  EXPECT_EQ(bar.Label("line")->text(), "Emulator line: /dev/pts/7 (also " + path + ")");

  // At LeastWidth the long path must give way. The checks that follow show the cut lies in its
  // middle, with the ellipsis character U+2026 in place of the dropped folders.
  bar.resize(bar.LeastWidth(), 20);
  const QString shown = bar.Label("line")->text();
  EXPECT_NE(shown, "Emulator line: /dev/pts/7 (also " + path + ")");
  EXPECT_TRUE(shown.startsWith("Emulator line: /dev/pts/7 (also /home/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(".pty)")) << "the file name stays: " << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  // note has no path to cut, and short's path is too short to gain anything, so both stay whole
  // even at the least width.
  EXPECT_EQ(bar.Label("note")->text(), "COM3 is used after Restart") << "no path: whole";
  EXPECT_EQ(bar.Label("short")->text(), "/dev/ttyS0 opens at Restart") << "a short path has nothing to spare";
  // The tooltip keeps the full text, so the user can still read the path that was cut.
  EXPECT_EQ(bar.Label("line")->toolTip(), "Emulator line: /dev/pts/7 (also " + path + ")");
  // Text joins the parts' full texts, not their shortened ones, with two spaces, a dash and two
  // spaces between them.
  EXPECT_EQ(bar.Text(), "Emulator line: /dev/pts/7 (also " + path +
                            ")  —  COM3 is used after Restart  —  /dev/ttyS0 opens at Restart");
}

// Choosing COM3 and applying the change adds a third part. Once shown, the form must grow past its
// design width so that no label is narrower than its text or runs past the bar.
TEST_F(StatusBarParts, WindowGrowsSoThatNoPartIsCut) {
  auto form = Open();
  form->InterfacePortComboBox()->SelectName("COM3");
  form->InterfacePortComboBoxChange();  // "COM3 is used after Restart"
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  StatusPartsBar* bar = form->StatusBarParts();
  ASSERT_EQ(bar->Parts().size(), 3u) << bar->Text().toStdString();
  EXPECT_GT(form->width(), THpilForm::DesignClientWidth) << "wider on demand";
  EXPECT_GE(bar->width(), bar->LeastWidth());
  for (const StatusPart& part : bar->Parts()) {
    SCOPED_TRACE(part.Full().toStdString());
    QLabel* label = bar->Label(part.Topic);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(part.Prefix));
    EXPECT_TRUE(label->text().endsWith(part.Suffix));
    // Each label must be at least as wide as its own text in its own font, so a part that was cut
    // fails here.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_LE(label->geometry().right(), bar->width());
  }

  // A long tape notice too: wider still, but never wider than the screen.
  Folder.Write("TAPE.LIF", std::string(1024, 'x'));  // no LIF volume
  // Mounting 1024 bytes of x adds a fourth, long tape notice. The window may grow for it, but its
  // frame must stay within the screen's available width.
  form->MountTape(Folder.File("TAPE.LIF"));
  EXPECT_EQ(bar->Parts().size(), 4u) << bar->Text().toStdString();
  EXPECT_LE(form->frameGeometry().width(), form->screen()->availableGeometry().width());
}

// The box holds the whole deep path, with its cursor at the end, so the file name is what shows
// rather than the start of the path.
TEST_F(StatusBarParts, TapeBoxShowsTheEndOfItsPath) {
  auto form = Open();
  const std::string folder = Folder.File("a/very/deep/folder/that/does/not/fit/in/the/box");
  std::filesystem::create_directories(folder);
  const std::string deep = folder + "/TAPE2.LIF";
  // Folder.Write takes a path relative to the scratch folder, which is the same file as deep.
  Folder.Write("a/very/deep/folder/that/does/not/fit/in/the/box/TAPE2.LIF", "");
  form->MountTape(deep);
  QLineEdit* box = form->TapeFileEdit();
  EXPECT_EQ(box->text().toStdString(), deep);
  EXPECT_EQ(box->cursorPosition(), box->text().size()) << "the file name is in view";
}

}  // namespace
}  // namespace hpil
