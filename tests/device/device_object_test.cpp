/*
 * Tests CZarvixUSBDevice against a virtual keyboard and its receiver, whose reports a shared
 * RecordingModel records. A fixture page is built from XML with the device manager's set-up steps.
 * The tests then cover binding of key and preview buttons, page switching, and light frames
 * streamed from a sender thread. They also cover attaching and detaching command and event
 * interfaces per connection, the light and input threads and their bounded stops, notifications
 * reaching the UI thread, and the user and default data paths. TestDevice stands in for a subclass
 * that takes device notifications.
 */
#include "controls/colour_packing.h"
#include "controls/device_key_button.h"
#include "controls/register_controls.h"
#include "controls/select_panel.h"
#include "core/debug_log.h"
#include "protocol/command_report.h"
#include "device/zarvix_usb_device.h"
#include "sim/virtual_catalogue.h"
#include "support/device_writes.h"
#include "transport/recording_model.h"
#include "ui/builder.h"
#include "ui/paint_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace zarvix::device {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using controls::CDeviceKeyButtonUI;

// These are the command and event collections of the cable keyboard, and the command collection of
// its receiver.
constexpr const char* kKeyboardCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr const char* kKeyboardEvents = "virtual:keyboard#vid_320f&pid_505b&mi_01&col03";
constexpr const char* kReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Only the type code, role and path are set; every other identity field keeps its default.
InterfaceSlot slotOf(std::uint16_t typeCode, std::uint16_t role, const char* path) {
  InterfaceSlot slot;
  slot.typeCode = typeCode;
  slot.role = role;
  slot.path = path;
  return slot;
}

// A kind as the later ones will be: it takes device notifications and may listen.
class TestDevice : public CZarvixUSBDevice {
 public:
  using CZarvixUSBDevice::lightTiming;
  using CZarvixUSBDevice::registerAsNotifier;
  // Stopping the threads here, before the members below are destroyed, keeps a notification from
  // landing in vectors that no longer exist; the base destructor runs only after they are gone.
  ~TestDevice() override { stopAllThreads(); }
  std::vector<std::uint16_t> usages;
  std::vector<Connection> connections;
  bool onUiThread = true;

 protected:
  void handleDeviceNotification(Connection connection, std::uint16_t usage) override {
    // Becomes false for good once any notification runs off the application's main thread.
    onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    usages.push_back(usage);
    connections.push_back(connection);
  }
};

class DeviceObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory registration lets a page whose root tag is renamed to ZarvixTestDevice build a
    // TestDevice.
    controls::registerProgramControls();
    registerDeviceClasses();
    ui::ControlFactory::instance().registerClass(QStringLiteral("ZarvixTestDevice"), [] { return new TestDevice; });
    model = std::make_shared<testing::RecordingModel>();
    // Both virtual devices share one model, so model->received() holds reports sent to either of
    // them.
    cable = sim::plugVirtualDevice("keyboard", model);
    receiver = sim::plugVirtualDevice("keyboard-receiver", model);
  }
  void TearDown() override {
    // The device is deleted before the paint manager it was given through setManager.
    delete device;
    device = nullptr;
    manager.reset();
    core::setDebugLogCapture(false);
    transport::VirtualBus::instance().unplugAll();
  }

  // Builds a fixture page with the device manager's set-up steps.
  void build(const char* fixture, int keys, int points, const char* rootTag = nullptr) {
    QFile file(QStringLiteral(ZARVIX_SOURCE_DIR "/tests/device/fixtures/") + QLatin1String(fixture));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray xml = file.readAll();
    // Renaming the root tag makes the builder create whichever class is registered under the new
    // tag.
    if (rootTag) xml.replace("ZarvixUSBDevice", rootTag);
    manager = std::make_unique<ui::PaintManager>();
    QString error;
    ui::Control* root = ui::Builder().buildFromText(xml, QLatin1String(fixture), manager.get(), nullptr, &error);
    // qobject_cast gives null when the root is not a device object, and the assertion then shows
    // the builder's error.
    device = qobject_cast<CZarvixUSBDevice*>(root);
    ASSERT_NE(device, nullptr) << error.toStdString();
    device->setManager(manager.get());
    device->setPageLayoutPath(QStringLiteral("XML/DeviceXml/test.xml"));
    device->setKeyCount(keys);
    device->setLightPointCount(points);
    device->setKindName(QStringLiteral("keyboard"));
    device->setIdentity(slotOf(kKeyboardWired, kRoleCommand, kKeyboardCommand));
    // Binding runs last because it reads the layout path and the counts set above; with an empty
    // layout path, the same call empties them.
    device->bindPageControls();
  }
  CDeviceKeyButtonUI* button(const char* name) const { return device->findChild<CDeviceKeyButtonUI*>(QLatin1String(name)); }
  // Events are processed while waiting so that work posted back to the UI thread runs; the wait
  // gives up after 2 s.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done()) {
      if (msSince(start) > 2000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::shared_ptr<testing::RecordingModel> model;
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  std::unique_ptr<ui::PaintManager> manager;
  CZarvixUSBDevice* device = nullptr;
};

