// The main window's status bar: one part per topic (the emulator's line, a
// port to be used after Restart, each note of the link, the tape, the data
// folder), side by side. Each part shows its whole text; when the bar is too
// narrow, only the paths in it are shortened, in their middle, so a path's
// start and its file name stay in view. A part may offer its text for
// copying: "Copy" in its context menu, a small copy button beside it, and
// Ctrl+C in it.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace hpil {

struct StatusPart {
  QString Topic;   // names the part; a part keeps its label while its topic stays
  QString Prefix;  // the text is Prefix + Path + Suffix; only Path is ever shortened
  QString Path;
  QString Suffix;
  QString CopyText;  // offered for copying when not empty
  QString Full() const { return Prefix + Path + Suffix; }
};

class StatusPartsBar : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPartsBar(QWidget* parent = nullptr);

  void SetParts(const std::vector<StatusPart>& parts);
  const std::vector<StatusPart>& Parts() const { return Parts_; }
  // Every part's whole text, joined.
  QString Text() const;
  // The width that shows every part whole, and the least width at which
  // every path still shows a readable start and end.
  int FullWidth() const;
  int LeastWidth() const;

  // The label of a part, or null; its copy button, or null.
  QLabel* Label(const QString& topic) const;
  QToolButton* CopyButton(const QString& topic) const;
  // Puts a part's copy text on the clipboard.
  void CopyPart(const QString& topic) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Shown {
    QString Topic;
    QLabel* Label = nullptr;
    QToolButton* Copy = nullptr;
    QWidget* Separator = nullptr;
  };
  Shown* Find(const QString& topic);
  const Shown* Find(const QString& topic) const;
  Shown MakePart(const QString& topic);
  // The widths of the fixed parts of the texts, the copy buttons and the
  // separators: what the bar needs besides the paths.
  int FixedWidth() const;
  void Fit();

  std::vector<StatusPart> Parts_;
  std::vector<Shown> Shown_;
  QHBoxLayout* Layout_ = nullptr;
};

}  // namespace hpil
