// The tape contents window and the tape file box's menu, on the real link
// with the test controller writing to the tape through the loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "devices/LifExport.h"
#include "devices/LifVolume.h"
#include "devices/TapeUnit.h"
#include "support/LifImage.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"
#include "ui/HpilForm.h"
#include "ui/TapeContentsForm.h"
#include "ui/TapeFileBox.h"

namespace hpil {
namespace {

using namespace frames;
using test::LifImage;

// A volume of three files as the calculator would leave it.
LifImage ThreeFiles() {
  // GONE has type 0x0000 and is never listed, since the tests expect two rows. It appears only in
  // the free label's count of blocks in purged files.
  LifImage image(512);
  image.Label("TAPE01", 2, 2, 2, 1, 256)
      .Entry(0, "PROG1", 0xE080, 4, 2, {0x24, 0x05, 0x17, 0x14, 0x03, 0x00})
      .Entry(1, "REGS", 0xE0D0, 6, 3, {0x86, 0x12, 0x31, 0x23, 0x59, 0x00})
      .Entry(2, "GONE", 0x0000, 9, 1)
      .EndMark(3)
      .Data(4, 2, 0x10)
      .Data(6, 3, 0x80);
  return image;
}

// The fixture runs the real link on the recording host. Locator hands the window a function that
// reads the drive from the link each time it is called.
class TapeContentsWindow : public ::testing::Test {
 protected:
  test::RecordingHost Dialogs;
  test::LinkHarness Link{&Dialogs};