// --- page binding --------------------------------------------------------------------

TEST(SplitIndexedNameTest, SplitsAtTheLastUnderscoreIntoPrefixAndDecimalNumber) {
  struct Case {
    const char* name;
    bool ok;
    const char* prefix;
    int number;
  };
  // The cases cover a split at the last underscore (a_b_3) and leading zeros (007). They also
  // cover refusals: no underscore, no digits, a sign, trailing letters, and a number too large for
  // an int.
  const Case cases[] = {
      {"key_12", true, "key_", 12}, {"a_b_3", true, "a_b_", 3}, {"light_007", true, "light_", 7},
      {"key12", false, "", 0},      {"key_", false, "", 0},     {"key_x", false, "", 0},
      {"key_-1", false, "", 0},     {"key_1x", false, "", 0},   {"key_99999999999", false, "", 0},
  };
  for (const Case& c : cases) {
    QString prefix;
    // Starts at -5 so that a successful call must visibly overwrite it.
    int number = -5;
    EXPECT_EQ(splitIndexedName(QLatin1String(c.name), &prefix, &number), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(prefix, QLatin1String(c.prefix)) << c.name;
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

TEST_F(DeviceObjectTest, KeysAndPreviewsBindByNameAndUserDataWithinTheirCounts) {
  build("page_with_panel.xml", 11, 3);
  EXPECT_EQ(device->selectPanel(), device->findChild<controls::CSelectPanelUI*>(QStringLiteral("panel")));
  EXPECT_EQ(device->keyButton(0), button("key_0"));
  EXPECT_EQ(device->keyButton(1), button("KEY_1")) << "the prefix is compared without case";
  EXPECT_EQ(device->keyButton(10), button("key_10"));
  for (int i = 2; i < 10; ++i) EXPECT_EQ(device->keyButton(i), nullptr) << i;
  EXPECT_EQ(device->keyButton(11), nullptr) << "key_11 with key count 11";

  // Preview indices do not follow the name numbers: preview 1 is key_10 and preview 2 is KEY_1.
  EXPECT_EQ(device->previewButton(0), button("key_0"));
  EXPECT_EQ(device->previewButton(1), button("key_10"));
  EXPECT_EQ(device->previewButton(2), button("KEY_1"));
  for (const char* name : {"key_0", "key_10", "KEY_1"}) {
    // Each bound preview starts lit in white at full alpha.
    EXPECT_TRUE(button(name)->isLit()) << name;
    EXPECT_EQ(button(name)->lightPreviewColour(), 0xFFFFFFu) << name;
    EXPECT_EQ(button(name)->lightAlpha(), 255) << name;
  }
  // Buttons beyond the key count, or without an indexed name, stay unlit.
  for (const char* name : {"key_11", "key_12", "keyless", "pad_4"}) EXPECT_FALSE(button(name)->isLit()) << name;
}

TEST_F(DeviceObjectTest, ALayoutWithoutSelectPanelBindsNothing) {
  build("page_without_panel.xml", 11, 3);
  EXPECT_EQ(device->selectPanel(), nullptr);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(device->keyButton(i), nullptr) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device->previewButton(i), nullptr) << i;
  EXPECT_FALSE(button("key_0")->isLit());
}

TEST_F(DeviceObjectTest, AnEmptyLayoutPathEmptiesKeysPreviewsAndFrame) {
  build("page_with_panel.xml", 11, 3);
  // Clearing the path and binding again leaves zero keys and points, and the frame snapshot
  // shrinks from one entry to none.
  device->setPageLayoutPath({});
  device->bindPageControls();
  EXPECT_EQ(device->keyCount(), 0);
  EXPECT_EQ(device->lightPointCount(), 0);
  EXPECT_EQ(device->lightState().pointCount(), 0);
  std::vector<lighting::KeyColour> picture(1);
  device->lightPicture().snapshot(picture);
  EXPECT_TRUE(picture.empty()) << "nothing left to stream";
}

TEST_F(DeviceObjectTest, SetUpValuesAreKeptAsTheDeviceManagerGivesThem) {
  build("page_with_panel.xml", 500, -2);
  // 500 keys are clamped to kMaxKeySlots, and -2 light points to 0.
  EXPECT_EQ(device->keyCount(), kMaxKeySlots);
  EXPECT_EQ(device->lightPointCount(), 0);
  EXPECT_EQ(device->deviceClass(), QStringLiteral("ZarvixUSBDevice"));

  // Each pair is the type code given and the one stored: 9 is stored as 1 and 6 as 2, while 1, 2,
  // 3 and 7 stay as they are.
  const int codes[][2] = {{1, 1}, {9, 1}, {2, 2}, {6, 2}, {3, 3}, {7, 7}};
  for (const auto& c : codes) {
    device->setIdentity(slotOf(std::uint16_t(c[0]), kRoleEvent, ""));
    EXPECT_EQ(device->typeCode(), c[1]) << c[0];
    EXPECT_EQ(device->role(), kRoleEvent);
  }

  device->setHidden(1);
  EXPECT_EQ(device->hidden(), 0) << "kept only with a power panel";
  device->setPowerPanelFlag(1);
  device->setHidden(1);
  EXPECT_EQ(device->hidden(), 1);

  // With zero light points, every index, -1 included, is ignored and reads back as 0.
  device->setPointValue(-1, 0xFFFFFFFF);
  device->setPointValue(0, 0xFFFFFFFF);
  EXPECT_EQ(device->pointValue(-1), 0u);
  EXPECT_EQ(device->pointValue(0), 0u) << "no light points";
}

// --- pages ---------------------------------------------------------------------------

TEST_F(DeviceObjectTest, SelectPageSwitchesTheTwoTabsByTable) {
  build("page_with_panel.xml", 11, 3);
  auto* functions = device->findChild<ui::TabLayout*>(QLatin1String(kFunctionSwitchName));
  auto* keys = device->findChild<ui::TabLayout*>(QLatin1String(kKeyFunctionSwitchName));
  ASSERT_TRUE(functions && keys);
  struct Case {
    int page;
    std::uint16_t typeCode;
    int functionTab;
    int keyTab;  // -1: as before
  };
  // Each row is page, type code, expected function tab and key tab, where -1 leaves the key tab as
  // it was. Page 4 depends on the type: types 1 and 2 select function tab 3, while types 3 and 7
  // select tab 0 with key tab 2.
  const Case cases[] = {
      {2, 1, 0, 1}, {3, 1, 1, -1}, {6, 7, 0, 1}, {8, 7, 1, -1}, {4, 1, 3, -1}, {7, 2, 0, 2},
      {4, 2, 3, -1}, {1, 1, 0, 0}, {4, 3, 0, 2}, {5, 1, 2, -1}, {4, 7, 0, 2}, {9, 1, 0, 0},
  };
  for (const Case& c : cases) {
    device->setIdentity(slotOf(c.typeCode, kRoleCommand, ""));
    const int keyBefore = keys->currentIndex();
    // The selected page is kept as given for every row, page 9 included.
    device->selectPage(c.page);
    EXPECT_EQ(device->selectedPage(), c.page);
    EXPECT_EQ(functions->currentIndex(), c.functionTab) << "page " << c.page << " type " << c.typeCode;
    EXPECT_EQ(keys->currentIndex(), c.keyTab < 0 ? keyBefore : c.keyTab) << "page " << c.page;
  }
}

// --- light frames --------------------------------------------------------------------

TEST_F(DeviceObjectTest, PreviewsShowThePointColoursInPreviewPacking) {
  build("page_with_panel.xml", 11, 3);
  // Point 0 feeds preview key_0, point 1 feeds key_10 and point 2 feeds KEY_1, following the
  // preview order.
  device->setPointValue(0, controls::packProgramColour({10, 20, 30, 128}));
  device->setPointValue(2, controls::packProgramColour({200, 0, 100, 255}));
  button("key_10")->setVisible(false);
  device->setPointValue(1, controls::packProgramColour({1, 2, 3, 4}));
  device->sendLightFrame();
  // Preview packing puts red in the low byte, blue in the middle and green on top: (10, 20, 30)
  // gives 10 + 7680 + 1310720 = 1318410.
  EXPECT_EQ(button("key_0")->lightPreviewColour(), 10u + 30u * 256 + 20u * 65536);
  EXPECT_EQ(button("key_0")->lightAlpha(), 128);
  EXPECT_EQ(button("KEY_1")->lightPreviewColour(), 200u + 100u * 256);
  EXPECT_EQ(button("key_10")->lightPreviewColour(), 0xFFFFFFu) << "a hidden preview is left alone";
  button("key_10")->setVisible(true);
  device->sendLightFrame();
  EXPECT_EQ(button("key_10")->lightAlpha(), 4) << "shown again, it gets the colour it missed";

  device->setLightingControl(0);
  device->setPointValue(0, 0);
  // With lighting control off, the frame operation returns 0 and touches no preview.
  EXPECT_EQ(device->sendLightFrame(), 0);
  EXPECT_EQ(button("key_0")->lightAlpha(), 128) << "nothing happens without lighting control";
}

// Checks that frames repaint previews only while the window is active and the device is shown, and
// that the frame timer slows otherwise.
TEST_F(DeviceObjectTest, PreviewsAreLeftAloneAndTheTimerStopsWhileTheWindowIsUnseen) {
  build("page_with_panel.xml", 11, 3);
  // The power panel flag is needed for setHidden to take effect.
  device->setPowerPanelFlag(1);
  struct Case {
    const char* what;
    int windowActive;
    int hidden;
    int periodMs;
    bool repainted;
  };
  const Case cases[] = {
      {"shown", 1, 0, kShownFrameTimerMs, true},
      {"inactive", 0, 0, kUnseenFrameTimerMs, false},
      {"hidden", 1, 1, kUnseenFrameTimerMs, false},
  };
  // Alpha rises with each case, so a repaint always changes the value read back.
  std::uint8_t alpha = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->setWindowActive(c.windowActive);
    device->setHidden(c.hidden);
    EXPECT_EQ(device->frameTimerPeriodMs(), c.periodMs);
    const int before = button("key_0")->lightAlpha();
    device->setPointValue(0, controls::packProgramColour({1, 1, 1, ++alpha}));
    device->sendLightFrame();
    EXPECT_EQ(button("key_0")->lightAlpha(), c.repainted ? alpha : before);
  }
}

// Frames go out from the sender thread: the UI thread's frame operation never writes to
// the device, so a device that does not answer cannot freeze the window.
TEST_F(DeviceObjectTest, TheSenderThreadStreamsTheScaledPointsByCable) {
  build("page_with_panel.xml", 11, 3);
  std::mutex mutex;
  std::vector<std::thread::id> writers;
  // Every report is answered with its own bytes, and the thread that wrote it is recorded.
  model->answerWith([&](transport::VirtualDevice& d, std::span<const std::uint8_t> report) {
    {
      std::lock_guard lock(mutex);
      writers.push_back(std::this_thread::get_id());
    }
    d.reply(report);
  });
  // A wired mouse type streams by cable, here over the keyboard's virtual path.
  device->setIdentity(slotOf(kMouseWired, kRoleCommand, ""));
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kMouseWired, kRoleCommand, kKeyboardCommand)));
  device->setPointValue(0, controls::packProgramColour({255, 128, 10, 128}));
  device->setPointValue(2, controls::packProgramColour({200, 200, 200, 255}));
  // 1 is returned at once, and the frame itself is written later by the sender thread.
  EXPECT_EQ(device->sendLightFrame(), 1);
  // Each point's colour is scaled by its alpha over 256 and truncated: 255 * 128 / 256 = 127.5
  // gives 127, and 200 * 255 / 256 = 199.2 gives 199. Point 1 is still black.
  const std::vector<std::uint8_t> expected{127, 64, 5, 0, 0, 0, 199, 199, 199};
  auto lastPayload = [&] {
    const auto sent = model->received();
    // Searches from the newest report for a stream frame: byte 3 holds the command, byte 4 the
    // payload length, and the payload starts at byte 8.
    for (auto r = sent.rbegin(); r != sent.rend(); ++r)
      if (r->bytes[3] == std::uint8_t(protocol::Command::StreamFrame))
        return std::vector<std::uint8_t>(r->bytes.begin() + 8, r->bytes.begin() + 8 + r->bytes[4]);
    return std::vector<std::uint8_t>{};
  };
  ASSERT_TRUE(pumpUntil([&] { return lastPayload() == expected; }));

  device->setPointValue(1, controls::packProgramColour({0, 0, 40, 255}));  // what a synchronised step writes
  // Point 1's blue is payload byte 5, and 40 * 255 / 256 = 39.8 gives 39.
  ASSERT_TRUE(pumpUntil([&] { return lastPayload()[5] == 39; }));
  std::lock_guard lock(mutex);
  // The test thread, which made every sendLightFrame call, never wrote to the device.
  EXPECT_TRUE(std::none_of(writers.begin(), writers.end(), [](std::thread::id id) { return id == std::this_thread::get_id(); }));
}

