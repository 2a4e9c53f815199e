// Where a top-level window goes: its saved place when the window is then
// visible on one of the current screens (its title area and a good part of
// it), else centred on the primary screen; and never larger than the screen
// it goes on. The screens change between runs (another monitor, another
// scale factor), so a saved place is a wish, not an order.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

class QWidget;

namespace hpil {

// Room kept above the client area for the title bar when a window is judged
// before it is shown (its frame is not known yet).
constexpr int TitleAllowance = 30;

// wanted: the frame's top-left corner and the client size; place: whether
// the corner was saved (otherwise the window is centred). areas: the
// available geometry of each screen, the primary first. The answer is the
// frame's top-left corner and the client size to use.
QRect FitWindow(const QRect& wanted, bool place, const std::vector<QRect>& areas);

// Where a window that has grown goes so that it stays within area: moved
// left (or up) by as much as it now passes the area's edge, never past the
// area's left or top edge. frame: the window with its frame, as it is now.
QPoint KeepOnScreen(const QRect& frame, const QRect& area);

// The available geometry of the current screens, the primary first.
std::vector<QRect> ScreenAreas();

// Moves and sizes window (not shown yet, or shown) by FitWindow over the
// current screens. A fixed width or height stays as it is.
void PlaceWindowOnScreen(QWidget* window, std::optional<QPoint> saved, QSize size);

}  // namespace hpil
