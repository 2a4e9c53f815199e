// Text print jobs with Qt PrintSupport: a QPrinter on the host's default
// printer (or a PDF file, for tests), 15 mm from the edges of the sheet.
// All painting runs on the window thread: the loop thread's characters are
// handed over in batches without waiting; ending a job waits for it.
#pragma once

#include <QString>
#include <memory>

#include "core/Host.h"
#include "host/PrintJob.h"

class QPrinter;

namespace hpil {

// The margins of every page we print, text or graphics, on all four sides,
// from the edges of the sheet (larger only where the printer cannot print so
// near an edge). Set again after anything that changes the printer.
constexpr double PageMarginMillimetres = 15;
void SetPageMargins(QPrinter& printer);

class QtPrintJobFactory : public PrintJobFactory {
 public:
  explicit QtPrintJobFactory(Host& host) : Host_(host) {}

  // When set, jobs go to this PDF file instead of the default printer.
  void SetOutputFileName(const QString& pdfFile) { OutputFileName_ = pdfFile; }
  // The job's title at the spooler.
  static QString DocumentName() { return QStringLiteral("HP-IL Printer"); }

  std::unique_ptr<PrintJob> BeginTextJob() override;

 private:
  Host& Host_;
  QString OutputFileName_;
};

}  // namespace hpil
