/*
 * Checks how notifications are dispatched. NotifyPump matches handlers by type and sender name,
 * and it hands a control's notifications to the pump registered for the virtual window above it.
 * PaintManager::sendNotify calls its notifiers in the order they were added. It logs exceptions
 * and keeps going, stops once the sender is deleted, and copes with notifiers being added or
 * removed during a dispatch. postNotify delivers later and drops notifications whose sender is
 * gone. Timers are keyed by control and id. Each test builds kPumpSkin into the fixture's manager
 * first.
 */
#include "ui/button.h"
#include "ui/container.h"
#include "ui/notify.h"
#include "ui_test_support.h"

#include <QElapsedTimer>

#include <stdexcept>

namespace zarvix::ui {
namespace {

using test::LogCapture;
using test::Recorded;
using test::Recorder;

// Two buttons, one of them inside a virtual window ("page") two levels down.
constexpr char kPumpSkin[] =
    "<Window><VerticalLayout name='root'>"
    "  <Button name='ok'/><Button name='cancel'/>"
    "  <VerticalLayout name='page' virtualwnd='page'><HorizontalLayout><Button name='inner'/></HorizontalLayout>"
    "  </VerticalLayout>"
    "  <VerticalLayout virtualwnd='unregistered'><Button name='stray'/></VerticalLayout>"
    "</VerticalLayout></Window>";

class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Control* root = Builder().buildFromText(kPumpSkin, QStringLiteral("pump.xml"), &manager, nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    manager.setRoot(root);
  }
  // Builds a notification whose sender is the control found by name in the fixture's manager.
  Notification from(const char* type, const char* name) {
    return Notification{QString::fromLatin1(type), manager.findControl(QString::fromLatin1(name))};
  }

