// The keyboard's device object end to end against the virtual keyboard: what it reads
// into the profile, what its uploads leave in the keyboard, what it streams, how it
// turns notifications into refreshes, and that the window stays responsive.

#include "keyboard/zarvix_keyboard_device.h"

#include "core/debug_log.h"
#include "keyboard/default_key_table.h"
#include "macro/macro_store.h"
#include "profile/json_file_store.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"
#include "support/event_timing.h"
#include "ui/window_base.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace zarvix::keyboard {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using device::InterfaceSlot;

// Paths by which the tests attach the cable's command and event interfaces and the receiver's
// command interface on the virtual bus.
constexpr const char* kCableCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr const char* kCableEvents = "virtual:keyboard#vid_320f&pid_505b&mi_01&col03";
constexpr const char* kReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";
// Key position of FN, which the tests below expect to have neither a key slot nor an LED slot.
constexpr int kFnPosition = 110;

InterfaceSlot slotOf(std::uint16_t typeCode, std::uint16_t role, const char* path) {
  InterfaceSlot slot;
  slot.typeCode = typeCode;
  slot.role = role;
  slot.path = path;
  return slot;
}

// Packs a KeyCode into the 32-bit form uploadKeyTable takes, with type in bits 16 and up, data1 in
// bits 8 to 15 and data2 in bits 0 to 7. For example, {0x20, 0, 0x04} becomes 0x200004.
std::uint32_t assignment(core::KeyCode c) { return std::uint32_t(c.type) << 16 | c.data1 << 8 | c.data2; }

// Collects the private messages the device sends to the main window.
class MessageWindow : public ui::WindowBase {
 public:
  // Every message received, in arrival order, with its wParam. The battery tests read the level
  // from here.
  std::vector<std::pair<uint, quintptr>> messages;
  qintptr handleMessage(uint msg, quintptr wParam, qintptr, bool& handled) override {
    messages.emplace_back(msg, wParam);
    handled = true;
    return 0;
  }
};

// Runs the Qt event loop in slices of 5 ms, with 1 ms sleeps between them, until done holds, and
// returns false once the limit passes. Results posted to the UI thread are only delivered inside
// such a loop.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Runs the UI event loop, woken by a 1 ms timer, for at least `minimum` and until
// `done` (at most `limit`), and returns the longest time the UI thread spent on one
// event: the longest the window was frozen. (The gap between timer ticks would also
// count the time the shared machine gave the thread no CPU.)
Clock::duration longestStall(std::chrono::milliseconds minimum, const std::function<bool()>& done,
                             std::chrono::milliseconds limit = 3000ms) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  const auto begin = Clock::now();
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    // The exit is only checked on timer ticks, so the loop runs at least minimum and stops at
    // limit even if done never holds.
    if ((now - begin >= minimum && done()) || now - begin >= limit) loop.quit();
  });
  // The event-timing counter is reset just before the loop and read just after it, so only events
  // handled in this loop count.
  zarvix::testing::resetEventHandling();
  tick.start();
  loop.exec();
  return zarvix::testing::longestEventHandling();
}

// A 15 ms sleep inside one event must be measured as a stall of at least 15 ms, and an idle loop
// must stay under 10 ms. The 10 ms limits used below rely on this.
TEST(StallMeterTest, SeesTheUiThreadBlocking) {
  QTimer::singleShot(5, [] { std::this_thread::sleep_for(15ms); });
  EXPECT_GE(longestStall(40ms, [] { return true; }), 15ms);
  EXPECT_LT(longestStall(40ms, [] { return true; }), 10ms) << "an idle loop";
}

class KeyboardDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cable and the receiver share one firmware object, so either attachment sees the same
    // keyboard state.
    firmware = std::make_shared<sim::KeyboardFirmware>();
    cable = sim::plugVirtualKeyboard(false, firmware);
    receiver = sim::plugVirtualKeyboard(true, firmware);
    ASSERT_TRUE(folder.isValid());
    profilePath = folder.filePath(QStringLiteral("profile.Json"));
    // The default profile is copied to a fresh file and made writable, because the device saves
    // what it reads into that file.
    QFile::remove(profilePath);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/keyboard.Json"), profilePath));
    QFile::setPermissions(profilePath, QFile::ReadOwner | QFile::WriteOwner);
    device = std::make_unique<CZarvixKeyboardDevice>();
    device->setKindName(QStringLiteral("keyboard"));
    device->setDefaultDataFolder(QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData"));
    device->setKeyCount(170);
    device->setLightPointCount(170);
    device->setProfilePath(profilePath);
  }
  void TearDown() override {
    // The device is destroyed before the bus is unplugged. The profile-reload flag and log capture
    // are process-wide and are reset so that they do not carry over to the next case.
    device.reset();
    takeProfileReloadRequest();
    core::setDebugLogCapture(false);
    transport::VirtualBus::instance().unplugAll();
  }

  void attach(bool viaReceiver) {
    const InterfaceSlot slot = viaReceiver ? slotOf(device::kKeyboardReceiver, device::kRoleCommand, kReceiverCommand)
                                           : slotOf(device::kKeyboardWired, device::kRoleCommand, kCableCommand);
    device->setIdentity(slot);
    ASSERT_TRUE(device->attachCommandInterface(slot));
  }
  void attachEvents() {
    ASSERT_TRUE(device->attachEventInterface(slotOf(device::kKeyboardWired, device::kRoleEvent, kCableEvents)));
  }
  // The request codes the firmware received, in order, since it was created or last cleared.
  std::vector<std::uint8_t> codes() const {
    std::vector<std::uint8_t> out;
    for (const auto& r : firmware->requests()) out.push_back(r.code);
    return out;
  }
  std::size_t countOf(protocol::Command code) const {
    const auto all = codes();
    return std::size_t(std::count(all.begin(), all.end(), static_cast<std::uint8_t>(code)));
  }
  profile::LightInfo savedLightInfo() const {
    profile::CKeyboardProfiledata reread;
    reread.LoadSection(profilePath.toStdString());
    return reread.ReadLightInfo();
  }
  void setMode(std::uint8_t mode) {
    // Changes one field of the current lighting record and sends the whole record back through
    // setLightingRecord.
    profile::LightInfo info = device->lightState().record();
    info.selectItem = mode;
    setRecord(info);
  }
  void setBrightness(std::uint8_t level) {
    profile::LightInfo info = device->lightState().record();
    info.light = level;
    setRecord(info);
  }
  void setRecord(const profile::LightInfo& info) {
    const auto b = info.bytes();
    std::array<std::uint32_t, 4> w{};
    // The record's bytes are packed little-endian into four words, with byte i at bits 8*(i%4) of
    // word i/4. For example, byte 5 lands in bits 8 to 15 of word 1.
    for (std::size_t i = 0; i < b.size(); ++i) w[i / 4] |= std::uint32_t(b[i]) << (8 * (i % 4));
    device->setLightingRecord(w[0], w[1], w[2], w[3]);
  }
  void useModeList(std::initializer_list<int> values) {
    Json::Value list(Json::arrayValue);
    for (int v : values) {
      Json::Value entry;
      entry["LightName"] = "mode";
      entry["visible"] = true;
      entry["value"] = v;
      list.append(entry);
    }
    Json::Value document;
    document["DefaultLightName"].append(list);
    // The mode document's first DefaultLightName list maps a mode index to its value. With {4, 7,
    // 9, 11}, index 2 is sent as 9 and code 9 reads back as index 2.
    device->modeDocument(0) = document;
  }

  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  QTemporaryDir folder;
  QString profilePath;
  std::unique_ptr<CZarvixKeyboardDevice> device;
};

// --- connect ---------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, ConnectReadsTheTablesAndTheActiveOnBoardProfileIntoTheProfile) {
  attach(false);
  firmware->setActiveProfile(2);
  // Profile 2 is made active on the keyboard before connecting, so the settings that connect reads
  // must come from profile 2.
  ASSERT_EQ(device->connect(), protocol::kCommandOk);

  EXPECT_TRUE(device->tablesRead());
  EXPECT_EQ(device->deviceInfo().keyCount(), firmware->info().keyCount());
  EXPECT_EQ(device->activeOnBoardProfile(), 2);
  EXPECT_EQ(firmware->accessDepth(), 0) << "every BeginAccess has its EndAccess";

  // Profile 2 of the virtual keyboard: code 3, brightness 2, speed byte 2, red 0x80.
  const profile::LightInfo expected = [] {
    profile::LightInfo i;
    i.selectItem = 3;  // no mode list: the code is the index
    i.light = 2;
    i.speed = 2;
    i.red = 0x80;
    i.green = 0x80;
    i.blue = 0xFF;
    return i;
  }();
  // The same values must reach the live lighting state, the in-memory profile and the saved file.
  for (const profile::LightInfo& got : {device->lightState().record(), device->keyboardProfile()->GetLightInfo(),
                                        savedLightInfo()}) {
    EXPECT_EQ(got.selectItem, expected.selectItem);
    EXPECT_EQ(got.light, expected.light);
    EXPECT_EQ(got.speed, expected.speed);
    EXPECT_EQ(got.red, expected.red);
    EXPECT_EQ(got.green, expected.green);
    EXPECT_EQ(got.blue, expected.blue);
  }
  // A successful connect also starts the light thread and the frame sender.
  EXPECT_TRUE(device->lightThreadRunning());
  EXPECT_TRUE(device->frameSender().running());
}

