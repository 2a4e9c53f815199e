#include "ui/QtPrintJob.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <optional>

#include "host/TextPageLayout.h"

namespace hpil {
namespace {

// One job: the layout decides where each character goes, this surface paints
// it. Painting begins with the first thing put on paper, so a job that
// printed nothing sends no blank page to the printer.
class QtPrintJob : public PrintJob, private TextPageSurface {
 public:
  // Window thread.
  QtPrintJob(Host& host, std::unique_ptr<QPrinter> printer)
      : Host_(host),
        Printer_(std::move(printer)),
        Font_(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    Font_.setPointSizeF(10);
    Metrics_.emplace(Font_, Printer_.get());
    TextPageMetrics page;
    page.PageWidth = Printer_->width();  // the printable area, in printer dots
    page.PageHeight = Printer_->height();
    page.LineHeight = Metrics_->lineSpacing();
    page.AverageCharWidth = Metrics_->averageCharWidth();
    Layout_.emplace(static_cast<TextPageSurface&>(*this), page);
  }

  ~QtPrintJob() override { End(); }

  void PutChar(std::uint8_t byte) override {
    Host_.RunOnWindowThread([this, byte] {
      if (!Ended_) Layout_->Put(byte);
    });
  }

  void End() override {
    if (Ended_) return;
    Host_.RunOnWindowThread([this] {
      Ended_ = true;
      if (Painter_.isActive()) Painter_.end();  // the pages go to the printer
    });
  }

 private:
  bool Begin() {
    if (Painter_.isActive()) return true;
    if (Failed_ || !Painter_.begin(Printer_.get())) {
      Failed_ = true;  // nothing more reaches the paper; the file still gets it all
      return false;
    }
    Painter_.setFont(Font_);
    Painter_.setPen(Qt::black);
    return true;
  }

  double CharWidth(char32_t ch) override { return Metrics_->horizontalAdvance(Text(ch)); }
  void DrawChar(char32_t ch, double x, double top) override {
    if (Begin()) Painter_.drawText(QPointF(x, top + Metrics_->ascent()), Text(ch));
  }
  void NewPage() override {
    if (Begin()) Printer_->newPage();
  }
  static QString Text(char32_t ch) { return QString::fromUcs4(&ch, 1); }

  Host& Host_;
  std::unique_ptr<QPrinter> Printer_;
  QFont Font_;
  std::optional<QFontMetricsF> Metrics_;
  std::optional<TextPageLayout> Layout_;
  QPainter Painter_;
  bool Failed_ = false;
  bool Ended_ = false;
};

}  // namespace

std::unique_ptr<PrintJob> QtPrintJobFactory::BeginTextJob() {
  return Host_.CallOnWindowThread([this]() -> std::unique_ptr<PrintJob> {
    std::unique_ptr<QPrinter> printer;
    if (OutputFileName_.isEmpty()) {
      const QPrinterInfo info = QPrinterInfo::defaultPrinter();
      if (info.isNull()) return nullptr;  // no default printer: no job
      printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
      printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(OutputFileName_);
    }
    printer->setDocName(DocumentName());
    if (!printer->isValid()) return nullptr;
    return std::make_unique<QtPrintJob>(Host_, std::move(printer));
  });
}

}  // namespace hpil
