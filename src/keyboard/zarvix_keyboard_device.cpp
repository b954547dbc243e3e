/*
 * Drives the keyboard: a connect reads the device's key and LED tables and its settings block off
 * the GUI thread, then applies them on this object's thread only if the connection epoch has not
 * changed meanwhile. Key tables, macros, settings blocks and custom colour tables are built from
 * the profile data and the slot maps, then sent either directly or as jobs whose results come back
 * through queued calls. Settings and colour writes wait in pendingWrites_, where a newer one
 * replaces an older one, and settingsSent uses tickets to tell each waiter which sent block
 * carried its request. The class also polls battery status, handles device notifications and
 * renders the light picture that the preview and the frame stream use.
 */
#include "keyboard/zarvix_keyboard_device.h"

#include "controls/colour_packing.h"
#include "core/debug_log.h"
#include "core/guarded_call.h"
#include "device/device_catalogue.h"
#include "keyboard/default_key_table.h"
#include "keyboard/key_macro_upload.h"
#include "keyboard/key_name_table.h"
#include "keyboard/keyboard_frame_encoder.h"
#include "keyboard/keyboard_tables.h"
#include "lighting/effect_tables.h"
#include "macro/macro_list_notices.h"
#include "macro/macro_store.h"
#include "profile/data_folders.h"
#include "profile/data_folders_default_light.h"
#include "profile/json_file_store.h"
#include "ui/builder.h"
#include "ui/window_base.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <span>