TEST_F(KeyboardDeviceTest, AConnectInTheBackgroundAppliesOnlyWhatWasReadWhole) {
  // Requests by cable: BeginAccess, the information block (1 packet), the key table
  // (7), the LED slots (3), EndAccess, then the two settings reads.
  struct Case {
    const char* what;
    std::size_t answered;  // before the keyboard starts answering with the wrong echo
    bool tablesRead;
    bool connected;  // the rest of the connect ran: profile, settings, light thread
  };
  // answered is the number of requests answered before the wrong echo starts. With 1, the
  // information block fails after BeginAccess. With 3, the key table fails after its first packet.
  // With 10, the LED slots fail after one packet. With 13, the settings reads fail after
  // EndAccess. With 1000, nothing fails.
  const Case cases[] = {
      {"information block", 1, false, false},
      {"key table", 3, false, false},
      {"LED slots", 10, false, false},
      {"settings", 13, true, true},
      {"nothing", 1000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp and TearDown run for each case, so every case starts with a fresh firmware, device and
    // profile file.
    SetUp();
    attach(false);
    firmware->setFaultAfter(c.answered, transport::VirtualFault::WrongEcho);
    std::optional<int> result;
    bool onUiThread = false;
    // The completion is observed through pumpUntil, because it must arrive on the UI thread.
    device->connectInBackground([&](int r) {
      result = r;
      onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(onUiThread);
    // Only the case without failures returns kCommandOk. A failed settings read still leaves the
    // tables read and the light thread running.
    EXPECT_EQ(*result == protocol::kCommandOk, c.answered == 1000);
    EXPECT_EQ(device->tablesRead(), c.tablesRead);
    EXPECT_EQ(device->lightThreadRunning(), c.connected);
    if (!c.connected) {
      // A table-read failure ends the connect before any settings read is sent.
      EXPECT_EQ(countOf(protocol::Command::ReadSettings), 0u) << "no reading on after a failure";
    }
    TearDown();
  }
}

TEST_F(KeyboardDeviceTest, WhatAConnectReadBeforeTheKeyboardWasLostIsNotApplied) {
  attach(false);
  std::optional<int> result;
  device->connectInBackground([&](int r) { result = r; });
  // The reads are done and their outcome is on its way to the UI thread...
  auto read = std::make_shared<std::atomic<bool>>(false);
  // (The base object's worker, which the connect runs on.)
  static_cast<device::CZarvixUSBDevice&>(*device).runInBackground([read] { read->store(true); });
  while (!read->load()) std::this_thread::yield();
  // ...when the keyboard is lost.
  device->closeCommandConnections();
  ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, protocol::kCommandChannelClosed);
  EXPECT_FALSE(device->tablesRead());
  EXPECT_FALSE(device->lightThreadRunning());
  EXPECT_FALSE(device->frameSender().running());
}

TEST_F(KeyboardDeviceTest, KeysWhoseFactoryCodeTheKeyboardLacksGetNoSlot) {
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  const std::vector<std::uint8_t> table = firmware->keyTable();
  const std::vector<std::uint8_t> leds = firmware->ledSlots();
  ASSERT_EQ(device->keySlotMap().size(), std::size_t(lighting::kKeyPositionCount));
  int mapped = 0;
  for (int j = 0; j < lighting::kKeyPositionCount; ++j) {
    const core::KeyCode code = defaultKeyTable()[std::size_t(j)];
    // The expected key slot is recomputed by the same rule: the first 3-byte entry in the
    // firmware's key table that equals the position's factory code.
    int first = kNoSlot;
    for (std::size_t k = 0; k * 3 < table.size(); ++k)
      if (table[3 * k] == code.type && table[3 * k + 1] == code.data1 && table[3 * k + 2] == code.data2) {
        first = int(k);
        break;
      }
    EXPECT_EQ(device->keySlotMap()[std::size_t(j)], first) << "position " << j;
    // The LED slot is the firmware's LED table entry at that key slot, or kNoSlot when the key has
    // no slot.
    EXPECT_EQ(device->ledSlotMap()[std::size_t(j)], first == kNoSlot ? kNoSlot : leds[std::size_t(first)]);
    mapped += first != kNoSlot;
  }
  EXPECT_EQ(device->keySlotMap()[kFnPosition], kNoSlot);
  EXPECT_EQ(device->keySlotMap()[18], kNoSlot);
  // Most positions must still find a slot, so the map is not left empty.
  EXPECT_GT(mapped, 100);
}

TEST_F(KeyboardDeviceTest, AKeyCountAbove170StopsRightAfterTheInfoRead) {
  attach(false);
  firmware->setKeyCount(171);
  device->connect();
  const auto sent = codes();
  ASSERT_GE(sent.size(), 2u);
  // After the first request and the information read 0x03, connect sends no table reads and no
  // EndAccess, and it leaves the tables unread.
  EXPECT_EQ(sent[0], 0x01);
  EXPECT_EQ(sent[1], 0x03);
  EXPECT_EQ(countOf(protocol::Command::ReadKeyTable), 0u);
  EXPECT_EQ(countOf(protocol::Command::ReadLedSlots), 0u);
  EXPECT_EQ(countOf(protocol::Command::EndAccess), 0u);
  EXPECT_FALSE(device->tablesRead());
}

TEST_F(KeyboardDeviceTest, ModeByteReadBackBecomesAModeIndex) {
  struct Case {
    const char* what;
    bool modeList;
    std::uint8_t code;
    std::uint8_t currentMode;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"listed code", true, 9, 0, 2},
      {"code no entry carries", true, 77, 0, 77},
      {"no mode list", false, 9, 0, 9},
      {"0xFE keeps the mode", true, 0xFE, 5, 5},
  };
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode list and the current mode are set for each case before the block is read back.
    if (c.modeList) useModeList({4, 7, 9, 11});
    else device->modeDocument(0) = Json::Value();
    setMode(c.currentMode);
    KeyboardSettingsBlock block = firmware->settingsBlock(0);
    block[1] = c.code;
    block[2] = 9;  // brightness beyond 4 is clamped before it can index a table
    firmware->setSettingsBlock(0, block);
    ASSERT_EQ(device->readSettingsBlock(), protocol::kCommandOk);
    // Trace: listed code 9 resolves to index 2 of {4, 7, 9, 11}, code 77 is kept as the index,
    // without a list code 9 is the index, and 0xFE leaves the current mode 5.
    EXPECT_EQ(device->lightState().record().selectItem, c.expected);
    EXPECT_EQ(savedLightInfo().selectItem, c.expected);
    EXPECT_EQ(device->lightState().record().light, 4);
  }
}

// --- uploads -----------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, UploadSettingsWritesTheProfileIntoTheKeyboard) {
  struct Case {
    std::uint8_t mode;
    bool modeList;
    std::uint8_t expectedByte1;
  };
  // Modes 29 and 30 go out as 0xFE with or without a list. Mode 5 without a list is sent as
  // itself, and index 2 of {4, 7, 9, 11} is sent as 9.
  const Case cases[] = {{29, false, 0xFE}, {30, false, 0xFE}, {29, true, 0xFE}, {5, false, 5}, {2, true, 9}};
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    if (c.modeList) useModeList({4, 7, 9, 11});
    else device->modeDocument(0) = Json::Value();
    setMode(c.mode);
    ASSERT_EQ(device->uploadSettings(0, 0), protocol::kCommandOk);
    const KeyboardSettingsBlock block = firmware->settingsBlock(0);
    EXPECT_EQ(block[1], c.expectedByte1);
    // The speed byte holds 4 minus the record's speed.
    EXPECT_EQ(block[3], 4 - device->lightState().record().speed);
    EXPECT_EQ(firmware->accessDepth(), 0);
  }
}

