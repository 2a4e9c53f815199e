#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace hpil {
namespace {

// The title area must lie on the screen from top to bottom and this much of
// it across (all of it for a narrower window), so that it can be dragged.
constexpr int TitleGrip = 120;

long long AreaOf(const QRect& r) {
  return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height();
}

QSize Bounded(const QSize& size, const QRect& area) {
  return QSize(std::min(size.width(), area.width()),
               std::min(size.height(), std::max(1, area.height() - TitleAllowance)));
}

bool VisibleOn(const QRect& frame, const QRect& area) {
  const QRect title(frame.left(), frame.top(), frame.width(), TitleAllowance);
  if (title.top() < area.top() || title.bottom() > area.bottom()) return false;
  const QRect titleShown = title & area;
  if (titleShown.width() < std::min(frame.width(), TitleGrip)) return false;
  // A good part: at least half of the window.
  return 2 * AreaOf(frame & area) >= AreaOf(frame);
}

}  // namespace

QRect FitWindow(const QRect& wanted, bool place, const std::vector<QRect>& areas) {
  if (areas.empty()) return wanted;
  if (place) {
    for (const QRect& area : areas) {
      const QSize size = Bounded(wanted.size(), area);
      const QRect frame(wanted.topLeft(), size + QSize(0, TitleAllowance));
      if (VisibleOn(frame, area)) return QRect(wanted.topLeft(), size);
    }
  }
  const QRect& area = areas.front();
  const QSize size = Bounded(wanted.size(), area);
  const QPoint corner(area.left() + (area.width() - size.width()) / 2,
                      area.top() + (area.height() - size.height() - TitleAllowance) / 2);
  return QRect(corner, size);
}

QPoint KeepOnScreen(const QRect& frame, const QRect& area) {
  QPoint corner = frame.topLeft();
  if (frame.right() > area.right()) corner.setX(std::max(area.left(), area.right() - frame.width() + 1));
  if (frame.bottom() > area.bottom()) corner.setY(std::max(area.top(), area.bottom() - frame.height() + 1));
  return corner;
}

std::vector<QRect> ScreenAreas() {
  std::vector<QRect> areas;
  if (QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != QGuiApplication::primaryScreen()) areas.push_back(screen->availableGeometry());
  return areas;
}

void PlaceWindowOnScreen(QWidget* window, std::optional<QPoint> saved, QSize size) {
  const QRect fitted = FitWindow(QRect(saved.value_or(QPoint()), size), saved.has_value(), ScreenAreas());
  QSize client = fitted.size();
  // A fixed dimension cannot shrink; the place still keeps it on the screen.
  if (window->minimumWidth() == window->maximumWidth()) client.setWidth(window->width());
  if (window->minimumHeight() == window->maximumHeight()) client.setHeight(window->height());
  if (client != window->size()) window->resize(client);
  window->move(fitted.topLeft());
}

}  // namespace hpil
