// Graphics print jobs with Qt PrintSupport for the thermal printer window's
// system-printer copy. The pages are kept here as lists of black rectangles
// and painted onto the QPrinter only at End: a QPrinter on CUPS hands its job
// over when painting ends, and aborting it does not take the job back, so
// nothing may be painted before the user lets the job go. Window thread.
#pragma once

#include <QString>
#include <functional>

#include "host/PagePrintJob.h"

class QPrinter;
class QWidget;

namespace hpil {

class QtPagePrintJobFactory : public PagePrintJobFactory {
 public:
  QtPagePrintJobFactory();

  // When set, jobs go to this PDF file instead of the default printer.
  void SetOutputFileName(const QString& pdfFile) { OutputFileName_ = pdfFile; }
  // Shows the print dialog for the printer; false when the user cancels.
  // Tests put an answer of their own here.
  std::function<bool(QPrinter& printer, QWidget* parent)> AskPrinter;
  // The window that owns the print dialog.
  void SetDialogParent(QWidget* parent) { DialogParent_ = parent; }

  Begun BeginPageJob(const std::string& title) override;

 private:
  QString OutputFileName_;
  QWidget* DialogParent_ = nullptr;
};

}  // namespace hpil