  XTapeDevice* Drive() const { return Link.TheLink.TapeDevice(); }
  TTapeContentsForm::DriveLocator Locator() {
    return [this] { return Drive(); };
  }
  void StartWith(const std::string& image) {
    Link.Folder.Write("TAPE.LIF", image);
    ASSERT_TRUE(Link.Start());
  }
  // Writes whole records from record `first` on, as the calculator does:
  // seek, then 256 data bytes per record (the drive moves on by itself).
  void WriteThroughLoop(int first, const std::uint8_t* bytes, int records) {
    // Everything goes through the test controller, so the drive sees the same frames the
    // calculator would send.
    test::TestController& ctl = Link.Ctl();
    ctl.Send(LAD + 2);
    ctl.Send(DDL + 4);
    // The record number goes as two bytes, high byte first: record 4 is sent as 0, then 4.
    ctl.Send(static_cast<Frame>(first >> 8));
    ctl.Send(static_cast<Frame>(first & 0xFF));
    ctl.Send(DDL + 2);
    // One frame is sent for each byte, records * 256 in all: for five records that is 1280 frames.
    for (int i = 0; i < records * 256; ++i) ctl.Send(bytes[i]);
    // UNL ends the transfer, so the drive is left idle for the window.
    ctl.Send(UNL);
  }
  // Row collects the text of every column of one row, so a check compares a whole line of the list
  // at once.
  static QStringList Row(QTreeWidget* list, int row) {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(row)->text(c);
    return texts;
  }
};

TEST_F(TapeContentsWindow, ListFollowsFilesWrittenThroughTheLoop) {
  // A blank volume has only its label and an end mark in the first entry, so the list starts
  // empty.
  StartWith(LifImage(512).Label("TAPE01", 2, 2, 2, 1, 256).EndMark(0).Text());
  TTapeContentsForm window(Locator(), Dialogs);
  window.show();
  EXPECT_EQ(window.FileList()->topLevelItemCount(), 0);
  EXPECT_EQ(window.VerdictLabel()->text().toStdString(), "Volume \"TAPE01\": LIF volume");
  // 508 free blocks of 256 bytes give the 130048 bytes shown.
  EXPECT_EQ(window.FreeLabel()->text().toStdString(), "Free: 508 blocks (130048 bytes), 16 of 16 directory entries");
  EXPECT_EQ(window.windowTitle().toStdString(), "Tape Contents - TAPE.LIF");

  // The calculator writes the data, then the directory.
  const LifImage image = ThreeFiles();
  // Blocks 4 to 8 are written first, five records from offset 4 * 256 of the built image. Only
  // then comes the directory record at 2, so the directory arrives after the data it points to.
  WriteThroughLoop(4, image.Bytes.data() + 4 * 256, 5);
  WriteThroughLoop(2, image.Bytes.data() + 2 * 256, 1);
  // The list updates itself as the loop writes; the wait allows up to ten seconds for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.FileList()->topLevelItemCount() == 2; }, 10000));
  EXPECT_EQ(Row(window.FileList(), 0), (QStringList{"PROG1", "E080 HP-41 program", "512", "2024-05-17 14:03"}));
  EXPECT_EQ(Row(window.FileList(), 1), (QStringList{"REGS", "E0D0 HP-41 data", "768", "1986-12-31 23:59"}));
  // 508 less 2 blocks for PROG1, 3 for REGS and 1 for GONE leaves 502, and 502 * 256 is 128512
  // bytes. Three used entries leave 13 of 16 entries free, the purged GONE among the three.
  EXPECT_EQ(window.FreeLabel()->text().toStdString(),
            "Free: 502 blocks (128512 bytes), 13 of 16 directory entries; 1 block in purged files");

  // The calculator formats the tape: the list empties.
  Link.Ctl().Send(LAD + 2);
  Link.Ctl().Send(DDL + 5);
  // No refresh is called: the list empties by itself once the drive has been formatted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.FileList()->topLevelItemCount() == 0; }, 10000));
  EXPECT_EQ(window.VerdictLabel()->text().toStdString(), "Empty medium (format it from the calculator)");
}

TEST_F(TapeContentsWindow, ExportSavesTheSelectedFileAsAOneFileLif) {
  const LifImage image = ThreeFiles();
  StartWith(image.Text());
  TTapeContentsForm window(Locator(), Dialogs);
  ASSERT_EQ(window.FileList()->topLevelItemCount(), 2);
  EXPECT_FALSE(window.ExportButton()->isEnabled()) << "nothing selected";
  // Row 1 is REGS, the second file listed.
  window.FileList()->setCurrentItem(window.FileList()->topLevelItem(1));
  ASSERT_TRUE(window.ExportButton()->isEnabled());

  const std::string target = Link.Folder.File("OUT.LIF");
  Dialogs.Answer(target);
  window.ExportButton()->click();
  // Exactly one dialog must have been asked: a save that offers REGS.LIF in the link's folder.
  const std::vector<FileDialogRequest> asked = Dialogs.TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Mode, FileDialogMode::Save);
  EXPECT_EQ(asked[0].InitialName, Link.Folder.File("REGS.LIF"));
  EXPECT_EQ(Dialogs.MessageCount(), 0u);

  const std::string saved = Link.Folder.Read("OUT.LIF");
  const MemoryMedium medium(image.Bytes);
  const LifVolume volume = ReadLifVolume(medium, 512);
  // The expected bytes come from ExportLifFile on the same image with the volume label TAPE01, so
  // the window's export must match the library's byte for byte.
  const auto expected = ExportLifFile(medium, volume.Entries[1], "TAPE01");
  ASSERT_TRUE(expected);
  EXPECT_EQ(saved, std::string(expected->begin(), expected->end()));
  // From byte 768 on, the saved file must equal the tape's 768 bytes starting at 6 * 256 = 1536,
  // which are REGS's three blocks.
  EXPECT_EQ(saved.substr(3 * 256), image.Text().substr(6 * 256, 3 * 256)) << "the file's blocks from the tape";
  EXPECT_EQ(Link.Folder.Read("TAPE.LIF"), image.Text()) << "the tape is untouched";

