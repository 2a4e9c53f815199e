// "Tape Contents": what the cassette drive's medium holds, the files with
// their type, size and date, and the free space; kept up to date while the
// calculator writes to the medium. A selected file can be exported as a
// one-file LIF or, for a text file, saved as plain text; files come in by
// "Import…" or dropped on the window; files can be purged and renamed, the
// volume packed, and a medium that is empty or no LIF volume initialised.
// Every change goes through the drive's lock and open file between frames,
// and is refused while the calculator is in the middle of a transfer.
//
// The window never keeps the drive: it asks for the current one each time,
// since a restart of the link replaces the devices. It polls the drive's
// change stamp on the window thread and reads the medium again (under the
// drive's lock) only when the stamp has moved.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Host.h"
#include "devices/LifVolume.h"
#include "devices/LifWriter.h"

class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMimeData;
class QPushButton;
class QTreeWidget;

namespace hpil {

class XTapeDevice;

class TTapeContentsForm : public QDialog {
  Q_OBJECT
 public:
  using DriveLocator = std::function<XTapeDevice*()>;
  enum Column { NameColumn, TypeColumn, SizeColumn, DateColumn };
  static constexpr int PollMilliseconds = 250;

  // What the window asks the user besides file names; tests answer from a script.
  struct Questions {
    // A line of text, nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& title, const std::string& prompt,
                                             const std::string& initial)>
        AskText;
    // Yes or no.
    std::function<bool(const std::string& title, const std::string& question)> Confirm;
    // The medium to initialise, proposed first; nothing when cancelled.
    std::function<std::optional<LifMediumKind>(LifMediumKind proposed)> AskMedium;
  };

  // host asks for file names and shows failures.
  TTapeContentsForm(DriveLocator drive, Host& host, QWidget* parent = nullptr);
  void SetQuestions(Questions questions) { Questions_ = std::move(questions); }

  // Reads the medium again now.
  void Refresh();
  // Saves the selected file as a one-file LIF, asking where.
  void ExportClick();

  // Imports each file: a one-file LIF as it is, plain text as a new text
  // file under a name the user gives.
  void ImportClick();
  void ImportFiles(const QStringList& paths);
  // What dropping data on the window does: true for local files on a LIF
  // volume, which the drop imports.
  bool AcceptsDrop(const QMimeData& data) const;
  void DropFiles(const QMimeData& data);
  void PurgeClick();
  void RenameClick();
  void PackClick();
  void SaveTextClick();
  void InitialiseClick();

  const LifVolume& Volume() const { return Volume_; }
  QTreeWidget* FileList() const { return FileList_; }
  QLabel* VerdictLabel() const { return VerdictLabel_; }
  QLabel* FreeLabel() const { return FreeLabel_; }
  QPushButton* ExportButton() const { return ExportButton_; }
  QPushButton* ImportButton() const { return ImportButton_; }
  QPushButton* PurgeButton() const { return PurgeButton_; }
  QPushButton* RenameButton() const { return RenameButton_; }
  QPushButton* PackButton() const { return PackButton_; }
  QPushButton* SaveTextButton() const { return SaveTextButton_; }
  QPushButton* InitialiseButton() const { return InitialiseButton_; }
  // How many times the medium has been read (the polls that found no change do not count).
  int Reads() const { return Reads_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void PollDrive();
  void ImportFile(const std::string& path);
  // Runs op on the drive's medium; shows a refusal (with what) or the
  // warnings, reads the medium again. True when done.
  bool Change(const std::string& what, const std::function<LifResult(MediumWriter&, std::int64_t)>& op);
  void ShowVolume(const std::string& fileName);
  void SelectionChanged();
  const LifEntry* SelectedEntry() const;
  // Saving over the mounted image would cut the drive off from its file:
  // says so (what: "export", "save") and answers true when target is it.
  bool IsTheDrivesImage(const std::string& target, const XTapeDevice& drive, const std::string& what);

  DriveLocator Drive_;
  Host& Host_;
  QTimer Poll_;
  const XTapeDevice* SeenDrive_ = nullptr;
  std::uint64_t SeenStamp_ = 0;
  LifVolume Volume_;
  int Reads_ = 0;

  QLabel* VerdictLabel_ = nullptr;
  QTreeWidget* FileList_ = nullptr;
  QLabel* FreeLabel_ = nullptr;
  QPushButton* ExportButton_ = nullptr;
  QPushButton* ImportButton_ = nullptr;
  QPushButton* PurgeButton_ = nullptr;
  QPushButton* RenameButton_ = nullptr;
  QPushButton* PackButton_ = nullptr;
  QPushButton* SaveTextButton_ = nullptr;
  QPushButton* InitialiseButton_ = nullptr;
  Questions Questions_;
};

// The questions as dialogs over parent.
TTapeContentsForm::Questions DefaultContentsQuestions(QWidget* parent);

// The export's default file name: the file's name made safe for the file
// system, with ".LIF" (or another extension).
std::string ExportFileName(const LifEntry& entry, const std::string& extension = ".LIF");
// A tape file name made from a host file's name: upper case, letters,
// digits and '_', at most 10 characters, a letter first.
std::string TapeNameFor(const std::string& path);

}  // namespace hpil
