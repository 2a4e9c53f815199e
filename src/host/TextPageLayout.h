// Where the characters of a text print job go on the page: from the top-left
// of the printable area, LF a new line, FF a new page, CR nothing, TAB to the
// next multiple of eight average character widths, wrapping at the right
// edge, and a new page for a line that would come within two line heights of
// the bottom edge. Units are the surface's own (printer dots).
#pragma once

#include <cstdint>

namespace hpil {

class TextPageSurface {
 public:
  virtual ~TextPageSurface() = default;
  virtual double CharWidth(char32_t ch) = 0;
  // Draws ch with the top of its line at top.
  virtual void DrawChar(char32_t ch, double x, double top) = 0;
  virtual void NewPage() = 0;
};

struct TextPageMetrics {
  double PageWidth = 0;
  double PageHeight = 0;
  double LineHeight = 1;
  double AverageCharWidth = 1;
};

class TextPageLayout {
 public:
  TextPageLayout(TextPageSurface& surface, const TextPageMetrics& metrics);

  void Put(std::uint8_t byte);

  double X() const { return X_; }
  double Top() const { return Top_; }

  // The character a byte prints as (Windows-1252); 0 for bytes that print
  // nothing (control codes and the unassigned values).
  static char32_t CharFor(std::uint8_t byte);

 private:
  void NewLine();
  void NewPage();

  TextPageSurface& Surface_;
  TextPageMetrics Metrics_;
  double X_ = 0;
  double Top_ = 0;
};

}  // namespace hpil
