// The real file dialog behind the host seam, asked from a loop-like thread
// while the window thread waits handling events, and answered by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "support/LinkHarness.h"
#include "ui/QtHost.h"

namespace hpil {
namespace {

const char* const DatFilter = "DAT Files (*.DAT)|*.DAT|TXT Files (*.TXT)|*.TXT|All Files (*.*)|*.*";

struct Seen {
  bool OnWindowThread = false;
  QString Title;
  QString DefaultSuffix;
  QStringList NameFilters;
  QString SelectedNameFilter;
  QFileDialog::FileMode Mode = QFileDialog::ExistingFile;
  QFileDialog::AcceptMode Accept = QFileDialog::AcceptSave;
  QString Directory;
  int QuestionsAsked = 0;  // message boxes shown on top of the dialog
  bool ConfirmsOverwrite = false;
};

// Asks through the host from another thread, as the loop does, and answers
// the dialog with answer() once it is shown; any question box on top of it
// is counted and dismissed.
std::optional<std::string> AskFromLoopThread(QtHost& host, const FileDialogRequest& request,
                                             const std::function<void(QFileDialog&)>& answer,
                                             Seen& seen) {
  bool answered = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      ++seen.QuestionsAsked;
      box->reject();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !answered) {
      answered = true;
      seen.OnWindowThread = QThread::currentThread() == qApp->thread();
      seen.Title = dialog->windowTitle();
      seen.DefaultSuffix = dialog->defaultSuffix();
      seen.NameFilters = dialog->nameFilters();
      seen.SelectedNameFilter = dialog->selectedNameFilter();
      seen.Mode = dialog->fileMode();
      seen.Accept = dialog->acceptMode();
      seen.Directory = dialog->directory().absolutePath();
      seen.ConfirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      answer(*dialog);
    }
  });
  watch.start(1);

  std::optional<std::string> result;
  std::atomic<bool> done{false};
  std::thread loop([&] {
    result = host.AskFileName(request);
    done = true;
  });
  host.WaitProcessingEvents([&] { return done.load(); });
  loop.join();
  return result;
}

TEST(FileDialog, AsksOnTheWindowThreadWithTheRequestedSettings) {
  test::ScratchFolder folder;
  const QString dir = QDir(QString::fromStdString(folder.Path())).absolutePath();
  folder.Write("EXISTS.DAT", "x");
  QtHost host;

  const struct {
    const char* name;
    std::string initial;
    QString typed;  // empty: cancel
    std::optional<std::string> expected;
  } cases[] = {
      {"a new name gets the default extension", folder.File("OUTPUT.DAT"), dir + "/fresh",
       folder.File("fresh.DAT")},
      {"an existing file is taken without a question", folder.File("OUTPUT.DAT"),
       dir + "/EXISTS.DAT", folder.File("EXISTS.DAT")},
      {"cancel gives no name", folder.File("OUTPUT.DAT"), "", std::nullopt},
      // No starting folder then: the dialog opens where it opens by itself.
      {"no name yet", "", dir + "/typed.TXT", folder.File("typed.TXT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    const FileDialogRequest request{"Output File?", c.initial, "DAT", DatFilter};
    const auto result = AskFromLoopThread(
        host, request,
        [&](QFileDialog& dialog) {
          if (c.typed.isEmpty()) {
            dialog.reject();
            return;
          }
          dialog.selectFile(c.typed);
          static_cast<QDialog&>(dialog).accept();  // as the Open button does
        },
        seen);
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(seen.OnWindowThread);
    EXPECT_EQ(seen.Title, "Output File?");
    EXPECT_EQ(seen.DefaultSuffix, "DAT");
    EXPECT_EQ(seen.NameFilters,
              (QStringList{"DAT Files (*.DAT)", "TXT Files (*.TXT)", "All Files (*.*)"}));
    EXPECT_EQ(seen.SelectedNameFilter, "DAT Files (*.DAT)");
    EXPECT_EQ(seen.Mode, QFileDialog::AnyFile) << "the file need not exist";
    EXPECT_EQ(seen.Accept, QFileDialog::AcceptOpen);
    if (!c.initial.empty()) {
      EXPECT_EQ(seen.Directory, dir) << "starts in the folder of the current name";
    }
    EXPECT_EQ(seen.QuestionsAsked, 0);
  }
}

// Save dialogs: an export asks before it replaces a file; a new tape needs
// a new name, which its caller checks, so no question is asked for it.
TEST(FileDialog, SaveModesAskBeforeReplacingOnlyWhenTheyWould) {
  test::ScratchFolder folder;
  QtHost host;
  const struct {
    FileDialogMode Mode;
    bool Confirms;
  } cases[] = {{FileDialogMode::Save, true}, {FileDialogMode::SaveNew, false}};
  for (const auto& c : cases) {
    Seen seen;
    FileDialogRequest request{"Export File", folder.File("OUT.LIF"), "LIF", "LIF Files (*.LIF)|*.LIF"};
    request.Mode = c.Mode;
    const auto result = AskFromLoopThread(
        host, request, [](QFileDialog& dialog) { dialog.reject(); }, seen);
    EXPECT_FALSE(result);
    EXPECT_EQ(seen.Accept, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.ConfirmsOverwrite, c.Confirms);
  }
}

}  // namespace
}  // namespace hpil
