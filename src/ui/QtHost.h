// The host seam filled with Qt: blocking calls into the window thread,
// message boxes and file dialogs, and the frame monitor of the main window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QMessageBox>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>

#include "core/Host.h"

namespace hpil {

class QtHost : public QObject, public Host {
  Q_OBJECT
 public:
  // Must be created on the window thread.
  QtHost();
  ~QtHost() override;

  // The window that owns the message boxes and receives monitor frames.
  void SetWindow(QWidget* window) { Window_ = window; }
  // Called on the loop thread for each monitored frame, without waiting for
  // the window thread: the sink hands the frame over itself.
  void SetMonitorSink(std::function<void(Frame)> sink) { MonitorSink_ = std::move(sink); }
  // From now on, calls from the loop thread are skipped instead of waiting
  // for a window thread that will not serve them any more, and the loop's
  // file dialogs are answered as cancelled.
  void SetClosing(bool closing) { Closing_ = closing; }
  bool Closing() const { return Closing_ || SessionEnding_; }

  // The process has been told to end (SIGTERM): every host closes, open
  // dialogs are cancelled and messages go to the standard error instead of a
  // box that nobody will answer. Process-wide, as the signal is.
  static void EndSession();
  static bool SessionEnding() { return SessionEnding_; }
  // Rejects every open dialog and message box.
  static void CancelDialogs();

  // Called on the window thread whenever a status note changes.
  void SetStatusSink(std::function<void()> sink) { StatusSink_ = std::move(sink); }
  // The note of one topic alone ("" when none).
  QString StatusNoteOf(StatusTopic topic) const;
  // The notes in force, one per topic. Window thread.
  const std::map<StatusTopic, std::string>& Notes() const { return Notes_; }

  // The latest notice of the program's own while its window is open ("" when
  // none), for the status bar. Window thread.
  QString Notice() const { return Notice_; }

  static QString ApplicationTitle() { return QStringLiteral("HP-IL for Kestrix"); }

  void RunOnWindowThread(const std::function<void()>& fn) override;
  void WaitProcessingEvents(const std::function<bool()>& done) override;
  void MonitorFrame(Frame frame) override;
  void ShowMessage(const std::string& text) override;
  std::optional<std::string> AskFileName(const FileDialogRequest& request) override;
  void StatusNote(StatusTopic topic, const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  std::optional<SaveFileChoice> AskSaveFileName(const FileDialogRequest& request) override;

 private:
  bool OnWindowThread() const;
  void PresentNotice(const QString& text);

  QPointer<QWidget> Window_;
  std::function<void(Frame)> MonitorSink_;
  std::function<void()> StatusSink_;
  std::map<StatusTopic, std::string> Notes_;  // window thread
  QString Notice_;                            // window thread
  QPointer<QMessageBox> NoticeBox_;           // non-modal; deletes itself when closed
  std::atomic<bool> Closing_{false};
  static std::atomic<bool> SessionEnding_;
};

// Turns "LIF Files (*.LIF)|*.LIF|All Files (*.*)|*.*" into a Qt name filter list.
QString QtNameFilters(const std::string& filter);

}  // namespace hpil
