// Characters sent to the text printer device through the loop into a real
// print job (a PDF file painted by Qt PrintSupport on the window thread), as
// characters per second, against the bare pseudo-terminal time for the same
// bytes (read one byte at a time, as the driver reads them) in this run.
#include <QApplication>
#include <cstdio>
#include <vector>

#include "BenchBytes.h"
#include "BenchLink.h"
#include "BenchSupport.h"
#include "core/Frame.h"
#include "support/LinkHarness.h"
#include "ui/QtHost.h"
#include "ui/QtPrintJob.h"

using namespace hpil;
using namespace hpil::bench;

namespace {

constexpr int LineCount = 400;
constexpr int LineLength = 60;
constexpr Frame PrinterAddress = 4;

std::vector<std::uint8_t> TextBytes() {
  std::vector<std::uint8_t> bytes;
  for (int line = 0; line < LineCount; ++line) {
    for (int i = 0; i < LineLength; ++i)
      bytes.push_back(static_cast<std::uint8_t>('A' + (line + i) % 26));
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  return bytes;
}

// Seconds from the first byte until the printer has taken the last one and
// the window thread has painted everything handed to it.
double LoopSeconds(const std::vector<std::uint8_t>& bytes, bool printJob) {
  QtHost host;
  test::LinkHarness link(&host);
  QtPrintJobFactory jobs(host);
  jobs.SetOutputFileName(QString::fromStdString(link.Folder.File("bench.pdf")));
  link.TheLink.Services.PrintJobs = printJob ? &jobs : nullptr;
  PrinterRun run;
  run.Prepare = [](test::TestController& ctl) {
    ctl.Send(frames::LAD + PrinterAddress);
    ctl.Send(frames::TAD + 9);  // the controller device talks: a poll to wait on
    return !ctl.Transact(frames::SST).empty();
  };
  // Answered only once every byte before it has been handled.
  run.Finish = [](test::TestController& ctl) { return !ctl.Transact(frames::SST).empty(); };
  run.Done = [](bool sent) { return sent; };
  return TimedPrinterRun(host, link, bytes, run);  // the shutdown ends the job: the PDF is written
}

double LoopWithJobSeconds(const std::vector<std::uint8_t>& bytes) { return LoopSeconds(bytes, true); }
double LoopWithoutJobSeconds(const std::vector<std::uint8_t>& bytes) {
  return LoopSeconds(bytes, false);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::vector<std::uint8_t> bytes = TextBytes();
  const RatioResult job = MedianRatio(BareReadSeconds, LoopWithJobSeconds, bytes);
  const RatioResult noJob = MedianRatio(BareReadSeconds, LoopWithoutJobSeconds, bytes, 3);
  if (job.Ratio <= 0 || noJob.Ratio <= 0) {
    std::fprintf(stderr, "bench_text_printer: measurement failed\n");
    return 1;
  }
  const double count = static_cast<double>(bytes.size());
  Report("text printer characters through the loop into a PDF job", count / job.BestLoop, "per s");
  Report("same bytes over a bare pty", count / job.BestBare, "per s");
  Report("text printer rate / bare pty rate (median of rounds)", job.Ratio, "");
  Report("characters through the loop without a print job", count / noJob.BestLoop, "per s");
  Report("rate without a print job / bare pty rate (median)", noJob.Ratio, "");
  return 0;
}
