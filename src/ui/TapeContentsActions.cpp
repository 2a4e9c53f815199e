// The Contents window's changes to the tape: import (a dialog or a drop),
// purge, rename, pack, save as text, initialise.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "devices/LifExport.h"
#include "devices/LifText.h"
#include "devices/TapeContents.h"
#include "devices/TapeUnit.h"
#include "host/WholeFile.h"
#include "ui/TapeContentsForm.h"

namespace hpil {

namespace {

// Puts a newline between lines and none after the last; an empty vector gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Any kind other than Disk is described as a cassette.
std::string MediumName(LifMediumKind kind) {
  return kind == LifMediumKind::Disk ? "the larger medium (2464 blocks)" : "a cassette (512 blocks)";
}

// Bytes that read as plain text: no NUL and no other control character but
// tab, line ends and form feed.
bool IsPlainText(const std::string& bytes) {
  // Only bytes below 0x20 are checked, so bytes 0x7F and above count as text.
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x0C;
  });
}

}  // namespace

// Each question is a Qt dialog parented to parent; the text and medium answers are empty optionals
// when the dialog is cancelled.
TTapeContentsForm::Questions DefaultContentsQuestions(QWidget* parent) {
  TTapeContentsForm::Questions q;
  q.AskText = [parent](const std::string& title, const std::string& prompt,
                       const std::string& initial) -> std::optional<std::string> {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QString::fromStdString(title), QString::fromStdString(prompt),
                                               QLineEdit::Normal, QString::fromStdString(initial), &ok);
    if (!ok) return std::nullopt;
    // Trimmed; an empty answer comes back as an empty string, not as nullopt.
    return text.trimmed().toStdString();
  };
  q.Confirm = [parent](const std::string& title, const std::string& question) {
    // Only Yes counts as agreement; any other button gives false.
    return QMessageBox::question(parent, QString::fromStdString(title), QString::fromStdString(question)) ==
           QMessageBox::Yes;
  };
  q.AskMedium = [parent](LifMediumKind proposed) -> std::optional<LifMediumKind> {
    const QStringList items{QString::fromStdString(MediumName(LifMediumKind::Cassette)),
                            QString::fromStdString(MediumName(LifMediumKind::Disk))};
    bool ok = false;
    // The proposed medium is preselected and the list is not editable; the choice is mapped back
    // by comparing it with the second item's text.
    const QString item = QInputDialog::getItem(parent, QObject::tr("Initialise"), QObject::tr("Medium:"), items,
                                               proposed == LifMediumKind::Disk ? 1 : 0, false, &ok);
    if (!ok) return std::nullopt;
    return item == items[1] ? LifMediumKind::Disk : LifMediumKind::Cassette;
  };
  return q;
}

// Upper-cases ASCII letters, drops everything until the first letter, then keeps letters, digits
// and underscores, up to 10 characters; "TEXT" if nothing is left. Example: "3d-plot v2.txt"
// becomes "DPLOTV2".
std::string TapeNameFor(const std::string& path) {
  std::string name;
  for (char c : std::filesystem::path(path).stem().string()) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool letter = c >= 'A' && c <= 'Z';
    if (name.empty() && !letter) continue;
    if (letter || (c >= '0' && c <= '9') || c == '_') name += c;
  }
  name = name.substr(0, 10);
  return name.empty() ? "TEXT" : name;
}

// Finds the drive at call time and returns false silently when there is none. The list is
// refreshed whether the change succeeded or failed, so it shows what the tape now holds; then an
// error or any warnings are reported.
bool TTapeContentsForm::Change(const std::string& what,
                               const std::function<LifResult(MediumWriter&, std::int64_t)>& op) {
  XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  if (drive == nullptr) return false;
  const LifResult result = ChangeTapeVolume(*drive, op);
  Refresh();
  if (!result.Done()) {
    Host_.ShowMessage("Cannot " + what + ": " + result.Error + ".");
    return false;
  }
  if (!result.Warnings.empty()) Host_.ShowMessage(Join(result.Warnings) + ".");
  return true;
}