// Brightest and fastest, so the base steps move on every tick.
profile::LightInfo fullSpeedRecord() {
  profile::LightInfo info;
  info.light = 4;
  info.speed = 4;
  info.fx = 1;
  return info;
}

TEST_F(DeviceObjectTest, TheBaseLightThreadsStepsAreStreamed) {
  build("page_with_panel.xml", 11, 3);
  device->setIdentity(slotOf(kMousePad, kRoleCommand, ""));
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kMousePad, kRoleCommand, kKeyboardCommand)));
  device->lightState().setRecord(fullSpeedRecord());
  device->setBaseEffect(lighting::BaseEffect::ColourCycle);
  device->startLightThread();
  device->sendLightFrame();
  // Whole reports are kept in a set, so only distinct frames count; three distinct frames show the
  // colours changing between frames.
  std::set<std::vector<std::uint8_t>> payloads;
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto& r : model->received())
      if (r.bytes[3] == std::uint8_t(protocol::Command::StreamFrame)) payloads.insert(r.bytes);
    return payloads.size() >= 3;
  })) << "each colour-cycle step is a new frame";
}

TEST_F(DeviceObjectTest, StreamsOnlyWithTheLightingByCableAndAWayToSend) {
  struct Case {
    const char* what;
    std::uint16_t typeCode;   // the slot's: 6 is the mouse through its receiver
    int lightingControl;
    bool streams;
  };
  const Case cases[] = {
      {"mouse by cable", kMouseWired, 1, true},
      {"pad by cable", kMousePad, 1, true},
      {"lighting left to the device", kMouseWired, 0, false},
      {"mouse through the receiver", kMouseReceiver, 1, false},
      {"headset: its reports are its kind's own", kHeadset, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build("page_with_panel.xml", 11, 3);
    // The receiver type needs the receiver's path; every other case opens the cable keyboard's
    // command collection.
    const char* path = c.typeCode == kMouseReceiver ? kReceiverCommand : kKeyboardCommand;
    device->setIdentity(slotOf(c.typeCode, kRoleCommand, ""));
    ASSERT_TRUE(device->attachCommandInterface(slotOf(c.typeCode, kRoleCommand, path)));
    device->setLightingControl(c.lightingControl);
    device->sendLightFrame();
    // Only the two by-cable kinds with lighting control on start streaming.
    EXPECT_EQ(device->frameSender().streaming(), c.streams);
    if (c.streams) {
      EXPECT_TRUE(pumpUntil([&] { return device->frameSender().stats().framesSent >= 1; }));
    }
    // build does not delete an earlier device, so each case deletes its own before the next build.
    delete device;
    device = nullptr;
  }
}

TEST_F(DeviceObjectTest, ASilentDeviceNeitherBlocksTheFrameTimerNorTheDestructor) {
  build("page_with_panel.xml", 11, 3);
  // NoAnswer leaves each read waiting for a reply that never comes.
  cable->setFault(transport::VirtualFault::NoAnswer);
  device->setIdentity(slotOf(kMouseWired, kRoleCommand, ""));
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kMouseWired, kRoleCommand, kKeyboardCommand)));
  device->sendLightFrame();
  ASSERT_TRUE(pumpUntil([&] { return cable->reportsTaken() >= 1; })) << "the sender is now waiting for an answer";
  auto start = Clock::now();
  // Twenty distinct frames are queued while the sender is still stuck on the first one.
  for (std::uint8_t v = 0; v < 20; ++v) {
    device->setPointValue(0, controls::packProgramColour({v, v, v, 255}));
    EXPECT_EQ(device->sendLightFrame(), 1);
  }
  EXPECT_LT(msSince(start), 100) << "the frame operation must not wait for the device";
  start = Clock::now();
  delete device;
  device = nullptr;
  EXPECT_LT(msSince(start), 300) << "the sender's wait is cancelled before the channels close";
}

