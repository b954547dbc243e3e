/*
 * Tests WindowBase and Menu against the fixture skin. TestWindow logs each hook it gets (init,
 * final, handled messages) into a string list, so tests can check the order in which creation,
 * message delivery, modal and modeless closing and DPI scaling reach it. WindowTest loads the
 * fixture skin and resets the global DPI to 96 around every test. Menu tests give each Menu a bare
 * PaintManager as owner, with a Recorder attached to catch the menu choice notifications.
 */
#include "ui/window_base.h"

#include "ui/button.h"
#include "ui/container.h"
#include "ui/menu.h"
#include "ui_test_support.h"

#include <QScreen>
#include <QTimer>

#include <stdexcept>

namespace zarvix::ui {
namespace {

using test::LogCapture;
using test::Recorded;

class TestWindow : public WindowBase {
 public:
  QString skinFile() override { return skin; }
  QString windowClassName() override { return QStringLiteral("TestWindow"); }
  void initWindow() override {
    // Logs whether the window is already visible, so the creation test can show that initWindow
    // runs before the window is shown.
    events << QStringLiteral("init:%1").arg(isVisible() ? "shown" : "hidden");
    // The handler is put on the window's pump during init; the sender name it logs shows which
    // control announced windowinit.
    pump().on(QStringLiteral("windowinit"), [this](Notification& n) { events << "windowinit:" + n.sender->name(); });
  }
  void onFinalMessage() override { events << "final"; }
  // Message 13 throws so the containment test has a failing handler; any other message is marked
  // handled and returns w + l, e.g. sendMessage(8, 40, 2) gives 42.
  qintptr handleMessage(uint msg, quintptr w, qintptr l, bool& handled) override {
    events << QStringLiteral("msg:%1:%2:%3").arg(msg).arg(w).arg(l);
    if (msg == 13) throw std::runtime_error("bad message");
    handled = true;
    return qintptr(w) + l;
  }

  // Default skin resource; the broken-skin test swaps it for a missing file before create.
  QString skin = QStringLiteral("XML_MAIN");
  QStringList events;
};

class WindowTest : public ::testing::Test {
 protected:
  // setAllDpi is static and reaches every manager, so both SetUp and TearDown set 96; a test that
  // fails at 144 or kMaxDpi then cannot change the next test's sizes.
  void SetUp() override {
    test::useFixtureSkin();
    PaintManager::setAllDpi(96);
  }
  void TearDown() override { PaintManager::setAllDpi(96); }
};

TEST_F(WindowTest, CreateBuildsTheSkinThenInitialisesThenAnnounces) {
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QStringLiteral("Zarvix"))) << window.lastError().toStdString();
  // Init comes first while hidden, then the root control announces windowinit.
  EXPECT_EQ(window.events, (QStringList{"init:hidden", "windowinit:root"}));
  EXPECT_EQ(window.size(), QSize(400, 300));
  EXPECT_EQ(window.minimumSize(), QSize(200, 150));
  EXPECT_TRUE(window.isResizable());
  EXPECT_EQ(window.windowTitle(), "Zarvix");
  EXPECT_EQ(window.manager()->root()->geometry(), QRect(0, 0, 400, 300));
  EXPECT_NE(window.find<Button>(QStringLiteral("close")), nullptr);
  EXPECT_TRUE(WindowBase::windows().contains(&window));
  // A window that was already created refuses a second create.
  EXPECT_FALSE(window.create(nullptr, QStringLiteral("again")));

  TestWindow sized;
  // Explicit width and height replace the skin's 400x300.
  ASSERT_TRUE(sized.create(nullptr, QString(), 500, 350));
  EXPECT_EQ(sized.size(), QSize(500, 350));
}

TEST_F(WindowTest, BrokenSkinFailsCreateWithTheFileInTheError) {
  TestWindow window;
  window.skin = QStringLiteral("XML/absent.xml");
  EXPECT_FALSE(window.create(nullptr, QString()));
  // The error starts with the skin path; no hook ran and no root was set.
  EXPECT_TRUE(window.lastError().startsWith(QStringLiteral("XML/absent.xml: cannot open"))) << window.lastError().toStdString();
  EXPECT_TRUE(window.events.isEmpty());
  EXPECT_EQ(window.manager()->root(), nullptr);
}