void TTapeContentsForm::ImportClick() {
  XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  FileDialogRequest request;
  request.Title = "Import File";
  // The trailing slash makes the dialog start inside the folder of the tape image.
  request.InitialName = drive != nullptr ? std::filesystem::path(drive->FileName()).parent_path().string() + "/" : "";
  request.Filter = "LIF Files (*.LIF)|*.LIF|Text Files (*.TXT)|*.TXT|All Files (*.*)|*.*";
  request.Mode = FileDialogMode::Open;
  const std::optional<std::string> path = Host_.AskFileName(request);
  // A chosen file takes the same route as dropped files.
  if (path) ImportFiles({QString::fromStdString(*path)});
}

void TTapeContentsForm::ImportFiles(const QStringList& paths) {
  for (const QString& path : paths) ImportFile(path.toStdString());
}

// Reads the file and tries it first as a one-file LIF. Plain text that is not a LIF is converted
// under a name the user gives. Any other file fails with the reason from the LIF parse, and a
// failed conversion with its own reason.
void TTapeContentsForm::ImportFile(const std::string& path) {
  const std::string shown = std::filesystem::path(path).filename().string();
  std::string bytes;
  int error = 0;
  if (!ReadWholeFile(path, bytes, error)) {
    Host_.ShowMessage("Cannot import " + shown + ": " + std::strerror(error) + ".");
    return;
  }
  std::string reason;
  std::optional<LifFile> file = ParseOneFileLif(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), reason);
  if (!file && IsPlainText(bytes)) {
    // Plain text becomes a LIF text file under a name the user gives.
    const auto name = Questions_.AskText("Import as Text", "Name of the text file on the tape for " + shown + ":",
                                         TapeNameFor(path));
    // Cancelling the name question stops the import without a message.
    if (!name) return;
    file = PlainToLifText(bytes, *name, LifDateNow(), reason);
  }
  if (!file) {
    Host_.ShowMessage("Cannot import " + shown + ": " + reason + ".");
    return;
  }
  bool replace = false;
  // The name is checked against the volume as last read, before the change is applied.
  if (FindLifFile(Volume_, file->Name())) {
    replace = Questions_.Confirm("Import", "A file named \"" + file->Name() +
                                               "\" is on the tape already. Replace it with the one from " + shown + "?");
    if (!replace) return;
  }
  const LifFile toImport = *file;
  Change("import " + shown, [&](MediumWriter& medium, std::int64_t blocks) {
    return ImportLifFile(medium, blocks, toImport, replace);
  });
}

void TTapeContentsForm::PurgeClick() {
  const LifEntry* selected = SelectedEntry();
  if (selected == nullptr) return;
  // The name is copied before the dialog, because a poll may refresh the list meanwhile and leave
  // selected pointing into replaced entries.
  const std::string name = selected->Name;
  if (!Questions_.Confirm("Purge", "Purge \"" + name + "\" from the tape?")) return;
  Change("purge " + name, [&](MediumWriter& medium, std::int64_t blocks) { return PurgeLifFile(medium, blocks, name); });
}

void TTapeContentsForm::RenameClick() {
  const LifEntry* selected = SelectedEntry();
  if (selected == nullptr) return;
  const std::string name = selected->Name;
  const auto to = Questions_.AskText("Rename", "New name for \"" + name +
                                                   "\" (up to 10 characters: A to Z first, then A to Z, 0 to 9, _):",
                                     name);
  // A cancelled dialog or an unchanged name does nothing; whether the new name is valid is left to
  // RenameLifFile, whose error Change reports.
  if (!to || *to == name) return;
  Change("rename " + name,
         [&](MediumWriter& medium, std::int64_t blocks) { return RenameLifFile(medium, blocks, name, *to); });
}

void TTapeContentsForm::PackClick() {
  Change("pack the tape", [](MediumWriter& medium, std::int64_t blocks) { return PackLifVolume(medium, blocks); });
}

