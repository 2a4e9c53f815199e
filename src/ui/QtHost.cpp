#include "ui/QtHost.h"

#include <QApplication>
#include <algorithm>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QThread>
#include <QTimer>

namespace hpil {

QtHost::QtHost() = default;

bool QtHost::OnWindowThread() const { return QThread::currentThread() == thread(); }

void QtHost::RunOnWindowThread(const std::function<void()>& fn) {
  if (OnWindowThread()) {
    fn();
    return;
  }
  if (Closing_ || QCoreApplication::closingDown()) return;
  QMetaObject::invokeMethod(this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtHost::WaitProcessingEvents(const std::function<bool()>& done) {
  if (done()) return;
  // A local event loop that serves the loop thread's calls and checks the
  // condition a few times per millisecond of waiting.
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  loop.exec();
}

void QtHost::MonitorFrame(Frame frame) {
  if (MonitorSink_) MonitorSink_(frame);
}

void QtHost::ShowMessage(const std::string& text) {
  RunOnWindowThread([this, &text] {
    QMessageBox::information(Window_ && Window_->isVisible() ? Window_.data() : nullptr,
                             ApplicationTitle(), QString::fromStdString(text), QMessageBox::Ok);
  });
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
  return CallOnWindowThread([&]() -> std::optional<std::string> {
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
