/*
 * Prints text jobs through Qt PrintSupport. The factory makes a QPrinter on the window thread, for
 * the default printer or, when an output file name is set, for a PDF file. Begin opens a QPainter
 * with the system fixed font at 10 points. It then builds a TextPageLayout over a QtPageSurface
 * that measures and draws each character. PutChar and End hand their work to the window thread
 * through Host.
 */
#include "host/QtPrintJob.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "host/TextPageLayout.h"

namespace hpil {
namespace {

class QtPageSurface : public TextPageSurface {
 public:
  QtPageSurface(QPrinter& printer, QPainter& painter, const QFont& font)
      : Printer_(printer), Painter_(painter), Metrics_(font, &printer) {}

  const QFontMetricsF& Metrics() const { return Metrics_; }

  // The metrics were made for the printer device, so widths are in printer dots like the page
  // size.
  double CharWidth(char32_t ch) override { return Metrics_.horizontalAdvance(Text(ch)); }
  void DrawChar(char32_t ch, double x, double top) override {
    // drawText places text by its baseline, so the cell's top is moved down by the font's ascent.
    Painter_.drawText(QPointF(x, top + Metrics_.ascent()), Text(ch));
  }
  void NewPage() override { Printer_.newPage(); }

 private:
  // Wraps one code point, beyond the 16-bit range included, as a QString.
  static QString Text(char32_t ch) { return QString::fromUcs4(&ch, 1); }

  QPrinter& Printer_;
  QPainter& Painter_;
  QFontMetricsF Metrics_;
};

class QtPrintJob : public PrintJob {
 public:
  QtPrintJob(Host& host, std::unique_ptr<QPrinter> printer)
      : Host_(host), Printer_(std::move(printer)) {}

  // End returns at once when there is no layout, so destroying a job that never began touches
  // nothing.
  ~QtPrintJob() override { End(); }

  // Window thread.
  bool Begin() {
    // A painter that cannot begin on the printer leaves the job without a layout, and the factory
    // drops it.
    if (!Painter_.begin(Printer_.get())) return false;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    Painter_.setFont(font);
    Painter_.setPen(Qt::black);
    Surface_ = std::make_unique<QtPageSurface>(*Printer_, Painter_, font);
    TextPageMetrics metrics;
    // Page size and font metrics are all in printer dots at the printer's resolution, the units
    // TextPageLayout works in.
    metrics.PageWidth = Printer_->width();
    metrics.PageHeight = Printer_->height();
    metrics.LineHeight = Surface_->Metrics().lineSpacing();
    metrics.AverageCharWidth = Surface_->Metrics().averageCharWidth();
    Layout_ = std::make_unique<TextPageLayout>(*Surface_, metrics);
    return true;
  }

  void PutChar(std::uint8_t byte) override {
    Host_.RunOnWindowThread([this, byte] {
      // Characters that arrive after End has run are dropped.
      if (Layout_ && Painter_.isActive()) Layout_->Put(byte);
    });
  }

  void End() override {
    if (!Layout_) return;
    Host_.RunOnWindowThread([this] {
      // Ending the painter finishes the document and releases the pages.
      if (Painter_.isActive()) Painter_.end();  // the pages go to the printer
      Layout_.reset();
      Surface_.reset();
    });
  }

 private:
  Host& Host_;
  std::unique_ptr<QPrinter> Printer_;
  QPainter Painter_;
  std::unique_ptr<QtPageSurface> Surface_;
  std::unique_ptr<TextPageLayout> Layout_;
};

}  // namespace

// Both the printer and the job are made on the window thread; job stays null without a default
// printer or when Begin fails.
std::unique_ptr<PrintJob> QtPrintJobFactory::BeginTextJob() {
  std::unique_ptr<PrintJob> job;
  Host_.RunOnWindowThread([this, &job] {
    std::unique_ptr<QPrinter> printer;
    // An empty output file name means the host's default printer; otherwise pages go to that PDF
    // file.
    if (OutputFileName_.isEmpty()) {
      const QPrinterInfo info = QPrinterInfo::defaultPrinter();
      if (info.isNull()) return;  // no default printer: no job
      printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
      printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(OutputFileName_);
    }
    printer->setDocName(DocumentName());
    auto begun = std::make_unique<QtPrintJob>(Host_, std::move(printer));
    if (begun->Begin()) job = std::move(begun);
  });
  return job;
}

}  // namespace hpil
