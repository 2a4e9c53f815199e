// The thermal printer's paper: an image 760 pixels wide and Rows x 16 high,
// white where nothing is printed, and the renderer that draws each finished
// print line onto it as 2 x 2 pixel dots. Plain code over a QImage; the
// window shows the image and keeps the print position in view through the
// hooks below. Used on the window thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

namespace hpil {

struct HeliosLine;
class HeliosStatusWord;

// Receives a copy of every printed line while a system-printer job runs.
class PaperLineCopy {
 public:
  virtual ~PaperLineCopy() = default;
  virtual bool Running() const = 0;
  // Before a line is drawn: start a new page when one more row does not fit.
  virtual void BeforeLine() = 0;
  // After a line is drawn: paper rows paperY to paperY + rows - 1 (rows is 16,
  // or 32 for a bar code), pixel columns 0 to width - 1. On a paper of a
  // single row a bar code starts above the paper (paperY < 0); rows outside
  // the paper are blank.
  virtual void CopyLine(const QImage& paper, int paperY, int width, int rows) = 0;
};

class PaperRenderer {
 public:
  static constexpr int PaperWidth = 760;
  static constexpr int RowHeight = 16;  // pixels per print row
  static constexpr int DefaultRows = 128;
  // The largest paper kept in memory (65536 pixel rows).
  static constexpr int MaxRows = 4096;

  // A row count as read from the settings or typed: 0 or less gives the
  // default, more than MaxRows gives MaxRows.
  static int ValidRows(std::int64_t rows);

  // The scroll position that shows paper row paperY with `margin` pixels
  // below it, from the current position and the height of the view (the
  // caller's scroll bar limits it to its range).
  static int ScrollPositionShowing(int position, int viewHeight, int paperY, int margin);

  explicit PaperRenderer(int rows = DefaultRows);

  int Rows() const { return Rows_; }
  int PaperHeight() const { return Rows_ * RowHeight; }
  // A new white paper of the given row count (see ValidRows); PaperY 0.
  void SetRows(int rows);

  // 8-bit grey, pixels 0 (black) and 255 (white). A view of the paper as it
  // is now, valid until the next change; copy() it to keep it.
  const QImage& Paper() const { return Paper_; }
  // The pixel row where the next line is drawn.
  int PaperY() const { return PaperY_; }

  // PaperY 0 and the whole paper white (the caller scrolls to the top).
  void ClearPaper();

  // Draws a finished line at PaperY and moves the paper on. Clears and sets
  // ColumnMode in the status word as it goes; the caller resets the line.
  void PrintLine(const HeliosLine& line, HeliosStatusWord& status);

  // Called to keep PaperY in view with a margin (pixels below it).
  std::function<void(int paperY, int margin)> KeepInView;
  // Called after a line has been drawn, with the part of the paper it
  // changed (all of it when the paper moved up), to show it.
  std::function<void(const QRect& changed)> PaperChanged;
  // The system-printer copy; null when there is none.
  void SetLineCopy(PaperLineCopy* copy) { LineCopy_ = copy; }

 private:
  // Where the pen stands on the line being drawn and what its codes set.
  struct Pen {
    std::int64_t X = 0;  // 64 bits, so that no line can overflow the pen
    int CharacterWidth = 14;  // 28 when double wide
    bool ColumnMode = false;
    bool BarCode = false;
    bool RawCharSet = false;
    bool PaperMoved = false;  // more of the paper than the line's rows changed
  };
  static std::int64_t StartPosition(const HeliosLine& line, const HeliosStatusWord& status);
  // Draws one byte of the encoded line (1-based position) and moves the pen.
  void DrawByte(std::uint8_t v, std::int64_t position, const HeliosLine& line,
                HeliosStatusWord& status, Pen& pen);
  void ScrollUp(int rows);
  void FillWhite(int fromRow, int toRow);
  uchar* Row(int y) { return Storage_.data() + static_cast<std::size_t>(Top_ + y) * PaperWidth; }
  void UpdateView();
  void DrawGlyph(int glyph, std::int64_t x, int y, int width);
  void DrawDot(std::int64_t x, int y);
  void CallKeepInView(int margin);

  int Rows_ = DefaultRows;
  int PaperY_ = 0;
  // The paper is a window of PaperHeight() rows into a taller store that
  // starts at row Top_: moving the paper up moves the window, and only when
  // it reaches the end of the store are the rows copied back to its start.
  // So a line on a full paper costs a few rows, not the whole image.
  std::vector<uchar> Storage_;
  int StorageRows_ = 0;
  int Top_ = 0;
  QImage Paper_;  // a view of the paper's rows in Storage_
  PaperLineCopy* LineCopy_ = nullptr;
};

// The glyph drawn for a character byte (0x00 to 0x7F): without the raw
// character set, control bytes print blank and the printer's own glyphs at
// 0x5E, 0x60 and 0x7B to 0x7F give way to their ASCII forms.
int GlyphForCharacter(std::uint8_t value, bool rawCharSet);

}  // namespace hpil
