// The Contents window's changes to the tape (import by dialog and by drop,
// rename, purge, pack, save as text, initialise) on the real link, and the
// refusal while the calculator is in the middle of a transfer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <deque>

#include "devices/LifVolume.h"
#include "devices/TapeContents.h"
#include "devices/TapeUnit.h"
#include "support/LifImage.h"
#include "support/LinkHarness.h"
#include "support/RecordingHost.h"
#include "ui/TapeContentsForm.h"

namespace hpil {
namespace {

using namespace frames;
using test::LifImage;

// The fixture replaces the form's question dialogs with queues. A text question takes the next
// entry in Texts, or is cancelled when Texts is empty. A confirmation takes the next entry in
// Confirms, or answers no. Every prompt is appended to Asked, so a test can check the last
// question put.
class TapeChanges : public ::testing::Test {
 protected:
  test::RecordingHost Dialogs;
  // The link is built on the recording host, so the file dialogs and messages from the window go
  // to Dialogs, where they are answered and counted.
  test::LinkHarness Link{&Dialogs};
  std::deque<std::string> Texts;  // answers to the text questions
  std::deque<bool> Confirms;
  std::vector<std::string> Asked;  // every question, in order

  // Drive reads the tape device from the link on each call, and the window is given this as its
  // locator.
  XTapeDevice* Drive() const { return Link.TheLink.TapeDevice(); }
  std::unique_ptr<TTapeContentsForm> Open(const std::string& image) {
    // The image is written before Start, so the drive opens these bytes.
    Link.Folder.Write("TAPE.LIF", image);
    EXPECT_TRUE(Link.Start());
    auto window = std::make_unique<TTapeContentsForm>([this] { return Drive(); }, Dialogs);
    TTapeContentsForm::Questions q;
    q.AskText = [this](const std::string&, const std::string& prompt, const std::string&) -> std::optional<std::string> {
      Asked.push_back(prompt);
      if (Texts.empty()) return std::nullopt;
      std::string answer = Texts.front();
      Texts.pop_front();
      return answer;
    };
    q.Confirm = [this](const std::string&, const std::string& question) {
      Asked.push_back(question);
      // When Confirms runs out the answer is no, so a test that queued too few yeses declines
      // rather than changing the tape.
      const bool yes = !Confirms.empty() && Confirms.front();
      if (!Confirms.empty()) Confirms.pop_front();
      return yes;
    };
    // The medium kind the window proposes is always accepted as it is.
    q.AskMedium = [](LifMediumKind proposed) { return proposed; };
    window->SetQuestions(q);
    return window;
  }
  // Only the name column of the top-level items is read, in list order, so a comparison also
  // checks the order of the files.
  static QStringList Names(TTapeContentsForm& window) {
    QStringList names;
    for (int i = 0; i < window.FileList()->topLevelItemCount(); ++i)
      names << window.FileList()->topLevelItem(i)->text(TTapeContentsForm::NameColumn);
    return names;
  }
  static void Select(TTapeContentsForm& window, const QString& name) {
    const auto items = window.FileList()->findItems(name, Qt::MatchExactly, TTapeContentsForm::NameColumn);
    // Exactly one match is required; a missing or doubled name stops the test here.
    ASSERT_EQ(items.size(), 1);
    window.FileList()->setCurrentItem(items[0]);
  }
};

LifImage TwoFiles() {
  LifImage image(512);
  image.Label("TAPE01", 2, 2, 2, 1, 256).Entry(0, "PROG1", 0xE080, 4, 2).Entry(1, "REGS", 0xE0D0, 6, 3).EndMark(2)
      .Data(4, 2, 0x10).Data(6, 3, 0x80);
  return image;
}

TEST_F(TapeChanges, RenamePurgePackAndImportByDialogAndDrop) {
  auto window = Open(TwoFiles().Text());
  EXPECT_FALSE(window->InitialiseButton()->isEnabled()) << "a LIF volume is not initialised from here";
  EXPECT_FALSE(window->PurgeButton()->isEnabled()) << "nothing selected";
  Select(*window, "REGS");
  ASSERT_TRUE(window->RenameButton()->isEnabled());

  // Each Rename click takes one entry from Texts: the first name is refused with a message, the
  // second is accepted but warned about.
  Texts = {"bad name", "LONGNAME"};
  window->RenameButton()->click();
  ASSERT_EQ(Dialogs.MessageCount(), 1u);
  EXPECT_NE(Dialogs.Messages()[0].find("Cannot rename REGS: a file name begins"), std::string::npos);
  window->RenameButton()->click();
  EXPECT_EQ(Names(*window), (QStringList{"PROG1", "LONGNAME"}));
  ASSERT_EQ(Dialogs.MessageCount(), 2u);
  // The long name is kept, but its warning raises the message count to two.
  EXPECT_NE(Dialogs.Messages()[1].find("longer than the HP-41 can type"), std::string::npos);

  Select(*window, "PROG1");
  // One yes is queued, for the purge's confirmation.
  Confirms = {true};
  window->PurgeButton()->click();
  EXPECT_EQ(Names(*window), (QStringList{"LONGNAME"}));
  // The purge drops PROG1 from the list and counts one purged entry. Pack then removes it and
  // moves LONGNAME down to start block 4.
  EXPECT_EQ(window->Volume().PurgedEntries, 1);
  window->PackButton()->click();
  EXPECT_EQ(window->Volume().PurgedEntries, 0);
  EXPECT_EQ(window->Volume().Entries.at(0).StartBlock, 4u);

  // A text file by the dialog, under the name the user gives.
  Link.Folder.Write("notes.txt", "FIRST LINE\nSECOND\n");
  // The dialog's answer picks the file and Texts gives its tape name, NOTES. The unchanged message
  // count shows the import raised no message.
  Dialogs.Answer(Link.Folder.File("notes.txt"));
  Texts = {"NOTES"};
  window->ImportButton()->click();
  EXPECT_EQ(Names(*window), (QStringList{"LONGNAME", "NOTES"}));
  EXPECT_EQ(Dialogs.MessageCount(), 2u) << Dialogs.Messages().back();

  // Save as Text gives the lines back with the host's line ends.
  Select(*window, "NOTES");
  ASSERT_TRUE(window->SaveTextButton()->isEnabled());
  Dialogs.Answer(Link.Folder.File("back.txt"));
  window->SaveTextButton()->click();
  // The text read back equals the text imported, line ends included.
  EXPECT_EQ(Link.Folder.Read("back.txt"), "FIRST LINE\nSECOND\n");
  // Never over the tape image in the drive.
  const std::string mounted = Link.Folder.Read("TAPE.LIF");
  // The mounted image as the save target is refused with a message. Its bytes are compared with
  // the copy taken just before, to prove nothing was written.
  Dialogs.Answer(Link.Folder.File("TAPE.LIF"));
  window->SaveTextButton()->click();
  ASSERT_EQ(Dialogs.MessageCount(), 3u);
  EXPECT_NE(Dialogs.Messages().back().find("it is the tape image in the drive"), std::string::npos);
  EXPECT_EQ(Link.Folder.Read("TAPE.LIF"), mounted);

  // A one-file LIF dropped on the window; the same name again asks to replace.
  LifImage one(4);
  // A one-entry image is built the same way, to be dropped as a single file.
  one.Label("EXPORT", 2, 1).Entry(0, "DROPPED", 0xE080, 3, 1).EndMark(1).Data(3, 1, 0x55);
  Link.Folder.Write("DROPPED.LIF", one.Text());
  QMimeData data;
  // The drop carries a local file URL, as a drag from a file manager does.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Link.Folder.File("DROPPED.LIF")))});
  // AcceptsDrop is checked first, so the test stops if the window would not take the drag at all.
  ASSERT_TRUE(window->AcceptsDrop(data));
  window->DropFiles(data);
  EXPECT_EQ(Names(*window), (QStringList{"LONGNAME", "NOTES", "DROPPED"}));
  EXPECT_EQ(Dialogs.MessageCount(), 3u) << Dialogs.Messages().back();
  // A no is queued: the second drop of DROPPED asks whether to replace it, is declined, and leaves
  // the list unchanged.
  Confirms = {false};
  window->DropFiles(data);
  EXPECT_NE(Asked.back().find("\"DROPPED\" is on the tape already"), std::string::npos);
  EXPECT_EQ(Names(*window), (QStringList{"LONGNAME", "NOTES", "DROPPED"}));

  const std::string image = Link.Folder.Read("TAPE.LIF");
  // The image is read back from disk and parsed afresh, so the entry count proves that the changes
  // were written, not only shown.
  const LifVolume volume = ReadLifVolume(MemoryMedium(std::vector<std::uint8_t>(image.begin(), image.end())), 512);
  EXPECT_EQ(volume.Entries.size(), 3u) << "the window's list is what is on the image";
}

TEST_F(TapeChanges, RefusedWhileTheCalculatorIsInTheMiddleOfATransfer) {
  auto window = Open(TwoFiles().Text());
  // Every transfer counts as just now, so the refusal does not hang on the machine's speed.
  Drive()->SetTransferClock([] { return std::chrono::steady_clock::time_point{} + std::chrono::hours(1); });
  Link.Ctl().Send(LAD + 2);
  Link.Ctl().Send(DDL + 4);
  // The seek's first byte: the calculator is in the middle of it. The probe
  // after it proves that the loop has handled it.
  ASSERT_TRUE(Link.Ctl().SendExpectingSilence(0));
  Select(*window, "PROG1");
  // Two yeses are queued, enough for both purge attempts whether or not the refused one asks.
  Confirms = {true, true};
  window->PurgeButton()->click();
  ASSERT_EQ(Dialogs.MessageCount(), 1u);
  EXPECT_EQ(Dialogs.Messages()[0],
            "Cannot purge PROG1: the calculator is using the drive; try again when it is idle.");
  // After the refusal the tape image must be byte for byte the original.
  EXPECT_EQ(Link.Folder.Read("TAPE.LIF"), TwoFiles().Text());

  // After UNL the drive is idle, so the same purge now succeeds and adds no message.
  ASSERT_TRUE(Link.Ctl().SendExpectingSilence(UNL));  // done with the drive
  window->PurgeButton()->click();
  EXPECT_EQ(Names(*window), (QStringList{"REGS"}));
  EXPECT_EQ(Dialogs.MessageCount(), 1u);
}

// The image holds plain text, so Initialise is offered and Import is not. The first Initialise is
// declined and leaves the file alone; the second builds a volume named HPIL.
TEST_F(TapeChanges, InitialiseNamesWhatIsLost) {
  auto window = Open("A shopping list, not a tape\n");
  ASSERT_TRUE(window->InitialiseButton()->isEnabled());
  EXPECT_FALSE(window->ImportButton()->isEnabled());
  // Both runs ask for the label, so HPIL is queued twice; the confirmations are no, then yes.
  Texts = {"HPIL", "HPIL"};
  Confirms = {false, true};
  window->InitialiseButton()->click();
  // The warning names what would be lost. The 28 bytes are the length of the text written to the
  // image: 27 characters and a newline.
  EXPECT_NE(Asked.back().find("Everything in the image is lost: 28 bytes of a text file"), std::string::npos)
      << Asked.back();
  EXPECT_EQ(Link.Folder.Read("TAPE.LIF"), "A shopping list, not a tape\n") << "declined";
  window->InitialiseButton()->click();
  EXPECT_EQ(window->Volume().Verdict, LifVerdict::LifVolume);
  EXPECT_EQ(window->Volume().Label, "HPIL");
  // After initialising, the image file is 131072 bytes long, whatever size the text had.
  EXPECT_EQ(Link.Folder.Read("TAPE.LIF").size(), 131072u);
  EXPECT_TRUE(window->ImportButton()->isEnabled());
  // No message at all in the whole run, so the decline is silent.
  EXPECT_EQ(Dialogs.MessageCount(), 0u);
}

}  // namespace
}  // namespace hpil
