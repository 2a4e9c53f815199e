// The thermal printer's window: the paper in a vertical scroll box, placed
// and sized from the "Helios" section of the settings, which it writes back
// when it is destroyed. Closing it only hides it; printing goes on into the
// hidden window.
#pragma once

#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "printer/PaperRenderer.h"

class QScrollArea;
class QStatusBar;

namespace hpil {

class SettingsFile;
struct HeliosLine;
class HeliosStatusWord;

// Shows the paper image at its full size; double-click clears it.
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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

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
  static constexpr int FrontPanelHeight = 33;
  static constexpr int StatusBarHeight = 19;
  static constexpr const char* SettingsSection = "Helios";

  // Reads the position, height and row count from the settings and clears the paper.
  explicit THeliosForm(SettingsFile& settings, QWidget* parent = nullptr);
  // Writes "Left", "Top", "Height" and "Rows".
  ~THeliosForm() override;

  static QString Caption() { return QStringLiteral("HP-82162A HP-IL Thermal Printer"); }

  int Rows() const { return Renderer_.Rows(); }
  // A new, cleared paper of `rows` rows (0 or less gives 128).
  void SetRows(int rows);
  int PaperY() const { return Renderer_.PaperY(); }

  // PaperY 0, the view at the top, the whole paper white.
  void ClearPaper();
  // Draws a finished line (the caller resets the line afterwards).
  void PrintLine(const HeliosLine& line, HeliosStatusWord& status);

  PaperRenderer& Renderer() { return Renderer_; }
  QScrollArea* PrinterScrollBox() const { return PrinterScrollBox_; }
  TPrinterPaperWidget* PrinterPaper() const { return PrinterPaper_; }

  void PrinterPaperDblClick();

 private:
  void BuildControls();
  void ReadSettings();
  void WriteSettings();
  void KeepRowInView(int paperY, int margin);

  SettingsFile& Settings_;
  PaperRenderer Renderer_;
  QWidget* FrontPanel_ = nullptr;
  QScrollArea* PrinterScrollBox_ = nullptr;
  TPrinterPaperWidget* PrinterPaper_ = nullptr;
  QStatusBar* StatusBar_ = nullptr;
};

}  // namespace hpil
