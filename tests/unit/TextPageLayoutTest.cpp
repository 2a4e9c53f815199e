// Where the text printer's characters land on the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/TextPageLayout.h"

namespace hpil {
namespace {

// Every character 10 wide except 'W' (20) and 'i' (5); lines 12 high.
class RecordingSurface : public TextPageSurface {
 public:
  // One drawn character: the page it fell on, and the left edge and top of its cell.
  struct Mark {
    int Page;
    char32_t Ch;
    double X;
    double Top;
    bool operator==(const Mark&) const = default;
  };
  // Fixed widths make the expected positions easy to work out: for example, "ii" ends at 10 and
  // "AW" ends at 30.
  double CharWidth(char32_t ch) override { return ch == U'W' ? 20 : ch == U'i' ? 5 : 10; }
  // Stamps each character with the page count at the moment it is drawn, so a character after
  // NewPage carries the next page number.
  void DrawChar(char32_t ch, double x, double top) override { Marks.push_back({Page, ch, x, top}); }
  void NewPage() override { ++Page; }

  // Counts from 1, so a run that never calls NewPage ends with 1 page.
  int Page = 1;
  std::vector<Mark> Marks;
};

// Lets gtest print marks when a comparison fails; the character is narrowed to char, so it reads
// right only for ASCII.
std::ostream& operator<<(std::ostream& out, const RecordingSurface::Mark& m) {
  return out << "{page " << m.Page << " '" << static_cast<char>(m.Ch) << "' x " << m.X << " top "
             << m.Top << "}";
}

// One table row: the bytes fed to the layout, every mark they must produce in order, and the final
// page count.
struct LayoutCase {
  const char* Name;
  std::string Bytes;
  std::vector<RecordingSurface::Mark> Marks;
  int Pages;
};

class TextPageLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TextPageLayoutTable, CharactersLandWhereTheRulesSay) {
  const LayoutCase& c = GetParam();
  RecordingSurface surface;
  // 100 wide: ten average characters; 60 high: five lines of 12.
  TextPageLayout layout(surface, {100, 60, 12, 10});
  // The cast keeps bytes above 0x7F from reaching Put as negative values when char is signed.
  for (char b : c.Bytes) layout.Put(static_cast<std::uint8_t>(b));
  EXPECT_EQ(surface.Marks, c.Marks);
  EXPECT_EQ(surface.Page, c.Pages);
}

// Tab stops fall every 8 average widths (80): "ii\tA" moves from 10 to 80. In "AAAAAAAAAW", W
// would end at 90 + 20 = 110 > 100, so it wraps. A tenth A ends at exactly 100 and stays on the
// line.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextPageLayoutTable,
    ::testing::Values(
        LayoutCase{"CrLf", "AB\r\nC", {{1, 'A', 0, 0}, {1, 'B', 10, 0}, {1, 'C', 0, 12}}, 1},
        LayoutCase{"CrAloneDoesNothing", "AB\rC", {{1, 'A', 0, 0}, {1, 'B', 10, 0}, {1, 'C', 20, 0}}, 1},
        LayoutCase{"LfAloneStartsAtTheLeft", "AB\nC", {{1, 'A', 0, 0}, {1, 'B', 10, 0}, {1, 'C', 0, 12}}, 1},
        LayoutCase{"FormFeedStartsANewPage", "A\fB", {{1, 'A', 0, 0}, {2, 'B', 0, 0}}, 2},
        // The second tab stop (160) lies past the edge: B wraps.
        LayoutCase{"TabToTheNextEighthAverageWidth", "\tA\tB", {{1, 'A', 80, 0}, {1, 'B', 0, 12}}, 1},
        LayoutCase{"TabFromMidStop", "ii\tA", {{1, 'i', 0, 0}, {1, 'i', 5, 0}, {1, 'A', 80, 0}}, 1},
        LayoutCase{"WrapBeforeTheRightEdge",
                   "AAAAAAAAAW",
                   {{1, 'A', 0, 0}, {1, 'A', 10, 0}, {1, 'A', 20, 0}, {1, 'A', 30, 0},
                    {1, 'A', 40, 0}, {1, 'A', 50, 0}, {1, 'A', 60, 0}, {1, 'A', 70, 0},
                    {1, 'A', 80, 0}, {1, 'W', 0, 12}},
                   1},
        LayoutCase{"ExactFitStaysOnTheLine",
                   "AAAAAAAAAA",
                   {{1, 'A', 0, 0}, {1, 'A', 10, 0}, {1, 'A', 20, 0}, {1, 'A', 30, 0},
                    {1, 'A', 40, 0}, {1, 'A', 50, 0}, {1, 'A', 60, 0}, {1, 'A', 70, 0},
                    {1, 'A', 80, 0}, {1, 'A', 90, 0}},
                   1},
        // Lines at 0, 12, 24, 36 keep two line heights (24) above the
        // bottom (60); one at 48 would not.
        LayoutCase{"NewPageWithinTwoLineHeightsOfTheBottom",
                   "1\n2\n3\n4\n5",
                   {{1, '1', 0, 0}, {1, '2', 0, 12}, {1, '3', 0, 24}, {1, '4', 0, 36}, {2, '5', 0, 0}},
                   2},
        LayoutCase{"ControlCodesPrintNothing", "A\x01\x1b\x7f" "B", {{1, 'A', 0, 0}, {1, 'B', 10, 0}}, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

// A byte with no character maps to 0: both the unassigned 0x81 and the control code 0x07 do.
TEST(TextPageLayout, BytesPrintAsWindows1252) {
  EXPECT_EQ(TextPageLayout::CharFor(0x41), U'A');
  EXPECT_EQ(TextPageLayout::CharFor(0x80), U'\u20AC');
  EXPECT_EQ(TextPageLayout::CharFor(0x9F), U'\u0178');
  EXPECT_EQ(TextPageLayout::CharFor(0xE9), U'\u00E9');
  EXPECT_EQ(TextPageLayout::CharFor(0x81), 0u) << "unassigned";
  EXPECT_EQ(TextPageLayout::CharFor(0x07), 0u);
}

}  // namespace
}  // namespace hpil