// --- connections ---------------------------------------------------------------------

TEST_F(DeviceObjectTest, CommandInterfacesAttachAndDetachPerConnection) {
  build("page_with_panel.xml", 11, 3);
  transport::HidChannel& channel = device->commandChannel();
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kKeyboardWired, kRoleCommand, kKeyboardCommand)));
  EXPECT_TRUE(channel.isOpen());
  // The cable sets the wired mode with 56-byte chunks.
  EXPECT_EQ(channel.mode(), transport::ChannelMode::Wired);
  EXPECT_EQ(channel.chunkSize(), 56);

  ASSERT_TRUE(device->attachCommandInterface(slotOf(kKeyboardReceiver, kRoleCommand, kReceiverCommand)));
  // Attached directly, the receiver takes charge while the cable stays open.
  EXPECT_EQ(channel.mode(), transport::ChannelMode::Receiver);
  EXPECT_TRUE(channel.wiredDevice().isOpen() && channel.receiverDevice().isOpen());

  device->detachCommandInterface(CZarvixUSBDevice::Connection::Receiver);
  EXPECT_TRUE(channel.isOpen()) << "the cable is still there";
  EXPECT_EQ(channel.mode(), transport::ChannelMode::Wired);
  device->detachCommandInterface(CZarvixUSBDevice::Connection::Cable);
  EXPECT_FALSE(channel.isOpen());

  // A path with no device fails to attach and leaves the closed channel as it was.
  EXPECT_FALSE(device->attachCommandInterface(slotOf(kKeyboardWired, kRoleCommand, "virtual:gone#vid_1&pid_2")));
  EXPECT_FALSE(channel.isOpen());
}

