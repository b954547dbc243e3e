// Entries of the device list: start-up entries, showing, hiding, selection, synchro
// options, and the entry timers that do not need a receiver.

#include "device_manager/device_list_fixture.h"

#include "core/debug_log.h"
#include "shell/worker_slots.h"
#include "ui/container.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zarvix::shell::testing {
namespace {

using controls::CDeviceOptionUI;
using device::DeviceKind;

ui::TabLayout* tabOf(HostWindow& w, const char* name) { return w.find<ui::TabLayout>(QString::fromLatin1(name)); }

// Checks what SetUp leaves after createStartupEntries: two hidden entries with the mouse at index
// 0 and the keyboard at 1, the no-device hint shown, nothing selected, and each of the device
// switch and the power switch holding one page per entry.
TEST_F(DeviceListTest, StartsWithHiddenMouseAndKeyboardEntriesAndTheHint) {
  ASSERT_EQ(devices->entryCount(), 2);
  EXPECT_TRUE(controlVisible(kNoDeviceName));
  EXPECT_EQ(devices->selectedDevice(), nullptr);
  EXPECT_EQ(tabOf(*window, kDeviceSwitchName)->count(), 2);
  EXPECT_EQ(tabOf(*window, kPowerSwitchName)->count(), 2);
  EXPECT_EQ(devices->powerPanels().size(), 2u);

  // Expected values for each start-up entry: its device kind, the kind name its label shows, its
  // normal icon path, and its type code (mouse 2, keyboard 1).
  struct Row {
    DeviceKind kind;
    const char* name;
    const char* icon;
    int typeCode;
  };
  const Row rows[] = {{DeviceKind::Mouse, "mouse", "common/device_ico/ms_device_normal.png", 2},
                      {DeviceKind::Keyboard, "keyboard", "common/device_ico/kb_device_normal.png", 1}};
  // Each check below asks for the select option's tab index, the power index and the device's
  // catalogue index to equal the entry index i, so entry i, device page i and power panel i all
  // belong together.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].name);
    CDeviceOptionUI* e = entry(i);
    // An ASSERT inside the loop ends the whole test at the first entry that lacks one of these
    // parts, so the dereferences below never see null.
    ASSERT_TRUE(e && e->selectOption() && e->synchroOption() && e->nameLabel());
    EXPECT_FALSE(e->entryVisible());
    EXPECT_FALSE(e->synchroOption()->isShownInLayout());
    EXPECT_EQ(e->nameLabel()->text(), QLatin1String(rows[i].name));
    EXPECT_EQ(e->selectOption()->group(), QStringLiteral("tab_header_device"));
    EXPECT_EQ(e->selectOption()->bindTabIndex(), i);
    EXPECT_EQ(e->powerIndex(), i);
    EXPECT_EQ(e->typeCode(), rows[i].typeCode);
    EXPECT_EQ(e->images().normal, QLatin1String(rows[i].icon));
    device::CZarvixUSBDevice* d = devices->deviceOfEntry(i);
    ASSERT_TRUE(d);
    // At start, devices(kind) lists exactly one device for each kind, the one bound to this entry.
    EXPECT_EQ(devices->devices(rows[i].kind), std::vector<device::CZarvixUSBDevice*>{d});
    EXPECT_EQ(d->catalogueIndex(), i);
    EXPECT_EQ(d->kindName(), QLatin1String(rows[i].name));
    EXPECT_EQ(d->typeCode(), rows[i].typeCode);
    EXPECT_EQ(d->identity().role, 0);
    EXPECT_EQ(d->powerPanel(), devices->powerPanels()[std::size_t(i)]);
    EXPECT_EQ(e->previewPanel(), d->selectPanel());
    // Entry and device point at each other: the manager maps entry to device, and the device holds
    // its entry under kEntryProperty, which the frame-timer test uses to reach the entry through
    // invokeMethod.
    EXPECT_EQ(d->property(CDeviceOptionUI::kEntryProperty).value<QObject*>(), e) << "the device knows its entry";
  }
  EXPECT_TRUE(entry(0)->previewPanel()) << "the mouse page's key panel is its entry's preview";
  // Only the mouse's device has power panel flag 1; the keyboard's 0 fits the later check that the
  // keyboard gets no power timer.
  EXPECT_EQ(devices->deviceOfEntry(0)->powerPanelFlag(), 1);
  EXPECT_EQ(devices->deviceOfEntry(1)->powerPanelFlag(), 0);
}

