// What the main window adds around its tape file box: a context menu with
// "Contents…" and "New Blank Tape…", the contents window it opens, and a
// one-line notice when the tape in the drive is not a LIF volume (for the
// status bar). The notice is kept up to date by polling the drive's change
// stamp on the window thread, so it also clears once the calculator has
// formatted the medium. An empty medium gets no notice: it is a new tape.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Host.h"
#include "ui/TapeContentsForm.h"

class QLineEdit;
class QMenu;

namespace hpil {

class TapeFileBox : public QObject {
  Q_OBJECT
 public:
  using DriveLocator = TTapeContentsForm::DriveLocator;
  // Puts an image in the drive as the tape file button does (the drive
  // reopens, the box shows the name); when empty, the drive is reopened
  // here and the box updated.
  using MountFunction = std::function<void(const std::string& fileName)>;
  static constexpr int PollMilliseconds = 500;

  // Installs the context menu on box (the box's own entries stay); the
  // object lives as long as the box.
  TapeFileBox(QLineEdit* box, DriveLocator drive, Host& host, MountFunction mount = {});
  ~TapeFileBox() override;

  // The context menu as it pops up; the caller owns it.
  QMenu* BuildMenu();
  // Opens the contents window, or brings it to the front.
  void ContentsClick();
  // Creates an empty image file under a name the user gives and mounts it.
  void NewBlankTapeClick();
  // Reads the tape again for the notice, e.g. right after another image was mounted.
  void TapeChanged();

  // "" while the tape is a LIF volume or an empty medium.
  QString Notice() const { return Notice_; }
  TTapeContentsForm* ContentsWindow() const { return Contents_.get(); }

 signals:
  void NoticeChanged(const QString& notice);

 private:
  void Poll();

  QLineEdit* Box_;
  DriveLocator Drive_;
  Host& Host_;
  MountFunction Mount_;
  std::unique_ptr<TTapeContentsForm> Contents_;
  QTimer Poll_;
  const void* SeenDrive_ = nullptr;
  std::uint64_t SeenStamp_ = 0;
  QString Notice_;
};

class Link;

// Installs the tape file box's menu and notice on box, for the cassette drive
// of link (whichever drive the link has at the time, across restarts). The
// returned object belongs to box.
TapeFileBox* InstallTapeFileBox(QLineEdit* box, Link& link, Host& host,
                                TapeFileBox::MountFunction mount = {});

// The status bar line for a tape that is not a LIF volume, or for a drive
// without an image; "" for a LIF volume or an empty medium.
QString TapeNotice(const LifVolume& volume, const std::string& fileName);

// The first of NEWTAPE.LIF, NEWTAPE2.LIF, ... that does not exist in folder.
std::string NewTapeName(const std::string& folder);

}  // namespace hpil