namespace zarvix::keyboard {

namespace {

// Process-wide flag: a profile-file notice sets it, and the next refresh takes it, reloading the
// profile file before it reads the settings.
std::atomic<bool> gProfileReload{false};

// The result given when a macro upload never reaches the device, either because nothing was
// attached when it was queued or because the job was thrown away.
protocol::MacroUpload closedMacroUpload() {
  protocol::MacroUpload upload;
  upload.result = protocol::kCommandChannelClosed;
  return upload;
}

// Clamps rather than wraps: 300 gives 255, while 7 stays 7.
std::uint8_t byteOf(unsigned value) { return static_cast<std::uint8_t>(std::min(value, 255u)); }

}  // namespace

void requestProfileReload() { gProfileReload.store(true); }
// The exchange clears the flag as it reads it, so when two refreshes race on it, only one of them
// reloads the profile.
bool takeProfileReloadRequest() { return gProfileReload.exchange(false); }
// Reads the flag without clearing it.
bool profileReloadRequested() { return gProfileReload.load(); }

void registerKeyboardDeviceClass() {
  // Lets the UI builder create this device from its class name.
  ui::ControlFactory::instance().registerClass(QString::fromLatin1(kKeyboardDeviceClassName),
                                               [] { return new CZarvixKeyboardDevice; });
}

// A copy of everything sendKeyTable needs, taken from the members on the calling thread, so a job
// on another thread does not read tables that a later connect replaces.
struct CZarvixKeyboardDevice::KeyTablePlan {
  int bank = 0;
  bool tablesRead = false;
  std::size_t keyCount = 0;
  std::array<std::uint8_t, protocol::kMaxTableBytes> table{};
  std::vector<std::uint8_t> keySlots;
  std::vector<std::uint32_t> assignments;
};

CZarvixKeyboardDevice::CZarvixKeyboardDevice(QWidget* parent) : device::CZarvixUSBDevice(parent) {
  setClassName(QString::fromLatin1(kKeyboardDeviceClassName));
  // keyboardProfile's static_cast depends on this being a CKeyboardProfiledata.
  setProfileData(std::make_unique<profile::CKeyboardProfiledata>());
  // No key lights an LED before the device's tables are read.
  frameSender().setEncoder(keyboardFrameEncoder({}));
}

CZarvixKeyboardDevice::~CZarvixKeyboardDevice() {
  // The background worker, the sender's jobs and the light thread use this object.
  stopBackgroundWork();
  stopAllThreads();
}

profile::CKeyboardProfiledata* CZarvixKeyboardDevice::keyboardProfile() const {
  // Valid only because the constructor installs a CKeyboardProfiledata.
  return static_cast<profile::CKeyboardProfiledata*>(profileData());
}

// --- connection --------------------------------------------------------------------

CZarvixKeyboardDevice::SettingsReading CZarvixKeyboardDevice::readSettingsFrom(transport::HidChannel& channel) {
  // Two reads. The first is one byte at offset 0 that names the active profile, and the second is
  // that profile's block at its own offset. A closed channel, or a failing first read, returns
  // before the block is read.
  SettingsReading reading;
  if (!channel.isOpen()) return reading;
  protocol::CommandChannel commands(channel);
  reading.result = commands.readSettings({&reading.profile, 1}, 0);
  if (reading.result != protocol::kCommandOk) return reading;
  reading.result = commands.readSettings(reading.block, settingsOffset(reading.profile));
  return reading;
}

// Reads only from the channel and stores nothing in the object's tables or settings, so it can run
// on the background worker; applyConnection stores what it found.
CZarvixKeyboardDevice::ConnectReading CZarvixKeyboardDevice::readConnectionFrom(transport::HidChannel& channel) {
  ConnectReading reading;
  protocol::CommandChannel commands(channel);
  reading.tablesResult = keyboard::readDeviceTables(commands, reading.tables);
  // A device that does not answer is tried again later; reading on would only stack up
  // more time-outs. A refused key count is the device's own: it connects without tables.
  if (reading.tablesResult != protocol::kCommandOk && reading.tablesResult != protocol::kCommandBadRequest)
    return reading;
  reading.settings = readSettingsFrom(channel);
  return reading;
}

// Applies a connect on this object's thread. Any table result other than Ok or BadRequest stops at
// once, leaving the profile and page alone. Otherwise the result is the table result when the
// tables were refused, and the settings result when they were read. For example, BadRequest from
// the tables plus Ok from the settings gives BadRequest.
int CZarvixKeyboardDevice::applyConnection(const ConnectReading& reading) {
  const int tables = applyTables(reading.tables, reading.tablesResult);
  if (tables != protocol::kCommandOk && tables != protocol::kCommandBadRequest) return tables;
  // This comes after the tables because loadProfile builds the own key list from the slot maps,
  // and its custom-colour upload needs tablesRead_.
  loadProfile();
  // The keyboard's own settings replace the lighting just loaded from the profile, and
  // applySettings saves them back into the profile file.
  const int settings = applySettings(reading.settings);
  refreshPage();
  startLightThread();
  updateStreaming();
  return tables != protocol::kCommandOk ? tables : settings;
}

int CZarvixKeyboardDevice::connect() { return applyConnection(readConnectionFrom(commandChannel())); }

void CZarvixKeyboardDevice::connectInBackground(std::function<void(int result)> done) {
  // Taken on the calling thread so the queued apply can tell whether the connection changed while
  // the worker read.
  const int epoch = connectionEpoch();
  // The base worker, not the sender: a connect may wait on a silent device for seconds,
  // and the sender's thread goes with the connection.
  device::CZarvixUSBDevice::runInBackground([this, epoch, done = std::move(done)] {
    ConnectReading reading = readConnectionFrom(commandChannel());
    // Back on this object's thread: applyConnection changes members and the page.
    QMetaObject::invokeMethod(
        this,
        [this, epoch, reading = std::move(reading), done] {
          // Lost (and perhaps attached again) while reading: what was read is of no use now.
          const int result = epoch == connectionEpoch() ? applyConnection(reading) : protocol::kCommandChannelClosed;
          if (done) done(result);
        },
        Qt::QueuedConnection);
  });
}

// Synchronous read on the calling thread; the result goes through applyTables like a connect.
int CZarvixKeyboardDevice::readDeviceTables() {
  protocol::CommandChannel commands(commandChannel());
  DeviceTables tables;
  const int result = keyboard::readDeviceTables(commands, tables);
  return applyTables(tables, result);
}

// The info block is kept whenever it was read, even when the tables failed. Once the tables were
// read this returns Ok whatever the read result was, and builds the slot maps from the default key
// table and the first keyCount entries of the device's tables: keyCount × kKeyCodeSize bytes of
// key codes and keyCount bytes of LED slots.
int CZarvixKeyboardDevice::applyTables(const DeviceTables& tables, int result) {
  if (tables.infoRead) info_ = tables.info;
  // A refused key count or a half-read table keeps the old maps.
  if (!tables.tablesRead) return result;

  keyTable_ = tables.keyTable;
  ledTable_ = tables.ledSlots;
  const std::size_t keyCount = tables.info.keyCount();
  const auto& defaults = defaultKeyTable();
  SlotMaps maps = buildSlotMaps(defaults, std::span<const std::uint8_t>(keyTable_).first(keyCount * protocol::kKeyCodeSize),
                                std::span<const std::uint8_t>(ledTable_).first(keyCount), keyCount);
  keySlotMap_ = std::move(maps.keySlots);
  ledSlotMap_ = std::move(maps.ledSlots);
  tablesRead_ = true;
  tablesKeyCount_ = keyCount;
  // From now on, frames map keys to the device's LED slots; until this point the encoder had the
  // empty map from the constructor.
  frameSender().setEncoder(keyboardFrameEncoder(ledSlotMap_));
  return protocol::kCommandOk;
}

LightModeList CZarvixKeyboardDevice::lightModeList() {
  // Built afresh on every call from mode document 0 and the profile's user effect names, so it
  // follows any change to either.
  LightModeList list;
  list.take(profile::readDefaultLightNames(modeDocument(0)), deviceNumber());
  list.setUserEffects(keyboardProfile()->ReadLightEffectNames());
  return list;
}

void CZarvixKeyboardDevice::collectNames() {
  // With no data folder, or a file without a list for this device, mode document 0 stays as it
  // was.
  const QString folder = GetDefaultDataFolder();
  if (!folder.isEmpty()) {
    Json::Value document = profile::JsonFileStore().Load(folder.toStdString() + profile::kDefaultLightFileName);
    // A missing or non-object document turns into the null value, so the array checks below cover
    // that case too.
    const Json::Value& lists = document.isObject() ? document["DefaultLightName"] : Json::Value::nullSingleton();
    const int number = deviceNumber();
    const bool ownList = lists.isArray() && number >= 0 && Json::ArrayIndex(number) < lists.size() &&
                         lists[Json::ArrayIndex(number)].isArray() && !lists[Json::ArrayIndex(number)].empty();
    if (ownList) modeDocument(0) = std::move(document);
  }
  // Each user effect's mode number must name that effect's steps.
  keyboardProfile()->SetUserEffectBase(lightModeList().userEffectBase());
}

int CZarvixKeyboardDevice::readSettingsBlock() { return applySettings(readSettingsFrom(commandChannel())); }

int CZarvixKeyboardDevice::applySettings(const SettingsReading& reading) {
  // A failed read changes nothing in the lighting state, the profile or the active profile.
  if (reading.result != protocol::kCommandOk) return reading.result;
  const KeyboardSettingsBlock& block = reading.block;
  activeProfile_ = reading.profile;
  lastSettings_ = block;

  const DecodedSettings decoded = decodeSettings(block);
  const profile::LightInfo before = lightState().record();
  profile::LightInfo info = before;
  // The device's mode code is mapped back to an item of the mode list, and the current selection
  // is passed in along with it.
  info.selectItem = lightModeList().modeFor(decoded.modeCode, before.selectItem);
  info.light = decoded.brightness;
  info.speed = decoded.speed;
  info.fx = decoded.direction;
  info.multiColor = decoded.multiColour;
  info.red = decoded.red;
  info.green = decoded.green;
  info.blue = decoded.blue;
  info.zzccLedMode = decoded.secondMode;
  info.customGroup = decoded.customGroup;
  lightState().setRecord(info);
  // The effect restarts when the mode changed, and it always restarts in the custom-colours mode,
  // even with the same mode.
  if (info.selectItem != before.selectItem || info.selectItem == kModeCustomColours) lightState().restartEffect();

  profile::CKeyboardProfiledata* data = keyboardProfile();
  profile::KeyboardSystemStages stages = data->GetKeyboardSystemStages();
  stages.key6Flag = decoded.key6Flag;
  stages.winFlag = decoded.winLock;
  stages.wFlag = decoded.wFlag;
  data->WriteKeyboardSystemStages(stages);
  // Every successful read is written into the profile data and saved to its file.
  storeLightingInProfile(info);
  saveProfile();
  updateStreaming();
  return protocol::kCommandOk;
}

int CZarvixKeyboardDevice::refresh() {
  // The reload comes first, so the settings read below are applied on top of the freshly loaded
  // file.
  if (takeProfileReloadRequest()) {
    reloadProfileFile();
    loadProfile();
  }
  // Synchronous: the read runs on the calling thread.
  const int result = readSettingsBlock();
  refreshPage();
  return result;
}

void CZarvixKeyboardDevice::refreshInBackground(std::function<void(int result)> done) {
  // The profile reload runs here on the calling thread; only the device read goes to the worker.
  if (takeProfileReloadRequest()) {
    reloadProfileFile();
    loadProfile();
  }
  const int epoch = connectionEpoch();
  device::CZarvixUSBDevice::runInBackground([this, epoch, done = std::move(done)] {
    const SettingsReading reading = readSettingsFrom(commandChannel());
    QMetaObject::invokeMethod(
        this,
        [this, epoch, reading, done] {
          // A connection lost or replaced while reading answers kCommandChannelClosed and applies
          // nothing.
          int result = protocol::kCommandChannelClosed;
          if (epoch == connectionEpoch()) {
            result = applySettings(reading);
            refreshPage();
          }
          if (done) done(result);
        },
        Qt::QueuedConnection);
  });
}

// --- uploads -------------------------------------------------------------------------

CZarvixKeyboardDevice::KeyTablePlan CZarvixKeyboardDevice::planKeyTable(
    int bank, const std::vector<std::uint32_t>& assignments) const {
  // Every field is copied by value, so the plan stays valid if the members change before the job
  // runs.
  KeyTablePlan plan;
  plan.bank = bank;
  plan.tablesRead = tablesRead_;
  plan.keyCount = tablesKeyCount_;
  plan.table = keyTable_;
  plan.keySlots = keySlotMap_;
  plan.assignments = assignments;
  return plan;
}

int CZarvixKeyboardDevice::sendKeyTable(transport::HidChannel& channel, const KeyTablePlan& plan,
                                        std::optional<protocol::DeviceInfoBlock>& info) {
  // Only bank 0 is accepted.
  if (plan.bank != 0) return protocol::kCommandBadBank;
  if (!channel.isOpen()) return protocol::kCommandChannelClosed;
  // Without the device's own table there is nothing to start from.
  if (!plan.tablesRead) return protocol::kCommandBadRequest;
  protocol::CommandChannel commands(channel);
  protocol::DeviceInfoBlock fresh;
  // The info is read again before writing, to check that the device still has the key count the
  // slot map was built for.
  const int infoResult = commands.readDeviceInfo(fresh);
  if (infoResult != protocol::kCommandOk) return infoResult;
  // Handed out even when the request is refused below, so the caller keeps the newest info block.
  info = fresh;
  // The slot map belongs to the table read at connect; another key count means another table.
  if (fresh.keyCount() != plan.keyCount || !fresh.tableLengthAccepted()) return protocol::kCommandBadRequest;
  const std::size_t length = fresh.tableLength();
  // The channel is told the table length that the device reports before the table is written.
  channel.setTableLength(static_cast<std::uint16_t>(length));

  std::array<std::uint8_t, protocol::kMaxTableBytes> table = plan.table;
  // Only keys that have a slot entry, an assignment and a key position are changed; every other
  // byte keeps the device's table as read at connect.
  const std::size_t keys = std::min({plan.keySlots.size(), plan.assignments.size(), std::size_t(lighting::kKeyPositionCount)});
  for (std::size_t i = 0; i < keys; ++i) {
    const std::uint8_t slot = plan.keySlots[i];
    // A key with no slot keeps the device's code.
    if (slot == kNoSlot) continue;
    const std::uint32_t a = plan.assignments[i];
    // Only the low three bytes of an assignment are written, high byte first: 0x012345 gives 0x01,
    // 0x23, 0x45, and any bits above these are dropped.
    protocol::setKeyCodeAt(std::span<std::uint8_t>(table).first(length), slot,
                 {std::uint8_t(a >> 16), std::uint8_t(a >> 8), std::uint8_t(a)});
  }
  // endAccess follows the write whatever its result.
  commands.beginAccess();
  const int result = commands.writeKeyTable(std::span<const std::uint8_t>(table).first(length), plan.bank);
  commands.endAccess();
  return result;
}

int CZarvixKeyboardDevice::uploadKeyTable(int bank, const std::vector<std::uint32_t>& assignments) {
  std::optional<protocol::DeviceInfoBlock> info;
  const int result = sendKeyTable(commandChannel(), planKeyTable(bank, assignments), info);
  // On this path the info is stored directly, because the call runs on the caller's thread.
  if (info) info_ = *info;
  return result;
}

protocol::MacroUpload CZarvixKeyboardDevice::sendMacros(transport::HidChannel& channel, const std::vector<protocol::MacroEvents>& macros,
                                              std::optional<protocol::DeviceInfoBlock>& info) {
  protocol::MacroUpload upload;
  if (!channel.isOpen()) {
    upload.result = protocol::kCommandChannelClosed;
    return upload;
  }
  protocol::CommandChannel commands(channel);
  protocol::DeviceInfoBlock fresh;
  // The info is read first, since the macro capacity comes from it.
  upload.result = commands.readDeviceInfo(fresh);
  if (upload.result != protocol::kCommandOk) return upload;
  info = fresh;
  // An empty list returns Ok after the info read and writes nothing.
  if (macros.empty()) return upload;  // nothing to write
  return protocol::uploadMacroBlob(commands, fresh.macroCapacity(), macros);
}

protocol::MacroUpload CZarvixKeyboardDevice::uploadMacros(const std::vector<protocol::MacroEvents>& macros) {
  std::optional<protocol::DeviceInfoBlock> info;
  const protocol::MacroUpload upload = sendMacros(commandChannel(), macros, info);
  if (info) info_ = *info;
  return upload;
}

// Builds the block from the profile's lighting record and system stages. A negative profile
// becomes 0, and every byte-sized value is clamped at 255.
KeyboardSettingsBlock CZarvixKeyboardDevice::settingsForUpload(int profile) {
  const profile::CKeyboardProfiledata* data = keyboardProfile();
  const profile::LightInfo& light = data->GetLightInfo();
  const profile::KeyboardSystemStages& stages = data->GetKeyboardSystemStages();
  KeyboardSettings s;
  s.profile = byteOf(unsigned(std::max(profile, 0)));
  // Maps the list item back to the device's mode code; applySettings does the reverse with
  // modeFor.
  s.modeCode = lightModeList().codeFor(light.selectItem);
  s.brightness = light.light;
  s.speed = light.speed;
  s.direction = light.fx;
  s.multiColour = light.multiColor;
  s.red = light.red;
  s.green = light.green;
  s.blue = light.blue;
  s.secondMode = light.zzccLedMode;
  s.wFlag = byteOf(stages.wFlag);
  s.key6Flag = byteOf(stages.key6Flag);
  s.winLock = byteOf(stages.winFlag);
  s.pollingRate = byteOf(stages.pollingRate);
  s.customGroup = light.customGroup;
  return encodeSettings(s);
}

int CZarvixKeyboardDevice::sendSettings(transport::HidChannel& channel, const KeyboardSettingsBlock& block,
                                        int profile) {
  if (!channel.isOpen()) return protocol::kCommandChannelClosed;
  protocol::CommandChannel commands(channel);
  commands.beginAccess();
  // The offset uses the same clamping as the block's profile byte, so profile −1 writes to profile
  // 0.
  const int result = commands.writeSettings(block, settingsOffset(byteOf(unsigned(std::max(profile, 0)))));
  commands.endAccess();
  return result;
}

int CZarvixKeyboardDevice::uploadSettings(int profile, int value) {
  (void)value;  // every caller passes 0; the block carries nothing for it
  const KeyboardSettingsBlock block = settingsForUpload(profile);
  // block[0] serves as the profile key. A waiting block of this profile is older than the one sent
  // now, and sending it afterwards would undo this write.
  pendingWrites_.dropSettings(block[0]);
  const int result = sendSettings(commandChannel(), block, profile);
  // Newer than every request of this profile still waiting: it answers them.
  settingsSent({block[0], settingsTicket_, result});
  return result;
}

std::vector<std::uint8_t> CZarvixKeyboardDevice::customColourTable(const std::vector<profile::CustomLightColor>& colours,
                                                                  std::uint8_t intensity) const {
  // One three-byte entry per key the device reported. With tablesKeyCount_ at 0, before the tables
  // are read, the table is empty.
  std::vector<std::uint8_t> table(tablesKeyCount_ * 3, 0);
  // Keys past the colour list, or without an LED slot, stay black.
  const std::size_t keys = std::min({ledSlotMap_.size(), colours.size(), std::size_t(lighting::kKeyPositionCount)});
  for (std::size_t i = 0; i < keys; ++i) {
    const std::uint8_t slot = ledSlotMap_[i];
    if (slot == kNoSlot) continue;
    const profile::CustomLightColor& c = colours[i];
    // Each channel is scaled by the intensity before it is stored.
    protocol::setColourSlot(table, slot, protocol::scaleByIntensity(c.red, intensity),
                            protocol::scaleByIntensity(c.green, intensity), protocol::scaleByIntensity(c.blue, intensity));
  }
  return table;
}

// --- status and link -------------------------------------------------------------------

CZarvixKeyboardDevice::BatteryReading CZarvixKeyboardDevice::readBatteryFrom(transport::HidChannel& channel) {
  // A closed channel returns the reading untouched. A link query that gets no answer gives
  // kCommandDeviceAbsent, and the status is not read.
  BatteryReading reading;
  if (!channel.isOpen()) return reading;
  protocol::CommandChannel commands(channel);
  if (!commands.linkQuery()) {
    reading.result = protocol::kCommandDeviceAbsent;
    return reading;
  }
  reading.result = commands.readStatus(reading.status.bytes, 0);
  // The status records whether it came through the receiver.
  if (reading.result == protocol::kCommandOk) reading.status.markAttachment(channel.mode() == transport::ChannelMode::Receiver);
  return reading;
}

int CZarvixKeyboardDevice::deliverBattery(const BatteryReading& reading) {
  // A failed read keeps the previous power status, and nothing is emitted.
  if (reading.result != protocol::kCommandOk) return reading.result;
  powerStatus_ = reading.status;
  emit powerStatusChanged(QByteArray(reinterpret_cast<const char*>(powerStatus_.bytes.data()),
                                     qsizetype(powerStatus_.bytes.size())));
  // The battery level is posted only when the main window is a WindowBase.
  if (auto* window = qobject_cast<ui::WindowBase*>(mainWindow()))
    window->postMessage(kBatteryLevelMessage, powerStatus_.batteryLevel(), 0);
  return protocol::kCommandOk;
}

// Synchronous, on the calling thread.
int CZarvixKeyboardDevice::readBattery() {
  if (hidden()) return protocol::kCommandChannelClosed;  // polling suspended while the window is hidden
  return deliverBattery(readBatteryFrom(commandChannel()));
}

void CZarvixKeyboardDevice::readPowerStatus() {
  if (hidden()) return;
  // Read on the sender's thread, delivered through a queued call to this object's thread, and
  // skipped while the window is hidden.
  runOnSender([this] {
    const BatteryReading reading = readBatteryFrom(commandChannel());
    QMetaObject::invokeMethod(this, [this, reading] { deliverBattery(reading); }, Qt::QueuedConnection);
  });
}

int CZarvixKeyboardDevice::checkLink() {
  // A wired or detached keyboard always gives 0; 1 means the wireless link answered.
  if (!commandChannel().isOpen() || !wireless()) return 0;
  return protocol::CommandChannel(commandChannel()).linkQuery() ? 1 : 0;
}

void CZarvixKeyboardDevice::setLightControl(bool on) {
  // Stored before the write is queued, so updateStreaming below already sees the new value.
  softwareLighting_.store(on);
  // Queued ahead of the frames the stream sends once it runs again. The keyboard is told
  // nothing when the lighting goes back to it, nor while it is not attached.
  if (on && commandChannel().isOpen()) {
    // Its result is only logged; nothing retries a failed lightControlOn.
    queueWrite([this] { return protocol::CommandChannel(commandChannel()).lightControlOn(); }, [](int result) {
      if (result != protocol::kCommandOk) ZARVIX_DEBUG_LOG("lighting control not sent: " + std::to_string(result));
    });
  }
  updateStreaming();
}

// --- device writes ---------------------------------------------------------------------

void CZarvixKeyboardDevice::keepDeviceInfo(const std::optional<protocol::DeviceInfoBlock>& info) {
  if (!info) return;
  // Queued before the write's result, so whoever gets the result sees the new block.
  QMetaObject::invokeMethod(this, [this, fresh = *info] { info_ = fresh; }, Qt::QueuedConnection);
}

device::CZarvixUSBDevice::WriteJob CZarvixKeyboardDevice::keyAssignmentsJob(int bank,
                                                                           const std::vector<std::uint32_t>& keys) {
  // No assignments: the own key list held back (see updateOwnKeyList), nothing to write.
  if (keys.empty()) return [] { return int(protocol::kCommandBadRequest); };
  // The plan is taken now, on the calling thread; the job only reads the copy.
  WriteJob job = [this, plan = planKeyTable(bank, keys)] {
    std::optional<protocol::DeviceInfoBlock> info;
    const int result = sendKeyTable(commandChannel(), plan, info);
    keepDeviceInfo(info);
    return result;
  };
  // whileAttached gives kCommandChannelClosed in place of running the job when nothing is
  // attached.
  return whileAttached(std::move(job), protocol::kCommandChannelClosed);
}

device::CZarvixUSBDevice::WriteJob CZarvixKeyboardDevice::macrosJob() {
  // A fresh store read from the macro folder, not one kept in a member.
  macro::MacroStore macros;
  readMacroList(macros);
  // The key list written next comes from the same reading of the macro list, so the keys
  // name the places of exactly these macros (or, while the list is unusable, the key
  // table is held back with them).
  updateOwnKeyList(macros);
  const DeviceKeyUpload upload = prepareDeviceUpload(keyboardProfile()->GetKeyList(), keySlotMap_, macros);
  // An empty job means there is nothing to write: the upload was refused, or there are no macros
  // in use.
  if (upload.refused || upload.macroList.empty()) return {};
  WriteJob job = [this, macros = upload.macros] {
    std::optional<protocol::DeviceInfoBlock> info;
    const protocol::MacroUpload result = sendMacros(commandChannel(), macros, info);
    keepDeviceInfo(info);
    if (result.overflowEvents > 0) return result.overflowEvents;
    // The result is the overflow count when the macros did not fit, 0 when they were sent, and −1
    // for any other failure.
    return result.result == protocol::kCommandOk ? 0 : -1;
  };
  return whileAttached(std::move(job), -1);
}

void CZarvixKeyboardDevice::uploadKeyTableInBackground(int bank, const std::vector<std::uint32_t>& assignments) {
  // The result reaches listeners as keyTableUploaded.
  writeKeyAssignments(bank, assignments, [this](int result) { emit keyTableUploaded(result); });
}

void CZarvixKeyboardDevice::uploadMacrosInBackground(const std::vector<protocol::MacroEvents>& macros) {
  // Checked when the job is queued: a keyboard attached later gets nothing from this job.
  const bool attached = commandChannel().isOpen();
  queueWork<protocol::MacroUpload>(
      [this, macros, attached] {
        if (!attached) return closedMacroUpload();
        std::optional<protocol::DeviceInfoBlock> info;
        const protocol::MacroUpload upload = sendMacros(commandChannel(), macros, info);
        keepDeviceInfo(info);
        return upload;
      },
      [this](const protocol::MacroUpload& upload) { emit macrosUploaded(upload.overflowEvents, upload.result); },
      closedMacroUpload);
}

void CZarvixKeyboardDevice::uploadMacrosAndKeyTableInBackground(int bank,
                                                                const std::vector<protocol::MacroEvents>& macros,
                                                                const std::vector<std::uint32_t>& assignments,
                                                                const std::vector<std::uint32_t>& withoutMacros,
                                                                std::function<void(const KeyUpload&)> done) {
  const bool attached = commandChannel().isOpen();
  // The closed result carries a macro result only when macros were given, matching what the job
  // itself would report.
  const auto closed = [withMacros = !macros.empty()] {
    KeyUpload upload;
    if (withMacros) upload.macros = closedMacroUpload();
    upload.keyTable = protocol::kCommandChannelClosed;
    return upload;
  };
  std::function<void(KeyUpload)> deliver;
  // With no done callback, deliver stays empty.
  if (done) deliver = [done = std::move(done)](const KeyUpload& upload) { done(upload); };
  queueWork<KeyUpload>(
      [this, attached, closed, macros, plan = planKeyTable(bank, assignments),
       fallback = planKeyTable(bank, withoutMacros)] {
        if (!attached) return closed();
        KeyUpload upload;
        const KeyTablePlan* table = &plan;
        std::optional<protocol::DeviceInfoBlock> info;
        if (!macros.empty()) {
          upload.macros = sendMacros(commandChannel(), macros, info);
          keepDeviceInfo(info);
          // An overflow stops here, before the key table is sent.
          if (upload.macros->overflowEvents > 0) return upload;
          // After a failed macro write, the key table is written from withoutMacros.
          if (upload.macros->result != protocol::kCommandOk) table = &fallback;
        }
        // Cleared so the info kept after the key table is only the block that sendKeyTable read.
        info.reset();
        upload.keyTable = sendKeyTable(commandChannel(), *table, info);
        keepDeviceInfo(info);
        return upload;
      },
      std::move(deliver), closed);
}

void CZarvixKeyboardDevice::uploadSettingsInBackground(int profile, int value, WriteDone done) {
  (void)value;
  // This check is made on the calling thread, before anything is put into pendingWrites_.
  if (!commandChannel().isOpen()) {
    // Nothing waits for a keyboard attached later: its connect reads its own settings.
    queueWrite([] { return int(protocol::kCommandChannelClosed); }, std::move(done));
    return;
  }
  const KeyboardSettingsBlock block = settingsForUpload(profile);
  // Tickets rise with every request. For example, requests 4 and 5 for profile 1 leave only block
  // 5 waiting, and its result answers both.
  const std::uint64_t ticket = ++settingsTicket_;
  if (done) settingsWaiters_.push_back({block[0], ticket, std::move(done)});
  // Replaces any block of this profile still waiting.
  pendingWrites_.putSettings(block[0], block, ticket);
  sendPendingLightingWrites();
}

void CZarvixKeyboardDevice::writeSettingsBlock(int profile, int firstByte, int fixedByte, int screenWidth,
                                               int screenHeight, WriteDone done) {
  (void)fixedByte, (void)screenWidth, (void)screenHeight;
  // Only the profile reaches the upload; firstByte is passed on as the unused value.
  uploadSettingsInBackground(profile, firstByte, std::move(done));
}

void CZarvixKeyboardDevice::uploadCustomGroupInBackground() {
  // Without the LED slots there is no table; connect reads them before it applies the profile.
  if (!tablesRead_) return;
  profile::CKeyboardProfiledata* data = keyboardProfile();
  const profile::LightInfo& light = data->GetLightInfo();
  // These are the colours of the group the profile selects, and they are scaled by its brightness
  // level before they wait as that group's table.
  const std::vector<profile::CustomLightColor> colours =
      data->ReadCustomLightColors(light.customGroup, lighting::kKeyColourCount);
  pendingWrites_.putColourTable(light.customGroup,
                                customColourTable(colours, lighting::brightnessLevel(light.light)));
  sendPendingLightingWrites();
}

void CZarvixKeyboardDevice::sendPendingLightingWrites() {
  // One job per write; a job finds what waits when it runs, so the jobs behind one that
  // took a burst find nothing to send.
  const auto ticketOf = [](const PendingLightingWrites::Batch& batch, std::uint8_t profile) {
    const auto it = batch.settingsTickets.find(profile);
    // A block put without a ticket carries 0, which answers no waiter, since every waiter's ticket
    // is at least 1.
    return it == batch.settingsTickets.end() ? std::uint64_t{0} : it->second;
  };
  queueWork<LightingWritesSent>(
      [this, ticketOf] {
        // take leaves an empty batch, so a later job finds nothing and sends nothing.
        const PendingLightingWrites::Batch batch = pendingWrites_.take();
        LightingWritesSent sent;
        transport::HidChannel& channel = commandChannel();
        // Settings blocks go before the colour tables, as PendingLightingWrites asks.
        for (const auto& [profile, block] : batch.settings)
          sent.settings.push_back({profile, ticketOf(batch, profile), sendSettings(channel, block, profile)});
        for (const auto& [group, table] : batch.colourTables) {
          // Each table checks the channel on its own, so a detach part-way through answers the
          // rest as closed.
          const int result = channel.isOpen() ? protocol::CommandChannel(channel).writeCustomColours(table, group)
                                              : protocol::kCommandChannelClosed;
          sent.colours.emplace_back(group, result);
        }
        return sent;
      },
      [this](const LightingWritesSent& sent) { lightingWritesDone(sent); },
      [this, ticketOf] {
        // Thrown away with the connection: what waits goes too (connecting again reads the
        // keyboard's own settings into the profile), and whoever waits learns it.
        const PendingLightingWrites::Batch batch = pendingWrites_.take();
        LightingWritesSent dropped;
        for (const auto& entry : batch.settings)
          dropped.settings.push_back({entry.first, ticketOf(batch, entry.first), protocol::kCommandChannelClosed});
        for (const auto& entry : batch.colourTables)
          dropped.colours.emplace_back(entry.first, protocol::kCommandChannelClosed);
        return dropped;
      });
}

void CZarvixKeyboardDevice::lightingWritesDone(const LightingWritesSent& sent) {
  // Runs on this object's thread. Failures are logged, but each result is still emitted and handed
  // to settingsSent.
  for (const SettingsSent& settings : sent.settings) {
    if (settings.result != protocol::kCommandOk)
      ZARVIX_DEBUG_LOG("lighting settings not sent: " + std::to_string(settings.result));
    emit settingsUploaded(settings.result);
    settingsSent(settings);
  }
  for (const auto& [group, result] : sent.colours) {
    if (result != protocol::kCommandOk) ZARVIX_DEBUG_LOG("custom colours not sent: " + std::to_string(result));
    emit customColoursUploaded(group, result);
  }
}

void CZarvixKeyboardDevice::settingsSent(const SettingsSent& sent) {
  // The block carried every request of its profile up to its ticket. Taken out first: a
  // callback may show a message, and results arriving meanwhile change the list.
  std::vector<WriteDone> answered;
  // For example, with waiters (profile 1, ticket 3), (1, 6) and (2, 4), a sent block {1, 5}
  // answers only the first.
  std::erase_if(settingsWaiters_, [&](SettingsWaiter& waiter) {
    if (waiter.profile != sent.profile || waiter.ticket > sent.ticket) return false;
    answered.push_back(std::move(waiter.done));
    return true;
  });
  // The callbacks run only after erase_if has finished, so a callback that changes
  // settingsWaiters_ does not disturb the loop.
  for (const WriteDone& done : answered) core::runGuarded("settings result", [&] { done(sent.result); });
}

// --- device operations ---------------------------------------------------------------

void CZarvixKeyboardDevice::bindPageControls() {
  // Registered before the base class binds its controls.
  registerAsNotifier();
  device::CZarvixUSBDevice::bindPageControls();
  // The key pictures carry no text: screen readers announce the name of each key's
  // factory code, in the current language.
  const auto& defaults = defaultKeyTable();
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    // Keys whose factory code has no language key get no accessible text.
    const std::string_view key = languageKeyOfCode(defaults[i]);
    if (auto* button = keyButton(int(i)); button && !key.empty())
      button->setAccessibleText(QStringLiteral("%[%1]").arg(QLatin1String(key.data(), qsizetype(key.size()))));
  }
  setupPage();
}

