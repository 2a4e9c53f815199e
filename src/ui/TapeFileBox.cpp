/*
 * Adds a context menu and a status notice to the main window's tape file box. The constructor
 * installs a custom context menu, built fresh by BuildMenu on each request from the box's standard
 * entries plus "Contents…" and "New Blank Tape…". It also starts a timer that calls Poll every
 * PollMilliseconds, and polls once at once. Poll asks the locator for the current drive each time
 * and reads the volume only when the drive or its change stamp has moved. It emits NoticeChanged
 * only when the text differs. TapeChanged clears what was seen, so the next poll reads the tape
 * again.
 */
#include "ui/TapeFileBox.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <filesystem>

#include "devices/LifExport.h"
#include "devices/TapeContents.h"
#include "devices/TapeUnit.h"
#include "link/LinkUnit.h"

namespace hpil {

// Only the file's own name is shown, without its folder. NotLif reads "Tape X is <summary>", and
// NoImage falls through to "Tape X: <summary>".
QString TapeNotice(const LifVolume& volume, const std::string& fileName) {
  const QString name = QFileInfo(QString::fromStdString(fileName)).fileName();
  switch (volume.Verdict) {
    case LifVerdict::LifVolume:
    case LifVerdict::EmptyMedium:  // a new tape, waiting for the calculator's format
      return {};
    case LifVerdict::NotLif:
      return QObject::tr("Tape %1 is %2").arg(name, QString::fromStdString(volume.Summary()));
    case LifVerdict::NoImage:
      break;
  }
  return QObject::tr("Tape %1: %2").arg(name, QString::fromStdString(volume.Summary()));
}

TapeFileBox* InstallTapeFileBox(QLineEdit* box, Link& link, Host& host, TapeFileBox::MountFunction mount) {
  // The locator captures link by reference and asks it on each call, so the link must outlive the
  // box. The returned object is a child of box through QObject(box).
  return new TapeFileBox(
      box, [&link] { return link.TapeDevice(); }, host, std::move(mount));
}

std::string NewTapeName(const std::string& folder) {
  const std::filesystem::path base(folder);
  std::error_code error;
  // Tries NEWTAPE.LIF, NEWTAPE2.LIF up to NEWTAPE999.LIF; when all of these exist, the answer is
  // NEWTAPE.LIF again.
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? "NEWTAPE.LIF" : "NEWTAPE" + std::to_string(n) + ".LIF";
    if (!std::filesystem::exists(base / name, error)) return (base / name).string();
  }
  return (base / "NEWTAPE.LIF").string();
}

TapeFileBox::TapeFileBox(QLineEdit* box, DriveLocator drive, Host& host, MountFunction mount)
    : QObject(box), Box_(box), Drive_(std::move(drive)), Host_(host), Mount_(std::move(mount)) {
  Box_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Box_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // BuildMenu hands the menu to the caller, so it is deleted once exec returns.
    std::unique_ptr<QMenu> menu(BuildMenu());
    menu->exec(Box_->mapToGlobal(at));
  });
  connect(&Poll_, &QTimer::timeout, this, [this] { Poll(); });
  Poll_.start(PollMilliseconds);
  // Sets the notice at once instead of waiting for the first tick.
  Poll();
}

TapeFileBox::~TapeFileBox() = default;

QMenu* TapeFileBox::BuildMenu() {
  QMenu* menu = Box_->createStandardContextMenu();
  menu->addSeparator();
  QAction* contents = menu->addAction(tr("Contents…"));
  contents->setObjectName(QStringLiteral("TapeContentsAction"));
  connect(contents, &QAction::triggered, this, [this] { ContentsClick(); });
  QAction* blank = menu->addAction(tr("New Blank Tape…"));
  blank->setObjectName(QStringLiteral("NewBlankTapeAction"));
  connect(blank, &QAction::triggered, this, [this] { NewBlankTapeClick(); });
  return menu;
}

void TapeFileBox::ContentsClick() {
  // Created on first use and kept, so later clicks bring the same window forward and refresh it.
  if (!Contents_) Contents_ = std::make_unique<TTapeContentsForm>(Drive_, Host_, Box_->window());
  Contents_->Refresh();
  Contents_->show();
  Contents_->raise();
  Contents_->activateWindow();
}

void TapeFileBox::NewBlankTapeClick() {
  XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  // Without a drive, the proposed folder comes from the path typed in the box.
  const std::string current = drive != nullptr ? drive->FileName() : Box_->text().toStdString();
  FileDialogRequest request;
  request.Title = "New Blank Tape";
  request.InitialName = NewTapeName(std::filesystem::path(current).parent_path().string());
  request.DefaultExtension = "LIF";
  request.Filter = "LIF Files (*.LIF)|*.LIF|All Files (*.*)|*.*";
  request.Mode = FileDialogMode::SaveNew;
  const std::optional<std::string> name = Host_.AskFileName(request);
  if (!name) return;
  // Never over an existing file: that could be a tape with the user's files.
  const std::string failure = CreateBlankTape(*name);
  if (!failure.empty()) {
    Host_.ShowMessage(failure);
    return;
  }
  if (Mount_) {
    Mount_(*name);
  } else if ((drive = Drive_ ? Drive_() : nullptr) != nullptr) {
    drive->OpenImage(*name);  // under the drive's lock, between two frames
    Box_->setText(QString::fromStdString(*name));
  }
  // Forces a fresh read even when the stamp did not change.
  TapeChanged();
}

void TapeFileBox::TapeChanged() {
  SeenDrive_ = nullptr;
  SeenStamp_ = 0;
  Poll();
}

void TapeFileBox::Poll() {
  XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  const std::uint64_t stamp = drive != nullptr ? drive->ChangeStamp() : 0;
  // A missing drive never takes this shortcut, so every poll without a drive goes on to the notice
  // check.
  if (drive == SeenDrive_ && stamp == SeenStamp_ && drive != nullptr) return;
  SeenDrive_ = drive;
  SeenStamp_ = stamp;
  // Without a started link there is no drive, and nothing to say about its tape.
  const QString notice = drive != nullptr ? TapeNotice(ReadTapeVolume(*drive), drive->FileName()) : QString();
  // Stops repeated signals when a new read gives the same text.
  if (notice == Notice_) return;
  Notice_ = notice;
  emit NoticeChanged(Notice_);
}

}  // namespace hpil