TEST_F(KeyboardDeviceTest, UploadKeyTableRewritesMappedKeysAndNeverTouchesUnmappedSlots) {
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  const std::vector<std::uint8_t> before = firmware->keyTable();
  std::vector<std::uint32_t> keys;
  for (const core::KeyCode& c : defaultKeyTable()) keys.push_back(assignment(c));
  keys[0] = assignment({0x20, 0, 0x04});             // Esc becomes A
  keys[kFnPosition] = assignment({0x20, 0, 0x05});   // FN has no slot: must go nowhere

  ASSERT_EQ(device->uploadKeyTable(0, keys), protocol::kCommandOk);
  const std::vector<std::uint8_t> after = firmware->keyTable();
  ASSERT_EQ(after.size(), before.size());
  const std::size_t esc = device->keySlotMap()[0];
  // Every byte outside the Esc slot must be unchanged, which also shows that the code given to FN
  // was written nowhere.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i / 3 == esc) continue;
    EXPECT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(after[3 * esc], 0x20);
  EXPECT_EQ(after[3 * esc + 2], 0x04);
  EXPECT_EQ(firmware->accessDepth(), 0);
}

TEST_F(KeyboardDeviceTest, KeyTableUploadsThatCannotBeRightSendNothing) {
  attach(false);
  std::vector<std::uint32_t> keys(lighting::kKeyPositionCount, assignment({0x20, 0, 0x04}));
  // Before connect there are no slot maps, so the upload is refused as a bad request.
  EXPECT_EQ(device->uploadKeyTable(0, keys), protocol::kCommandBadRequest) << "before the tables were read";
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  firmware->clearRequests();
  // Bank 1 is refused before any request is sent to the keyboard.
  EXPECT_EQ(device->uploadKeyTable(1, keys), protocol::kCommandBadBank);
  EXPECT_TRUE(firmware->requests().empty());
}

TEST_F(KeyboardDeviceTest, UploadMacrosWritesTheBlobOrRefusesItWithTheOverflow) {
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  // Two macros, one of 3 events and one of 5 events.
  const std::vector<protocol::MacroEvents> macros = {protocol::MacroEvents(3, protocol::MacroEvent{10, 1, true, 4}),
                                           protocol::MacroEvents(5, protocol::MacroEvent{20, 1, false, 5})};
  const protocol::MacroUpload written = device->uploadMacros(macros);
  EXPECT_EQ(written.overflowEvents, 0);
  EXPECT_EQ(written.result, protocol::kCommandOk);
  const std::vector<std::uint8_t> memory = firmware->macroMemory();
  ASSERT_GE(memory.size(), 60u);
  // The written memory begins with 0xAA 0x55, byte 2 holds 60, and the memory must be at least
  // that long.
  EXPECT_EQ(memory[0], 0xAA);
  EXPECT_EQ(memory[1], 0x55);
  EXPECT_EQ(memory[2], 60);
  EXPECT_EQ(memory[16], 20);
  EXPECT_EQ(memory[18], 36);

  // With no macro capacity, the upload is refused whole: it reports 16 overflowing events and
  // sends no WriteMacros request.
  firmware->setMacroUnits(0);
  firmware->clearRequests();
  const protocol::MacroUpload refused = device->uploadMacros(macros);
  EXPECT_EQ(refused.overflowEvents, 16);
  EXPECT_EQ(countOf(protocol::Command::WriteMacros), 0u);
}

TEST_F(KeyboardDeviceTest, AKeyboardThatStopsAnsweringMidUploadLeavesTheWindowResponsive) {
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  QSignalSpy uploaded(device.get(), &CZarvixKeyboardDevice::keyTableUploaded);
  std::vector<std::uint32_t> keys;
  for (const core::KeyCode& c : defaultKeyTable()) keys.push_back(assignment(c));
  firmware->setFaultAfter(4, transport::VirtualFault::NoAnswer);  // info, begin, two packets
  device->uploadKeyTableInBackground(0, keys);

  // The keyboard hangs the upload; the window must not.
  const auto hanging = longestStall(300ms, [] { return true; });
  EXPECT_EQ(uploaded.count(), 0) << "the upload is still waiting for the keyboard";
  // Then it is pulled out: the upload ends with its failure.
  transport::VirtualBus::instance().unplug("keyboard");
  const auto ending = longestStall(1ms, [&] { return uploaded.count() > 0; });
  ASSERT_EQ(uploaded.count(), 1);
  EXPECT_NE(uploaded.first().first().toInt(), protocol::kCommandOk);
  // Neither the hang nor its end may hold the UI thread for 10 ms.
  EXPECT_LT(hanging, 10ms);
  EXPECT_LT(ending, 10ms);
}

