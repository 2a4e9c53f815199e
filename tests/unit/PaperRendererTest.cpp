// The paper renderer: hand-made line buffers drawn onto a small paper,
// checked against golden images and against the character-set cells and
// dots that must appear at known places.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "printer/CharSetImage.h"
#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"
#include "printer/HeliosWindowSeam.h"
#include "printer/LineIntake.h"
#include "printer/PaperRenderer.h"

namespace hpil {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int SmallRows = 4;  // a paper of 64 pixel rows

// A line as the intake leaves it. Positions are 1-based, -1 for none.
HeliosLine Line(Bytes bytes, int roomLeft, int first, int last, int split = -1) {
  HeliosLine line;
  line.LineBuffer = std::move(bytes);
  line.RoomLeft = roomLeft;
  line.FirstDataPosition = first;
  line.LastDataPosition = last;
  line.SplitPosition = split;
  return line;
}

// Plain single-width text.
HeliosLine Text(const std::string& text) {
  const int n = static_cast<int>(text.size());
  return Line(Bytes(text.begin(), text.end()), HeliosLine::FullRoom - 14 * n, n ? 1 : -1,
              n ? n : -1);
}

struct Printed {
  HeliosLine Content;
  std::uint16_t Status = 0;
};

// Something that must be on the final paper.
struct Mark {
  enum Kind { Glyph, Dot, NoDot } What;
  int Code;  // glyph code for Glyph
  int X, Y;
  int Width = 14;  // glyph width
};

Mark GlyphAt(int code, int x, int y, int width = 14) { return {Mark::Glyph, code, x, y, width}; }
Mark DotAt(int x, int y) { return {Mark::Dot, 0, x, y}; }
Mark NoDotAt(int x, int y) { return {Mark::NoDot, 0, x, y}; }

bool IsBlack(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) == 0; }

// Whether the paper holds glyph `code`'s cell at (x, y), stretched to `width`.
std::string CheckGlyph(const QImage& paper, int code, int x, int y, int width) {
  const QImage& charSet = CharSetImage();
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < width; ++c) {
      const int sx = GlyphCellX(code) + (width == 28 ? c / 2 : c);
      if (IsBlack(paper, x + c, y + r) != IsBlack(charSet, sx, GlyphCellY(code) + r))
        return "glyph " + std::to_string(code) + " differs at " + std::to_string(x + c) + "," +
               std::to_string(y + r);
    }
  }
  return "";
}

std::string CheckMark(const QImage& paper, const Mark& mark) {
  switch (mark.What) {
    case Mark::Glyph:
      return CheckGlyph(paper, mark.Code, mark.X, mark.Y, mark.Width);
    case Mark::Dot:
    case Mark::NoDot:
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          if (IsBlack(paper, mark.X + dx, mark.Y + dy) != (mark.What == Mark::Dot))
            return (mark.What == Mark::Dot ? "no dot at " : "unexpected dot at ") +
                   std::to_string(mark.X) + "," + std::to_string(mark.Y);
  }
  return "";
}

QString GoldenPath(const char* name) {
  return QStringLiteral(HPIL_SOURCE_DIR "/tests/golden/paper_%1.png").arg(QLatin1String(name));
}

// Compares with the golden image; HPIL_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const QImage& paper, const char* name) {
  const QString path = GoldenPath(name);
  if (std::getenv("HPIL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(paper.save(path, "PNG")) << path.toStdString();
    return;
  }
  const QImage golden = QImage(path).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(golden.isNull()) << "missing " << path.toStdString();
  ASSERT_EQ(golden.size(), paper.size()) << name;
  for (int y = 0; y < paper.height(); ++y) {
    for (int x = 0; x < paper.width(); ++x) {
      if (golden.pixel(x, y) != paper.pixel(x, y)) {
        const QString actual =
            QDir::current().filePath(QStringLiteral("paper_%1.actual.png").arg(name));
        paper.save(actual, "PNG");
        FAIL() << name << ": first difference at " << x << "," << y << "; drawn image in "
               << actual.toStdString();
      }
    }
  }
}

// Every pixel is black or white.
bool OnlyBlackAndWhite(const QImage& paper) {
  for (int y = 0; y < paper.height(); ++y)
    for (int x = 0; x < paper.width(); ++x) {
      const int gray = qGray(paper.pixel(x, y));
      if (gray != 0 && gray != 255) return false;
    }
  return true;
}

