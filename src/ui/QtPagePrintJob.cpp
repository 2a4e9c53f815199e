/*
 * Starts graphics print jobs and records their pages until End paints them. BeginPageJob sets the
 * margins, asks for a printer, and checks the PDF file or the printer before wrapping the QPrinter
 * in a QtPagePrintJob. A Begun without a Job means the user cancelled, or a failure when Error is
 * set. The job collects black rectangles per page through NewPage and FillRect, and End or Abort
 * empties them.
 */
#include "ui/QtPagePrintJob.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRect>
#include <vector>

#include "ui/QtPrintJob.h"

namespace hpil {
namespace {

// Why a PDF file cannot be written, or empty when it can (without leaving a
// file behind).
QString PdfFileProblem(const QString& path) {
  QFile file(path);
  // The file is opened for appending so an existing file is not truncated; a file that did not
  // exist before is removed again.
  const bool existed = file.exists();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return QStringLiteral("%1: %2").arg(path, file.errorString());
  file.close();
  if (!existed) file.remove();
  return QString();
}

class QtPagePrintJob : public PagePrintJob {
 public:
  explicit QtPagePrintJob(std::unique_ptr<QPrinter> printer) : Printer_(std::move(printer)) {}

  int DpiX() const override { return Printer_->logicalDpiX(); }
  int DpiY() const override { return Printer_->logicalDpiY(); }
  int PageHeight() const override { return Printer_->height(); }

  void NewPage() override { Pages_.emplace_back(); }
  void FillRect(int x, int y, int width, int height) override {
    Pages_.back().emplace_back(x, y, width, height);
  }

  bool End(std::string& error) override {
    std::vector<std::vector<QRect>> pages;
    // The pages are taken out and one empty page is left, so the job can be reused after End
    // whether it succeeds or not.
    pages.swap(Pages_);
    Pages_.emplace_back();
    // A job that put nothing on paper sends no blank sheet.
    bool anything = false;
    for (const auto& page : pages) anything = anything || !page.empty();
    if (!anything) return true;
    QPainter painter;
    if (!painter.begin(Printer_.get())) {
      error = Reason().toStdString();
      return false;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // Every recorded page after the first starts a new sheet, blank ones included.
      if (i > 0) Printer_->newPage();
      for (const QRect& dot : pages[i]) painter.fillRect(dot, Qt::black);
    }
    // Painting that ended but left the printer in its error state also counts as failed.
    if (!painter.end() || Printer_->printerState() == QPrinter::Error) {
      error = Reason().toStdString();
      return false;
    }
    return true;
  }

  void Abort() override {
    Pages_.clear();
    Pages_.emplace_back();
  }

 private:
  QString Reason() const {
    // For a PDF target, the file check gives a precise reason; otherwise the printer's name is
    // reported.
    if (Printer_->outputFormat() == QPrinter::PdfFormat) {
      const QString problem = PdfFileProblem(Printer_->outputFileName());
      if (!problem.isEmpty()) return problem;
    }
    return QStringLiteral("The printer \"%1\" did not take the job.").arg(Printer_->printerName());
  }

  std::unique_ptr<QPrinter> Printer_;
  // Starts with one empty page, so a FillRect before any NewPage has a page to add to; Abort
  // restores this state.
  std::vector<std::vector<QRect>> Pages_{1};
};

}  // namespace

QtPagePrintJobFactory::QtPagePrintJobFactory()
    : AskPrinter([](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
      }) {}

PagePrintJobFactory::Begun QtPagePrintJobFactory::BeginPageJob(const std::string& title) {
  Begun begun;
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!OutputFileName_.isEmpty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(OutputFileName_);
  }
  printer->setDocName(QString::fromStdString(title));
  SetPageMargins(*printer);
  if (AskPrinter && !AskPrinter(*printer, DialogParent_)) return begun;  // Cancel
  // The dialog sets the chosen printer's page layout, margins included (none
  // at all for many printers): ours go on top of it.
  SetPageMargins(*printer);
  // After the dialog, PDF output without a file name is reported as having no printer.
  if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty()) {
    begun.Error = "No printer is installed.";
    return begun;
  }
  if (printer->outputFormat() == QPrinter::PdfFormat) {
    const QString problem = PdfFileProblem(printer->outputFileName());
    if (!problem.isEmpty()) {
      begun.Error = problem.toStdString();
      return begun;
    }
  } else if (!printer->isValid() || printer->printerName().isEmpty()) {
    begun.Error = QPrinterInfo::availablePrinters().isEmpty()
                      ? "No printer is installed."
                      : "The printer \"" + printer->printerName().toStdString() +
                            "\" is not available.";
    return begun;
  }
  begun.Job = std::make_unique<QtPagePrintJob>(std::move(printer));
  return begun;
}

}  // namespace hpil