int CZarvixKeyboardDevice::applyLightSettings() {
  // The profile's lighting record replaces the live one; nothing is read from the device.
  lightState().setRecord(keyboardProfile()->GetLightInfo());
  updateStreaming();
  // In the custom-colours mode the selected group's table is also sent to the keyboard.
  if (lightState().record().selectItem == kModeCustomColours) uploadCustomGroupInBackground();
  emit lightSettingsApplied();
  // Always returns 1.
  return 1;
}

void CZarvixKeyboardDevice::openPage(std::function<void(bool ready)> done) {
  connectInBackground([done = std::move(done)](int result) {
    // The page counts as ready when the tables were refused too, because the keyboard then
    // connects without them.
    if (done) done(result == protocol::kCommandOk || result == protocol::kCommandBadRequest);
  });
}

void CZarvixKeyboardDevice::readDeviceSettings() { refreshInBackground(); }

void CZarvixKeyboardDevice::loadProfile() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  // The section is loaded from the file only when none is held; if there is still none, nothing
  // below is read.
  if (data->GetSection().isNull()) reloadProfileFile();
  if (data->GetSection().isNull()) return;
  data->ReadLightInfo();
  data->ReadKeyboardSystemStages();
  data->ReadCustomLightGroup();
  // The key list is read before updateOwnKeyList, which builds the assignments from it.
  data->ReadKeyList();
  updateOwnKeyList();
  // Before the apply reads the steps of the selected user effect.
  data->LoadLightConfig(data->GetLightConfigPath());
  collectNames();
  // collectNames comes before this, so the light state is applied with the updated user-effect
  // base.
  applyLightSettings();
}