TEST_F(DeviceListTest, ShowingWithSelectionSwitchesPagesAndTheHintFollowsVisibility) {
  // Shown and selected, the keyboard entry moves both switches to page 1 and hides the hint, and
  // its icon changes to the selected image.
  devices->showEntry(1, true, true);
  EXPECT_TRUE(entry(1)->entryVisible());
  EXPECT_TRUE(entry(1)->isSelected());
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(1));
  EXPECT_EQ(tabOf(*window, kDeviceSwitchName)->currentIndex(), 1);
  EXPECT_EQ(tabOf(*window, kPowerSwitchName)->currentIndex(), 1);
  EXPECT_FALSE(controlVisible(kNoDeviceName));
  EXPECT_TRUE(controlVisible(kDeviceSwitchName));
  EXPECT_TRUE(entry(1)->findChild<ui::Control*>("device_icon")->bkImage().endsWith("kb_device_selected.png"));

  // With the only visible entry hidden through showEntry, the hint returns and the selection is
  // cleared.
  devices->showEntry(1, false, false);
  EXPECT_TRUE(controlVisible(kNoDeviceName));
  EXPECT_EQ(devices->selectedDevice(), nullptr);
}

// hideEntry calls the close-windows and end-recording hooks only when the hidden entry was
// selected, then hands the selection to another visible entry.
TEST_F(DeviceListTest, HidingTheSelectedEntryClosesWindowsAndSelectsAnother) {
  devices->showEntry(0, true, false);
  devices->showEntry(1, true, true);

  devices->hideEntry(0);  // not selected: nothing to close
  EXPECT_EQ(secondaryWindowsClosed, 0);
  // Entry 0 is shown again without selection, so entry 1 stays selected for the next step.
  devices->showEntry(0, true, false);

  // Entry 1 is the selected one, so this hide counts one close and one end of recording, then
  // moves the selection and the device page to entry 0, the only visible entry left.
  devices->hideEntry(1);
  EXPECT_EQ(secondaryWindowsClosed, 1);
  EXPECT_EQ(macroRecordingsEnded, 1);
  EXPECT_FALSE(entry(1)->entryVisible());
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(0));
  EXPECT_EQ(tabOf(*window, kDeviceSwitchName)->currentIndex(), 0);

  devices->hideEntry(0);  // the last one: nothing left to select
  EXPECT_EQ(secondaryWindowsClosed, 2);
  EXPECT_EQ(devices->selectedDevice(), nullptr);
  EXPECT_TRUE(controlVisible(kNoDeviceName));

  devices->hideEntry(7);  // no such entry
  devices->hideEntry(-1);
  // The counter stays at 2, so indices 7 and -1 reach no entry and call no hook.
  EXPECT_EQ(secondaryWindowsClosed, 2);
}

// Synchro marks are kept only while at least two marked entries stay visible; once fewer are left,
// both entries lose their marks and both devices read synchronised 0.
TEST_F(DeviceListTest, SynchroOptionsNeedTwoVisibleMarkedEntries) {
  // A headset on slot 10 adds a third entry at index 2, which stays hidden here.
  plugAndAttach("headset", 10);
  ASSERT_EQ(devices->entryCount(), 3);
  devices->showEntry(0, true, false);
  devices->showEntry(1, true, false);
  for (int i : {0, 1}) {
    entry(i)->setSynchroSelected(true);
    // The mark is set on both sides, the entry and its device, because the test expects both to be
    // cleared together.
    devices->deviceOfEntry(i)->setSynchronised(1);
  }
  // While marked, the entry's icon uses a synchro image.
  EXPECT_TRUE(entry(0)->findChild<ui::Control*>("device_icon")->bkImage().contains("synchro"));

  devices->hideEntry(2);  // two marked entries stay visible
  EXPECT_TRUE(entry(0)->synchroSelected());
  EXPECT_TRUE(entry(1)->synchroSelected());
  EXPECT_EQ(devices->deviceOfEntry(0)->synchronised(), 1);

  // With entry 0 hidden, only entry 1 is marked and visible, which is one fewer than two.
  devices->hideEntry(0);
  EXPECT_FALSE(entry(0)->synchroSelected());
  EXPECT_FALSE(entry(1)->synchroSelected());
  EXPECT_FALSE(entry(1)->findChild<ui::Control*>("device_icon")->bkImage().contains("synchro"));
  EXPECT_EQ(devices->deviceOfEntry(0)->synchronised(), 0);
  EXPECT_EQ(devices->deviceOfEntry(1)->synchronised(), 0);
}

