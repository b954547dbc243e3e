/*
 * Chooses the main window's layout scale. It tries the offered scales from largest to smallest and
 * keeps the first whose device-pixel window fits the available area. When none fits, it keeps the
 * smallest one tried and cuts the window to the area.
 */
#include "shell/window_fit.h"

#include "ui/paint_manager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace zarvix::shell {

namespace {

int scaled(int value, double factor) { return int(std::lround(value * factor)); }

QSize scaled(QSize size, double factor) { return {scaled(size.width(), factor), scaled(size.height(), factor)}; }

WindowFit fitAt(int layoutDpi, QSize design, double ratio) {
  WindowFit fit;
  fit.layoutDpi = layoutDpi;
  // Example: layout 144 at ratio 1.5 gives managers 96, which the ratio brings back to 144.
  fit.managerDpi = std::clamp(int(std::lround(layoutDpi / ratio)), ui::PaintManager::kMinDpi,
                              ui::PaintManager::kMaxDpi);
  // Rounded as the paint manager rounds, so the check below sees the real window.
  fit.logicalSize = scaled(design, fit.managerDpi / double(ui::PaintManager::kDefaultDpi));
  fit.deviceSize = scaled(fit.logicalSize, ratio);
  return fit;
}

bool fits(QSize window, QSize area) { return window.width() <= area.width() && window.height() <= area.height(); }

}  // namespace

WindowFit fitWindow(QSize design, QSize available, double ratio) {
  if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1;
  if (design.isEmpty()) design = QSize(1, 1);
  // At ratio 2 the default 96 scales to 192, so scales up to 192 are tried; at ratio 1 the cap
  // stays 144.
  const int largest = std::max(kLargestLayoutDpi, scaled(ui::PaintManager::kDefaultDpi, ratio));

  std::optional<WindowFit> smallest;
  for (auto it = std::rbegin(kLayoutDpiValues); it != std::rend(kLayoutDpiValues); ++it) {
    if (*it > largest) continue;
    WindowFit fit = fitAt(*it, design, ratio);
    // Below the managers' smallest scale the ratio alone already makes the window larger.
    if (fit.managerDpi * ratio > *it + 0.5 && smallest) break;
    if (fits(fit.deviceSize, available)) return fit;
    smallest = fit;
  }
  WindowFit fit = smallest.value_or(fitAt(ui::PaintManager::kDefaultDpi, design, ratio));
  // Rounded down so that rescaling cannot exceed the area; negative sizes count as 0, and the
  // window never drops below 1×1.
  const QSize area(int(std::floor(std::max(0, available.width()) / ratio)),
                   int(std::floor(std::max(0, available.height()) / ratio)));
  fit.logicalSize = fit.logicalSize.boundedTo(area).expandedTo(QSize(1, 1));
  fit.deviceSize = scaled(fit.logicalSize, ratio);
  return fit;
}

}  // namespace zarvix::shell