void CZarvixKeyboardDevice::readMacroList(macro::MacroStore& macros) {
  macros.SetMacroFolder(macroFolder().toStdString());
  macros.LoadMacroList();
  // The notice is emitted only when firstNoticeOfUnusableList reports true; the flag tells an
  // unreadable list from other unusable states.
  if (macro::firstNoticeOfUnusableList(macros))
    emit macroListUnusable(QString::fromStdString(macros.ListPath()), macros.State() == macro::ListState::Unreadable);
}

void CZarvixKeyboardDevice::updateOwnKeyList() {
  macro::MacroStore macros;
  readMacroList(macros);
  updateOwnKeyList(macros);
}

void CZarvixKeyboardDevice::updateOwnKeyList(const macro::MacroStore& macros) {
  const std::vector<profile::KeyListEntry>& keys = keyboardProfile()->GetKeyList();
  // Before the tables are read every key counts as mapped; the upload maps them anyway.
  const std::vector<std::uint8_t> keySlots = tablesRead_ ? keySlotMap_ : std::vector<std::uint8_t>(keys.size(), 0);
  // Held back with the macros (why: see prepareDeviceUpload); an empty list writes no key table.
  if (macroKeysHeldBack(keys, keySlots, macros)) {
    setOwnKeyList({});
    return;
  }
  // Assignments are packed for prepareKeyUpload using the current macro count.
  setOwnKeyList(packedAssignments(prepareKeyUpload(keys, keySlots, macros.Count()).keys));
}

