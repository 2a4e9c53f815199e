// Text print jobs through Qt PrintSupport, printed to PDF files and read back.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <atomic>
#include <string>
#include <thread>

#include "support/LinkHarness.h"
#include "ui/QtHost.h"
#include "ui/QtPrintJob.h"

namespace hpil {
namespace {

// The PDF's text, page by page, each page as its lines (pdftotext keeps the layout).
std::vector<QStringList> PdfPages(const std::string& pdf) {
  // pdftotext is looked up on the PATH; when it is absent, the failure is recorded and no pages
  // come back, so the callers' page-count assertions fail instead of reading an empty process.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  if (tool.isEmpty()) {
    ADD_FAILURE() << "pdftotext is missing: run scripts/install-deps";
    return {};
  }
  QProcess run;
  // The -layout option keeps each line's horizontal placement, and the output file "-" sends the
  // text to standard output.
  run.start(tool, {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
  EXPECT_TRUE(run.waitForFinished(30000));
  // pdftotext ends each page with a form feed, so splitting gives one chunk per page plus an empty
  // chunk after the last one, which the next line drops.
  QStringList pages = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();  // after the last page
  std::vector<QStringList> result;
  for (const QString& page : pages) {
    QStringList lines;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
      // Blank lines are skipped and each kept line is trimmed, so pages compare only by the text
      // drawn on them.
      if (!line.trimmed().isEmpty()) lines << line.trimmed();
    }
    result.push_back(lines);
  }
  return result;
}

void Print(PrintJob& job, const std::string& text) {
  // Each byte goes in on its own, cast to unsigned so bytes above 0x7F are not passed as negative
  // values.
  for (char c : text) job.PutChar(static_cast<std::uint8_t>(c));
}

// A print job that writes a PDF file in a scratch folder.
class PdfJob : public ::testing::Test {
 protected:
  test::ScratchFolder folder;
  Host host;
  QtPrintJobFactory factory{host};
  std::unique_ptr<PrintJob> Begin(const std::string& name) {
    // The output file name is set before BeginTextJob, so the job writes to that PDF.
    factory.SetOutputFileName(QString::fromStdString(folder.File(name)));
    return factory.BeginTextJob();
  }
};

TEST_F(PdfJob, PdfPagesFollowTheLayoutRules) {
  std::unique_ptr<PrintJob> job = Begin("job.pdf");
  ASSERT_NE(job, nullptr);
  const std::string longLine(400, 'X');
  // Traced: "AB" ends with CR LF; "CD", a lone CR, then "EF" stay on one line as "CDEF"; the form
  // feed starts page two; 0x01 draws nothing, giving "GH"; the 400 X's wrap; "Z" has no line end
  // yet must still print.
  Print(*job, "AB\r\nCD\rEF\n\fG\x01H\r\n" + longLine + "\r\nZ");
  job->End();
  job.reset();

  const std::vector<QStringList> pages = PdfPages(folder.File("job.pdf"));
  ASSERT_EQ(pages.size(), 2u) << "the form feed makes the second page";
  EXPECT_EQ(pages[0], QStringList({"AB", "CDEF"})) << "CR alone keeps the line";
  ASSERT_GE(pages[1].size(), 4);
  EXPECT_EQ(pages[1].first(), "GH");
  EXPECT_EQ(pages[1].last(), "Z");
  // Dropping the first and last lines of page two leaves only the wrapped pieces, which must
  // rejoin into all 400 X's with none lost.
  const QStringList wrapped = pages[1].mid(1, pages[1].size() - 2);
  EXPECT_GE(wrapped.size(), 2) << "the long line wraps at the right edge";
  EXPECT_EQ(wrapped.join(QString()), QString::fromStdString(longLine));
}

// The first word's box on the first page, in points from the top left.
QRectF FirstWordBox(const std::string& pdf) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  QProcess run;
  run.start(tool, {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")});
  EXPECT_TRUE(run.waitForFinished(30000));
  const QString html = QString::fromUtf8(run.readAllStandardOutput());
  const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re"));
  const QRegularExpressionMatch m = word.match(html);
  // With no word found, an empty rectangle at the origin comes back, so the margin checks below
  // fail.
  if (!m.hasMatch()) return {};
  return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

TEST_F(PdfJob, TextSitsWithinMarginsOfFifteenMillimetres) {
  std::unique_ptr<PrintJob> job = Begin("margins.pdf");
  ASSERT_NE(job, nullptr);
  Print(*job, "MARGIN\r\n");
  job.reset();
  const QRectF box = FirstWordBox(folder.File("margins.pdf"));
  // 15 mm divided by 25.4 mm per inch, times 72 points per inch, gives about 42.5 points.
  const double margin = 15 / 25.4 * 72;  // in points
  EXPECT_NEAR(box.left(), margin, 2.0);
  EXPECT_GE(box.top(), margin - 1);
  // The top may lie up to 14 points below the margin, leaving room for the line's ascent.
  EXPECT_LT(box.top(), margin + 14);
}

TEST_F(PdfJob, AJobThatPrintedNothingEjectsNoPage) {
  std::unique_ptr<PrintJob> job = Begin("empty.pdf");
  ASSERT_NE(job, nullptr);
  Print(*job, "\r\n\x01\t");  // moves, but draws nothing
  job.reset();
  // A job that received nothing is abandoned, not ended.
  std::unique_ptr<PrintJob> abandoned = Begin("abandoned.pdf");
  ASSERT_NE(abandoned, nullptr);
  abandoned->Abandon();
  abandoned.reset();
  for (const char* name : {"empty.pdf", "abandoned.pdf"}) {
    const QFileInfo pdf(QString::fromStdString(folder.File(name)));
    // The test passes when the file was never made or holds no bytes.
    EXPECT_TRUE(!pdf.exists() || pdf.size() == 0) << name << " size " << pdf.size();
  }
}

TEST_F(PdfJob, ManyLinesFillPagesWithoutRunningOffTheBottom) {
  std::unique_ptr<PrintJob> job = Begin("lines.pdf");
  ASSERT_NE(job, nullptr);
  const int count = 200;
  for (int i = 1; i <= count; ++i) Print(*job, "L" + std::to_string(i) + "\r\n");
  job.reset();  // the destructor ends the job

  const std::vector<QStringList> pages = PdfPages(folder.File("lines.pdf"));
  ASSERT_GE(pages.size(), 2u);
  QStringList all;
  for (const QStringList& page : pages) all += page;
  ASSERT_EQ(all.size(), count) << "no line lost between pages";
  for (int i = 0; i < count; ++i) EXPECT_EQ(all[i], QStringLiteral("L%1").arg(i + 1));
  // Every full page holds the same number of lines.
  for (std::size_t p = 1; p + 1 < pages.size(); ++p) EXPECT_EQ(pages[p].size(), pages[0].size());
}

TEST(QtPrintJob, CharactersFromTheLoopThreadArePaintedOnTheWindowThread) {
  test::ScratchFolder folder;
  QtHost host;
  QtPrintJobFactory factory(host);
  factory.SetOutputFileName(QString::fromStdString(folder.File("thread.pdf")));
  std::atomic<bool> done{false};
  std::thread loopThread([&] {
    // A null job still sets done below, so the wait on the window thread ends.
    if (std::unique_ptr<PrintJob> job = factory.BeginTextJob()) {
      Print(*job, "HI\r\n");
      job->End();
    }
    done = true;
  });
  // This thread keeps handling events until the loop thread finishes, so the work the job hands to
  // the window thread runs here while the loop thread waits.
  host.WaitProcessingEvents([&] { return done.load(); });
  loopThread.join();
  const std::vector<QStringList> pages = PdfPages(folder.File("thread.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], QStringList({"HI"}));
}

TEST(QtPrintJob, NoDefaultPrinterGivesNoJob) {
  // No output file name is set, so with a default printer present a job would be given and the
  // check below would not hold.
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this host has a default printer";
  Host host;
  QtPrintJobFactory factory(host);
  EXPECT_EQ(factory.BeginTextJob(), nullptr);
}

}  // namespace
}  // namespace hpil
