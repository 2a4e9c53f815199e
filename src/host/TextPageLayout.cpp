#include "host/TextPageLayout.h"

#include <cmath>

namespace hpil {

TextPageLayout::TextPageLayout(TextPageSurface& surface, const TextPageMetrics& metrics)
    : Surface_(surface), Metrics_(metrics) {
  if (!(Metrics_.LineHeight > 0)) Metrics_.LineHeight = 1;
  if (!(Metrics_.AverageCharWidth > 0)) Metrics_.AverageCharWidth = 1;
}

char32_t TextPageLayout::CharFor(std::uint8_t byte) {
  // 0x80..0x9F of Windows-1252; 0 where the code page assigns nothing.
  static const char32_t high[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (byte < 0x20 || byte == 0x7F) return 0;
  if (byte >= 0x80 && byte < 0xA0) return high[byte - 0x80];
  return byte;
}

void TextPageLayout::NewPage() {
  Surface_.NewPage();
  X_ = 0;
  Top_ = 0;
}

void TextPageLayout::NewLine() {
  X_ = 0;
  Top_ += Metrics_.LineHeight;
  if (Top_ + 2 * Metrics_.LineHeight > Metrics_.PageHeight) NewPage();
}

void TextPageLayout::Put(std::uint8_t byte) {
  switch (byte) {
    case 10:
      NewLine();
      return;
    case 12:
      NewPage();
      return;
    case 13:
      return;
    case 9: {
      const double tab = 8 * Metrics_.AverageCharWidth;
      // A small tolerance keeps a position exactly on a stop from being
      // pushed a whole stop on by rounding.
      X_ = (std::floor(X_ / tab + 1e-9) + 1) * tab;
      return;
    }
    default:
      break;
  }
  const char32_t ch = CharFor(byte);
  if (ch == 0) return;
  const double width = Surface_.CharWidth(ch);
  // A character that fits nowhere is drawn at the line start all the same.
  if (X_ > 0 && X_ + width > Metrics_.PageWidth) NewLine();
  Surface_.DrawChar(ch, X_, Top_);
  X_ += width;
}

}  // namespace hpil