void CZarvixKeyboardDevice::dropStaleMacroAssignments() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  std::vector<profile::KeyListEntry> keys = data->GetKeyList();
  macro::MacroStore macros;
  readMacroList(macros);
  // A list that cannot be used says nothing about which macros are gone.
  if (!macros.ListUsable() || !RevertMissingMacros(keys, macros.Count())) return;
  data->WriteKeyList(keys);
  saveProfile();
  updateOwnKeyList(macros);
}

std::vector<int> CZarvixKeyboardDevice::collectMacrosInUse() {
  macro::MacroStore macros;
  readMacroList(macros);
  // An unusable list gives no macros in use, not an error.
  if (!macros.ListUsable()) return {};
  return CollectMacroList(keyboardProfile()->GetKeyList(), keySlotMap_, macros.Count());
}

void CZarvixKeyboardDevice::refreshPage() {
  collectNames();
  // Resetting the generation makes the next repaint redraw even when the picture has not changed.
  repaintedGeneration_ = kNeverRepainted;
  repaintPreview();
  emit pageRefreshed();
}

void CZarvixKeyboardDevice::reloadProfileFile() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  // With an empty path, nothing is loaded and the section stays as it was.
  if (!data->GetProfilePath().empty()) data->LoadSection(data->GetProfilePath());
}