// Previous and next step over hidden entries and stop at either end without wrapping: from entry 2
// the selection goes to 1, then 0, then stays at 0.
TEST_F(DeviceListTest, PreviousAndNextSkipHiddenEntries) {
  plugAndAttach("headset", 10);
  devices->showEntry(0, true, false);
  devices->showEntry(1, true, false);
  devices->showEntry(2, true, true);

  devices->selectPrevious();
  EXPECT_EQ(devices->selectedIndex(), 1);
  devices->selectPrevious();
  EXPECT_EQ(devices->selectedIndex(), 0);
  devices->selectPrevious();
  EXPECT_EQ(devices->selectedIndex(), 0);

  // With entry 1 hidden, next goes from 0 straight to 2, and from 2 it stays at 2.
  devices->hideEntry(1);
  devices->selectNext();
  EXPECT_EQ(devices->selectedIndex(), 2);
  devices->selectNext();
  EXPECT_EQ(devices->selectedIndex(), 2);
}

// A click selects an entry only after setDeviceReady(true), which also enables that entry's device
// object.
TEST_F(DeviceListTest, ClickingAnEntrySelectsItsDeviceAndPowerPanelOnceItIsReady) {
  window->showWindow();
  devices->showEntry(0, true, true);
  devices->showEntry(1, true, false);
  entry(0)->setDeviceReady(true);

  // Not connected yet: its page is not offered.
  QTest::mouseClick(entry(1)->selectOption(), Qt::LeftButton);
  // The click on the keyboard entry, not yet ready, leaves the mouse selected.
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(0));
  EXPECT_FALSE(devices->deviceOfEntry(1)->isEnabled());

  entry(1)->setDeviceReady(true);
  EXPECT_TRUE(devices->deviceOfEntry(1)->isEnabled());
  // Once ready, the click selects the keyboard: type code 1, both switches on page 1, and the
  // mouse icon back to its normal image.
  QTest::mouseClick(entry(1)->selectOption(), Qt::LeftButton);
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(1));
  EXPECT_EQ(devices->selectedTypeCode(), 1);
  EXPECT_EQ(tabOf(*window, kDeviceSwitchName)->currentIndex(), 1);
  EXPECT_EQ(tabOf(*window, kPowerSwitchName)->currentIndex(), 1);
  EXPECT_TRUE(entry(0)->findChild<ui::Control*>("device_icon")->bkImage().endsWith("ms_device_normal.png"));
}

TEST_F(DeviceListTest, VisibilityMessagesAndStrayMessages) {
  // kEntryVisibility carries the entry index in wParam and the visible flag in lParam; the first
  // entry shown becomes selected because it is the only visible one.
  window->sendMessage(kEntryVisibility, 1, 1);
  EXPECT_TRUE(entry(1)->entryVisible());
  EXPECT_TRUE(entry(1)->isSelected()) << "the only visible entry is selected";
  window->sendMessage(kEntryVisibility, 0, 1);
  EXPECT_TRUE(entry(0)->entryVisible());
  EXPECT_FALSE(entry(0)->isSelected());

  // Capture is on only around this hide, so only its log lines are searched, and the expected line
  // is compared whole, as it stands.
  core::setDebugLogCapture(true);
  window->sendMessage(kEntryVisibility, 0, 0);
  EXPECT_FALSE(entry(0)->entryVisible());
  const auto lines = core::debugLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "2.4gcesvdfherhue 1"), lines.end());
  core::setDebugLogCapture(false);

  // Out of range, or an attachment nobody reported: nothing happens.
  for (quintptr bad : {quintptr(11), quintptr(99), ~quintptr(0)}) {
    // None of these values is a slot in the path table, whose last slot is 10; attach, detach and
    // visibility messages for them change nothing.
    window->sendMessage(kDeviceAttach, bad, 0);
    window->sendMessage(kDeviceDetach, bad, 0);
    window->sendMessage(kEntryVisibility, bad, 1);
  }
  // Slot 0 exists, but no path was noted for it through notePresentPath, so the attach adds no
  // entry and leaves the slot unused.
  window->sendMessage(kDeviceAttach, 0, 0);
  EXPECT_EQ(devices->entryCount(), 2);
  EXPECT_EQ(devices->slot(0).inUse, 0);
}

