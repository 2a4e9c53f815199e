/*
 * Renders every glyph of the compiled dot table into one grey image, each set bit becoming a black
 * 2 x 2 block in that glyph's cell; CharSetImage builds it once and keeps it in a function-local
 * static.
 */
#include "printer/CharSetImage.h"

#include "HeliosGlyphs.h"

namespace hpil {

static_assert(HeliosGlyphCount == charset::GlyphCount);

QImage BuildCharSetImage() {
  using namespace charset;
  QImage image(ImageWidth, ImageHeight, QImage::Format_Grayscale8);
  image.fill(White);
  for (int g = 0; g < GlyphCount; ++g) {
    for (int c = 0; c < HeliosGlyphColumnCount; ++c) {
      const std::uint8_t column = HeliosGlyphColumns[g][c];
      for (int r = 0; r < 8; ++r) {
        // Bit r is dot row r, top first: glyph 17, column 2, row 3 fills the block starting at (14
        // + 4, 16 + 6) = (18, 22).
        if ((column & (1u << r)) == 0) continue;
        const int x = GlyphCellX(g) + DotSize * c;
        const int y = GlyphCellY(g) + DotSize * r;
        for (int dy = 0; dy < DotSize; ++dy) {
          uchar* line = image.scanLine(y + dy);
          for (int dx = 0; dx < DotSize; ++dx) line[x + dx] = Black;
        }
      }
    }
  }
  return image;
}

const QImage& CharSetImage() {
  static const QImage image = BuildCharSetImage();
  return image;
}

}  // namespace hpil
