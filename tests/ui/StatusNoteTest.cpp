// The status bar tells what the interface port is doing: a speed it refused,
// waiting for a port that went away, and the end of the wait; and a link to
// the line that could not be made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "support/WaitProcessing.h"
#include "support/LinkHarness.h"
#include "support/PseudoTerminal.h"
#include "ui/HpilForm.h"
#include "ui/StatusPartsBar.h"

namespace hpil {
namespace {

using test::WaitProcessing;

TEST(StatusNote, SaysWhatTheInterfacePortIsDoing) {
  // Through a name that can come back (a link, as an adapter's stable name),
  // and by a pseudo-terminal's number, which cannot.
  for (const bool throughLink : {true, false}) {
    SCOPED_TRACE(throughLink ? "through a link" : "by its number");
    test::ScratchFolder folder;
    auto line = std::make_unique<test::PseudoTerminal>();
    const std::string port = throughLink ? folder.File("ttyUSB9") : line->SlavePath();
    if (throughLink) {
      ASSERT_TRUE(std::filesystem::exists(line->SlavePath()));
      std::filesystem::create_symlink(line->SlavePath(), port);
    }
    folder.Write("hpil-server.ini", "[Interface]\nPort=" + port + "\nBaud=128000\n");
    folder.Write("TAPE.LIF", "");
    THpilForm form(folder.File("hpil-server"));
    const QString refused =
        QString::fromStdString(port + ": 128000 baud is not supported; the line keeps its speed");
    EXPECT_TRUE(form.StatusText().contains(refused)) << form.StatusText().toStdString();

    line.reset();  // unplugged, or the emulator has ended
    const QString told = QString::fromStdString(
        throughLink ? "Waiting for " + port + " to come back"
                    : port + " has hung up: choose the port and press Restart");
    EXPECT_TRUE(WaitProcessing([&] { return form.StatusText().contains(told); }))
        << form.StatusText().toStdString();
    EXPECT_FALSE(form.StatusText().contains(refused)) << "one note for the port at a time";
  }
}

// A link to the line that cannot be made is not named as if it were there;
// the note says why, and goes once a restart makes the link.
TEST(StatusNote, SaysWhyThereIsNoLinkToTheLine) {
  test::ScratchFolder folder;
  folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n");
  folder.Write("TAPE.LIF", "");
  FileLocations files = FilesBesideProgram(folder.File("hpil-server"));
  files.PeerLinkPath = folder.File("gone/hpil-server.pty");
  THpilForm form(files, "");
  ASSERT_FALSE(form.TheLink().PeerPath().empty());
  const QString linkPath = QString::fromStdString(files.PeerLinkPath);
  const QString failed = "No link " + linkPath + " to the line: No such file or directory";
  EXPECT_FALSE(form.TheLink().PeerLinked());
  EXPECT_TRUE(form.StatusText().contains(failed)) << form.StatusText().toStdString();
  EXPECT_FALSE(form.StatusText().contains("(also ")) << form.StatusText().toStdString();
  EXPECT_TRUE(form.StatusBarParts()->Label(THpilForm::FolderPart)->toolTip().contains(linkPath + " (not made)"))
      << form.StatusBarParts()->Label(THpilForm::FolderPart)->toolTip().toStdString();

  std::filesystem::create_directory(folder.File("gone"));
  form.RestartButton()->click();
  EXPECT_TRUE(form.TheLink().PeerLinked());
  EXPECT_TRUE(std::filesystem::is_symlink(files.PeerLinkPath));
  EXPECT_TRUE(form.StatusText().contains("(also " + linkPath + ")")) << form.StatusText().toStdString();
  EXPECT_FALSE(form.StatusText().contains("No link")) << form.StatusText().toStdString();
  EXPECT_FALSE(form.StatusBarParts()->Label(THpilForm::FolderPart)->toolTip().contains("(not made)"));
}

}  // namespace
}  // namespace hpil
