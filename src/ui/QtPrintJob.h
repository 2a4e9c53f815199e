// Text print jobs with Qt PrintSupport: a QPrinter on the host's default
// printer (or a PDF file, for tests), painted one character at a time. All
// painting runs on the window thread through the host's synchronised call.
#pragma once

#include <QString>
#include <memory>

#include "core/Host.h"
#include "host/PrintJob.h"

namespace hpil {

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