TEST_F(WindowTest, WindowSizeFollowsTheScaleWithoutCompounding) {
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QString()));
  window.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  test::Recorder rec;
  window.manager()->addNotifier(&rec);
  // 144 / 96 is a scale of 1.5: 400x300 becomes 600x450, the minimum 200x150 becomes 300x225, and
  // the close button reaches 60 wide.
  PaintManager::setAllDpi(144);
  EXPECT_EQ(window.size(), QSize(600, 450));
  EXPECT_EQ(window.minimumSize(), QSize(300, 225));
  EXPECT_EQ(window.find<Control>(QStringLiteral("close"))->width(), 60);
  // Setting the same DPI again keeps 600x450 rather than 900x675, so the scale is applied to skin
  // units, not to the current size.
  PaintManager::setAllDpi(144);
  EXPECT_EQ(window.size(), QSize(600, 450));
  ASSERT_FALSE(rec.seen.empty());
  // The last windowsize notification from root carries the new width and height in wParam and
  // lParam.
  EXPECT_EQ(rec.seen.back(), (Recorded{"windowsize", "root", 600, 450}));

  // 750x600 at scale 1.5 is stored as 500x400 skin units, which is what returns at 96 DPI.
  window.resize(750, 600);  // the user's size is kept in skin units
  PaintManager::setAllDpi(96);
  EXPECT_EQ(window.size(), QSize(500, 400));
}

TEST_F(WindowTest, TheMinimumSizeStaysInsideTheScreensFreeArea) {
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QString()));
  ASSERT_TRUE(window.screen());
  const QSize area = window.screen()->availableGeometry().size();
  // At the highest DPI the assert below requires the scaled skin minimum to exceed the free area
  // in at least one direction, so boundedTo, which takes the smaller value per direction, really
  // clamps.
  PaintManager::setAllDpi(PaintManager::kMaxDpi);
  const QSize skinMinimum = window.manager()->scale(window.manager()->minInfo());
  ASSERT_TRUE(skinMinimum.width() > area.width() || skinMinimum.height() > area.height());
  EXPECT_EQ(window.minimumSize(), skinMinimum.boundedTo(area));
}

TEST_F(WindowTest, MessagesArriveQueuedOrAtOnceAndThrowingHandlersAreContained) {
  LogCapture log;
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QString()));
  window.events.clear();
  // A posted message waits for the event loop, so the sent message 8 is logged before the posted
  // 7.
  EXPECT_TRUE(window.postMessage(7, 1, 2));
  EXPECT_TRUE(window.events.isEmpty());
  EXPECT_EQ(window.sendMessage(8, 40, 2), 42);
  EXPECT_EQ(window.events, QStringList{"msg:8:40:2"});
  QCoreApplication::processEvents();
  EXPECT_EQ(window.events, (QStringList{"msg:8:40:2", "msg:7:1:2"}));

  // A throwing handler makes sendMessage return 0, and its exception text shows up once in the
  // debug log.
  EXPECT_EQ(window.sendMessage(13, 1, 1), 0);
  EXPECT_EQ(log.count("bad message"), 1) << log.all();
}

TEST_F(WindowTest, ShowModalReturnsTheResultOfCloseAndThenFinishes) {
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QString()));
  window.events.clear();
  // The zero-delay timer fires inside showModal's loop while the window is shown; the code passed
  // to close becomes showModal's return value.
  QTimer::singleShot(0, &window, [&] {
    window.events << QStringLiteral("modal:%1").arg(window.isVisible() ? "shown" : "hidden");
    window.close(5);
  });
  EXPECT_EQ(window.showModal(), 5);
  EXPECT_EQ(window.events, (QStringList{"modal:shown", "final"}));
  EXPECT_FALSE(window.isVisible());
  // Once showModal returns, onFinalMessage has run and the modality is back to non-modal.
  EXPECT_EQ(window.windowModality(), Qt::NonModal);
}

TEST_F(WindowTest, ClosingAModelessWindowFinishesFromTheEventLoop) {
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QString()));
  window.showWindow();
  window.events.clear();
  // A modeless close hides at once but delays onFinalMessage until the event loop runs.
  window.close(1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.events.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(window.events, QStringList{"final"});
}

