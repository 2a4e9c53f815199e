/*
 * Draws finished print lines onto an 8-bit grey paper image and moves the paper up as it fills.
 * PrintLine passes each byte of the line buffer to DrawByte, which either draws a glyph from the
 * character-set image or 2 x 2 dots, or changes the pen (width, column mode, bar code, skips). The
 * paper is a QImage view into a taller store. ScrollUp slides the view's first row Top_ and copies
 * rows back only at the store's end, so UpdateView must follow every change to Top_ or Storage_.
 * After drawing, PaperChanged gets the changed area, and while a job runs the line is copied to
 * the system printer.
 */
#include "printer/PaperRenderer.h"

#include <algorithm>
#include <cstring>

#include "printer/CharSetImage.h"
#include "printer/HeliosLine.h"
#include "printer/HeliosStatus.h"

namespace hpil {

namespace {
constexpr int NarrowCharacter = 14;
constexpr int WideCharacter = 28;
constexpr int BarCodeHeight = 32;  // pixel rows a bar-code line takes
constexpr int ViewMargin = 20;
constexpr int BarCodeViewMargin = 16;
}  // namespace

// The raw set keeps only the low seven bits. Otherwise, for example, 0x0A gives the blank glyph
// 0x20, 0x5E gives 0x80, 0x7B gives 0x82 and 0x7F gives 0x86.
int GlyphForCharacter(std::uint8_t value, bool rawCharSet) {
  if (rawCharSet) return value & 0x7F;
  if (value < 0x20) return 0x20;
  if (value == 0x5E) return 0x80;
  if (value == 0x60) return 0x81;
  if (value >= 0x7B && value <= 0x7F) return value + 7;
  return value;
}

int PaperRenderer::ValidRows(std::int64_t rows) {
  if (rows <= 0) return DefaultRows;
  return static_cast<int>(std::min<std::int64_t>(rows, MaxRows));
}

// A row above the view becomes its top row; a row whose margin falls below the view is brought up
// to the bottom edge. For example, position 0, view 300, paperY 400 and margin 20 give 120.
int PaperRenderer::ScrollPositionShowing(int position, int viewHeight, int paperY, int margin) {
  if (position > paperY) return paperY;
  if (position + viewHeight < paperY + margin) return paperY + margin - viewHeight;
  return position;
}

PaperRenderer::PaperRenderer(int rows) { SetRows(rows); }

void PaperRenderer::SetRows(int rows) {
  Rows_ = ValidRows(rows);
  // Room to move the paper up by as many rows again (at most 8192) before
  // the rows have to be copied back.
  StorageRows_ = PaperHeight() + std::min(PaperHeight(), 8192);
  // The QImage wraps this buffer without owning it, so reassigning the store leaves the old view
  // pointing at freed memory until UpdateView runs.
  Storage_.assign(static_cast<std::size_t>(StorageRows_) * PaperWidth, charset::White);
  // Reset before UpdateView, since an old Top_ could lie past the end of a smaller new store.
  Top_ = 0;
  UpdateView();
  ClearPaper();
}

void PaperRenderer::UpdateView() {
  // One byte per grey pixel, so bytes per line equal PaperWidth.
  Paper_ = QImage(Storage_.data() + static_cast<std::size_t>(Top_) * PaperWidth, PaperWidth,
                  PaperHeight(), PaperWidth, QImage::Format_Grayscale8);
}

void PaperRenderer::ClearPaper() {
  PaperY_ = 0;
  Top_ = 0;
  UpdateView();
  FillWhite(0, PaperHeight());
}

void PaperRenderer::FillWhite(int fromRow, int toRow) {
  fromRow = std::max(fromRow, 0);
  toRow = std::min(toRow, PaperHeight());
  if (fromRow < toRow)
    std::memset(Row(fromRow), charset::White, static_cast<std::size_t>(toRow - fromRow) * PaperWidth);
}

void PaperRenderer::ScrollUp(int rows) {
  if (rows <= 0) return;
  const int height = PaperHeight();
  // The whole paper goes up, so nothing stays to move: whitening it is enough and Top_ stays.
  if (rows >= height) {
    FillWhite(0, height);
    return;
  }
  // With 128 rows (2048 pixels) the store holds 4096, so Top_ can slide 2048 rows before any copy.
  if (Top_ + rows + height <= StorageRows_) {
    Top_ += rows;
  } else {
    // The end of the store: the rows that stay go back to its start.
    std::memmove(Storage_.data(), Row(rows), static_cast<std::size_t>(height - rows) * PaperWidth);
    Top_ = 0;
  }
  UpdateView();
  // The rows uncovered at the bottom still hold whatever was there from earlier use of the store.
  FillWhite(height - rows, height);
}

void PaperRenderer::DrawGlyph(int glyph, std::int64_t penX, int y, int width) {
  // Checked in 64 bits before the cast, so a pen far off the line is not truncated into range.
  if (penX <= -width || penX >= PaperWidth) return;
  const int x = static_cast<int>(penX);
  const QImage& charSet = CharSetImage();
  const int cellX = GlyphCellX(glyph);
  const int cellY = GlyphCellY(glyph);
  // From and to clip the cell to the paper's columns, for example from 5 when x is -5.
  const int from = std::max(0, -x);
  const int to = std::min(width, PaperWidth - x);
  if (from >= to) return;
  const bool stretch = width == WideCharacter;
  for (int r = 0; r < charset::CellHeight; ++r) {
    const int py = y + r;
    if (py < 0 || py >= PaperHeight()) continue;
    const uchar* source = charSet.constScanLine(cellY + r) + cellX;
    uchar* target = Row(py) + x;
    // A wide cell reads each source column twice (c / 2), so 28 pixels show the 14 of the glyph.
    for (int c = from; c < to; ++c) target[c] = source[stretch ? c / 2 : c];
  }
}

void PaperRenderer::DrawDot(std::int64_t penX, int y) {
  if (penX <= -charset::DotSize || penX >= PaperWidth) return;
  const int x = static_cast<int>(penX);
  for (int dy = 0; dy < charset::DotSize; ++dy) {
    const int py = y + dy;
    if (py < 0 || py >= PaperHeight()) continue;
    uchar* line = Row(py);
    for (int dx = 0; dx < charset::DotSize; ++dx) {
      const int px = x + dx;
      if (px >= 0 && px < PaperWidth) line[px] = charset::Black;
    }
  }
}

void PaperRenderer::CallKeepInView(int margin) {
  if (KeepInView) KeepInView(PaperY_, margin);
}

std::int64_t PaperRenderer::StartPosition(const HeliosLine& line,
                                          const HeliosStatusWord& status) {
  // Right justified, centred around a split mark outside the data, or from
  // the left edge.
  if (line.SplitPosition < 0) return status.Has(helios::RightJustify) ? line.RoomLeft : 0;
  if (line.SplitPosition < line.FirstDataPosition || line.SplitPosition > line.LastDataPosition)
    return line.RoomLeft / 2;
  return 0;
}

void PaperRenderer::DrawByte(std::uint8_t v, std::int64_t position, const HeliosLine& line,
                             HeliosStatusWord& status, Pen& pen) {
  using namespace linecode;
  auto setColumnMode = [&](bool on) {
    pen.ColumnMode = on;
    if (on)
      status.Set(helios::ColumnMode);
    else
      status.Clear(helios::ColumnMode);
  };
  if (pen.BarCode) {
    // Bits 0 to 6 are drawn twice, 14 rows apart, so a bar code byte fills two print rows.
    for (int k = 0; k < 7; ++k) {
      if (v & (1u << k)) {
        DrawDot(pen.X, PaperY_ + 2 * k);
        DrawDot(pen.X, PaperY_ + 14 + 2 * k);
      }
    }
    pen.X += charset::DotSize;
  } else if (v < BarCodeFirst) {
    if (pen.ColumnMode) {
      for (int k = 0; k < 7; ++k)
        if (v & (1u << k)) DrawDot(pen.X, PaperY_ + 2 * k);
      pen.X += charset::DotSize;
    } else {
      DrawGlyph(GlyphForCharacter(v, pen.RawCharSet), pen.X, PaperY_, pen.CharacterWidth);
      pen.X += pen.CharacterWidth;
    }
  } else if (v <= BarCodeLast) {
    pen.BarCode = true;
    // A bar code needs 32 rows. At PaperY 2032 on a 2048-row paper, d is 16: the paper goes up 16
    // and PaperY becomes 2016; when d is 0, ScrollUp does nothing.
    if (PaperY_ + BarCodeHeight >= PaperHeight()) {
      const int d = PaperY_ + BarCodeHeight - PaperHeight();
      ScrollUp(d);
      PaperY_ -= d;
      pen.PaperMoved = pen.PaperMoved || d > 0;
    }
  } else if (v >= SkipCharacters && v <= SkipCharactersLast) {
    setColumnMode(false);
    pen.X += (v - SkipCharacters) * pen.CharacterWidth;
  } else if (v >= SkipColumns && v <= SkipColumnsLast) {
    setColumnMode(false);
    pen.X += (v - SkipColumns) * charset::DotSize;
  } else if (v == SplitMark) {
    // A split mark inside the data adds the free room here, which matches StartPosition returning
    // 0 for this case.
    if (line.FirstDataPosition <= position && position <= line.LastDataPosition)
      pen.X += line.RoomLeft;
  } else if (v >= ModesFirst && v <= ModesLast) {
    // Bit 0x02 switches column mode and bit 0x04 selects double-wide characters.
    setColumnMode((v & 0x02) != 0);
    pen.CharacterWidth = (v & 0x04) ? WideCharacter : NarrowCharacter;
  } else if (v == ColumnModeOff) {
    setColumnMode(false);
  } else if (v == ColumnModeOn) {
    setColumnMode(true);
  }
}

void PaperRenderer::PrintLine(const HeliosLine& line, HeliosStatusWord& status) {
  Pen pen;
  // Paper full: the last row becomes the blank row printed on.
  if (PaperY_ >= PaperHeight()) {
    // The last row is reused after scrolling, so the line lands on blank paper at the bottom.
    PaperY_ = PaperHeight() - RowHeight;
    ScrollUp(RowHeight);
    pen.PaperMoved = true;
  }
  CallKeepInView(ViewMargin);
  const bool copying = LineCopy_ && LineCopy_->Running();
  if (copying) LineCopy_->BeforeLine();

  pen.X = StartPosition(line, status);
  pen.RawCharSet = status.Has(helios::RawCharSet);
  status.Clear(helios::ColumnMode);
  const auto& buffer = line.LineBuffer;
  for (std::size_t index = 0; index < buffer.size(); ++index)
    DrawByte(buffer[index], static_cast<std::int64_t>(index) + 1, line, status, pen);

  const int rows = pen.BarCode ? BarCodeHeight : RowHeight;
  if (PaperChanged)
    PaperChanged(pen.PaperMoved ? Paper_.rect()
                                : QRect(0, PaperY_, PaperWidth, rows) & Paper_.rect());
  if (copying) {
    // The pen may run past either edge; the copy takes only columns on the paper.
    const int width = static_cast<int>(std::clamp<std::int64_t>(pen.X, 0, PaperWidth));
    LineCopy_->CopyLine(Paper_, PaperY_, width, rows);
  }
  PaperY_ += RowHeight;
  // A bar code takes a second row, and the view is kept on it with the smaller margin before
  // PaperY moves past it.
  if (pen.BarCode) {
    CallKeepInView(BarCodeViewMargin);
    PaperY_ += RowHeight;
  }
}

}  // namespace hpil