TEST_F(KeyboardDeviceTest, SettingsAskedForWhileTheKeyboardIsBusyGoAsOneBlockThatAnswersEveryRequest) {
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  std::promise<void> release;
  // This write blocks until the promise is released, which keeps the sender busy so that the three
  // settings uploads queue up behind it.
  device->queueWrite([busy = release.get_future().share()] {
    busy.wait();
    return int(protocol::kCommandOk);
  });
  std::vector<int> results;
  for (std::uint8_t level : {1, 2, 3}) {
    setBrightness(level);
    device->uploadSettingsInBackground(0, 0, [&results](int r) { results.push_back(r); });
  }
  // Requests are cleared before the release, so only the writes sent after it are counted.
  firmware->clearRequests();
  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return results.size() == 3; }));
  // All three callbacks get the result of one WriteSettings, which carries the newest brightness,
  // 3.
  EXPECT_EQ(results, std::vector<int>(3, protocol::kCommandOk)) << "the newest block carried all three";
  EXPECT_EQ(countOf(protocol::Command::WriteSettings), 1u);
  EXPECT_EQ(firmware->settingsBlock(0)[2], 3);
  EXPECT_EQ(firmware->accessDepth(), 0);
}

TEST_F(KeyboardDeviceTest, WritesWaitingForAKeyboardThatIsLostAllAnswerAndNothingIsWritten) {
  attach(true);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  std::vector<std::uint32_t> keys;
  for (const core::KeyCode& c : defaultKeyTable()) keys.push_back(assignment(c));
  const std::vector<protocol::MacroEvents> macros = {protocol::MacroEvents(3, protocol::MacroEvent{10, 1, true, 4})};
  QSignalSpy keyTable(device.get(), &CZarvixKeyboardDevice::keyTableUploaded);
  QSignalSpy macrosSent(device.get(), &CZarvixKeyboardDevice::macrosUploaded);
  std::vector<int> settings;
  const auto onSettings = [&settings](int r) { settings.push_back(r); };

  // The keyboard behind the receiver stops answering: the first write waits for it.
  receiver->setFault(transport::VirtualFault::NoAnswer);
  const auto taken = receiver->reportsTaken();
  firmware->clearRequests();
  device->uploadSettingsInBackground(0, 0, onSettings);
  // Waiting until the receiver takes a report shows that the first settings write is in flight
  // before the other writes are queued behind it.
  ASSERT_TRUE(pumpUntil([&] { return receiver->reportsTaken() > taken; }));
  device->uploadKeyTableInBackground(0, keys);
  device->uploadMacrosInBackground(macros);
  setBrightness(4);
  device->uploadSettingsInBackground(0, 0, onSettings);

  const auto lost = Clock::now();
  // Losing the keyboard must answer every waiting write at once rather than let each run into the
  // receiver's time-outs.
  device->closeCommandConnections();
  ASSERT_TRUE(pumpUntil([&] { return settings.size() == 2 && keyTable.count() == 1 && macrosSent.count() == 1; }));
  EXPECT_LT(Clock::now() - lost, 1000ms) << "no write waits out the receiver's time-outs";
  for (int r : settings) EXPECT_NE(r, protocol::kCommandOk);
  EXPECT_EQ(keyTable.first().first().toInt(), protocol::kCommandChannelClosed);
  EXPECT_EQ(macrosSent.first().at(1).toInt(), protocol::kCommandChannelClosed);
  // The firmware received no write request of any kind.
  EXPECT_EQ(countOf(protocol::Command::WriteSettings) + countOf(protocol::Command::WriteKeyTable) +
                countOf(protocol::Command::WriteMacros),
            0u);

  // Back again: the next write starts the sender anew and reaches the keyboard.
  receiver->setFault(transport::VirtualFault::None);
  // Re-attaching lets the next upload start a new sender. It carries brightness 4, which was set
  // while the keyboard was gone.
  attach(true);
  settings.clear();
  device->uploadSettingsInBackground(0, 0, onSettings);
  ASSERT_TRUE(pumpUntil([&] { return settings.size() == 1; }));
  EXPECT_EQ(settings[0], protocol::kCommandOk);
  EXPECT_EQ(firmware->settingsBlock(0)[2], 4);
}

// --- lighting ---------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, StreamsTheRenderedPictureOnlyToKeysTheKeyboardHas) {
  attach(false);
  // Every picture is solid white at full intensity.
  device->setPictureRenderer([](int, lighting::KeyColourList& picture) {
    picture.fill({255, 255, 255, 255});
    return true;
  });
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  setMode(kModeExternal);
  protocol::LightFrame expected{};
  std::set<std::uint8_t> litSlots;
  for (std::uint8_t s : device->ledSlotMap())
    if (s != kNoSlot) litSlots.insert(s);
  // Each slot that some key maps to expects the scaled 255 in all three bytes, and every other
  // slot stays 0.
  for (std::uint8_t s : litSlots) std::fill_n(expected.begin() + 3 * s, 3, protocol::scaleByIntensity(255, 255));
  ASSERT_TRUE(pumpUntil([&] { return firmware->frame() == expected; }));
  // FN has no LED slot, so nothing it renders can reach the frame.
  EXPECT_EQ(device->ledSlotMap()[kFnPosition], kNoSlot);
}