QString CZarvixKeyboardDevice::profilePath() const {
  return QString::fromStdString(keyboardProfile()->GetProfilePath());
}

void CZarvixKeyboardDevice::saveProfile() { storeProfile(); }

bool CZarvixKeyboardDevice::storeProfile() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  // Without a path, nothing is saved and the result is false.
  if (data->GetProfilePath().empty()) return false;
  // A failure is posted by the profile data as a notice; the profile bar names the file.
  const bool stored = data->Save();
  if (!stored) ZARVIX_DEBUG_LOG("keyboard profile not saved: " + data->GetProfilePath());
  return stored;
}

void CZarvixKeyboardDevice::setLightingRecord(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
  device::CZarvixUSBDevice::setLightingRecord(w0, w1, w2, w3);
  // The new record goes into the profile data but is not saved to the file here.
  storeLightingInProfile(lightState().record());
  updateStreaming();
}

void CZarvixKeyboardDevice::setProfilePath(const QString& path) {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  data->SetProfilePath(path.toStdString());
  data->SetDefaultProfilePath(GetDefaultProfilePath().toStdString());
  // With an empty path, the light config path is left as it was.
  if (path.isEmpty()) return;
  const QString file = lightConfigurationName().isEmpty() ? QString::fromLatin1(profile::kLightConfigFileName)
                                                          : lightConfigurationName() + QStringLiteral(".config");
  // The config file sits beside the profile: a profile /p/a.ini with configuration name Desk gives
  // /p/Desk.config.
  data->SetLightConfigPath((QFileInfo(path).absolutePath() + QLatin1Char('/') + file).toStdString());
}

