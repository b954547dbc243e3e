#include "shell/window_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zarvix::shell {
namespace {

const QSize kDesign(1000, 800);
constexpr int kPanel = 32;  // a desktop panel along one edge, in device pixels

struct Screen {
  int width;
  int height;
  double ratio;
  int layoutDpi;
  bool whole = true;  // false: even the smallest layout is cut to the area
};

// The largest layout (up to 150 %, or Qt's own ratio when that is more) whose window fits.
const Screen kScreens[] = {
    {1366, 768, 1, 72},   {1600, 900, 1, 96},   {1920, 1080, 1, 120},      {1920, 1200, 1, 120},
    {2560, 1440, 1, 144}, {3840, 2160, 1, 144}, {1366, 768, 2, 96, false}, {1600, 900, 2, 96},
    {1920, 1080, 2, 120}, {1920, 1200, 2, 120}, {2560, 1440, 2, 168},      {3840, 2160, 2, 192},
    {2560, 1440, 1.5, 144}, {1920, 1080, 1.25, 120},
};

TEST(WindowFit, TheWindowLiesInsideTheFreeAreaAtOneScale) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " at " << s.ratio);
    const QSize available(s.width, s.height - kPanel);
    const WindowFit fit = fitWindow(kDesign, available, s.ratio);
    EXPECT_EQ(fit.layoutDpi, s.layoutDpi);
    EXPECT_LE(fit.deviceSize.width(), available.width());
    EXPECT_LE(fit.deviceSize.height(), available.height());
    EXPECT_LE(fit.logicalSize.width() * s.ratio, available.width() + 0.5);
    EXPECT_LE(fit.logicalSize.height() * s.ratio, available.height() + 0.5);
    // Qt's ratio times the managers' scale is the layout scale: never one on top of the other.
    EXPECT_NEAR(fit.managerDpi * s.ratio, fit.layoutDpi, 1.0);
    EXPECT_GE(fit.managerDpi, 48);
  }
}

TEST(WindowFit, AWindowThatFitsHasItsLayoutSizeInDevicePixels) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " at " << s.ratio);
    const WindowFit fit = fitWindow(kDesign, QSize(s.width, s.height - kPanel), s.ratio);
    if (!s.whole) continue;
    const double factor = fit.layoutDpi / 96.0;
    EXPECT_NEAR(fit.deviceSize.width(), kDesign.width() * factor, 2 * s.ratio);
    EXPECT_NEAR(fit.deviceSize.height(), kDesign.height() * factor, 2 * s.ratio);
  }
}

TEST(WindowFit, AScreenTooSmallForAnyLayoutGetsTheSmallestCutToTheArea) {
  struct Case {
    QSize available;
    double ratio;
    int layoutDpi;
    QSize logical;
  };
  const Case cases[] = {
      {{600, 400}, 1, 48, {500, 400}},
      {{400, 300}, 1, 48, {400, 300}},
      // The managers go no lower than 48: at ratio 2 that is the 100 % layout.
      {{1366, 736}, 2, 96, {500, 368}},
      {{0, 0}, 1, 48, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.available.width() << "x" << c.available.height() << " at " << c.ratio);
    const WindowFit fit = fitWindow(kDesign, c.available, c.ratio);
    EXPECT_EQ(fit.layoutDpi, c.layoutDpi);
    EXPECT_EQ(fit.logicalSize, c.logical);
  }
}

TEST(WindowFit, ANonsenseRatioCountsAsOne) {
  for (double ratio : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    const WindowFit fit = fitWindow(kDesign, QSize(1600, 868), ratio);
    EXPECT_EQ(fit.layoutDpi, 96) << ratio;
    EXPECT_EQ(fit.logicalSize, kDesign) << ratio;
  }
}

}  // namespace
}  // namespace zarvix::shell
