#pragma once

// The layout scale and size of the main window for the screen it is on. Decided in
// device pixels: Qt's device pixel ratio already multiplies everything the paint
// managers draw, so the managers get the layout scale divided by it.

#include <QSize>

namespace zarvix::shell {

// The layout scales the window offers (96 = 100 %).
inline constexpr int kLayoutDpiValues[] = {48, 72, 96, 120, 144, 168, 192};
// Larger layouts only where Qt's own ratio already asks for them.
inline constexpr int kLargestLayoutDpi = 144;

struct WindowFit {
  int layoutDpi = 96;   // the scale in device pixels
  int managerDpi = 96;  // what the paint managers get
  QSize logicalSize;    // the window in Qt's units, inside the available area
  QSize deviceSize;
};

// designSize: the window at 100 %; available: the screen's free area (panels excluded)
// in device pixels. The largest layout whose window fits; when none does, the smallest
// with the window cut to the area so that it still fits.
WindowFit fitWindow(QSize designSize, QSize availableDevicePixels, double devicePixelRatio);

}  // namespace zarvix::shell