  // The tape image itself is never the export's target.
  Dialogs.Answer(Link.Folder.File("TAPE.LIF"));
  // ExportClick is called directly rather than through the button, and it must refuse the mounted
  // image as its target just the same.
  window.ExportClick();
  ASSERT_EQ(Dialogs.MessageCount(), 1u);
  EXPECT_NE(Dialogs.Messages()[0].find("it is the tape image in the drive"), std::string::npos);
  EXPECT_EQ(Link.Folder.Read("TAPE.LIF"), image.Text());
}

TEST_F(TapeContentsWindow, FileBoxMenuOpensTheContentsAndMountsANewBlankTape) {
  StartWith(ThreeFiles().Text());
  QLineEdit box;
  box.setReadOnly(true);
  box.setText(QString::fromStdString(Drive()->FileName()));
  // InstallTapeFileBox attaches a TapeFileBox as a child of the box and gives the box a custom
  // context menu; the two checks below prove both.
  TapeFileBox* files = InstallTapeFileBox(&box, Link.TheLink, Dialogs);
  EXPECT_EQ(box.findChild<TapeFileBox*>(), files);
  EXPECT_EQ(box.contextMenuPolicy(), Qt::CustomContextMenu);
  // The spy counts NoticeChanged, and the test ends expecting no signal at all, so mounting a new
  // blank tape must never raise a notice.
  QSignalSpy notices(files, &TapeFileBox::NoticeChanged);
  EXPECT_EQ(files->Notice().toStdString(), "");

  // The unique_ptr owns the built menu. Its actions are found by object name, not by their text.
  std::unique_ptr<QMenu> menu(files->BuildMenu());
  QAction* contents = menu->findChild<QAction*>("TapeContentsAction");
  QAction* blank = menu->findChild<QAction*>("NewBlankTapeAction");
  ASSERT_TRUE(contents && blank);
  EXPECT_EQ(contents->text(), "Contents…");
  EXPECT_EQ(blank->text(), "New Blank Tape…");
  // Triggering Contents opens a window that the box keeps, which the checks reach through
  // ContentsWindow.
  contents->trigger();
  ASSERT_NE(files->ContentsWindow(), nullptr);
  EXPECT_TRUE(files->ContentsWindow()->isVisible());
  EXPECT_EQ(files->ContentsWindow()->FileList()->topLevelItemCount(), 2);

  // A name that exists is refused and its file left alone.
  Dialogs.Answer(Link.Folder.File("TAPE.LIF"));
  // The dialog is asked in SaveNew mode and offers NEWTAPE.LIF. Naming an existing file gives an
  // "already exists" message, and that file keeps its bytes.
  blank->trigger();
  ASSERT_EQ(Dialogs.MessageCount(), 1u);
  EXPECT_NE(Dialogs.Messages()[0].find("already exists"), std::string::npos);
  EXPECT_EQ(Link.Folder.Read("TAPE.LIF"), ThreeFiles().Text());
  const std::vector<FileDialogRequest> asked = Dialogs.TakeAsked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Mode, FileDialogMode::SaveNew);
  EXPECT_EQ(asked[0].InitialName, Link.Folder.File("NEWTAPE.LIF"));

  const std::string blankName = Link.Folder.File("BLANK.LIF");
  Dialogs.Answer(blankName);
  // A new name creates an empty file, mounts it in the drive and puts its path in the box.
  blank->trigger();
  EXPECT_TRUE(std::filesystem::exists(blankName));
  EXPECT_EQ(std::filesystem::file_size(blankName), 0u);
  EXPECT_EQ(Drive()->FileName(), blankName);
  EXPECT_EQ(box.text().toStdString(), blankName);
  EXPECT_EQ(files->Notice().toStdString(), "") << "a new tape is no fault";
  // The open contents window follows the new mount and empties without being reopened.
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->ContentsWindow()->FileList()->topLevelItemCount() == 0; }));
  EXPECT_EQ(files->ContentsWindow()->VerdictLabel()->text().toStdString(),
            "Empty medium (format it from the calculator)");
  EXPECT_EQ(notices.size(), 0);
}