TEST_F(KeyboardDeviceTest, OnlyTheStreamedModesByCableSendFrames) {
  struct Case {
    const char* what;
    bool viaReceiver;
    std::uint8_t mode;
    bool softwareLighting;
    bool streams;
  };
  const Case cases[] = {
      {"mode 30 by cable", false, kModeExternal, true, true},
      {"mode 29 by cable", false, kModeMusic, true, true},
      {"mode 7 by cable", false, 7, true, false},
      {"lighting given back to the device", false, kModeExternal, false, false},
      {"mode 30 through the receiver", true, kModeExternal, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    attach(c.viaReceiver);
    // A new picture on every tick, so a sender that should stream has something to send.
    device->setPictureRenderer([step = std::uint8_t(0)](int, lighting::KeyColourList& picture) mutable {
      picture.fill({++step, 90, 90, 255});
      return true;
    });
    ASSERT_EQ(device->connect(), protocol::kCommandOk);
    device->setLightControl(c.softwareLighting);
    setMode(c.mode);
    firmware->clearRequests();
    // Only modes 29 and 30, by cable and with software lighting, make the frame sender stream.
    EXPECT_EQ(device->frameSender().streaming(), c.streams);
    if (c.streams) {
      EXPECT_TRUE(pumpUntil([&] { return countOf(protocol::Command::StreamFrame) > 0; }));
    } else {
      // Several new pictures were published: none of them may have reached the device.
      const std::uint64_t published = device->lightPicture().generation();
      // Waiting for three more published pictures gives a sender that should not stream time to
      // send something if it did.
      ASSERT_TRUE(pumpUntil([&] { return device->lightPicture().generation() >= published + 3; }));
      EXPECT_EQ(countOf(protocol::Command::StreamFrame), 0);
    }
    // No case may count a failed frame.
    EXPECT_EQ(device->frameSender().stats().framesFailed, 0u);
    TearDown();
  }
}

TEST_F(KeyboardDeviceTest, StreamingWithUsbLatencyNeverFreezesTheWindow) {
  attach(false);
  device->setPictureRenderer([step = std::uint8_t(0)](int, lighting::KeyColourList& picture) mutable {
    picture.fill({step, std::uint8_t(255 - step), 40, 255});
    step = std::uint8_t(step + 3);
    return true;
  });
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  firmware->setUsbLatency(true);
  setMode(kModeExternal);
  QTimer frameTimer;  // the device list entry's 5 ms frame timer
  QObject::connect(&frameTimer, &QTimer::timeout, device.get(), [&] { device->sendLightFrame(); });
  frameTimer.start(5);
  // The UI thread is measured for one second while frames are driven every 5 ms and the firmware
  // adds USB latency.
  const auto stall = longestStall(1000ms, [] { return true; });
  frameTimer.stop();
  const auto stats = device->frameSender().stats();
  // RecordProperty stores the stall and the frame count in the test report.
  RecordProperty("longest_ui_stall_us", int(std::chrono::duration_cast<std::chrono::microseconds>(stall).count()));
  RecordProperty("frames_sent", int(stats.framesSent));
  EXPECT_GT(stats.framesSent, 20u) << "the stream must really have run";
  EXPECT_LT(stall, 10ms);
}

// --- status -----------------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, ReadBatteryHandsTheStatusOnAndPostsTheLevel) {
  struct Case {
    bool viaReceiver;
    bool inBackground;
    std::uint8_t attachmentByte;
  };
  // Each attachment is read both directly and in the background. attachmentByte is byte 3 of the
  // six-byte status: 0 by cable and 1 through the receiver.
  for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 0}, Case{true, true, 1}}) {
    SCOPED_TRACE(std::to_string(c.viaReceiver) + (c.inBackground ? " background" : " direct"));
    SetUp();
    MessageWindow window;
    device->setMainWindow(&window);
    attach(c.viaReceiver);
    firmware->setBatteryLevel(42);
    QSignalSpy status(device.get(), &CZarvixKeyboardDevice::powerStatusChanged);
    if (c.inBackground) {
      device->connect();  // starts the sender the read runs on
      device->readPowerStatus();
    } else {
      EXPECT_EQ(device->readBattery(), protocol::kCommandOk);
    }
    // The level reaches the window as a posted message, so the event loop must run before it can
    // be seen.
    ASSERT_TRUE(pumpUntil([&] { return !window.messages.empty(); }));
    EXPECT_EQ(window.messages.front().first, kBatteryLevelMessage);
    EXPECT_EQ(window.messages.front().second, 42u);
    ASSERT_EQ(status.count(), 1);
    const QByteArray bytes = status.first().first().toByteArray();
    ASSERT_EQ(bytes.size(), 6);
    EXPECT_EQ(std::uint8_t(bytes[3]), c.attachmentByte);
    EXPECT_EQ(device->lastPowerStatus().batteryLevel(), 42);
    TearDown();
  }
}

TEST_F(KeyboardDeviceTest, ASwitchedOffKeyboardGivesNoBatteryAndNoLink) {
  attach(true);
  MessageWindow window;
  device->setMainWindow(&window);
  firmware->setPoweredOn(false);
  // Through the receiver, a switched-off keyboard reads as absent and checkLink gives 0. Once
  // switched on, checkLink gives 1.
  EXPECT_EQ(device->readBattery(), protocol::kCommandDeviceAbsent);
  EXPECT_EQ(device->checkLink(), 0);
  firmware->setPoweredOn(true);
  EXPECT_EQ(device->checkLink(), 1);
  // Processing events shows that the failed read posted no battery message.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.messages.empty());
}

// --- notifications -----------------------------------------------------------------------