TEST_F(DeviceObjectTest, TakingTheLightingTellsOnlyAKeyboard) {
  build("page_with_panel.xml", 11, 3);
  device->setLightingControl(1);  // channel closed: nothing to tell
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kKeyboardWired, kRoleCommand, kKeyboardCommand)));
  struct Case {
    std::uint16_t typeCode;
    int value;
    std::size_t reports;
  };
  // Counts are cumulative in the model. Releasing the lighting sends nothing, a mouse taking it is
  // not told, and only a keyboard taking it sends one report.
  const Case cases[] = {{kKeyboardWired, 0, 0}, {kMouseWired, 1, 0}, {kKeyboardWired, 1, 1}};
  for (const Case& c : cases) {
    device->setIdentity(slotOf(c.typeCode, kRoleCommand, ""));
    device->setLightingControl(c.value);
    EXPECT_EQ(device->lightingControl(), c.value);
    // The command is queued like a device write: counted once everything queued answered.
    ASSERT_TRUE(test_support::writesAnswered(*device));
    EXPECT_EQ(model->received().size(), c.reports) << c.typeCode << "/" << c.value;
  }
  const auto sent = model->received();
  ASSERT_EQ(sent.size(), 1u);
  // The command code appears at both byte 1 and byte 3 of the report.
  EXPECT_EQ(sent[0].bytes[3], uint8_t(protocol::Command::LightControlOn));
  EXPECT_EQ(sent[0].bytes[1], uint8_t(protocol::Command::LightControlOn));
}