TEST_F(TapeContentsWindow, NoticeSaysWhatATapeThatIsNoVolumeLooksLike) {
  const LifImage image = ThreeFiles();
  const MemoryMedium medium(image.Bytes);
  // Exporting PROG1 from the three-file volume gives an image with its own LIF header but no
  // volume, the case the notice describes.
  const auto single = ExportLifFile(medium, ReadLifVolume(medium, 512).Entries[0], "TAPE01");
  ASSERT_TRUE(single);
  Link.Folder.Write("PROG1.LIF", std::string(single->begin(), single->end()));
  // The drive starts on an empty image, and the notice is still empty before any change.
  StartWith("");
  QLineEdit box;
  TapeFileBox files(&box, Locator(), Dialogs);
  QSignalSpy notices(&files, &TapeFileBox::NoticeChanged);
  EXPECT_EQ(files.Notice().toStdString(), "");

  // Opening an image on the drive directly does not tell the box, so TapeChanged is called for the
  // notice to be worked out again.
  Drive()->OpenImage(Link.Folder.File("PROG1.LIF"));
  files.TapeChanged();
  EXPECT_EQ(files.Notice().toStdString(),
            "Tape PROG1.LIF is not a LIF volume: it looks like a single file with its own LIF header "
            "(import it rather than mount it)");

  // The calculator formats it anyway: the notice goes by itself.
  Link.Ctl().Send(LAD + 2);
  Link.Ctl().Send(DDL + 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files.Notice().isEmpty(); }, 10000));
  // Two changes were signalled: one when the notice appeared, and one when the format cleared it.
  EXPECT_EQ(notices.size(), 2);

  Drive()->OpenImage(Link.Folder.File("MISSING.LIF"));
  files.TapeChanged();
  // A file that does not exist leaves no image open, and the notice says so.
  EXPECT_EQ(files.Notice().toStdString(), "Tape MISSING.LIF: no image open");
}

// The main window: the tape file box has the menu, and the status bar leads
// with the notice while the tape is no tape.
TEST(TapeFileBoxInTheMainWindow, StatusBarSaysWhenTheTapeIsNoTape) {
  test::ScratchFolder folder;
  const LifImage image = ThreeFiles();
  const MemoryMedium medium(image.Bytes);
  const auto single = ExportLifFile(medium, ReadLifVolume(medium, 512).Entries[0], "TAPE01");
  ASSERT_TRUE(single);
  folder.Write("PROG1.LIF", std::string(single->begin(), single->end()));
  folder.Write("TAPE.LIF", image.Text());
  // The settings mount PROG1.LIF at start-up, so the tape notice must show from the first moment.
  // TAPE.LIF, a proper volume, is mounted later.
  folder.Write("hpil-server.ini", "[Interface]\nPort=PTY\n[TapeDevice]\nFileName=" + folder.File("PROG1.LIF") + "\n");
  THpilForm form(folder.File("hpil-server"));
  ASSERT_NE(form.TapeBox(), nullptr);
  EXPECT_EQ(form.TapeFileEdit()->contextMenuPolicy(), Qt::CustomContextMenu);
  // The notice leads the status text, while the rest of the bar, with the emulator line, stays
  // behind it.
  EXPECT_TRUE(form.StatusText().startsWith("Tape PROG1.LIF is not a LIF volume: it looks like a single file"))
      << form.StatusText().toStdString();
  EXPECT_TRUE(form.StatusText().contains("Emulator line: ")) << "the rest of the line stays";

  form.MountTape(folder.File("TAPE.LIF"));
  EXPECT_EQ(form.TheLink().TapeDevice()->FileName(), folder.File("TAPE.LIF"));
  EXPECT_EQ(form.TapeFileEdit()->text().toStdString(), folder.File("TAPE.LIF"));
  // Once a proper volume is mounted the notice goes, and the status text starts with the emulator
  // line again.
  EXPECT_TRUE(form.StatusText().startsWith("Emulator line: ")) << form.StatusText().toStdString();
}

}  // namespace
}  // namespace hpil
