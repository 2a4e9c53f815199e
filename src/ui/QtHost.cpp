#include "ui/QtHost.h"

#include <QApplication>
#include <QDialog>
#include <algorithm>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace hpil {

std::atomic<bool> QtHost::SessionEnding_{false};

QtHost::QtHost() = default;

QtHost::~QtHost() { delete NoticeBox_.data(); }

void QtHost::EndSession() {
  SessionEnding_ = true;
  CancelDialogs();
}

void QtHost::CancelDialogs() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  }
}

bool QtHost::OnWindowThread() const { return QThread::currentThread() == thread(); }

void QtHost::RunOnWindowThread(const std::function<void()>& fn) {
  if (OnWindowThread()) {
    fn();
    return;
  }
  if (Closing() || QCoreApplication::closingDown()) return;
  QMetaObject::invokeMethod(this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtHost::WaitProcessingEvents(const std::function<bool()>& done) {
  // Not a local event loop: once the application has been told to quit,
  // every QEventLoop::exec returns at once, and the loop thread would be left
  // blocked in a call that nobody serves. Processing events directly serves
  // it whatever the quit state; the timer wakes the wait to look at done().
  QTimer tick;
  tick.start(1);
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtHost::MonitorFrame(Frame frame) {
  if (MonitorSink_) MonitorSink_(frame);
}

void QtHost::ShowMessage(const std::string& text) {
  if (SessionEnding_) {
    // Nobody is there to answer a box; the message must not be lost either.
    std::fprintf(stderr, "%s: %s\n", qPrintable(ApplicationTitle()), text.c_str());
    return;
  }
  RunOnWindowThread([this, &text] {
    QMessageBox::information(Window_ && Window_->isVisible() ? Window_.data() : nullptr,
                             ApplicationTitle(), QString::fromStdString(text), QMessageBox::Ok);
  });
}

void QtHost::ShowNotice(const std::string& text) {
  if (SessionEnding_) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(ApplicationTitle()), text.c_str());
    return;
  }
  const QString notice = QString::fromStdString(text);
  if (OnWindowThread()) {
    PresentNotice(notice);
  } else {
    QMetaObject::invokeMethod(this, [this, notice] { PresentNotice(notice); }, Qt::QueuedConnection);
  }
}

void QtHost::PresentNotice(const QString& text) {
  if (Closing()) return;
  Notice_ = text;
  if (NoticeBox_) {
    // Notices that come while the window is open join it, newest last.
    QStringList shown = NoticeBox_->text().split(QStringLiteral("\n\n"));
    shown << text;
    while (shown.size() > 5) shown.removeFirst();
    NoticeBox_->setText(shown.join(QStringLiteral("\n\n")));
  } else {
    auto* box = new QMessageBox(QMessageBox::Information, ApplicationTitle(), text, QMessageBox::Ok,
                                Window_.data());
    box->setWindowModality(Qt::NonModal);  // nothing waits for its OK
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this] {
      NoticeBox_.clear();  // a notice from now on opens a new box, not the closing one
      Notice_.clear();
      if (StatusSink_) StatusSink_();
    });
    NoticeBox_ = box;
  }
  NoticeBox_->show();
  NoticeBox_->raise();
  if (StatusSink_) StatusSink_();
}

QString QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString name = parts[i];
    if (!name.contains('(')) name += " (" + patterns + ")";
    filters << name;
  }
  return filters.join(";;");
}

std::optional<std::string> QtHost::AskFileName(const FileDialogRequest& request) {
  if (Closing()) return std::nullopt;  // closing: the question counts as cancelled
  return CallOnWindowThread([&]() -> std::optional<std::string> {
    if (Closing()) return std::nullopt;
    QFileDialog dialog(Window_, QString::fromStdString(request.Title));
    dialog.setAcceptMode(request.Mode == FileDialogMode::Open ? QFileDialog::AcceptOpen
                                                               : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // the file need not exist
    dialog.setOption(QFileDialog::DontConfirmOverwrite, request.Mode != FileDialogMode::Save);
    dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExtension));
    if (!request.Filter.empty()) {
      const QStringList filters = QtNameFilters(request.Filter).split(QStringLiteral(";;"));
      dialog.setNameFilters(filters);
      dialog.selectNameFilter(filters.first());  // the first entry is the one shown
    }
    // No name yet: no starting folder either, the dialog's own default.
    if (!request.InitialName.empty()) {
      const QFileInfo initial(QString::fromStdString(request.InitialName));
      dialog.setDirectory(initial.absolutePath());
      dialog.selectFile(initial.fileName());
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      return dialog.selectedFiles().first().toStdString();
    return std::nullopt;
  });
}

void QtHost::StatusNote(StatusTopic topic, const std::string& text) {
  auto apply = [this, topic, text] {
    if (text.empty()) {
      Notes_.erase(topic);
    } else {
      Notes_[topic] = text;
    }
    if (StatusSink_) StatusSink_();
  };
  if (OnWindowThread()) {
    apply();
  } else {
    QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);  // the loop does not wait
  }
}

QString QtHost::StatusNoteOf(StatusTopic topic) const {
  const auto found = Notes_.find(topic);
  return found == Notes_.end() ? QString() : QString::fromStdString(found->second);
}

std::optional<SaveFileChoice> QtHost::AskSaveFileName(const FileDialogRequest& request) {
  std::optional<SaveFileChoice> answer;
  RunOnWindowThread([&] {
    QFileDialog dialog(Window_, QString::fromStdString(request.Title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtNameFilters(request.Filter).split(QStringLiteral(";;"));
    const QString firstSuffix = QString::fromStdString(request.DefaultExtension);
    dialog.setDefaultSuffix(firstSuffix);
    if (!request.Filter.empty()) {
      dialog.setNameFilters(filters);
      dialog.selectNameFilter(filters.first());
      // A typed name without an extension gets the selected filter's.
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& f) {
        const qsizetype star = f.indexOf(QStringLiteral("*."));
        const qsizetype end = f.indexOf(QLatin1Char(')'), star);
        dialog.setDefaultSuffix(star < 0 || end < 0 ? firstSuffix : f.mid(star + 2, end - star - 2));
      });
    }
    if (!request.InitialName.empty()) {
      const QFileInfo initial(QString::fromStdString(request.InitialName));
      dialog.setDirectory(initial.absolutePath());
      dialog.selectFile(initial.fileName());
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      answer = SaveFileChoice{dialog.selectedFiles().first().toStdString(),
                              static_cast<int>(std::max<qsizetype>(
                                  0, filters.indexOf(dialog.selectedNameFilter())))};
    }
  });
  return answer;
}

}  // namespace hpil