TEST_F(DeviceObjectTest, AMousePadLeavesTheChannelModeAsBuilt) {
  build("page_with_panel.xml", 11, 3);
  device->setIdentity(slotOf(kMousePad, kRoleCommand, ""));
  const auto before = device->commandChannel().mode();
  const auto chunk = device->commandChannel().chunkSize();
  // Attaching a pad's command interface leaves the mode and chunk size unchanged.
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kMousePad, kRoleCommand, kKeyboardCommand)));
  EXPECT_EQ(device->commandChannel().mode(), before);
  EXPECT_EQ(device->commandChannel().chunkSize(), chunk);
}

// --- threads -------------------------------------------------------------------------

TEST_F(DeviceObjectTest, InputNotificationsArriveOnTheUiThread) {
  build("page_with_panel.xml", 11, 3, "ZarvixTestDevice");
  auto* test = dynamic_cast<TestDevice*>(device);
  ASSERT_NE(test, nullptr);
  ASSERT_TRUE(device->attachEventInterface(slotOf(kKeyboardWired, kRoleEvent, kKeyboardEvents)));
  EXPECT_TRUE(device->inputThreadRunning(CZarvixUSBDevice::Connection::Cable));
  // The opened interface keeps the report until its reader gets to it.
  cable->sendInputReport(std::vector<std::uint8_t>{0x03, 0x01, 0x04});
  ASSERT_TRUE(pumpUntil([&] { return !test->usages.empty(); }));
  // The usage is byte 0x04 over byte 0x01, taken from bytes 1 and 2 of the report.
  EXPECT_EQ(test->usages.front(), 0x401);
  EXPECT_EQ(test->connections.front(), CZarvixUSBDevice::Connection::Cable);
  EXPECT_TRUE(test->onUiThread);
}

TEST_F(DeviceObjectTest, ThreadsStartAndStopWithinTheirBoundUnderADeviceThatNeverAnswers) {
  // Capturing the debug log lets each thread's exit lines be counted at the end.
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  cable->setFault(transport::VirtualFault::NoAnswer);
  build("page_with_panel.xml", 11, 3);
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kKeyboardWired, kRoleCommand, kKeyboardCommand)));
  ASSERT_TRUE(device->attachEventInterface(slotOf(kKeyboardWired, kRoleEvent, kKeyboardEvents)));
  device->lightState().setRecord(fullSpeedRecord());
  device->setBaseEffect(lighting::BaseEffect::ColourCycle);
  device->startLightThread();
  ASSERT_TRUE(pumpUntil([&] { return device->lightState().positions().position >= 2; }))
      << "the light thread computes while the device stays silent";

  auto start = Clock::now();
  EXPECT_EQ(device->stopLightThread(), core::StopOutcome::Ended);
  // Both stops must finish within 200 ms, although the device never answers.
  EXPECT_LT(msSince(start), 200);
  start = Clock::now();
  device->detachEventInterface(CZarvixUSBDevice::Connection::Cable);
  EXPECT_LT(msSince(start), 200);
  EXPECT_FALSE(device->inputThreadRunning(CZarvixUSBDevice::Connection::Cable));
  EXPECT_FALSE(device->eventChannel().isOpen());

  // Restart both and let the destructor stop them.
  ASSERT_TRUE(device->attachEventInterface(slotOf(kKeyboardWired, kRoleEvent, kKeyboardEvents)));
  // The position is read before restarting, to see the thread compute again.
  const int position = device->lightState().positions().position;
  device->startLightThread();
  ASSERT_TRUE(pumpUntil([&] { return device->lightState().positions().position != position; }));
  start = Clock::now();
  delete device;
  device = nullptr;
  EXPECT_LT(msSince(start), 300);
  const auto lines = core::debugLogLines();
  // There are two exits per thread: one from the explicit stop or detach and one from the
  // destructor. None may end by timing out.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kLightThreadExitLine)), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kInputThreadExitLine)), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(core::kThreadTimedOutLine)), 0);
}