TEST_F(WindowTest, WindowMayDeleteItselfWhenFinished) {
  // The window deletes itself in onFinalMessage and the destructor raises a flag; both the modal
  // and modeless paths must survive this and drop it from windows().
  struct SelfDeleting : TestWindow {
    explicit SelfDeleting(bool* gone) : gone(gone) {}
    ~SelfDeleting() override { *gone = true; }
    void onFinalMessage() override { delete this; }
    bool* gone;
  };
  for (bool modal : {false, true}) {
    bool gone = false;
    auto* window = new SelfDeleting(&gone);
    ASSERT_TRUE(window->create(nullptr, QString()));
    if (modal) {
      QTimer::singleShot(0, window, [window] { window->close(3); });
      EXPECT_EQ(window->showModal(), 3);
    } else {
      window->showWindow();
      window->close(3);
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(gone) << (modal ? "modal" : "modeless");
    EXPECT_FALSE(WindowBase::windows().contains(window));
  }
}

TEST_F(WindowTest, ClickOnCloseButtonReachesThePumpOfTheWindow) {
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QString()));
  int clicks = 0;
  // The handler is filtered by both the notification type and the sender name close.
  window.pump().on(QStringLiteral("click"), QStringLiteral("close"), [&](Notification&) {
    ++clicks;
    window.close(2);
  });
  window.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(window.find<Button>(QStringLiteral("close")), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(window.isVisible());
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.events.contains(QStringLiteral("final")));
}

TEST_F(WindowTest, CaptionDoubleClickMaximisesAResizableWindow) {
  TestWindow window;
  ASSERT_TRUE(window.create(nullptr, QString()));
  window.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The title label takes no clicks: they reach the window's caption.
  QTest::mouseDClick(window.find<Control>(QStringLiteral("title")), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(window.isMaximized());
  // Below the caption strip nothing happens.
  QTest::mouseDClick(window.find<Control>(QStringLiteral("plain")), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(window.isMaximized());
}

// --- menus ---------------------------------------------------------------------------

class MenuTest : public WindowTest {};

TEST_F(MenuTest, ChoosingAnItemNotifiesTheOwnerWithTheItemName) {
  PaintManager owner;
  test::Recorder rec;
  owner.addNotifier(&rec);
  Menu menu(&owner);
  QString error;
  ASSERT_TRUE(menu.load(QStringLiteral("XML_MENU"), &error)) << error.toStdString();
  ASSERT_EQ(menu.items().size(), 3);
  EXPECT_EQ(menu.findItem(QStringLiteral("exit"))->text(), "Exit");
  // Items load from the fixture menu, and the menu's size is reported before it is shown.
  EXPECT_EQ(menu.menuSize(), QSize(150, 94));

  menu.popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTest::mouseClick(menu.findItem(QStringLiteral("exit")), Qt::LeftButton);
  EXPECT_FALSE(menu.isVisible());
  // A choice reaches the owner as a menu notification whose sender is the item's name, with both
  // parameters zero.
  EXPECT_EQ(rec.take(), (std::vector<Recorded>{{"menu", "exit"}}));

  // By keyboard: the disabled item is stepped over.
  menu.popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // Two Down presses land on exit because the disabled item is skipped.
  QTest::keyClick(&menu, Qt::Key_Down);
  QTest::keyClick(&menu, Qt::Key_Down);
  QTest::keyClick(&menu, Qt::Key_Return);
  EXPECT_EQ(rec.take(), (std::vector<Recorded>{{"menu", "exit"}}));

  menu.popup(QPoint(20, 20));
  // A click on about delivers nothing, and Escape then closes the menu without a choice.
  QTest::mouseClick(menu.findItem(QStringLiteral("about")), Qt::LeftButton);
  QTest::keyClick(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(rec.take().empty());
}

TEST_F(MenuTest, LoadRefusesFilesThatAreNoMenu) {
  PaintManager owner;
  Menu menu(&owner);
  QString error;
  // XML_PART is rejected as not a menu and a missing file fails too; the item list stays empty and
  // popup shows nothing.
  EXPECT_FALSE(menu.load(QStringLiteral("XML_PART"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("not a menu"))) << error.toStdString();
  EXPECT_FALSE(menu.load(QStringLiteral("XML/none.xml"), &error));
  EXPECT_TRUE(menu.items().isEmpty());
  menu.popup(QPoint(0, 0));  // nothing to show
  EXPECT_FALSE(menu.isVisible());
}

TEST_F(MenuTest, MenuThatDeletesItselfOnCloseStillDeliversTheChoice) {
  PaintManager owner;
  test::Recorder rec;
  owner.addNotifier(&rec);
  // The QPointer turns null once WA_DeleteOnClose deletes the menu; the choice must still arrive,
  // and flushEvents runs the deferred delete.
  QPointer<Menu> menu = new Menu(&owner);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  ASSERT_TRUE(menu->load(QStringLiteral("XML_MENU")));
  menu->popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QTest::mouseClick(menu->findItem(QStringLiteral("show")), Qt::LeftButton);
  EXPECT_EQ(rec.take(), (std::vector<Recorded>{{"menu", "show"}}));
  test::flushEvents();
  EXPECT_TRUE(menu.isNull());
}

}  // namespace
}  // namespace zarvix::ui
