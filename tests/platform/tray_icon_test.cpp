/*
 * Checks that TrayIcon turns activations of its child QSystemTrayIcon into one callback call and
 * one callbackMessage signal, both carrying kCallbackMessage and an lParam. The tests find that
 * child with findChild and emit its activated signal themselves, so no desktop is needed. Trigger,
 * Context and DoubleClick map to left-up, right-up and left-double-click, while MiddleClick and
 * Unknown produce nothing. A callback that throws is logged once per click and keeps being called,
 * and show or hide with no notification area does not fail.
 */
#include "platform/tray_icon.h"

#include "core/debug_log.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace zarvix::platform {
namespace {

// Clicks arrive from the desktop through QSystemTrayIcon::activated; the test plays the desktop.
TEST(TrayIcon, ClicksArriveAsTheCallbackMessage) {
  TrayIcon tray;
  // Clicks can only be injected because TrayIcon owns its QSystemTrayIcon as a QObject child; if
  // it stopped being a child, findChild would return null here.
  auto* icon = tray.findChild<QSystemTrayIcon*>();
  ASSERT_NE(icon, nullptr);
  std::vector<std::pair<uint, qintptr>> got;
  tray.setCallback([&got](uint message, qintptr lParam) { got.emplace_back(message, lParam); });
  QSignalSpy spy(&tray, &TrayIcon::callbackMessage);

  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    qintptr lParam;  // 0: nothing reported
  };
  const Case cases[] = {
      {QSystemTrayIcon::Trigger, TrayIcon::kLeftButtonUp},
      {QSystemTrayIcon::Context, TrayIcon::kRightButtonUp},
      {QSystemTrayIcon::DoubleClick, TrayIcon::kLeftButtonDoubleClick},
      {QSystemTrayIcon::MiddleClick, 0},
      {QSystemTrayIcon::Unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    got.clear();
    spy.clear();
    // Emitting the child's signal by hand plays the desktop's part.
    emit icon->activated(c.reason);
    if (c.lParam == 0) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(spy.count(), 0);
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(TrayIcon::kCallbackMessage, c.lParam));
    ASSERT_EQ(spy.count(), 1);
    // The signal's second argument is the lParam, the same value the callback gets.
    EXPECT_EQ(spy.first()[1].value<qintptr>(), c.lParam);
  }
}

TEST(TrayIcon, ThrowingCallbackDoesNotStopLaterClicks) {
  // Stderr is turned off and capture on, so the two expected failure lines are collected quietly,
  // and clearing drops lines that earlier tests left behind.
  core::setDebugLogToStderr(false);
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  TrayIcon tray;
  auto* icon = tray.findChild<QSystemTrayIcon*>();
  ASSERT_NE(icon, nullptr);
  int calls = 0;
  tray.setCallback([&calls](uint, qintptr) {
    ++calls;
    throw std::runtime_error("menu gone");
  });
  emit icon->activated(QSystemTrayIcon::Trigger);
  emit icon->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(calls, 2);
  const auto lines = core::debugLogLines();
  // Two lines, one per click, show that each activation catches the exception on its own and logs
  // the exception's text.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tray: click handler failed: menu gone"), 2);
  core::setDebugLogCapture(false);
}

TEST(TrayIcon, WithoutANotificationAreaShowingIsHarmless) {
  TrayIcon tray;
  tray.setToolTip(QStringLiteral("TALMO RT510X keyboard"));
  tray.setIcon(QIcon());
  tray.show();
  tray.hide();
  // Hidden after hide whether or not a tray area exists.
  EXPECT_FALSE(tray.isVisible());
}

}  // namespace
}  // namespace zarvix::platform