struct PaperCase {
  const char* Name;  // also the golden image's name; null for none
  std::vector<Printed> Lines;
  int PaperYAfter;
  std::vector<Mark> Marks;
};

std::string Alphabet(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

std::vector<PaperCase> PaperCases() {
  using namespace helios;
  const std::string long60 = Alphabet(60);
  std::vector<PaperCase> cases = {
      {"text", {{Text("ABC")}}, 16, {GlyphAt('A', 0, 0), GlyphAt('B', 14, 0), GlyphAt('C', 28, 0)}},
      {"right_justified",
       {{Text("ABC"), RightJustify}},
       16,
       {GlyphAt('A', 294, 0), GlyphAt('C', 322, 0), NoDotAt(0, 0)}},
      // Right justification gives way to a split mark inside the data.
      {"split_mark",
       {{Line({'A', 'B', 0xC0, 'C', 'D'}, 280, 1, 5, 3), RightJustify}},
       16,
       {GlyphAt('A', 0, 0), GlyphAt('B', 14, 0), GlyphAt('C', 308, 0), GlyphAt('D', 322, 0)}},
      {"centred",
       {{Line({0xC0, 'A', 'B'}, 308, 2, 3, 1)}},
       16,
       {GlyphAt('A', 154, 0), GlyphAt('B', 168, 0)}},
      {"double_width",
       {{Line({0xD4, 'A', 'B'}, 280, 2, 3)}},
       16,
       {GlyphAt('A', 0, 0, 28), GlyphAt('B', 28, 0, 28)}},
      // Column graphics by F1 and by a mode code, ended by F0 and by a skip.
      {"column_graphics",
       {{Line({0xF1, 0x7F, 0x41, 0xF0, 'A', 0xD2, 0x1C, 0xA1, 'B'}, 336 - 4 - 14 - 2 - 14 - 14, 2,
              9)}},
       16,
       {DotAt(0, 0), DotAt(0, 6), DotAt(0, 12), NoDotAt(0, 14), DotAt(2, 0), NoDotAt(2, 2),
        DotAt(2, 12), GlyphAt('A', 4, 0), NoDotAt(18, 2), DotAt(18, 4), DotAt(18, 8),
        GlyphAt('B', 34, 0)}},
      // Three lines fill the paper but the last row; the bar code needs two,
      // so the paper first moves up one row.
      {"bar_code_near_bottom",
       {{Text("A")},
        {Text("B")},
        {Text("C")},
        {Line({'D', 0x80, 0xFF, 0x00, 0xFF, 'A'}, 322, 1, 1)}},
       64,
       {GlyphAt('B', 0, 0), GlyphAt('C', 0, 16), GlyphAt('D', 0, 32), DotAt(14, 32), DotAt(14, 58),
        NoDotAt(14, 60), NoDotAt(16, 32), DotAt(18, 44), DotAt(20, 32), NoDotAt(20, 34),
        DotAt(20, 44), DotAt(20, 46), DotAt(20, 58)}},
      {"long_line",
       {{Text(long60)}},
       16,
       {GlyphAt('A', 0, 0), GlyphAt('Y', 336, 0), GlyphAt('B', 742, 0)}},
      {"paper_full",
       {{Text("A")}, {Text("B")}, {Text("C")}, {Text("D")}, {Text("E")}},
       64,
       {GlyphAt('B', 0, 0), GlyphAt('C', 0, 16), GlyphAt('D', 0, 32), GlyphAt('E', 0, 48)}},
  };
  // Cases without an image of their own.
  const std::vector<PaperCase> more = {
      // Column mode left over in the status word does not reach the next line.
      {nullptr, {{Text("A"), ColumnMode}}, 16, {GlyphAt('A', 0, 0)}},
      // Codes with no drawing meaning are passed over.
      {nullptr,
       {{Line({'A', 0x90, 0x9F, 0xC5, 0xE8, 0xF2, 0xFF, 'B'}, 308, 1, 8)}},
       16,
       {GlyphAt('A', 0, 0), GlyphAt('B', 14, 0)}},
      // Skips of characters (in the current width) and of dot columns.
      {nullptr,
       {{Line({'A', 0xA2, 'B', 0xBC, 'C', 0xD4, 0xA1, 'D'}, 0, 1, 8)}},
       16,
       {GlyphAt('A', 0, 0), GlyphAt('B', 42, 0), GlyphAt('C', 64, 0), GlyphAt('D', 106, 0, 28)}},
      // An empty line leaves a blank strip.
      {nullptr, {{Text("")}, {Text("A")}}, 32, {NoDotAt(0, 6), GlyphAt('A', 0, 16)}},
      // A right-justified line longer than 24 characters starts left of the paper.
      {nullptr,
       {{Text(Alphabet(30)), RightJustify}},
       16,
       {GlyphAt('G', 0, 0), GlyphAt('D', 322, 0)}},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

TEST(PaperRenderer, LinesLandWhereTheyBelong) {
  for (const PaperCase& c : PaperCases()) {
    SCOPED_TRACE(c.Name ? c.Name : "unnamed case");
    PaperRenderer renderer(SmallRows);
    HeliosStatusWord status;
    for (const Printed& p : c.Lines) {
      status.Store(p.Status);
      renderer.PrintLine(p.Content, status);
    }
    EXPECT_EQ(renderer.PaperY(), c.PaperYAfter);
    const QImage& paper = renderer.Paper();
    ASSERT_EQ(paper.size(), QSize(760, 64));
    EXPECT_TRUE(OnlyBlackAndWhite(paper));
    for (const Mark& mark : c.Marks) EXPECT_EQ(CheckMark(paper, mark), "");
    if (c.Name) ExpectGolden(paper, c.Name);
  }
}

// On a paper of a single row the bar code's upper half falls off the top.
TEST(PaperRenderer, BarCodeOnOneRowPaperIsClipped) {
  PaperRenderer renderer(1);
  HeliosStatusWord status;
  renderer.PrintLine(Line({0x80, 0xFF}, 336, -1, -1), status);
  EXPECT_EQ(renderer.PaperY(), 16);
  for (const Mark& mark : {DotAt(0, 0), DotAt(0, 10), NoDotAt(0, 12), NoDotAt(2, 0)})
    EXPECT_EQ(CheckMark(renderer.Paper(), mark), "");
  renderer.PrintLine(Text("A"), status);
  EXPECT_EQ(CheckGlyph(renderer.Paper(), 'A', 0, 0, 14), "");
}

TEST(PaperRenderer, CharacterBytesChooseTheirGlyph) {
  struct Case {
    std::uint8_t Byte;
    bool Raw;
    int Glyph;
  };
  const Case cases[] = {
      {0x01, false, 0x20}, {0x01, true, 0x01},  {0x1F, false, 0x20}, {0x1F, true, 0x1F},
      {0x5E, false, 0x80}, {0x5E, true, 0x5E},  {0x60, false, 0x81}, {0x60, true, 0x60},
      {0x7B, false, 0x82}, {0x7C, false, 0x83}, {0x7D, false, 0x84}, {0x7E, false, 0x85},
      {0x7E, true, 0x7E},  {0x7F, false, 0x86}, {0x7F, true, 0x7F},  {0x41, false, 0x41},
      {0x20, true, 0x20},  {0x5F, false, 0x5F},
  };
  for (const Case& c : cases) {
    PaperRenderer renderer(SmallRows);
    HeliosStatusWord status;
    status.Store(c.Raw ? helios::RawCharSet : 0);
    renderer.PrintLine(Line({c.Byte}, 322, 1, 1), status);
    EXPECT_EQ(CheckGlyph(renderer.Paper(), c.Glyph, 0, 0, 14), "")
        << "byte " << int(c.Byte) << (c.Raw ? " raw" : "");
  }
}

TEST(PaperRenderer, ColumnModeInTheStatusWordFollowsTheLine) {
  struct Case {
    Bytes Buffer;
    std::uint16_t Before;
    bool After;
  };
  const Case cases[] = {
      {{'A'}, helios::ColumnMode, false},
      {{0xF1, 0x7F}, 0, true},
      {{0xD2, 0x7F}, 0, true},
      {{0xF1, 0x7F, 0xF0}, 0, false},
      {{0xF1, 0x7F, 0xB9}, 0, false},
      {{0xD2, 0x7F, 0xA0}, 0, false},
      {{0xF1, 0xD4}, 0, false},
  };
  for (const Case& c : cases) {
    PaperRenderer renderer(SmallRows);
    HeliosStatusWord status;
    status.Store(c.Before | helios::NormalMode);
    renderer.PrintLine(Line(c.Buffer, 336, 1, 1), status);
    EXPECT_EQ(status.Has(helios::ColumnMode), c.After) << c.Buffer.size() << " bytes";
    EXPECT_TRUE(status.Has(helios::NormalMode));
  }
}

class RecordingCopy : public PaperLineCopy {
 public:
  bool Running() const override { return Running_; }
  void BeforeLine() override { ++Before; }
  void CopyLine(const QImage& paper, int paperY, int width, int rows) override {
    Copies.push_back({paperY, width, rows, paper.size()});
  }
  struct Copy {
    int PaperY, Width, Rows;
    QSize PaperSize;
  };
  bool Running_ = true;
  int Before = 0;
  std::vector<Copy> Copies;
};

TEST(PaperRenderer, RunningCopyGetsEveryLineWithItsDrawnWidth) {
  PaperRenderer renderer(SmallRows);
  RecordingCopy copy;
  renderer.SetLineCopy(&copy);
  HeliosStatusWord status;
  renderer.PrintLine(Text("ABC"), status);
  status.Store(helios::RightJustify);
  renderer.PrintLine(Text("ABC"), status);
  status.Store(0);
  renderer.PrintLine(Text(Alphabet(60)), status);
  renderer.PrintLine(Line({0x80, 0xFF, 0x00}, 336, -1, -1), status);
  ASSERT_EQ(copy.Copies.size(), 4u);
  EXPECT_EQ(copy.Before, 4);
  struct Expected {
    int PaperY, Width, Rows;
  };
  const Expected expected[] = {{0, 42, 16}, {16, 336, 16}, {32, 760, 16}, {32, 4, 32}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(copy.Copies[i].PaperY, expected[i].PaperY) << i;
    EXPECT_EQ(copy.Copies[i].Width, expected[i].Width) << i;
    EXPECT_EQ(copy.Copies[i].Rows, expected[i].Rows) << i;
  }

  copy.Running_ = false;
  renderer.PrintLine(Text("A"), status);
  EXPECT_EQ(copy.Copies.size(), 4u);
  EXPECT_EQ(copy.Before, 4);
}

// The window is told which row to keep in view and which part of the paper
// to show again: the line's rows, or the whole paper once it moved up.
TEST(PaperRenderer, ReportsTheRowToShowAndThePartChanged) {
  PaperRenderer renderer(SmallRows);
  std::vector<std::pair<int, int>> calls;
  std::vector<QRect> changed;
  renderer.KeepInView = [&](int paperY, int margin) { calls.emplace_back(paperY, margin); };
  renderer.PaperChanged = [&](const QRect& rect) { changed.push_back(rect); };
  HeliosStatusWord status;
  renderer.PrintLine(Text("A"), status);
  renderer.PrintLine(Line({0x80, 0xFF}, 336, -1, -1), status);
  renderer.PrintLine(Text("B"), status);
  renderer.PrintLine(Text("C"), status);
  renderer.PrintLine(Line({0x80, 0xFF}, 336, -1, -1), status);
  const std::vector<std::pair<int, int>> expected = {{0, 20},  {16, 20}, {32, 16},
                                                     {48, 20}, {48, 20}, {48, 20},
                                                     {48, 16}};
  EXPECT_EQ(calls, expected);
  const QRect whole(0, 0, 760, 64);
  const std::vector<QRect> expectedChanges = {QRect(0, 0, 760, 16), QRect(0, 16, 760, 32),
                                              QRect(0, 48, 760, 16), whole, whole};
  EXPECT_EQ(changed, expectedChanges);
}

TEST(PaperRenderer, ScrollPositionShowingTheRow) {
  struct Case {
    int Position, View, PaperY, Margin, Expected;
  };
  const Case cases[] = {
      {100, 497, 40, 20, 40},  // row above the view
      {0, 497, 480, 20, 3},    // row below the view
      {0, 497, 400, 20, 0},    // row in view
      {0, 497, 480, 4, 0},    {100, 497, 100, 20, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PaperRenderer::ScrollPositionShowing(c.Position, c.View, c.PaperY, c.Margin),
              c.Expected)
        << c.Position << " " << c.PaperY;
}

TEST(PaperRenderer, RowCountsAreKeptSane) {
  struct Case {
    std::int64_t Rows;
    int Expected;
  };
  const Case cases[] = {{128, 128}, {1, 1},       {64, 64},       {0, 128},
                        {-5, 128},  {4096, 4096}, {100000, 4096}, {std::int64_t{1} << 40, 4096}};
  for (const Case& c : cases) EXPECT_EQ(PaperRenderer::ValidRows(c.Rows), c.Expected) << c.Rows;
}

TEST(PaperRenderer, ClearPaperAndNewRowCountGiveBlankPaperAtTheTop) {
  PaperRenderer renderer(SmallRows);
  HeliosStatusWord status;
  renderer.PrintLine(Text("ABC"), status);
  renderer.ClearPaper();
  EXPECT_EQ(renderer.PaperY(), 0);
  QImage white(760, 64, QImage::Format_Grayscale8);
  white.fill(255);
  EXPECT_EQ(renderer.Paper(), white);

  renderer.PrintLine(Text("ABC"), status);
  renderer.SetRows(2);
  EXPECT_EQ(renderer.Rows(), 2);
  EXPECT_EQ(renderer.PaperY(), 0);
  EXPECT_EQ(renderer.Paper(), white.copy(0, 0, 760, 32));
}


// A paper that keeps moving up shows the same pixels as one that printed
// only its last lines, however often its rows have moved in memory.
TEST(PaperRenderer, FullPaperKeepsMovingUpWithTheSamePixels) {
  for (int rows : {1, 4, 7}) {
    SCOPED_TRACE(rows);
    PaperRenderer moving(rows);
    HeliosStatusWord status;
    std::vector<HeliosLine> lines;
    for (int i = 0; i < 50; ++i) {
      lines.push_back(i % 7 == 3 ? Line({'B', 0x80, 0xA5, 0x3C}, 322, 1, 1)
                                 : Text("LINE " + std::to_string(i)));
      moving.PrintLine(lines.back(), status);
    }
    // The same lines on a paper long enough never to move.
    PaperRenderer reference(rows + 100);
    for (const HeliosLine& line : lines) reference.PrintLine(line, status);
    EXPECT_EQ(moving.Paper(),
              reference.Paper().copy(0, reference.PaperY() - moving.PaperY(), 760, rows * 16));
  }
}

// Double width set by its escape sequence, through the intake onto the
// paper: the text is drawn as wide as its room is charged, on its own line
// and the next, and a centred double-width line sits in the middle.
TEST(PaperRenderer, DoubleWidthByEscapeIsDrawnAsCharged) {
  class PaperWindow : public HeliosWindowSeam {
   public:
    PaperRenderer Renderer{SmallRows};
    void ShowPrinterWindow() override {}
    void ClosePrinterWindow() override {}
    bool WindowExists() const override { return true; }
    void PrintLine(const HeliosLine& line, HeliosStatusWord& status) override {
      Renderer.PrintLine(line, status);
    }
  } window;
  HeliosState state;
  state.Status.Store(helios::AfterReset);
  LineIntake intake(state, &window);
  const std::string bytes = "A\x1B&k1SBC\rDE\r\x1B&l2JFG\r\x1B&k0SH\x1B&l1J\r";
  for (char b : bytes) intake.PutByte(static_cast<std::uint8_t>(b));
  const QImage& paper = window.Renderer.Paper();
  EXPECT_EQ(window.Renderer.PaperY(), 64);
  for (const Mark& mark : {GlyphAt('A', 0, 0), GlyphAt('B', 14, 0, 28), GlyphAt('C', 42, 0, 28),
                           GlyphAt('D', 0, 16, 28), GlyphAt('E', 28, 16, 28),
                           GlyphAt('F', 140, 32, 28), GlyphAt('G', 168, 32, 28),
                           GlyphAt('H', 322, 48)})
    EXPECT_EQ(CheckMark(paper, mark), "");
  ExpectGolden(paper, "double_width_escape");
}

}  // namespace
}  // namespace hpil