TEST_F(KeyboardDeviceTest, NotificationsAskForASettingsReadOrSwitchTheOnBoardProfile) {
  struct Case {
    std::uint16_t usage;
    bool readRequested;
    bool reloadFlag;
    int activeProfile;
  };
  // Each usage is followed by kUsageSettingsChanged as an end marker, so requested reaches 2 when
  // the usage itself asked for a read and 1 when it did not. The profile-file usage also sets the
  // reload flag. 0x1002 and 0x1133 make on-board profile 2 and 3 active and refresh the page.
  // 0x1203 changes nothing counted here.
  const Case cases[] = {
      {kUsageSettingsChanged, true, false, 0},
      {kUsageProfileFileChanged, true, true, 0},
      {0x1002, true, false, 2},
      {0x1133, true, false, 3},
      {0x1203, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    SetUp();
    attach(false);
    attachEvents();
    QSignalSpy requested(device.get(), &CZarvixKeyboardDevice::requestSettingsRead);
    QSignalSpy refreshed(device.get(), &CZarvixKeyboardDevice::pageRefreshed);
    firmware->sendUsage(c.usage);
    firmware->sendUsage(kUsageSettingsChanged);  // a marker: the case is done when it arrives
    ASSERT_TRUE(pumpUntil([&] { return requested.count() >= (c.readRequested ? 2 : 1); }));
    EXPECT_EQ(requested.count(), c.readRequested ? 2 : 1);
    // Every read request carries kSettingsReadDelayMs as its delay.
    EXPECT_EQ(requested.first().first().toInt(), kSettingsReadDelayMs);
    EXPECT_EQ(profileReloadRequested(), c.reloadFlag);
    EXPECT_EQ(device->activeOnBoardProfile(), c.activeProfile);
    EXPECT_EQ(refreshed.count(), c.activeProfile != 0 ? 1 : 0);
    TearDown();
  }
}

TEST_F(KeyboardDeviceTest, AProfileSwitchOnTheKeyboardRefreshesThePageWithThatProfile) {
  attach(false);
  attachEvents();
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  // What the device list entry does with the request: its timer 1002 reads the settings.
  QObject::connect(device.get(), &CZarvixKeyboardDevice::requestSettingsRead, device.get(),
                   [&](int delay) { QTimer::singleShot(delay, device.get(), [&] { device->readDeviceSettings(); }); });
  QSignalSpy refreshed(device.get(), &CZarvixKeyboardDevice::pageRefreshed);
  firmware->switchProfileOnDevice(3);
  // Profile 3 of the virtual keyboard: brightness 1, red 0xC0.
  ASSERT_TRUE(pumpUntil([&] { return device->keyboardProfile()->GetLightInfo().red == 0xC0; }));
  EXPECT_EQ(device->activeOnBoardProfile(), 3);
  EXPECT_EQ(device->lightState().record().light, 1);
  EXPECT_EQ(savedLightInfo().red, 0xC0);
  EXPECT_GE(refreshed.count(), 2);
}

TEST_F(KeyboardDeviceTest, ARefreshAfterTheProfileFileChangedReloadsItFirst) {
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  // Another program instance changed the key list in the file.
  profile::CKeyboardProfiledata other;
  other.SetProfilePath(profilePath.toStdString());
  other.LoadSection(profilePath.toStdString());
  std::vector<profile::KeyListEntry> list = other.ReadKeyList();
  ASSERT_FALSE(list.empty());
  list[0].current = {0x20, 0, 0x04};
  other.WriteKeyList(list);
  ASSERT_TRUE(other.Save());

  // The device's in-memory profile keeps the old key until a refresh follows requestProfileReload.
  EXPECT_NE(device->keyboardProfile()->GetKeyList()[0].current, (core::KeyCode{0x20, 0, 0x04}));
  requestProfileReload();
  ASSERT_EQ(device->refresh(), protocol::kCommandOk);
  EXPECT_EQ(device->keyboardProfile()->GetKeyList()[0].current, (core::KeyCode{0x20, 0, 0x04}));
  // The refresh clears the reload flag it acted on.
  EXPECT_FALSE(profileReloadRequested());
}

// --- macros ----------------------------------------------------------------------------

// Two profiles whose keys play macros, and the macro list of the kind in a folder of the
// test's own.
class KeyboardMacroListTest : public KeyboardDeviceTest {
 protected:
  void SetUp() override {
    // XDG_DATA_HOME is pointed into the temporary folder so that the macro folder and its list
    // file belong to this test. TearDown restores the old value.
    oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    ASSERT_NO_FATAL_FAILURE(KeyboardDeviceTest::SetUp());
    otherPath = folder.filePath(QStringLiteral("other.Json"));
    ASSERT_TRUE(QFile::copy(profilePath, otherPath));
    QFile::setPermissions(otherPath, QFile::ReadOwner | QFile::WriteOwner);
    listPath = device->macroFolder().toStdString() + macro::kMacroListFileName;
  }
  void TearDown() override {
    KeyboardDeviceTest::TearDown();
    qputenv("XDG_DATA_HOME", oldDataHome);
  }

  void setKeys(const QString& path, const std::vector<std::pair<int, core::KeyCode>>& assignments) {
    profile::CKeyboardProfiledata data;
    data.LoadSection(path.toStdString());
    std::vector<profile::KeyListEntry> keys = data.ReadKeyList();
    for (const auto& [position, code] : assignments) keys.at(std::size_t(position)).current = code;
    data.WriteKeyList(keys);
    // Writes the assignments straight into a profile file, without going through the device.
    ASSERT_TRUE(data.SaveSection(path.toStdString(), data.GetSection()));
  }
  core::KeyCode keyIn(const QString& path, int position) const {
    profile::CKeyboardProfiledata data;
    data.LoadSection(path.toStdString());
    return data.ReadKeyList().at(std::size_t(position)).current;
  }
  core::KeyCode keyOnKeyboard(int position) const {
    const std::vector<std::uint8_t> table = firmware->keyTable();
    // Reads the code the keyboard holds for a position, three bytes at that position's key slot.
    const std::size_t at = 3 * std::size_t(device->keySlotMap().at(std::size_t(position)));
    return {table.at(at), table.at(at + 1), table.at(at + 2)};
  }
  // What selecting a profile (or deleting the selected one) asks of the device, in the
  // page's order; the result of the macro and key table writes.
  device::CZarvixUSBDevice::MacrosAndKeys select(const QString& path) {
    device->setProfilePath(path);
    device->reloadProfileFile();
    device->loadProfile();
    device->dropStaleMacroAssignments();
    device->refreshPage();
    device->collectMacrosInUse();
    std::optional<device::CZarvixUSBDevice::MacrosAndKeys> written;
    // Only the write step reports back, and it does so asynchronously. If it never does, an empty
    // MacrosAndKeys is returned.
    device->writeMacrosAndOwnKeyList(0, [&](const device::CZarvixUSBDevice::MacrosAndKeys& w) { written = w; });
    EXPECT_TRUE(pumpUntil([&] { return written.has_value(); }));
    return written.value_or(device::CZarvixUSBDevice::MacrosAndKeys{});
  }

  QByteArray oldDataHome;
  QString otherPath;
  std::string listPath;
};

TEST_F(KeyboardMacroListTest, AnUnusableListKeepsEveryMacroKeyAndSendsNoneAsItsDefault) {
  constexpr int kFirst = 1, kSecond = 2;  // keys the keyboard has
  const core::KeyCode fire{0x70, 1, 0}, burst{0x71, 0, 3};
  struct Case {
    const char* what;
    std::function<void()> damage;
    bool unreadable;
  };
  // The list is made unusable either by truncating its JSON or by replacing the file with a
  // directory, which cannot be read as a file at all.
  const Case cases[] = {
      {"damaged", [&] { zarvix::profile::writeFileAtomically(listPath, R"({"MacroInfo": [ {"MacroName": )"); }, false},
      {"unreadable",
       [&] {
         std::filesystem::remove(listPath);
         std::filesystem::create_directories(listPath + "/inner");
       },
       true},
  };
  attach(false);
  ASSERT_EQ(device->connect(), protocol::kCommandOk);
  ASSERT_NE(device->keySlotMap().at(kFirst), kNoSlot);
  ASSERT_NE(device->keySlotMap().at(kSecond), kNoSlot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(listPath);
    macro::MacroStore macros(device->macroFolder().toStdString());
    macros.LoadMacroList();
    // A fresh list gets two macros, and macro index 1 is given one key event.
    ASSERT_EQ(macros.NewMacro(), "macro_1");
    ASSERT_EQ(macros.NewMacro(), "macro_2");
    ASSERT_TRUE(macros.SaveMacroEvents(1, std::vector<macro::MacroEvent>{{macro::kKeyEvent, 4, true, 10}}));
    ASSERT_NO_FATAL_FAILURE(setKeys(profilePath, {{kFirst, fire}, {kSecond, burst}}));
    ASSERT_NO_FATAL_FAILURE(setKeys(otherPath, {{kFirst, burst}}));
    const std::vector<std::uint8_t> keyboardBefore = firmware->keyTable();
    c.damage();
    QSignalSpy told(device.get(), &CZarvixKeyboardDevice::macroListUnusable);
    firmware->clearRequests();

    // Two rounds of switching between the profiles. The key list must follow whichever file is
    // selected, yet nothing may be written to the keyboard.
    for (int round = 0; round < 2; ++round) {
      for (const QString& path : {otherPath, profilePath}) {
        // No message about macros that did not reach the keyboard: none were to go.
        EXPECT_EQ(select(path).macros, 0);
        EXPECT_EQ(device->keyboardProfile()->GetKeyList().at(kFirst).current, path == otherPath ? burst : fire);
      }
    }
    // Neither file may lose its macro keys while the list is unusable.
    EXPECT_EQ(keyIn(profilePath, kFirst), fire);
    EXPECT_EQ(keyIn(profilePath, kSecond), burst);
    EXPECT_EQ(keyIn(otherPath, kFirst), burst);
    EXPECT_EQ(countOf(protocol::Command::WriteKeyTable), 0u);
    EXPECT_EQ(countOf(protocol::Command::WriteMacros), 0u);
    EXPECT_EQ(firmware->keyTable(), keyboardBefore) << "the keyboard keeps its table and its macros";
    // The unusable-list signal comes once for the whole run of switches, naming the list path and
    // whether the list could not be read at all.
    ASSERT_EQ(told.count(), 1) << "once, not on every switch";
    EXPECT_EQ(told.first().at(0).toString().toStdString(), listPath);
    EXPECT_EQ(told.first().at(1).toBool(), c.unreadable);
    EXPECT_EQ(c.unreadable, std::filesystem::is_directory(listPath + "/inner"));

    // The list is back: the macro keys go again, as the places of their macros.
    std::filesystem::remove_all(listPath);
    // A valid list of two macros lets the macro and key writes go again.
    ASSERT_TRUE(zarvix::profile::writeFileAtomically(
        listPath, R"({"MacroInfo":[{"MacroName":"a","Guid":"a"},{"MacroName":"b","Guid":"b"}]})"));
    EXPECT_EQ(select(profilePath).keys, std::optional<int>(protocol::kCommandOk));
    EXPECT_EQ(countOf(protocol::Command::WriteMacros), 1u);
    // Trace: fire {0x70, 1, 0} reaches the keyboard as {0x70, 0, 0}, and burst {0x71, 0, 3} as
    // {0x71, 1, 3}.
    EXPECT_EQ(keyOnKeyboard(kFirst), (core::KeyCode{0x70, 0, 0}));
    EXPECT_EQ(keyOnKeyboard(kSecond), (core::KeyCode{0x71, 1, 3}));
    // Once the list is readable again, the unusable-list signal is not sent again.
    EXPECT_EQ(told.count(), 1);
  }
}

}  // namespace
}  // namespace zarvix::keyboard
