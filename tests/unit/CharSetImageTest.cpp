// The character-set image against the glyph dot table.
#include <gtest/gtest.h>

#include "HeliosGlyphs.h"
#include "printer/CharSetImage.h"

namespace hpil {
namespace {

// The first test proves every pixel is 0 or 255, so gray 0 is the only black.
bool Black(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) == 0; }

TEST(CharSetImage, EveryPixelFollowsTheDotTable) {
  const QImage image = BuildCharSetImage();
  // 224 x 144 is 16 cells of 14 pixels across and 9 rows of 16 pixels, one cell per glyph.
  ASSERT_EQ(image.size(), QSize(224, 144));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int gray = qGray(image.pixel(x, y));
      ASSERT_TRUE(gray == 0 || gray == 255) << x << "," << y;
      // Each dot is 2 x 2 pixels, so a cell holds 7 dot columns and 8 dot rows. Worked: pixel (30,
      // 40) is glyph 2 * 16 + 2 = 34, dot column (30 % 14) / 2 = 1, dot row (40 % 16) / 2 = 4.
      const int glyph = (y / 16) * 16 + x / 14;
      const int column = (x % 14) / 2;
      const int row = (y % 16) / 2;
      // Dot column 6 is never in the table, so it stays white as the gap between glyphs; bit `row`
      // of the column gives the dot.
      const bool dot = column < 6 && (HeliosGlyphColumns[glyph][column] >> row & 1) != 0;
      ASSERT_EQ(gray == 0, dot) << "glyph " << glyph << " pixel " << x << "," << y;
    }
  }
}

TEST(CharSetImage, SingleDotSourceIsSolid) {
  const QImage& image = CharSetImage();
  // charset::DotX and DotY name a 2 x 2 spot that must be fully black.
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx)
      EXPECT_TRUE(Black(image, charset::DotX + dx, charset::DotY + dy));
}

// Glyphs drawn by hand, dot row by dot row, to pin the orientation: the left
// dot column first, the top dot row in bit 0, bit 7 a descender.
TEST(CharSetImage, GlyphsStandUprightWithDescenders) {
  struct Case {
    int Glyph;
    const char* Rows[8];
  };
  // clang-format off
  const Case cases[] = {
      {0x41, {".###...",
              "#...#..",
              "#...#..",
              "#####..",
              "#...#..",
              "#...#..",
              "#...#..",
              "......."}},
      {0x67, {".......",
              ".......",
              ".###...",
              "#...#..",
              "#...#..",
              ".####..",
              "....#..",
              ".###..."}},
      {0x00, {".......",
              "..#....",
              ".###...",
              "#####..",
              ".###...",
              "..#....",
              ".......",
              "......."}},
  };
  // clang-format on
  const QImage& image = CharSetImage();
  for (const Case& c : cases) {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 7; ++column) {
        // Each '#' must be a whole black 2 x 2 block at the cell's corner plus twice the dot
        // column and row, and each '.' a white one.
        const bool expected = c.Rows[row][column] == '#';
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            EXPECT_EQ(Black(image, GlyphCellX(c.Glyph) + 2 * column + dx,
                            GlyphCellY(c.Glyph) + 2 * row + dy),
                      expected)
                << "glyph " << c.Glyph << " dot " << column << "," << row;
      }
    }
  }
}

}  // namespace
}  // namespace hpil
