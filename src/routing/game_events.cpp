/*
 * Applies a lighting mode carried by a game event to the selected device and later puts each
 * affected device back. takeMessage() accepts only message numbers that registerMessages()
 * obtained from the bus and passes the event to handleEvent(). That method reads the device's
 * lighting record, edits it, stores it and writes it, then remembers the device in pending_ and
 * restarts the restore timer. When the window reports that timer, restoreTimerFired() copies
 * oldLedmode back into selectItem for each remembered device that still exists.
 */
#include "routing/game_events.h"

#include "core/debug_log.h"
#include "device/zarvix_usb_device.h"
#include "platform/display_watcher.h"
#include "platform/ipc_bus.h"
#include "profile/profile_records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string>

namespace zarvix::routing {

namespace {

// Settings block arguments of a lighting change: profile 0, first byte 0, fixed byte 1.
constexpr int kBlockProfile = 0;
constexpr int kBlockFirstByte = 0;
constexpr int kBlockFixedByte = 1;

// The three kinds that carry a mode. Any other kind still stores and writes the record, just with
// its mode unchanged.
enum GameEventKind : quintptr { kGameStart = 0, kGameSetMode = 1, kGameSetModeToo = 2 };

profile::LightInfo recordOf(const device::CZarvixUSBDevice& device) {
  const auto words = device.lightingRecord();
  std::array<std::uint8_t, 14> bytes{};
  // Low byte first within each word: byte 5 is bits 8..15 of words[1], and byte 13 is bits 8..15
  // of words[3].
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(words[i / 4] >> (8 * (i % 4)));
  return profile::LightInfo::fromBytes(bytes);
}

void storeRecord(device::CZarvixUSBDevice& device, const profile::LightInfo& record) {
  const auto bytes = record.bytes();
  std::array<std::uint32_t, 4> words{};
  // The inverse of recordOf(). Bytes are OR-ed into zeroed words, so any byte positions past the
  // record stay 0.
  for (std::size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= std::uint32_t(bytes[i]) << (8 * (i % 4));
  device.setLightingRecord(words[0], words[1], words[2], words[3]);
}

}  // namespace

GameEvents::GameEvents(Hooks hooks) : hooks_(std::move(hooks)) {}

const QStringList& GameEvents::messageNames() {
  static const QStringList names = {QStringLiteral("Game_Start"), QStringLiteral("Game_End"),
                                    QStringLiteral("Game_Kill"), QStringLiteral("Game_Death")};
  return names;
}

void GameEvents::registerMessages(platform::IpcBus& bus) {
  for (const QString& name : messageNames())
    if (const uint number = bus.registerMessage(name)) messages_.push_back(number);
}

bool GameEvents::takeMessage(uint message, quintptr wParam, qintptr lParam) {
  // Zero is never stored by registerMessages(), so it cannot match. A matched message returns true
  // even when handling threw.
  if (message == 0 || std::find(messages_.begin(), messages_.end(), message) == messages_.end()) return false;
  try {
    handleEvent(wParam, lParam);
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("game event failed: ") + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG("game event failed");
  }
  return true;
}

void GameEvents::handleEvent(quintptr kind, qintptr mode) {
  // Without a selected device nothing is written, yet the timer below is still restarted.
  device::CZarvixUSBDevice* device = hooks_.selectedDevice ? hooks_.selectedDevice() : nullptr;
  if (device) {
    const bool setsMode = kind == kGameStart || kind == kGameSetMode || kind == kGameSetModeToo;
    // An unknown mode returns before setSynchronised(0), so the device is left completely
    // untouched.
    if (setsMode && !knownMode(device, mode)) {
      ZARVIX_DEBUG_LOG("game event " + std::to_string(kind) + " with unknown mode " + std::to_string(mode) +
                       " ignored");
      return;
    }
    device->setSynchronised(0);
    profile::LightInfo record = recordOf(*device);
    if (kind == kGameStart) {
      const int current = record.selectItem;
      // Only kind 0 saves the mode to come back to: current 7 is kept, while 0 or 25 become 1.
      record.oldLedmode = std::uint8_t(current == 0 || current > kHighestRememberedMode ? 1 : current);
    }
    if (setsMode) record.selectItem = std::uint8_t(mode);
    // The page shows what the device ends up with; other kinds leave the mode alone.
    if (hooks_.showModeOnLightingPage) hooks_.showModeOnLightingPage(device, record.selectItem);
    storeRecord(*device, record);
    writeLighting(*device);
    // A device is queued once, however many events it takes before the timer fires.
    if (std::find(pending_.begin(), pending_.end(), device) == pending_.end()) pending_.emplace_back(device);
  }
  if (hooks_.startTimer) hooks_.startTimer(kGameRestoreTimer, kGameRestoreDelayMs);
}

void GameEvents::restoreTimerFired() {
  // Moved out and then cleared, because a moved-from vector's contents are unspecified. Any event
  // handled later queues into an empty list.
  const auto devices = std::move(pending_);
  pending_.clear();
  for (const auto& device : devices) {
    // A QPointer becomes null once its device object is destroyed, so a vanished device is
    // skipped.
    if (!device) continue;
    try {
      device->setSynchronised(0);
      profile::LightInfo record = recordOf(*device);
      // Uses whatever oldLedmode holds in the stored record now. A device that never took
      // Game_Start goes back to the value saved there earlier.
      record.selectItem = record.oldLedmode;
      if (hooks_.showModeOnLightingPage) hooks_.showModeOnLightingPage(device, record.selectItem);
      storeRecord(*device, record);
      writeLighting(*device);
    } catch (const std::exception& e) {
      ZARVIX_DEBUG_LOG(std::string("game event restore failed: ") + e.what());
    } catch (...) {
      ZARVIX_DEBUG_LOG("game event restore failed");
    }
  }
}

int GameEvents::pendingRestores() const {
  // Devices destroyed since their event are not counted.
  return int(std::count_if(pending_.begin(), pending_.end(), [](const auto& d) { return !d.isNull(); }));
}

bool GameEvents::knownMode(device::CZarvixUSBDevice* device, qintptr mode) const {
  // The range is checked first, so the int conversion below keeps the value. An empty modeKnown
  // hook accepts all of 0..30.
  if (mode < 0 || mode > kHighestLightMode) return false;
  return !hooks_.modeKnown || hooks_.modeKnown(device, int(mode));
}

void GameEvents::writeLighting(device::CZarvixUSBDevice& device) {
  // setLightingRecord has put the record into the profile; save it before the write is
  // queued (the device answers later, on its own thread).
  device.saveProfile();
  device.applyLightSettings();
  const QSize screen = screenPixels();
  // The screen size comes from the screenPixels hook when one is set, otherwise from the primary
  // screen.
  device.writeSettingsBlock(kBlockProfile, kBlockFirstByte, kBlockFixedByte, screen.width(), screen.height());
}

QSize GameEvents::screenPixels() const {
  return hooks_.screenPixels ? hooks_.screenPixels() : platform::primaryScreenPixels();
}

}  // namespace zarvix::routing
