/*
 * Tests the about window while its modal loop runs, through whenShown: the step reads the window
 * and clicks its buttons, and after Open returns, the test flushes deferred deletions to check
 * that no current instance is left.
 */
#include "dialogs/about_window.h"

#include "dialogs/dialog_test_support.h"
#include "ui/control.h"
#include "ui/resource_manager.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarvix::shell {
namespace {

using testing::whenShown;

TEST(AboutWindow, ShowsTheVersionAndOpensOnlyOnce) {
  bool secondOpened = true;
  QString label;
  QSize size;
  whenShown<dialogs::CAboutWnd>([&](dialogs::CAboutWnd& window) {
    EXPECT_EQ(dialogs::CAboutWnd::current(), &window);
    label = window.findControl(QStringLiteral("software_ver_label"))->text();
    size = window.size();
    // A second request while it is open does nothing (and returns at once).
    secondOpened = dialogs::CAboutWnd::Open(nullptr, QStringLiteral("9.9"));
    QTest::mouseClick(window.findControl(QStringLiteral("closebtn")), Qt::LeftButton);
  });
  EXPECT_TRUE(dialogs::CAboutWnd::Open(nullptr, QStringLiteral("1.2.3")));
  EXPECT_FALSE(secondOpened);
  EXPECT_EQ(label, ui::ResourceManager::instance().text(QStringLiteral("software_rev_text")) + QStringLiteral("1.2.3"));
  // The base size is scaled by the current dpi over 96, so at 144 dpi a 400×300 base would be
  // expected as 600×450.
  EXPECT_EQ(size, QSize(dialogs::kAboutWidth, dialogs::kAboutHeight) * ui::PaintManager::allDpi() / 96);
  // Flushing pending deferred deletions now lets `current()` be checked after the window object is
  // gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialogs::CAboutWnd::current(), nullptr);
}

TEST(AboutWindow, MaximiseAndRestoreSwapTheirButtons) {
  bool maxShownAfterMax = true, restoreShownAfterMax = false, maxShownAfterRestore = false;
  whenShown<dialogs::CAboutWnd>([&](dialogs::CAboutWnd& window) {
    QTest::mouseClick(window.findControl(QStringLiteral("maxbtn")), Qt::LeftButton);
    // Processing events lets the layout apply the maximised state before the buttons' visibility
    // is read.
    QCoreApplication::processEvents();
    maxShownAfterMax = window.findControl(QStringLiteral("maxbtn"))->isShownInLayout();
    restoreShownAfterMax = window.findControl(QStringLiteral("restorebtn"))->isShownInLayout();
    window.showNormal();
    QCoreApplication::processEvents();
    maxShownAfterRestore = window.findControl(QStringLiteral("maxbtn"))->isShownInLayout();
    // `close()` plays the part of a close from the window system rather than a click on a skin
    // button.
    window.close();
  });
  EXPECT_TRUE(dialogs::CAboutWnd::Open(nullptr, QStringLiteral("1")));
  EXPECT_FALSE(maxShownAfterMax);
  EXPECT_TRUE(restoreShownAfterMax);
  EXPECT_TRUE(maxShownAfterRestore);
  // Closed by the window system (Alt+F4): only the window goes, and it can open again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialogs::CAboutWnd::current(), nullptr);
}

}  // namespace
}  // namespace zarvix::shell