TEST_F(DeviceObjectTest, TheLightThreadComputesNothingWhileSynchronisedOrClosed) {
  build("page_with_panel.xml", 11, 3, "ZarvixTestDevice");
  auto* test = dynamic_cast<TestDevice*>(device);
  ASSERT_NE(test, nullptr);
  // A clock that moves a second at every look: any cycle of the loop that computed would
  // find dozens of ticks due. The wait counts the cycles.
  auto seconds = std::make_shared<std::atomic<long long>>(0);
  auto cycles = std::make_shared<std::atomic<int>>(0);
  test->lightTiming().now = [seconds] { return SteadyClock::time_point(std::chrono::seconds(++*seconds)); };
  // Each wait counts a cycle and returns after at most 200 us, or earlier on stop.
  test->lightTiming().wait = [cycles](const core::StopEvent& stop, std::chrono::nanoseconds) {
    ++*cycles;
    return stop.waitFor(200us);
  };
  // Waits for n more cycles than have happened so far.
  const auto runCycles = [&](int n) {
    const int target = cycles->load() + n;
    return pumpUntil([&] { return cycles->load() >= target; });
  };
  device->setBaseEffect(lighting::BaseEffect::ColourCycle);
  // The record sets speed and effect but leaves light at its default.
  device->lightState().setRecord([] {
    profile::LightInfo info;
    info.speed = 4;
    info.fx = 1;
    return info;
  }());
  device->startLightThread();
  ASSERT_TRUE(runCycles(5));
  EXPECT_EQ(device->lightState().positions().position, 0) << "channel closed";

  // Synchronised is set before the channel opens, so no cycle sees an open, unsynchronised
  // channel.
  device->setSynchronised(1);
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kKeyboardWired, kRoleCommand, kKeyboardCommand)));
  ASSERT_TRUE(runCycles(5));
  EXPECT_EQ(device->lightState().positions().position, 0) << "synchronised";

  device->setSynchronised(0);
  // Once unsynchronised, the same loop computes and the position moves.
  ASSERT_TRUE(pumpUntil([&] { return device->lightState().positions().position > 0; }));
}

// --- connections off the UI thread ---------------------------------------------------

TEST_F(DeviceObjectTest, ABackgroundOpenLosesToADetachAndAReceiverLeavesAnOpenCableInCharge) {
  build("page_with_panel.xml", 11, 3);
  transport::HidChannel& channel = device->commandChannel();
  struct Outcome {
    bool answered = false;
    bool opened = false;
  };
  // Returns a shared outcome that the completion callback fills in, since the callback may run
  // after this call has returned.
  const auto attachInBackground = [&](std::uint16_t typeCode, const char* path) {
    auto outcome = std::make_shared<Outcome>();
    device->attachCommandInterfaceInBackground(slotOf(typeCode, kRoleCommand, path), [outcome](bool ok) {
      outcome->answered = true;
      outcome->opened = ok;
    });
    return outcome;
  };

  // The worker is busy while the cable is attached and lost again: the open comes too late.
  std::promise<void> release;
  // The worker is held on a promise, so the attach queued next cannot start until release is set.
  device->runInBackground([gate = release.get_future().share()] { gate.wait(); });
  auto late = attachInBackground(kKeyboardWired, kKeyboardCommand);
  // The detach runs on this thread while the open still waits in the queue.
  device->detachCommandInterface(CZarvixUSBDevice::Connection::Cable);
  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return late->answered; }));
  // The open that ran after the detach reports failure and leaves the cable closed.
  EXPECT_FALSE(late->opened);
  EXPECT_FALSE(channel.wiredDevice().isOpen());
  EXPECT_FALSE(channel.isOpen());

  auto cableOpen = attachInBackground(kKeyboardWired, kKeyboardCommand);
  ASSERT_TRUE(pumpUntil([&] { return cableOpen->answered; }));
  EXPECT_TRUE(cableOpen->opened);
  EXPECT_EQ(channel.mode(), transport::ChannelMode::Wired);

  // Unlike the direct attach, a receiver attached in the background leaves an open cable in
  // charge.
  auto receiverOpen = attachInBackground(kKeyboardReceiver, kReceiverCommand);
  ASSERT_TRUE(pumpUntil([&] { return receiverOpen->answered; }));
  EXPECT_TRUE(receiverOpen->opened);
  EXPECT_TRUE(channel.receiverDevice().isOpen());
  EXPECT_EQ(channel.mode(), transport::ChannelMode::Wired) << "the cable stays in charge";

  device->detachCommandInterface(CZarvixUSBDevice::Connection::Cable);
  EXPECT_TRUE(channel.isOpen());
  // With the cable gone, the receiver that is still open takes over.
  EXPECT_EQ(channel.mode(), transport::ChannelMode::Receiver);
}