TEST_F(DeviceListTest, TheFrameTimerRunsWhileTheChannelIsOpen) {
  // The keyboard's command interface is slot 0 and its event interface slot 1; the connect timer
  // starts at 500 ms once they are attached.
  plugAndAttach("keyboard", 0, 1);
  ProbeDevice* keyboard = probe(1);
  ASSERT_TRUE(keyboard);
  EXPECT_EQ(entry(1)->entryTimerInterval(controls::kEntryConnectTimer), 500);

  EXPECT_FALSE(entry(1)->deviceReady());
  EXPECT_FALSE(keyboard->isEnabled()) << "no page before the device connected";
  // Calling onEntryTimer runs one tick at once instead of waiting 500 ms; the probe's openPage
  // answers inside the call, so the entry is ready on return.
  entry(1)->onEntryTimer(controls::kEntryConnectTimer);
  EXPECT_EQ(keyboard->pagesOpened, 1);
  EXPECT_TRUE(entry(1)->deviceReady());
  EXPECT_TRUE(keyboard->isEnabled());
  EXPECT_EQ(keyboard->linkChecks, 0) << "no link to check over the cable";
  EXPECT_EQ(entry(1)->entryTimerInterval(controls::kEntryFrameTimer), 5);
  EXPECT_FALSE(entry(1)->hasEntryTimer(controls::kEntryPowerTimer)) << "the keyboard has no power panel";
  EXPECT_FALSE(entry(1)->hasEntryTimer(controls::kEntryLinkCheckTimer));

  // The first frame tick sends one frame and sets the frame timer again at the device's own period
  // in place of the 5 ms start.
  entry(1)->onEntryTimer(controls::kEntryFrameTimer);
  EXPECT_EQ(keyboard->frames, 1);
  EXPECT_EQ(entry(1)->entryTimerInterval(controls::kEntryFrameTimer), device::kShownFrameTimerMs)
      << "then at the device's own period";
  // Running on its own as well.
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyboard->frames >= 3; }, 1000));

  // Nobody sees the previews: the timer stops instead of waking the window for nothing,
  // and the device starts it again when the window comes back.
  keyboard->setWindowActive(0);
  // With the window inactive, the next tick removes the frame timer; setWindowActive(1) starts it
  // again from the device's side.
  entry(1)->onEntryTimer(controls::kEntryFrameTimer);
  EXPECT_FALSE(entry(1)->hasEntryTimer(controls::kEntryFrameTimer));
  keyboard->setWindowActive(1);
  EXPECT_TRUE(entry(1)->hasEntryTimer(controls::kEntryFrameTimer));

  // A device asks its entry for a settings read the way its input thread's notification would.
  QObject* own = keyboard->property(CDeviceOptionUI::kEntryProperty).value<QObject*>();
  // Qt's invokeMethod reaches startEntryTimer by name, with the timer id and an interval of 0.
  ASSERT_TRUE(QMetaObject::invokeMethod(own, "startEntryTimer", Q_ARG(int, controls::kEntrySettingsTimer),
                                        Q_ARG(int, 0)));
  EXPECT_TRUE(entry(1)->hasEntryTimer(controls::kEntrySettingsTimer));

  unplugAndDetach("keyboard", 0, 1);
  // After the unplug, a frame tick finds the device gone and drops the timer.
  entry(1)->onEntryTimer(controls::kEntryFrameTimer);
  EXPECT_FALSE(entry(1)->hasEntryTimer(controls::kEntryFrameTimer));
}