  PaintManager manager;
};

TEST_F(NotifyTest, PumpMatchesTypeAndNameAndEmptyNameMatchesEveryControl) {
  NotifyPump pump;
  QStringList calls;
  pump.on(QStringLiteral("click"), QStringLiteral("ok"), [&](Notification&) { calls << "click/ok"; });
  // Registering without a name matches this type from every sender.
  pump.on(QStringLiteral("click"), [&](Notification& n) { calls << "click/*:" + n.sender->name(); });
  pump.on(QStringLiteral("selectchanged"), QStringLiteral("ok"), [&](Notification&) { calls << "select/ok"; });

  struct Case {
    const char* type;
    const char* sender;
    QStringList expected;
  };
  const Case cases[] = {
      {"click", "ok", {"click/ok", "click/*:ok"}},
      {"click", "cancel", {"click/*:cancel"}},
      {"selectchanged", "ok", {"select/ok"}},
      {"selectchanged", "cancel", {}},
      {"valuechanged", "ok", {}},
  };
  for (const Case& c : cases) {
    calls.clear();
    Notification n = from(c.type, c.sender);
    // notifyPump returns true exactly when at least one handler matched; matching handlers run in
    // registration order, named before catch-all here.
    EXPECT_EQ(pump.notifyPump(n), !c.expected.isEmpty()) << c.type << " " << c.sender;
    EXPECT_EQ(calls, c.expected) << c.type << " " << c.sender;
  }

  // off removes only the named handler, so the catch-all still fires for ok.
  pump.off(QStringLiteral("click"), QStringLiteral("ok"));
  calls.clear();
  Notification n = from("click", "ok");
  pump.notifyPump(n);
  EXPECT_EQ(calls, QStringList{"click/*:ok"});
}

TEST_F(NotifyTest, VirtualWindowGetsTheNotificationsOfItsSubtree) {
  NotifyPump main;
  NotifyPump page;
  QStringList calls;
  main.on(QStringLiteral("click"), [&](Notification& n) { calls << "main:" + n.sender->name(); });
  page.on(QStringLiteral("click"), [&](Notification& n) { calls << "page:" + n.sender->name(); });
  // Registers page as the pump for the virtual window named 'page'.
  ASSERT_TRUE(main.addVirtualWindow(QStringLiteral("page"), &page));

  // inner sits two levels under the 'page' window and page is the window's own control. ok is
  // outside any virtual window, and stray is under a window name that was never registered.
  for (const char* name : {"inner", "page", "ok", "stray"}) {
    Notification n = from("click", name);
    main.notifyPump(n);
  }
  // A virtual window nobody registered falls back to the main pump.
  EXPECT_EQ(calls, (QStringList{"page:inner", "page:page", "main:ok", "main:stray"}));

  // A duplicate name, an empty name and the pump itself are each refused.
  EXPECT_FALSE(main.addVirtualWindow(QStringLiteral("page"), &page));
  EXPECT_FALSE(main.addVirtualWindow(QString(), &page));
  EXPECT_FALSE(main.addVirtualWindow(QStringLiteral("self"), &main));
  ASSERT_TRUE(main.removeVirtualWindow(QStringLiteral("page")));
  calls.clear();
  Notification n = from("click", "inner");
  main.notifyPump(n);
  EXPECT_EQ(calls, QStringList{"main:inner"});
}

TEST_F(NotifyTest, ThrowingHandlersAreLoggedAndTheNextOnesStillRun) {
  LogCapture log;
  // The two instances throw a std::exception and a plain int, so both kinds of throw are covered.
  struct Throwing : INotifier {
    bool standard = true;
    void notify(Notification&) override {
      if (standard) throw std::runtime_error("notifier broke");
      throw 42;
    }
  };
  Throwing first;
  Throwing second;
  second.standard = false;
  Recorder last;
  manager.addNotifier(&first);
  manager.addNotifier(&second);
  manager.addNotifier(&last);
  // The two integers reach the last notifier unchanged even though both notifiers before it threw.
  manager.sendNotify(manager.findControl(QStringLiteral("ok")), QStringLiteral("click"), 3, -4);
  EXPECT_EQ(last.seen, (std::vector<Recorded>{{"click", "ok", 3, -4}}));
  EXPECT_EQ(log.count("notifier broke"), 1) << log.all();
  // Both throws produce the generic message, while only the std::exception adds its own text.
  EXPECT_EQ(log.count("notifier threw on 'click'"), 2) << log.all();

  NotifyPump pump;
  int after = 0;
  pump.on(QStringLiteral("click"), [](Notification&) { throw std::logic_error("handler broke"); });
  pump.on(QStringLiteral("click"), [&](Notification&) { ++after; });
  Notification n = from("click", "ok");
  // The first handler's exception does not stop the second one, and the call still reports a
  // match.
  EXPECT_TRUE(pump.notifyPump(n));
  EXPECT_EQ(after, 1);
  EXPECT_EQ(log.count("handler broke"), 1) << log.all();
}

TEST_F(NotifyTest, DispatchStopsWhenANotifierDestroysTheSender) {
  struct Deleter : INotifier {
    // Deletes the sender in the middle of a dispatch.
    void notify(Notification& n) override { delete n.sender; }
  };
  Deleter deleter;
  Recorder after;
  manager.addNotifier(&deleter);
  manager.addNotifier(&after);
  auto* cancel = manager.find<Button>(QStringLiteral("cancel"));
  manager.sendNotify(cancel, QStringLiteral("click"));
  // The notifier registered after the deleter is never called once the sender is gone.
  EXPECT_TRUE(after.seen.empty());
  EXPECT_EQ(manager.findControl(QStringLiteral("cancel")), nullptr);
  // root held ok, cancel and two virtual-window layouts; removing cancel leaves 3.
  EXPECT_EQ(qobject_cast<Container*>(manager.root())->count(), 3);
}

TEST_F(NotifyTest, NotifiersAddedOrRemovedDuringDispatch) {
  Recorder late;
  Recorder removed;
  struct Editor : INotifier {
    Editor(PaintManager* m, Recorder* add, Recorder* remove) : m(m), add(add), remove(remove) {}
    void notify(Notification&) override {
      m->addNotifier(add);
      // Changes the notifier list while a dispatch is running.
      m->removeNotifier(remove);
    }
    PaintManager* m;
    Recorder* add;
    Recorder* remove;
  } editor(&manager, &late, &removed);
  manager.addNotifier(&editor);
  manager.addNotifier(&removed);
  manager.sendNotify(nullptr, QStringLiteral("timer"));
  // removed was registered after editor and is taken out before its turn, so it sees nothing.
  EXPECT_TRUE(removed.seen.empty());
  EXPECT_TRUE(late.seen.empty());  // joins from the next notification on
  manager.sendNotify(nullptr, QStringLiteral("timer"));
  EXPECT_EQ(late.seen.size(), 1u);
}

TEST_F(NotifyTest, PostedNotificationsArriveLaterAndNotAfterTheSenderIsGone) {
  Recorder rec;
  manager.addNotifier(&rec);
  auto* ok = manager.find<Button>(QStringLiteral("ok"));
  auto* cancel = manager.find<Button>(QStringLiteral("cancel"));
  // postNotify queues the notification, and nothing arrives until events are processed.
  manager.postNotify(ok, QStringLiteral("click"), 1);
  manager.postNotify(cancel, QStringLiteral("click"), 2);
  EXPECT_TRUE(rec.seen.empty());
  // cancel is deleted while its notification is still queued, so that notification is dropped.
  delete cancel;
  test::flushEvents();
  // The second integer defaults to 0.
  EXPECT_EQ(rec.seen, (std::vector<Recorded>{{"click", "ok", 1, 0}}));
}

TEST_F(NotifyTest, TimersComeBackPerControlAndIdUntilKilled) {
  Recorder rec;
  manager.addNotifier(&rec);
  auto* ok = manager.find<Button>(QStringLiteral("ok"));
  auto* cancel = manager.find<Button>(QStringLiteral("cancel"));
  // A zero interval and a null control are both refused.
  EXPECT_FALSE(manager.setTimer(ok, 1, 0));
  EXPECT_FALSE(manager.setTimer(nullptr, 1, 10));
  ASSERT_TRUE(manager.setTimer(ok, 7, 5));
  ASSERT_TRUE(manager.setTimer(ok, 8, 5));
  // Id 7 on two controls and ids 7 and 8 on one control are three separate timers.
  ASSERT_TRUE(manager.setTimer(cancel, 7, 5));

  auto count = [&](const char* name, quintptr id) {
    // Timer notifications carry the id as the first integer and 0 as the second.
    return std::count(rec.seen.begin(), rec.seen.end(), Recorded{"timer", name, id, 0});
  };
  // Waits up to a second for each timer to fire, with ok's id 7 at least twice.
  QTRY_VERIFY_WITH_TIMEOUT(count("ok", 7) >= 2 && count("ok", 8) >= 1 && count("cancel", 7) >= 1, 1000);
  // Nothing but these three timers produced notifications.
  EXPECT_EQ(rec.seen.size(), std::size_t(count("ok", 7) + count("ok", 8) + count("cancel", 7)));

  manager.killTimer(ok, 7);
  EXPECT_FALSE(manager.hasTimer(ok, 7));
  EXPECT_TRUE(manager.hasTimer(ok, 8));
  delete cancel;  // its timers go with it
  EXPECT_FALSE(manager.hasTimer(cancel, 7));
  rec.seen.clear();
  // 40 ms covers several 5 ms intervals, enough for timer 8 to fire while 7 stays silent.
  QTest::qWait(40);
  EXPECT_EQ(count("ok", 7), 0);
  EXPECT_GE(count("ok", 8), 1);
  EXPECT_EQ(rec.seen.size(), std::size_t(count("ok", 8)));

  // Stops every timer belonging to the control.
  manager.killTimers(ok);
  rec.seen.clear();
  QTest::qWait(20);
  EXPECT_TRUE(rec.seen.empty());
}

TEST_F(NotifyTest, SettingATimerAgainRestartsItWithTheNewInterval) {
  Recorder rec;
  manager.addNotifier(&rec);
  auto* ok = manager.find<Button>(QStringLiteral("ok"));
  ASSERT_TRUE(manager.setTimer(ok, 1, 5));
  // Setting the same control and id again replaces the 5 ms timer with a 10 second one, so nothing
  // fires within 40 ms while the timer remains registered.
  ASSERT_TRUE(manager.setTimer(ok, 1, 10000));
  QTest::qWait(40);
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_TRUE(manager.hasTimer(ok, 1));
}

}  // namespace
}  // namespace zarvix::ui