void CZarvixKeyboardDevice::storeLightingInProfile(const profile::LightInfo& info) {
  keyboardProfile()->WriteLightInfo(info);
}

// --- picture -------------------------------------------------------------------------

void CZarvixKeyboardDevice::setPictureRenderer(PictureRenderer renderer) {
  // lightTick holds the same lock while it renders, so the renderer is never swapped mid-frame.
  std::lock_guard lock(rendererLock_);
  renderer_ = std::move(renderer);
}

bool CZarvixKeyboardDevice::renderBaseEffect(int ticks, lighting::KeyColourList& picture) {
  // No picture is copied when addTicks reports 0.
  if (lightState().addTicks(ticks, baseEffect()) == 0) return false;
  std::vector<lighting::KeyColour> points;
  lightState().picture(points);
  // Only as many points are copied as both sides hold; the rest of the picture keeps its old
  // colours.
  std::copy_n(points.begin(), std::min(points.size(), picture.size()), picture.begin());
  return true;
}

void CZarvixKeyboardDevice::lightTick(int ticks) {
  std::lock_guard lock(rendererLock_);
  // An installed renderer takes the place of the base effect entirely.
  const bool changed = renderer_ ? renderer_(ticks, lightPicture_) : renderBaseEffect(ticks, lightPicture_);
  // The picture is published only when something changed.
  if (changed) publishPicture(lightPicture_);
}