// Each failed connect doubles the wait, capped at 8000 ms; a success stops the connect timer and
// starts the frame timer at 5 ms.
TEST_F(DeviceListTest, AConnectThatFailsIsTriedAgainLessOftenUntilItWorks) {
  ProbeDevice* keyboard = probe(1);
  // Set before plugging, so the first connect already fails.
  keyboard->answersAtConnect = false;
  plugAndAttach("keyboard", 0, 1);
  EXPECT_TRUE(entry(1)->entryVisible()) << "shown, but not offered";
  // After failure n the wait is min(500·2^(n-1), 8000): the fifth gives 500·16 = 8000, and the
  // sixth stays at 8000. Six ticks, six page opens.
  for (int wait : {500, 1000, 2000, 4000, 8000, 8000}) {
    fire(1, controls::kEntryConnectTimer);
    EXPECT_EQ(entry(1)->entryTimerInterval(controls::kEntryConnectTimer), wait);
    EXPECT_FALSE(entry(1)->deviceReady());
    EXPECT_FALSE(entry(1)->selectOption()->isEnabled());
    EXPECT_FALSE(entry(1)->hasEntryTimer(controls::kEntryFrameTimer));
  }
  EXPECT_EQ(keyboard->pagesOpened, 6);

  keyboard->answersAtConnect = true;
  fire(1, controls::kEntryConnectTimer);
  EXPECT_TRUE(entry(1)->deviceReady());
  EXPECT_TRUE(entry(1)->selectOption()->isEnabled());
  EXPECT_FALSE(entry(1)->hasEntryTimer(controls::kEntryConnectTimer));
  EXPECT_EQ(entry(1)->entryTimerInterval(controls::kEntryFrameTimer), 5);

  // A later failure starts again from the shortest wait.
  keyboard->answersAtConnect = false;
  fire(1, controls::kEntryConnectTimer);
  EXPECT_EQ(entry(1)->entryTimerInterval(controls::kEntryConnectTimer), 500);

  // Unplugged while waiting to try again: the retry ends with the device.
  unplugAndDetach("keyboard", 0, 1);
  // The unplug removes the connect timer and clears readiness.
  EXPECT_FALSE(entry(1)->hasEntryTimer(controls::kEntryConnectTimer));
  EXPECT_FALSE(entry(1)->deviceReady());
  const int opened = keyboard->pagesOpened;
  fire(1, controls::kEntryConnectTimer);  // a stray tick finds nothing to connect to
  EXPECT_EQ(keyboard->pagesOpened, opened);
}

// occupy refuses a slot that is taken and the index kWorkerSlotCount; stopAll calls every
// occupant's stop callable, empties its slot and logs the slots it found empty.
TEST(WorkerSlots, StopsEveryThreadAndNamesTheEmptySlots) {
  core::WorkerThread thread;
  // The worker only ends through thread.stop(), because it waits on the stop event 1 ms at a time
  // until the event is set.
  thread.start([](const core::StopEvent& stop) {
    while (!stop.waitFor(std::chrono::milliseconds(1))) {
    }
  });
  WorkerSlots workers;
  ASSERT_TRUE(workers.occupy(kDiscoverySlot, [&] { return thread.stop(); }));
  // A second occupy of a taken slot returns false.
  EXPECT_FALSE(workers.occupy(kDiscoverySlot, [&] { return thread.stop(); }));
  EXPECT_FALSE(workers.occupy(kWorkerSlotCount, [&] { return thread.stop(); }));

  core::setDebugLogCapture(true);
  // The log is cleared so lines from earlier tests are not counted.
  core::clearDebugLog();
  workers.stopAll();
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_FALSE(thread.running());
  EXPECT_FALSE(workers.occupied(kDiscoverySlot));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "所有对象处于激发状态"), 1);
  // Each empty slot names itself after its line.
  for (int slot = 1; slot < kWorkerSlotCount; ++slot) {
    const auto at = std::find(lines.begin(), lines.end(), std::to_string(slot));
    ASSERT_NE(at, lines.end()) << slot;
    EXPECT_EQ(*(at - 1), "错误");
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "错误"), kWorkerSlotCount - 1);
}

}  // namespace
}  // namespace zarvix::shell::testing
