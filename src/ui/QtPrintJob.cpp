#include "ui/QtPrintJob.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>

#include "host/TextPageLayout.h"

namespace hpil {
namespace {

// The painting side of one job, on the window thread: the layout decides
// where each character goes, this surface paints it. Painting begins with the
// first thing put on paper, so a job that printed nothing sends no blank page.
class TextJobPainter : private TextPageSurface {
 public:
  explicit TextJobPainter(std::unique_ptr<QPrinter> printer)
      : Printer_(std::move(printer)), Font_(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
    Font_.setPointSizeF(10);
    Metrics_.emplace(Font_, Printer_.get());
    TextPageMetrics page;
    page.PageWidth = Printer_->width();  // the printable area inside the margins, in printer dots
    page.PageHeight = Printer_->height();
    page.LineHeight = Metrics_->lineSpacing();
    page.AverageCharWidth = Metrics_->averageCharWidth();
    Layout_.emplace(static_cast<TextPageSurface&>(*this), page);
  }

  void Put(const std::string& bytes) {
    for (char byte : bytes) Layout_->Put(static_cast<std::uint8_t>(byte));
    FlushRun();
  }
  void End() {
    FlushRun();
    if (Painter_.isActive()) Painter_.end();  // the pages go to the printer
  }
  void Abandon() {
    Run_.clear();
    if (Painter_.isActive()) {
      Printer_->abort();
      Painter_.end();
    }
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
  double CharWidth(char32_t ch) override {
    if (ch >= Widths_.size()) return Metrics_->horizontalAdvance(Text(ch));
    if (Widths_[ch] < 0) Widths_[ch] = Metrics_->horizontalAdvance(Text(ch));
    return Widths_[ch];
  }
  // Characters that follow each other on a line are drawn as one run of
  // text: one drawing call for many characters.
  void DrawChar(char32_t ch, double x, double top) override {
    if (!Run_.isEmpty() && (top != RunTop_ || std::abs(x - RunEnd_) > 0.01)) FlushRun();
    if (Run_.isEmpty()) {
      RunX_ = x;
      RunTop_ = top;
    }
    Run_ += Text(ch);
    RunEnd_ = x + CharWidth(ch);
  }
  void FlushRun() {
    if (Run_.isEmpty()) return;
    if (Begin()) Painter_.drawText(QPointF(RunX_, RunTop_ + Metrics_->ascent()), Run_);
    Run_.clear();
  }
  void NewPage() override {
    FlushRun();
    if (Begin()) Printer_->newPage();
  }
  static QString Text(char32_t ch) { return QString::fromUcs4(&ch, 1); }

  std::unique_ptr<QPrinter> Printer_;
  QFont Font_;
  std::optional<QFontMetricsF> Metrics_;
  std::optional<TextPageLayout> Layout_;
  QPainter Painter_;
  bool Failed_ = false;
  std::array<double, 256> Widths_ = MakeUnknownWidths();
  QString Run_;
  double RunX_ = 0, RunTop_ = 0, RunEnd_ = 0;

  static std::array<double, 256> MakeUnknownWidths() {
    std::array<double, 256> widths;
    widths.fill(-1);
    return widths;
  }
};

// Characters from the loop thread are gathered and painted on the window
// thread in batches, without the loop thread waiting for each one; End waits
// until everything is painted and the pages are handed over.
class TextJobQueue : public std::enable_shared_from_this<TextJobQueue> {
 public:
  static constexpr int DrainDelayMs = 2;
  explicit TextJobQueue(std::unique_ptr<QPrinter> printer) : Painter_(std::move(printer)) {}

  void Put(std::uint8_t byte) {
    std::lock_guard lock(Lock_);
    if (Ended_) return;
    Pending_.push_back(static_cast<char>(byte));
    if (DrainPosted_) return;
    DrainPosted_ = true;
    // A moment later, so that the window thread paints many characters at
    // once. The posted calls keep the queue alive until they have run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = shared_from_this()] {
          QTimer::singleShot(DrainDelayMs, QCoreApplication::instance(), [self] { self->Drain(); });
        },
        Qt::QueuedConnection);
  }

  // Window thread.
  void Drain() {
    std::string bytes;
    {
      std::lock_guard lock(Lock_);
      bytes.swap(Pending_);
      DrainPosted_ = false;
    }
    Painter_.Put(bytes);
  }

  // Window thread.
  void End() {
    Drain();
    std::lock_guard lock(Lock_);
    Ended_ = true;
    Painter_.End();
  }

  // Window thread: nothing more is painted, nothing goes out.
  void Abandon() {
    std::lock_guard lock(Lock_);
    Pending_.clear();
    Ended_ = true;
    Painter_.Abandon();
  }

 private:
  std::mutex Lock_;
  std::string Pending_;
  bool DrainPosted_ = false;
  bool Ended_ = false;
  TextJobPainter Painter_;  // window thread only
};

class QtPrintJob : public PrintJob {
 public:
  QtPrintJob(Host& host, std::shared_ptr<TextJobQueue> queue)
      : Host_(host), Queue_(std::move(queue)) {}
  ~QtPrintJob() override { End(); }

  void PutChar(std::uint8_t byte) override { Queue_->Put(byte); }

  void End() override {
    if (Ended_) return;
    Ended_ = true;
    Host_.RunOnWindowThread([queue = Queue_] { queue->End(); });
  }

  void Abandon() override {
    if (Ended_) return;
    Ended_ = true;
    Host_.RunOnWindowThread([queue = Queue_] { queue->Abandon(); });
  }

 private:
  Host& Host_;
  std::shared_ptr<TextJobQueue> Queue_;
  bool Ended_ = false;
};

}  // namespace

void SetPageMargins(QPrinter& printer) {
  // Measured from the sheet's edges whatever the printer or the print dialog
  // set before: a printer that reports no hardware margins would otherwise
  // have the painting start at the very corner of the sheet. A printer that
  // cannot print that close to an edge keeps its own, larger margin.
  printer.setFullPage(false);
  QPageLayout layout = printer.pageLayout();
  layout.setUnits(QPageLayout::Millimeter);
  layout.setMode(QPageLayout::StandardMode);
  const QMarginsF least = layout.minimumMargins();
  const QMarginsF margins(std::max(PageMarginMillimetres, least.left()),
                          std::max(PageMarginMillimetres, least.top()),
                          std::max(PageMarginMillimetres, least.right()),
                          std::max(PageMarginMillimetres, least.bottom()));
  layout.setMargins(margins);
  printer.setPageLayout(layout);
}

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
    SetPageMargins(*printer);
    return std::make_unique<QtPrintJob>(Host_, std::make_shared<TextJobQueue>(std::move(printer)));
  });
}

}  // namespace hpil
