// The thermal printer's character-set image: 16 x 9 cells of 14 x 16 pixels,
// black glyphs drawn with 2 x 2 pixel dots on white, built from the glyph dot
// table compiled into the program.
#pragma once

#include <QImage>

namespace hpil {

namespace charset {
constexpr int CellWidth = 14;
constexpr int CellHeight = 16;
constexpr int CellsPerRow = 16;
constexpr int CellRows = 9;
constexpr int ImageWidth = CellWidth * CellsPerRow;    // 224
constexpr int ImageHeight = CellHeight * CellRows;     // 144
constexpr int GlyphCount = CellsPerRow * CellRows;     // 144
constexpr int DotSize = 2;
// Top-left pixel of the solid 2 x 2 block used for every single dot.
constexpr int DotX = 0;
constexpr int DotY = 6;
// Pixel values of the 8-bit grey image.
constexpr uchar Black = 0;
constexpr uchar White = 255;
}  // namespace charset

// A new image (8-bit grey, only Black and White pixels).
QImage BuildCharSetImage();
// The image built once for the program; safe to call from any thread.
const QImage& CharSetImage();

// Top-left corner of glyph g's cell.
inline int GlyphCellX(int g) { return (g % charset::CellsPerRow) * charset::CellWidth; }
inline int GlyphCellY(int g) { return (g / charset::CellsPerRow) * charset::CellHeight; }

}  // namespace hpil
