// The main window: hosts the start-up and shutdown of the link, the frame
// monitor, the Restart button and the status bar.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "core/Frame.h"
#include "core/LoopCore.h"
#include "core/SettingsFile.h"
#include "link/LinkUnit.h"
#include "ui/QtHost.h"
#include "ui/QtPrintJob.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace hpil {

class ConsoleWidget;
class QtHeliosWindow;

class THpilForm : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int ClientWidth = 472;
  static constexpr int ClientHeight = 373;

  // programFile decides the program folder and the settings file.
  explicit THpilForm(const std::string& programFile, QWidget* parent = nullptr);
  ~THpilForm() override;

  void FormCreate(QObject* sender);
  void FormDestroy(QObject* sender);
  void RestartButtonClick();
  void MonitorCheckBoxClick();
  void MonitorDblClick();
  // The typed line and CR LF go to the display device; Enter does the same.
  void SendClick();
  void SendEditKeyPress(char key);

  // Frame monitor messages; the first comes synchronously from the loop thread.
  void MonitorFrame(Frame frame);
  void MonitorHex(Frame frame);
  void MonitorMark(Frame frame);

  Link& TheLink() { return *Link_; }
  LoopCore& Loop() { return Loop_; }
  QtHost& HostServices() { return Host_; }
  QListWidget* Monitor() const { return Monitor_; }
  QCheckBox* MonitorCheckBox() const { return MonitorCheckBox_; }
  QPushButton* RestartButton() const { return RestartButton_; }
  QLineEdit* SendEdit() const { return SendEdit_; }
  QPushButton* SendButton() const { return SendButton_; }
  ConsoleWidget* ConsoleWindow() const { return Console_.get(); }
  QString StatusText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildSendControls(QWidget* client);
  void PlaceWindow();
  void ShowStatus();
  void AddMonitorItem(const QString& text);

  QtHost Host_;
  QtPrintJobFactory PrintJobs_{Host_};
  LoopCore Loop_;
  SettingsFile Settings_;
  std::unique_ptr<ConsoleWidget> Console_;  // outlives the link that writes to it
  // Outlives the link, whose shutdown closes the printer window through it.
  std::unique_ptr<QtHeliosWindow> HeliosWindow_;
  std::unique_ptr<Link> Link_;

  QLabel* InterfacePortLabel_ = nullptr;
  QCheckBox* MonitorCheckBox_ = nullptr;
  QListWidget* Monitor_ = nullptr;
  QPushButton* RestartButton_ = nullptr;
  QLabel* StatusLabel_ = nullptr;
  QPushButton* SendButton_ = nullptr;
  QLineEdit* SendEdit_ = nullptr;
};

}  // namespace hpil