bool CZarvixKeyboardDevice::streamsLightFrames() const {
  // Frames are streamed only when the base class streams, software lighting is on and the selected
  // mode is a streamed one.
  return device::CZarvixUSBDevice::streamsLightFrames() && softwareLighting_.load() &&
         isStreamedMode(lightState().record().selectItem);
}

void CZarvixKeyboardDevice::repaintPreview() {
  const std::uint64_t generation = lightPicture().snapshot(previewPicture_);
  // The generation is unchanged, so the preview already shows this picture.
  if (generation == repaintedGeneration_) return;
  repaintedGeneration_ = generation;
  const std::size_t keys = std::min<std::size_t>(previewPicture_.size(), lighting::kKeyPositionCount);
  for (std::size_t i = 0; i < keys; ++i) {
    controls::CDeviceKeyButtonUI* preview = previewButton(int(i));
    // Buttons that are missing or hidden in the layout are skipped.
    if (!preview || !preview->isShownInLayout()) continue;
    const lighting::KeyColour& c = previewPicture_[i];
    // The preview is always drawn fully opaque, with the key's own intensity passed separately.
    preview->setLight(controls::packPreviewColour({c.red, c.green, c.blue, 255}), c.intensity, true);
  }
}

int CZarvixKeyboardDevice::sendLightFrame() {
  updateStreaming();
  // No lighting control means no frame, reported as a closed channel.
  if (lightingControl() == 0) return protocol::kCommandChannelClosed;
  // Nobody sees the preview while the window is hidden; the stream goes on regardless.
  if (windowActive() == 1) repaintPreview();
  return protocol::kCommandOk;
}

// --- notifications -------------------------------------------------------------------

void CZarvixKeyboardDevice::handleDeviceNotification(Connection connection, std::uint16_t usage) {
  (void)connection;
  // Every notification is logged first, whatever its usage.
  core::debugLog(kSyncRequestTestLine);
  if (usage == kUsageSettingsChanged) {
    core::debugLog(kSyncRequestLine);
    emit requestSettingsRead(kSettingsReadDelayMs);
    return;
  }
  if (usage == kUsageProfileFileChanged) {
    // The reload is only flagged; the delayed settings read performs it through refresh.
    requestProfileReload();
    core::debugLog(kSyncRequestLine);
    emit requestSettingsRead(kSettingsReadDelayMs);
    return;
  }
  const int high = usage >> 8;
  // A profile switch: high byte 0x10 or 0x11, above kUsageProfileFileChanged, and only while
  // attached. The low four bits name the profile, so usage 0x1003 selects profile 3.
  if (usage > kUsageProfileFileChanged && commandChannel().isOpen() && (high == 0x10 || high == 0x11)) {
    activeProfile_ = usage & 0x0F;
    refreshPage();
    // The page should show the lighting of the profile the keyboard switched to.
    emit requestSettingsRead(kSettingsReadDelayMs);
  }
}

}  // namespace zarvix::keyboard
