// The thermal printer's window: the button bar (mode switch, row count,
// Start, Print, Adv), the paper in a vertical scroll box, and a status bar.
// Placed and sized from the "Helios" section of the settings, which it writes
// back when it is destroyed. Closing it only hides it; printing goes on into
// the hidden window. Window thread only.
#pragma once

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "printer/HeliosKeys.h"
#include "printer/HeliosState.h"
#include "printer/PaperRenderer.h"
#include "printer/SystemPrinterCopy.h"

class QScrollArea;
class QStatusBar;

namespace hpil {

class Host;
class LoopCore;
class PagePrintJob;
class PagePrintJobFactory;
class SettingsFile;
class THeliosPanel;
struct HeliosLine;
class HeliosStatusWord;

// What the window works on besides its paper. Null entries: the keys work on
// a status word of the window's own, raise no service request, no print job
// begins, no dialog or message is shown.
struct HeliosFormServices {
  Host* Desktop = nullptr;               // the save dialog and error messages
  HeliosState* State = nullptr;          // status word and AdvancePending
  LoopCore* Loop = nullptr;              // service requests; paused around print jobs
  PagePrintJobFactory* PageJobs = nullptr;  // the system printer
  std::string DataFolder = {};           // where a first saved image goes ("/" at the end)
};

// Shows the paper image at its full size; double-click clears it, the right
// mouse button released saves it.
class TPrinterPaperWidget : public QWidget {
  Q_OBJECT
 public:
  TPrinterPaperWidget(const PaperRenderer& renderer, QWidget* parent);
  static constexpr int RepaintDelayMs = 15;
  // Follows the size of the renderer's paper.
  void PaperResized();
  // Shows a changed part of the paper (soon, together with other changes).
  void PaperChanged(const QRect& changed);
  std::function<void()> DoubleClicked;
  std::function<void()> RightReleased;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void RepaintChanged();

  const PaperRenderer& Renderer_;
  QImage Screen_;  // the exposed part in screen pixels, reused
  QRegion Changed_;
  QTimer RepaintTimer_;
};

class THeliosForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int ClientWidth = 356;
  static constexpr int ClientHeight = 549;
  static constexpr int StatusBarHeight = 19;
  static constexpr const char* SettingsSection = "Helios";

  // Reads the position, height and row count from the settings and clears the paper.
  explicit THeliosForm(SettingsFile& settings, const HeliosFormServices& services = {},
                       QWidget* parent = nullptr);
  // Writes "Left", "Top", "Height" and "Rows"; a job still running is aborted.
  ~THeliosForm() override;

  static QString Caption() { return QStringLiteral("HP-82162A HP-IL Thermal Printer"); }

  int Rows() const { return Renderer_.Rows(); }
  // A new, cleared paper of `rows` rows (0 or less gives 128).
  void SetRows(int rows);
  int PaperY() const { return Renderer_.PaperY(); }

  // PaperY 0, the view at the top, the whole paper white.
  void ClearPaper();
  // Draws a finished line (the caller resets the line afterwards), and
  // copies it to the system printer while a job runs.
  void PrintLine(const HeliosLine& line, HeliosStatusWord& status);
  // Drops a running system-printer job and its pages; Start shows up.
  void AbortRealPrint();
  bool RealPrintRunning() const { return Job_ != nullptr; }
  const SystemPrinterCopy& PrinterCopy() const { return Copy_; }

  // The name the paper was last saved under; empty at first.
  const QString& LastImageFile() const { return LastImageFile_; }
  // The name the save dialog offers: the last one, else a new name in the
  // folder last saved to (kept in the settings), else in the data folder.
  QString OfferedImageFile() const;
  static QString StatusNotice();

  PaperRenderer& Renderer() { return Renderer_; }
  THeliosPanel* FrontPanel() const { return FrontPanel_; }
  QScrollArea* PrinterScrollBox() const { return PrinterScrollBox_; }
  TPrinterPaperWidget* PrinterPaper() const { return PrinterPaper_; }
  QStatusBar* StatusBar() const { return StatusBar_; }

  // Event handlers, named after control and event.
  void PrinterPaperDblClick();
  void PrinterPaperSave();
  void RowsEditEnter(const QString& text);
  void RowsEditEscape();
  void PrinterButtonClick(bool down);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void ReadSettings();
  void WriteSettings();
  void KeepRowInView(int paperY, int margin);
  void ShowRows();
  void RaisePrinterButton();
  void ShowError(const std::string& text);
  bool ScrollKey(int key, bool control);

  SettingsFile& Settings_;
  HeliosFormServices Services_;
  HeliosState OwnState_;  // used when no state is given
  HeliosKeys Keys_;
  PaperRenderer Renderer_;
  SystemPrinterCopy Copy_;
  std::unique_ptr<PagePrintJob> Job_;
  QString LastImageFile_;
  QString ImageFolder_;
  THeliosPanel* FrontPanel_ = nullptr;
  QScrollArea* PrinterScrollBox_ = nullptr;
  TPrinterPaperWidget* PrinterPaper_ = nullptr;
  QStatusBar* StatusBar_ = nullptr;
};

// A row count typed in the rows box: a number (blanks around it allowed),
// else the current count; 0 or a negative number gives 128.
int RowCountFromText(const QString& text, int current);

}  // namespace hpil