TEST_F(DeviceObjectTest, DetachingNeverWaitsForAnExchangeThatHoldsTheChannel) {
  build("page_with_panel.xml", 11, 3);
  receiver->setFault(transport::VirtualFault::NoAnswer);  // each read waits out 5 s
  ASSERT_TRUE(device->attachCommandInterface(slotOf(kKeyboardReceiver, kRoleCommand, kReceiverCommand)));
  // 42 marks that the exchange has not returned yet.
  auto result = std::make_shared<std::atomic<int>>(42);
  device->runInBackground([this, result] {
    // A 64-byte command whose reply never comes, run on the worker so that this thread stays free
    // to detach.
    std::array<std::uint8_t, 64> command{0x04, 0x01, 0x00, 0x01};
    std::array<std::uint8_t, 64> reply{};
    result->store(device->commandChannel().exchange(command.data(), command.size(), reply.data(), reply.size(), nullptr));
  });
  ASSERT_TRUE(pumpUntil([&] { return receiver->reportsTaken() == 1; })) << "the exchange is waiting for its reply";

  const auto start = Clock::now();
  device->detachCommandInterface(CZarvixUSBDevice::Connection::Receiver);
  EXPECT_LT(msSince(start), 100) << "waiting for the exchange would take seconds";
  EXPECT_FALSE(device->commandChannel().isOpen());
  ASSERT_TRUE(pumpUntil([&] { return result->load() != 42; })) << "the exchange ends with its device";
  // The exchange returns a failure once its device is closed under it.
  EXPECT_NE(result->load(), transport::kExchangeOk);
}

// --- notifications and paths ---------------------------------------------------------

TEST_F(DeviceObjectTest, OnlyNotificationsOfItsOwnControlsReachItsPump) {
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  build("page_with_panel.xml", 11, 3, "ZarvixTestDevice");
  auto* test = dynamic_cast<TestDevice*>(device);
  ASSERT_NE(test, nullptr);
  // The manager takes the device as its root and deletes it, which is why device is cleared at the
  // end.
  manager->setRoot(device);
  test->registerAsNotifier();
  int handled = 0;
  device->on(QStringLiteral("click"), [&](ui::Notification&) { ++handled; });

  ui::Control stranger;
  stranger.setName(QStringLiteral("key_0"));  // same name, not its control
  ui::Notification foreign{QStringLiteral("click"), &stranger};
  // A notification from a control outside the page is not handled, whatever its name.
  device->notify(foreign);
  EXPECT_EQ(handled, 0);

  // The manager routes the button's click to the device, which handles it once and logs
  // kOwnNotificationLine once.
  manager->sendNotify(button("key_0"), QStringLiteral("click"));
  EXPECT_EQ(handled, 1);
  const auto lines = core::debugLogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kOwnNotificationLine)), 1);
  device = nullptr;  // the manager owns its root
}

TEST_F(DeviceObjectTest, UserDataFolderIsCreatedOnRequestUnderTheDataHome) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  // XDG_DATA_HOME points at a temporary folder, so the user data folder is created there.
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  build("page_with_panel.xml", 11, 3);
  // The path is a fixed folder name under the data home, followed by the kind name and a trailing
  // slash.
  const QString expected = home.path() + QStringLiteral("/TALMO RT510X keyboard/keyboard/");
  EXPECT_EQ(device->GetUserDataFolder(), expected);
  EXPECT_TRUE(QDir(expected).exists());
  QDir(expected).removeRecursively();
  EXPECT_EQ(device->GetUserDataFolder(), expected) << "created again at the next request";
  EXPECT_TRUE(QDir(expected).exists());

  device->setDefaultDataFolder(QStringLiteral("/opt/zc/DefaultData"));
  // A trailing slash is added, and the default profile is the kind name with .Json in that folder.
  EXPECT_EQ(device->GetDefaultDataFolder(), QStringLiteral("/opt/zc/DefaultData/"));
  EXPECT_EQ(device->GetDefaultProfilePath(), QStringLiteral("/opt/zc/DefaultData/keyboard.Json"));

  // A kind name that climbs out of the folder, or no kind name at all, gives an empty path.
  device->setKindName(QStringLiteral("../x"));
  EXPECT_TRUE(device->GetUserDataFolder().isEmpty());
  device->setKindName({});
  EXPECT_TRUE(device->GetUserDataFolder().isEmpty());
  // The variable is restored, or removed if it was unset before.
  if (saved.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", saved);
}

}  // namespace
}  // namespace zarvix::device