void TTapeContentsForm::SaveTextClick() {
  const LifEntry* selected = SelectedEntry();
  XTapeDevice* drive = Drive_ ? Drive_() : nullptr;
  if (selected == nullptr || drive == nullptr) return;
  // Copied for the same reason as in ExportClick, and the drive is looked up again after the file
  // dialog.
  const LifEntry entry = *selected;
  FileDialogRequest request;
  request.Title = "Save as Text";
  request.InitialName =
      (std::filesystem::path(drive->FileName()).parent_path() / ExportFileName(entry, ".txt")).string();
  request.DefaultExtension = "txt";
  request.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
  request.Mode = FileDialogMode::Save;
  const std::optional<std::string> target = Host_.AskFileName(request);
  if (!target || (drive = Drive_ ? Drive_() : nullptr) == nullptr) return;
  // Refuses to write over the image in the drive.
  if (IsTheDrivesImage(*target, *drive, "save")) return;
  std::string reason;
  const std::optional<std::string> text = TapeFileText(*drive, entry, reason);
  if (!text) {
    Host_.ShowMessage("Cannot save " + entry.Name + " as text: " + reason + ".");
    // The list is refreshed so that it shows what the tape holds now.
    Refresh();
    return;
  }
  const std::string failure = SaveFileSafely(*target, std::vector<std::uint8_t>(text->begin(), text->end()));
  // SaveFileSafely returns an empty string on success.
  if (!failure.empty()) Host_.ShowMessage(failure);
}

void TTapeContentsForm::InitialiseClick() {
  // Only an empty or a non-LIF medium may be initialised, as SelectionChanged also enforces for
  // the button.
  if (Volume_.Verdict != LifVerdict::EmptyMedium && Volume_.Verdict != LifVerdict::NotLif) return;
  const auto label = Questions_.AskText("Initialise", "Volume label (up to 6 characters: A to Z first, then A to Z, "
                                                      "0 to 9, _):", "TAPE");
  if (!label) return;
  // The label is checked before the medium is asked, so a bad label ends the action at once.
  const std::string labelProblem = CheckLifLabel(*label);
  if (!labelProblem.empty()) {
    Host_.ShowMessage("Cannot initialise the tape: " + labelProblem + ".");
    return;
  }
  // The proposed medium comes from the image's size.
  const auto kind = Questions_.AskMedium(MediumKindFor(Volume_.FileBytes));
  if (!kind) return;
  std::string question = "Make the tape an empty LIF volume \"" + *label + "\" on " + MediumName(*kind) + "?";
  // A non-LIF image warns that its bytes are lost; otherwise an image larger than the chosen
  // medium warns that it will be cut.
  if (Volume_.Verdict == LifVerdict::NotLif)
    question += "\nEverything in the image is lost: " + std::to_string(Volume_.FileBytes) + " bytes of " +
                (Volume_.LooksLike.empty() ? std::string("data") : Volume_.LooksLike) + ".";
  else if (Volume_.FileBytes > ShapeOf(*kind).Blocks * LifVolume::BlockSize)
    question += "\nThe image is cut to the medium's size.";
  if (!Questions_.Confirm("Initialise", question)) return;
  // The date is taken once, before the change.
  const LifDate now = LifDateNow();
  Change("initialise the tape", [&](MediumWriter& medium, std::int64_t) {
    return InitLifVolume(medium, *kind, *label, now);
  });
}

// Accepts a drop only onto a LIF volume and only when at least one URL is a local file.
bool TTapeContentsForm::AcceptsDrop(const QMimeData& data) const {
  const QList<QUrl> urls = data.urls();
  return Volume_.Verdict == LifVerdict::LifVolume &&
         std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void TTapeContentsForm::DropFiles(const QMimeData& data) {
  QStringList paths;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  // Non-local URLs are skipped, and the local files are imported one by one.
  ImportFiles(paths);
}

void TTapeContentsForm::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt does not deliver the drop.
  if (event->mimeData() != nullptr && AcceptsDrop(*event->mimeData())) event->acceptProposedAction();
}

void TTapeContentsForm::dropEvent(QDropEvent* event) {
  // Checked again, since the volume may have changed between the drag entering and the drop.
  if (event->mimeData() == nullptr || !AcceptsDrop(*event->mimeData())) return;
  event->acceptProposedAction();
  DropFiles(*event->mimeData());
}

}  // namespace hpil
