// "Tape Contents": what the cassette drive's medium holds, the files with
// their type, size and date, and the free space; kept up to date while the
// calculator writes to the medium; a selected file can be exported as a
// one-file LIF.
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

#include "core/Host.h"
#include "devices/LifVolume.h"

class QLabel;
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

  // host asks for the export's file name and shows failures.
  TTapeContentsForm(DriveLocator drive, Host& host, QWidget* parent = nullptr);

  // Reads the medium again now.
  void Refresh();
  // Saves the selected file as a one-file LIF, asking where.
  void ExportClick();

  const LifVolume& Volume() const { return Volume_; }
  QTreeWidget* FileList() const { return FileList_; }
  QLabel* VerdictLabel() const { return VerdictLabel_; }
  QLabel* FreeLabel() const { return FreeLabel_; }
  QPushButton* ExportButton() const { return ExportButton_; }
  // How many times the medium has been read (the polls that found no change do not count).
  int Reads() const { return Reads_; }

 private:
  void PollDrive();
  void ShowVolume(const std::string& fileName);
  void SelectionChanged();
  const LifEntry* SelectedEntry() const;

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
};

// The export's default file name: the file's name made safe for the file system, with ".LIF".
std::string ExportFileName(const LifEntry& entry);

}  // namespace hpil
