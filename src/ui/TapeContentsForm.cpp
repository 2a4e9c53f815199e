/*
 * Shows the LIF volume on the tape image of the drive that Drive_ currently returns: a verdict,
 * the file list and the free space, with buttons for export and for the tape changes. A timer
 * polls the drive, and when the drive object or its change stamp differs from what was last read,
 * Refresh reads the volume again and ShowVolume rebuilds the view. Each list item stores its
 * position in Volume_.Entries, which SelectedEntry maps back, so a pointer from it is valid only
 * until the next refresh. Export and the other actions therefore copy the entry before a dialog
 * and look up the drive again after it, and every change refreshes the list.
 */
#include "ui/TapeContentsForm.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "devices/LifExport.h"
#include "devices/TapeContents.h"
#include "devices/TapeUnit.h"

namespace hpil {

namespace {

const char* const LifFilter = "LIF Files (*.LIF)|*.LIF|All Files (*.*)|*.*";

// Example: 1 gives "1 block", and 0 or 3 give "0 blocks" and "3 blocks".
QString Count(std::int64_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  // The error_code overload does not throw: a target that does not exist yet, or any error, gives
  // false.
  return std::filesystem::equivalent(a, b, error);
}

}  // namespace

// what is the verb used in the message, such as "export" or "save"; returns true after reporting.
bool TTapeContentsForm::IsTheDrivesImage(const std::string& target, const XTapeDevice& drive, const std::string& what) {
  if (!SameFile(target, drive.FileName())) return false;
  Host_.ShowMessage("Cannot " + what + " to " + target + ": it is the tape image in the drive.");
  return true;
}

// Every character except letters, digits, '-', '_' and '.' becomes '_', so "A B" gives "A_B". An
// empty name or one made only of dots becomes "FILE".
std::string ExportFileName(const LifEntry& entry, const std::string& extension) {
  std::string name;
  for (char c : entry.Name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    name += safe ? c : '_';
  }
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "FILE";
  return name + extension;
}

TTapeContentsForm::TTapeContentsForm(DriveLocator drive, Host& host, QWidget* parent)
    : QDialog(parent), Drive_(std::move(drive)), Host_(host) {
  setWindowTitle(tr("Tape Contents"));
  setSizeGripEnabled(true);

  VerdictLabel_ = new QLabel(this);
  VerdictLabel_->setWordWrap(true);
  VerdictLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  FileList_ = new QTreeWidget(this);
  FileList_->setColumnCount(4);
  FileList_->setHeaderLabels({tr("Name"), tr("Type"), tr("Size (bytes)"), tr("Date")});
  FileList_->setRootIsDecorated(false);
  FileList_->setUniformRowHeights(true);
  FileList_->setSelectionMode(QAbstractItemView::SingleSelection);
  FileList_->setAllColumnsShowFocus(true);
  FileList_->header()->setStretchLastSection(true);
  FileList_->headerItem()->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
  connect(FileList_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  // Activating an item, for example by double-click or Enter, exports it.
  connect(FileList_, &QTreeWidget::itemActivated, this, [this] { ExportClick(); });

  FreeLabel_ = new QLabel(this);

  ExportButton_ = new QPushButton(tr("&Export…"), this);
  ExportButton_->setToolTip(tr("Save the selected file as a one-file LIF"));
  ExportButton_->setEnabled(false);
  connect(ExportButton_, &QPushButton::clicked, this, [this] { ExportClick(); });
  // Makes a button that calls the given member function when clicked.
  const auto button = [this](const QString& text, const QString& tip, void (TTapeContentsForm::*click)()) {
    auto* b = new QPushButton(text, this);
    b->setToolTip(tip);
    connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    return b;
  };
  ImportButton_ = button(tr("&Import…"), tr("Put one-file LIF or plain text files on the tape (or drop them here)"),
                         &TTapeContentsForm::ImportClick);
  SaveTextButton_ = button(tr("Save as &Text…"), tr("Save the selected text file as plain text"),
                           &TTapeContentsForm::SaveTextClick);
  RenameButton_ = button(tr("&Rename…"), tr("Give the selected file another name"), &TTapeContentsForm::RenameClick);
  PurgeButton_ = button(tr("&Purge"), tr("Purge the selected file, as the calculator does"),
                        &TTapeContentsForm::PurgeClick);
  PackButton_ = button(tr("P&ack"), tr("Move the files together so that the free space is one piece"),
                       &TTapeContentsForm::PackClick);
  InitialiseButton_ = button(tr("I&nitialise…"), tr("Make the medium an empty LIF volume"),
                             &TTapeContentsForm::InitialiseClick);
  auto* closeButton = new QPushButton(tr("Close"), this);
  connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {ImportButton_, ExportButton_, SaveTextButton_, RenameButton_, PurgeButton_, PackButton_,
                         InitialiseButton_})
    side->addWidget(b);
  side->addStretch(1);
  side->addWidget(closeButton);
  auto* middle = new QHBoxLayout;
  middle->addWidget(FileList_, 1);
  middle->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(VerdictLabel_);
  layout->addLayout(middle, 1);
  layout->addWidget(FreeLabel_);
  resize(640, 340);
  setAcceptDrops(true);
  Questions_ = DefaultContentsQuestions(this);

  connect(&Poll_, &QTimer::timeout, this, [this] { PollDrive(); });
  Poll_.start(PollMilliseconds);
  // Refresh runs last, once every widget it touches exists.
  Refresh();
}

void TTapeContentsForm::PollDrive() {
  const XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  // Comparing the pointer catches a drive replaced by a restart; comparing the stamp catches a
  // change to the same drive.
  if (drive != SeenDrive_ || (drive != nullptr && drive->ChangeStamp() != SeenStamp_)) Refresh();
}

void TTapeContentsForm::Refresh() {
  const XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  SeenDrive_ = drive;
  std::string fileName;
  if (drive != nullptr) {
    // The stamp first: a change while reading shows at the next poll.
    SeenStamp_ = drive->ChangeStamp();
    Volume_ = ReadTapeVolume(*drive);
    fileName = drive->FileName();
  } else {
    // Without a drive, the view shows an empty volume with the NoImage verdict.
    Volume_ = LifVolume{};
    Volume_.Verdict = LifVerdict::NoImage;
  }
  ++Reads_;
  ShowVolume(fileName);
}

void TTapeContentsForm::ShowVolume(const std::string& fileName) {
  const QString file = QString::fromStdString(fileName);
  setWindowTitle(file.isEmpty() ? tr("Tape Contents") : tr("Tape Contents - %1").arg(QFileInfo(file).fileName()));

  QString verdict = QString::fromStdString(Volume_.Summary());
  verdict[0] = verdict[0].toUpper();
  // The volume label is shown for a LIF volume, or whenever entries were read.
  if (Volume_.Verdict == LifVerdict::LifVolume || !Volume_.Entries.empty())
    verdict = tr("Volume \"%1\": %2").arg(QString::fromStdString(Volume_.Label), verdict);
  for (const std::string& note : Volume_.Notes) verdict += "\n" + tr("Note: %1").arg(QString::fromStdString(note));
  VerdictLabel_->setText(verdict);
  VerdictLabel_->setToolTip(file);

  // Keep the selected file selected across a refresh.
  int selectedIndex = -1;
  // The selection is kept by directory index, since positions in the list may shift between reads.
  if (const LifEntry* entry = SelectedEntry()) selectedIndex = entry->Index;
  FileList_->clear();
  QTreeWidgetItem* reselect = nullptr;
  for (std::size_t i = 0; i < Volume_.Entries.size(); ++i) {
    const LifEntry& e = Volume_.Entries[i];
    auto* item = new QTreeWidgetItem(FileList_);
    item->setText(NameColumn, QString::fromStdString(e.Name));
    item->setText(TypeColumn, QString::fromStdString(LifTypeText(e.Type)));
    item->setText(SizeColumn, QString::number(e.Bytes()));
    item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(DateColumn, QString::fromStdString(LifDateText(e.Date)));
    // The entry's position in Volume_.Entries, which SelectedEntry reads back.
    item->setData(NameColumn, Qt::UserRole, static_cast<qulonglong>(i));
    // A file past the end of the image is greyed out, and SelectionChanged refuses to export it.
    if (e.PastEnd) {
      for (int c = 0; c < FileList_->columnCount(); ++c) {
        item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        item->setToolTip(c, tr("This file runs past the end of the image"));
      }
    }
    if (e.Index == selectedIndex) reselect = item;
  }
  // Every column but Date is fitted to its contents; Date, the last section, stretches.
  for (int c = 0; c < DateColumn; ++c) FileList_->resizeColumnToContents(c);
  if (reselect != nullptr) FileList_->setCurrentItem(reselect);

  QString free;
  if (Volume_.Verdict == LifVerdict::LifVolume) {
    // The directory's blocks times the entries per block, capped at MaxSlots when shown.
    const std::int64_t entrySlots = std::int64_t{Volume_.DirectoryBlocks} * (LifVolume::BlockSize / LifEntry::Size);
    free = tr("Free: %1 (%2 bytes), %3 of %4 directory entries")
               .arg(Count(Volume_.FreeBlocks, "block", "blocks"))
               .arg(Volume_.FreeBlocks * LifVolume::BlockSize)
               .arg(Volume_.FreeEntries)
               .arg(std::min(entrySlots, LifVolume::MaxSlots));
    if (Volume_.PurgedBlocks > 0)
      free += tr("; %1 in purged files").arg(Count(Volume_.PurgedBlocks, "block", "blocks"));
  } else if (Volume_.Verdict == LifVerdict::EmptyMedium) {
    free = tr("%1 on the medium").arg(Count(Volume_.TotalBlocks, "block", "blocks"));
  }
  FreeLabel_->setText(free);
  SelectionChanged();
}

const LifEntry* TTapeContentsForm::SelectedEntry() const {
  const QList<QTreeWidgetItem*> selected = FileList_->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const auto i = selected.first()->data(NameColumn, Qt::UserRole).toULongLong();
  // A stored position beyond the current entries gives null.
  return i < Volume_.Entries.size() ? &Volume_.Entries[i] : nullptr;
}

void TTapeContentsForm::SelectionChanged() {
  const LifEntry* entry = SelectedEntry();
  const bool volume = Volume_.Verdict == LifVerdict::LifVolume;
  ExportButton_->setEnabled(entry != nullptr && !entry->PastEnd);
  // Save as text needs type 0x0001, besides the conditions for export.
  SaveTextButton_->setEnabled(entry != nullptr && !entry->PastEnd && entry->Type == 0x0001);
  RenameButton_->setEnabled(volume && entry != nullptr);
  PurgeButton_->setEnabled(volume && entry != nullptr);
  ImportButton_->setEnabled(volume);
  PackButton_->setEnabled(volume);
  // The same verdicts that InitialiseClick accepts.
  InitialiseButton_->setEnabled(Volume_.Verdict == LifVerdict::EmptyMedium || Volume_.Verdict == LifVerdict::NotLif);
}

void TTapeContentsForm::ExportClick() {
  const LifEntry* selected = SelectedEntry();
  if (selected == nullptr || selected->PastEnd) return;
  const LifEntry entry = *selected;  // the list may be refreshed while the dialog is open
  const XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  if (drive == nullptr) return;
  const std::string tapeFile = drive->FileName();

  FileDialogRequest request;
  request.Title = "Export File";
  request.InitialName =
      (std::filesystem::path(tapeFile).parent_path() / ExportFileName(entry)).string();
  request.DefaultExtension = "LIF";
  request.Filter = LifFilter;
  request.Mode = FileDialogMode::Save;
  const std::optional<std::string> target = Host_.AskFileName(request);
  if (!target) return;

  drive = Drive_ ? Drive_() : nullptr;  // the link may have been restarted meanwhile
  if (drive == nullptr) return;
  if (IsTheDrivesImage(*target, *drive, "export")) return;
  // No bytes means the tape changed since it was listed.
  const std::optional<std::vector<std::uint8_t>> bytes = ExportTapeFile(*drive, entry);
  if (!bytes) {
    Host_.ShowMessage("Cannot export " + entry.Name +
                      ": the tape has changed since it was listed. Look at the new list and try again.");
    Refresh();
    return;
  }
  const std::string failure = SaveFileSafely(*target, *bytes);
  if (!failure.empty()) Host_.ShowMessage(failure);
}

}  // namespace hpil
