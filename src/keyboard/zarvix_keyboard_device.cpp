#include "keyboard/zarvix_keyboard_device.h"

#include "controls/colour_packing.h"
#include "core/debug_log.h"
#include "device/device_catalogue.h"
#include "keyboard/default_key_table.h"
#include "keyboard/key_macro_upload.h"
#include "macro/macro_store.h"
#include "ui/builder.h"
#include "ui/window_base.h"

#include <QMetaObject>

#include <algorithm>
#include <span>

namespace zarvix::keyboard {

namespace {

std::atomic<bool> gProfileReload{false};

// Stands for a mode list entry without a usable "value": 0xFE is never searched for
// (it means "keep the mode"), so such an entry matches no code read back.
constexpr std::uint8_t kNoModeValue = kKeepModeCode;

std::uint8_t byteOf(unsigned value) { return static_cast<std::uint8_t>(std::min(value, 255u)); }

}  // namespace

void requestProfileReload() { gProfileReload.store(true); }
bool takeProfileReloadRequest() { return gProfileReload.exchange(false); }
bool profileReloadRequested() { return gProfileReload.load(); }

void registerKeyboardDeviceClass() {
  ui::ControlFactory::instance().registerClass(QString::fromLatin1(kKeyboardDeviceClassName),
                                               [] { return new CZarvixKeyboardDevice; });
}

struct CZarvixKeyboardDevice::KeyTablePlan {
  int bank = 0;
  bool tablesRead = false;
  std::size_t keyCount = 0;
  std::array<std::uint8_t, kMaxTableBytes> table{};
  std::vector<std::uint8_t> keySlots;
  std::vector<std::uint32_t> assignments;
};

CZarvixKeyboardDevice::CZarvixKeyboardDevice(QWidget* parent)
    : device::CZarvixUSBDevice(parent), sender_(commandChannel(), picture_) {
  setClassName(QString::fromLatin1(kKeyboardDeviceClassName));
  setProfileData(std::make_unique<profile::CKeyboardProfiledata>());
}

CZarvixKeyboardDevice::~CZarvixKeyboardDevice() {
  sender_.stop();
  stopAllThreads();
}

profile::CKeyboardProfiledata* CZarvixKeyboardDevice::keyboardProfile() const {
  return static_cast<profile::CKeyboardProfiledata*>(profileData());
}

// --- connection --------------------------------------------------------------------

int CZarvixKeyboardDevice::connect() {
  const int tables = readDeviceTables();
  // A device that does not answer is retried by the device list entry; reading on
  // would only stack up more time-outs.
  if (tables != kCommandOk && tables != kCommandBadRequest) return tables;
  loadProfile();
  const int settings = readSettingsBlock();
  refreshPage();
  startLightThread();
  if (!sender_.running()) sender_.start();
  updateStreaming();
  return tables != kCommandOk ? tables : settings;
}

int CZarvixKeyboardDevice::readDeviceTables() {
  KeyboardCommands commands(commandChannel());
  commands.beginAccess();
  DeviceInfoBlock info;
  const int infoResult = commands.readDeviceInfo(info);
  if (infoResult != kCommandOk) {
    commands.endAccess();
    return infoResult;
  }
  info_ = info;
  // More than 170 keys cannot be a key table: stop here, keep the old maps.
  if (!info.tableLengthAccepted()) return kCommandBadRequest;
  commandChannel().setTableLength(static_cast<std::uint16_t>(info.tableLength()));

  std::array<std::uint8_t, kMaxTableBytes> keys{};
  std::array<std::uint8_t, kMaxTableBytes> leds{};
  const int keyResult = commands.readKeyTable(keys);
  const int ledResult = commands.readLedSlots(leds);
  commands.endAccess();
  // A half-read table must never become the base of a key table upload, which would
  // write its zeros back over the device's keys.
  if (keyResult != kCommandOk) return keyResult;
  if (ledResult != kCommandOk) return ledResult;

  keyTable_ = keys;
  ledTable_ = leds;
  const std::size_t keyCount = info.keyCount();
  const auto& defaults = defaultKeyTable();
  SlotMaps maps = buildSlotMaps(defaults, std::span<const std::uint8_t>(keyTable_).first(keyCount * kKeyCodeSize),
                                std::span<const std::uint8_t>(ledTable_).first(keyCount), keyCount);
  keySlotMap_ = std::move(maps.keySlots);
  ledSlotMap_ = std::move(maps.ledSlots);
  tablesRead_ = true;
  tablesKeyCount_ = keyCount;
  sender_.setLedSlotMap(ledSlotMap_);
  return kCommandOk;
}

std::vector<std::uint8_t> CZarvixKeyboardDevice::modeValues() {
  const Json::Value& document = modeDocument(0);
  const Json::Value* list = &document;
  if (document.isObject()) {
    const Json::Value& all = document["DefaultLightName"];
    if (!all.isArray() || all.empty()) return {};
    const int number = deviceNumber();
    const Json::Value& own = all[Json::ArrayIndex(number >= 0 && Json::ArrayIndex(number) < all.size() ? number : 0)];
    list = &own;
  }
  if (!list->isArray()) return {};
  std::vector<std::uint8_t> values;
  values.reserve(list->size());
  for (const Json::Value& entry : *list) {
    std::uint8_t code = kNoModeValue;
    if (entry.isObject()) {
      const Json::Value& value = entry["value"];
      if (value.isIntegral() && value.asLargestInt() >= 0 && value.asLargestInt() <= 255)
        code = static_cast<std::uint8_t>(value.asLargestInt());
    }
    values.push_back(code);
  }
  return values;
}

int CZarvixKeyboardDevice::readSettingsBlock() {
  if (!commandChannel().isOpen()) return kCommandChannelClosed;
  KeyboardCommands commands(commandChannel());
  std::uint8_t profile = 0;
  int result = commands.readSettings({&profile, 1}, 0);
  if (result != kCommandOk) return result;
  KeyboardSettingsBlock block{};
  result = commands.readSettings(block, settingsOffset(profile));
  if (result != kCommandOk) return result;
  activeProfile_ = profile;
  lastSettings_ = block;

  const DecodedSettings decoded = decodeSettings(block);
  const profile::LightInfo before = lightState().record();
  const std::vector<std::uint8_t> values = modeValues();
  profile::LightInfo info = before;
  info.selectItem = resolveModeIndex(decoded.modeCode, values, before.selectItem);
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
  if (info.selectItem != before.selectItem || info.selectItem == kModeCustomColours) lightState().restartEffect();

  profile::CKeyboardProfiledata* data = keyboardProfile();
  profile::KeyboardSystemStages stages = data->GetKeyboardSystemStages();
  stages.key6Flag = decoded.key6Flag;
  stages.winFlag = decoded.winLock;
  stages.wFlag = decoded.wFlag;
  data->WriteKeyboardSystemStages(stages);
  storeLightingInProfile(info);
  saveProfile();
  updateStreaming();
  return kCommandOk;
}

int CZarvixKeyboardDevice::refresh() {
  if (takeProfileReloadRequest()) {
    reloadProfileFile();
    loadProfile();
  }
  const int result = readSettingsBlock();
  refreshPage();
  return result;
}

// --- uploads -------------------------------------------------------------------------

CZarvixKeyboardDevice::KeyTablePlan CZarvixKeyboardDevice::planKeyTable(
    int bank, const std::vector<std::uint32_t>& assignments) const {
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
                                        std::optional<DeviceInfoBlock>& info) {
  if (plan.bank != 0) return kCommandBadBank;
  if (!channel.isOpen()) return kCommandChannelClosed;
  // Without the device's own table there is nothing to start from.
  if (!plan.tablesRead) return kCommandBadRequest;
  KeyboardCommands commands(channel);
  DeviceInfoBlock fresh;
  const int infoResult = commands.readDeviceInfo(fresh);
  if (infoResult != kCommandOk) return infoResult;
  info = fresh;
  // The slot map belongs to the table read at connect; another key count means another table.
  if (fresh.keyCount() != plan.keyCount || !fresh.tableLengthAccepted()) return kCommandBadRequest;
  const std::size_t length = fresh.tableLength();
  channel.setTableLength(static_cast<std::uint16_t>(length));

  std::array<std::uint8_t, kMaxTableBytes> table = plan.table;
  const std::size_t keys = std::min({plan.keySlots.size(), plan.assignments.size(), std::size_t(kKeyPositionCount)});
  for (std::size_t i = 0; i < keys; ++i) {
    const std::uint8_t slot = plan.keySlots[i];
    if (slot == kNoSlot) continue;
    const std::uint32_t a = plan.assignments[i];
    setKeyCodeAt(std::span<std::uint8_t>(table).first(length), slot,
                 {std::uint8_t(a >> 16), std::uint8_t(a >> 8), std::uint8_t(a)});
  }
  commands.beginAccess();
  const int result = commands.writeKeyTable(std::span<const std::uint8_t>(table).first(length), plan.bank);
  commands.endAccess();
  return result;
}

int CZarvixKeyboardDevice::uploadKeyTable(int bank, const std::vector<std::uint32_t>& assignments) {
  std::optional<DeviceInfoBlock> info;
  const int result = sendKeyTable(commandChannel(), planKeyTable(bank, assignments), info);
  if (info) info_ = *info;
  return result;
}

MacroUpload CZarvixKeyboardDevice::sendMacros(transport::HidChannel& channel, const std::vector<MacroEvents>& macros,
                                              std::optional<DeviceInfoBlock>& info) {
  MacroUpload upload;
  if (!channel.isOpen()) {
    upload.result = kCommandChannelClosed;
    return upload;
  }
  KeyboardCommands commands(channel);
  DeviceInfoBlock fresh;
  upload.result = commands.readDeviceInfo(fresh);
  if (upload.result != kCommandOk) return upload;
  info = fresh;
  if (macros.empty()) return upload;  // nothing to write
  return uploadMacroBlob(commands, fresh.macroCapacity(), macros);
}

MacroUpload CZarvixKeyboardDevice::uploadMacros(const std::vector<MacroEvents>& macros) {
  std::optional<DeviceInfoBlock> info;
  const MacroUpload upload = sendMacros(commandChannel(), macros, info);
  if (info) info_ = *info;
  return upload;
}

KeyboardSettingsBlock CZarvixKeyboardDevice::settingsForUpload(int profile) {
  const profile::CKeyboardProfiledata* data = keyboardProfile();
  const profile::LightInfo& light = data->GetLightInfo();
  const profile::KeyboardSystemStages& stages = data->GetKeyboardSystemStages();
  KeyboardSettings s;
  s.profile = byteOf(unsigned(std::max(profile, 0)));
  const std::vector<std::uint8_t> values = modeValues();
  const std::uint8_t mode = light.selectItem;
  std::uint8_t code = mode < values.size() && values[mode] != kNoModeValue ? values[mode] : mode;
  // The device is told to leave the program-rendered modes to the stream.
  if (isStreamedMode(mode)) code = kKeepModeCode;
  s.modeCode = code;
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
  if (!channel.isOpen()) return kCommandChannelClosed;
  KeyboardCommands commands(channel);
  commands.beginAccess();
  const int result = commands.writeSettings(block, settingsOffset(byteOf(unsigned(std::max(profile, 0)))));
  commands.endAccess();
  return result;
}

int CZarvixKeyboardDevice::uploadSettings(int profile, int value) {
  (void)value;  // every caller passes 0; the block carries nothing for it
  return sendSettings(commandChannel(), settingsForUpload(profile), profile);
}

int CZarvixKeyboardDevice::uploadCustomColours(std::uint8_t group, const KeyColourList& colours, bool scaled) {
  if (!commandChannel().isOpen()) return kCommandChannelClosed;
  if (!tablesRead_) return kCommandBadRequest;
  std::vector<std::uint8_t> table(tablesKeyCount_ * 3, 0);
  const std::size_t keys = std::min<std::size_t>(ledSlotMap_.size(), kKeyPositionCount);
  for (std::size_t i = 0; i < keys; ++i) {
    const std::uint8_t slot = ledSlotMap_[i];
    if (slot == kNoSlot) continue;
    const KeyColour& c = colours[i];
    if (scaled) {
      setColourSlot(table, slot, scaleByIntensity(c.red, c.intensity), scaleByIntensity(c.green, c.intensity),
                    scaleByIntensity(c.blue, c.intensity));
    } else {
      setColourSlot(table, slot, c.red, c.green, c.blue);
    }
  }
  KeyboardCommands commands(commandChannel());
  return commands.writeCustomColours(table, group);
}

// --- status and link -------------------------------------------------------------------

CZarvixKeyboardDevice::BatteryReading CZarvixKeyboardDevice::readBatteryFrom(transport::HidChannel& channel) {
  BatteryReading reading;
  if (!channel.isOpen()) return reading;
  KeyboardCommands commands(channel);
  if (!commands.linkQuery()) {
    reading.result = kCommandDeviceAbsent;
    return reading;
  }
  reading.result = commands.readStatus(reading.status.bytes, 0);
  if (reading.result == kCommandOk) reading.status.markAttachment(channel.mode() == transport::ChannelMode::Receiver);
  return reading;
}

int CZarvixKeyboardDevice::deliverBattery(const BatteryReading& reading) {
  if (reading.result != kCommandOk) return reading.result;
  powerStatus_ = reading.status;
  emit powerStatusChanged(QByteArray(reinterpret_cast<const char*>(powerStatus_.bytes.data()),
                                     qsizetype(powerStatus_.bytes.size())));
  if (auto* window = qobject_cast<ui::WindowBase*>(mainWindow()))
    window->postMessage(kBatteryLevelMessage, powerStatus_.batteryLevel(), 0);
  return kCommandOk;
}

int CZarvixKeyboardDevice::readBattery() {
  if (hidden()) return kCommandChannelClosed;  // polling suspended while the window is hidden
  return deliverBattery(readBatteryFrom(commandChannel()));
}

void CZarvixKeyboardDevice::readPowerStatus() {
  if (hidden()) return;
  runInBackground([this] {
    const BatteryReading reading = readBatteryFrom(commandChannel());
    QMetaObject::invokeMethod(this, [this, reading] { deliverBattery(reading); }, Qt::QueuedConnection);
  });
}

int CZarvixKeyboardDevice::checkLink() {
  if (!commandChannel().isOpen() || !wireless()) return 0;
  return KeyboardCommands(commandChannel()).linkQuery() ? 1 : 0;
}

void CZarvixKeyboardDevice::checkLinkInBackground() {
  runInBackground([this] {
    transport::HidChannel& channel = commandChannel();
    const bool linked = channel.isOpen() && channel.mode() == transport::ChannelMode::Receiver &&
                        KeyboardCommands(channel).linkQuery();
    QMetaObject::invokeMethod(this, [this, linked] { emit linkChecked(linked); }, Qt::QueuedConnection);
  });
}

int CZarvixKeyboardDevice::setLightControl(bool on) {
  softwareLighting_.store(on);
  updateStreaming();
  if (!on) return kCommandOk;  // the device is told nothing when the lighting goes back
  return KeyboardCommands(commandChannel()).lightControlOn();
}

// --- background work -------------------------------------------------------------------

void CZarvixKeyboardDevice::runInBackground(std::function<void()> work) {
  if (!sender_.post(work)) work();
}

void CZarvixKeyboardDevice::uploadKeyTableInBackground(int bank, const std::vector<std::uint32_t>& assignments) {
  runInBackground([this, plan = planKeyTable(bank, assignments)] {
    std::optional<DeviceInfoBlock> info;
    const int result = sendKeyTable(commandChannel(), plan, info);
    QMetaObject::invokeMethod(
        this,
        [this, info, result] {
          if (info) info_ = *info;
          emit keyTableUploaded(result);
        },
        Qt::QueuedConnection);
  });
}

void CZarvixKeyboardDevice::uploadMacrosInBackground(const std::vector<MacroEvents>& macros) {
  runInBackground([this, macros] {
    std::optional<DeviceInfoBlock> info;
    const MacroUpload upload = sendMacros(commandChannel(), macros, info);
    QMetaObject::invokeMethod(
        this,
        [this, info, upload] {
          if (info) info_ = *info;
          emit macrosUploaded(upload.overflowEvents, upload.result);
        },
        Qt::QueuedConnection);
  });
}

void CZarvixKeyboardDevice::uploadSettingsInBackground(int profile, int value) {
  (void)value;
  runInBackground([this, block = settingsForUpload(profile), profile] {
    const int result = sendSettings(commandChannel(), block, profile);
    QMetaObject::invokeMethod(this, [this, result] { emit settingsUploaded(result); }, Qt::QueuedConnection);
  });
}

// --- device operations ---------------------------------------------------------------

void CZarvixKeyboardDevice::bindPageControls() {
  registerAsNotifier();
  device::CZarvixUSBDevice::bindPageControls();
  setupPage();
}

int CZarvixKeyboardDevice::applyLightSettings() {
  lightState().setRecord(keyboardProfile()->GetLightInfo());
  updateStreaming();
  emit lightSettingsApplied();
  return 1;
}

void CZarvixKeyboardDevice::openPage() { connect(); }

void CZarvixKeyboardDevice::readDeviceSettings() { refresh(); }

void CZarvixKeyboardDevice::loadProfile() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  if (data->GetSection().isNull()) reloadProfileFile();
  if (data->GetSection().isNull()) return;
  data->ReadLightInfo();
  data->ReadKeyboardSystemStages();
  data->ReadCustomLightGroup();
  data->ReadKeyList();
  updateOwnKeyList();
  applyLightSettings();
}

void CZarvixKeyboardDevice::updateOwnKeyList() {
  const std::vector<profile::KeyListEntry>& keys = keyboardProfile()->GetKeyList();
  macro::MacroStore macros(macroFolder().toStdString());
  macros.LoadMacroList();
  // Before the tables are read every key counts as mapped; the upload maps them anyway.
  const std::vector<std::uint8_t> keySlots = tablesRead_ ? keySlotMap_ : std::vector<std::uint8_t>(keys.size(), 0);
  setOwnKeyList(packedAssignments(prepareKeyUpload(keys, keySlots, macros.Count()).keys));
}

void CZarvixKeyboardDevice::dropStaleMacroAssignments() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  std::vector<profile::KeyListEntry> keys = data->GetKeyList();
  macro::MacroStore macros(macroFolder().toStdString());
  macros.LoadMacroList();
  if (!RevertMissingMacros(keys, macros.Count())) return;
  data->WriteKeyList(keys);
  saveProfile();
  updateOwnKeyList();
}

std::vector<int> CZarvixKeyboardDevice::collectMacrosInUse() {
  macro::MacroStore macros(macroFolder().toStdString());
  macros.LoadMacroList();
  return CollectMacroList(keyboardProfile()->GetKeyList(), keySlotMap_, macros.Count());
}

int CZarvixKeyboardDevice::writeMacrosAndShootingPresets() {
  const DeviceKeyUpload upload =
      prepareDeviceUpload(keyboardProfile()->GetKeyList(), keySlotMap_, macroFolder().toStdString());
  if (upload.macroList.empty()) return 0;
  const MacroUpload result = uploadMacros(upload.macros);
  if (result.overflowEvents > 0) return result.overflowEvents;
  return result.result == kCommandOk ? 0 : -1;
}

void CZarvixKeyboardDevice::refreshPage() {
  repaintedGeneration_ = kNeverRepainted;
  repaintPreview();
  emit pageRefreshed();
}

void CZarvixKeyboardDevice::reloadProfileFile() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  if (!data->GetProfilePath().empty()) data->LoadSection(data->GetProfilePath());
}

int CZarvixKeyboardDevice::writeKeyAssignments(int bank, const std::vector<std::uint32_t>& keys) {
  return uploadKeyTable(bank, keys);
}

int CZarvixKeyboardDevice::writeSettingsBlock(int profile, int firstByte, int fixedByte, int screenWidth,
                                              int screenHeight) {
  (void)fixedByte, (void)screenWidth, (void)screenHeight;
  return uploadSettings(profile, firstByte);
}

QString CZarvixKeyboardDevice::profilePath() const {
  return QString::fromStdString(keyboardProfile()->GetProfilePath());
}

void CZarvixKeyboardDevice::saveProfile() {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  if (!data->GetProfilePath().empty()) data->Save();
}

void CZarvixKeyboardDevice::setLightingRecord(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
  device::CZarvixUSBDevice::setLightingRecord(w0, w1, w2, w3);
  storeLightingInProfile(lightState().record());
  updateStreaming();
}

void CZarvixKeyboardDevice::setProfilePath(const QString& path) {
  profile::CKeyboardProfiledata* data = keyboardProfile();
  data->SetProfilePath(path.toStdString());
  data->SetDefaultProfilePath(GetDefaultProfilePath().toStdString());
}

void CZarvixKeyboardDevice::storeLightingInProfile(const profile::LightInfo& info) {
  keyboardProfile()->WriteLightInfo(info);
}

// --- picture -------------------------------------------------------------------------

void CZarvixKeyboardDevice::setPictureRenderer(PictureRenderer renderer) {
  std::lock_guard lock(rendererLock_);
  renderer_ = std::move(renderer);
}

bool CZarvixKeyboardDevice::renderBaseEffect(int ticks, KeyColourList& picture) {
  if (!lightState().addTicks(ticks, baseEffect())) return false;
  const std::vector<std::uint32_t> frame = lightState().frame();
  const std::size_t n = std::min<std::size_t>(frame.size(), picture.size());
  for (std::size_t i = 0; i < n; ++i) {
    const controls::Rgba c = controls::unpackProgramColour(frame[i]);
    picture[i] = {c.r, c.g, c.b, c.a};
  }
  return true;
}

void CZarvixKeyboardDevice::lightTick(int ticks) {
  std::lock_guard lock(rendererLock_);
  const bool changed = renderer_ ? renderer_(ticks, lightPicture_) : renderBaseEffect(ticks, lightPicture_);
  if (changed) {
    picture_.publish(lightPicture_);
    sender_.notifyPictureChanged();
  }
}

void CZarvixKeyboardDevice::updateStreaming() {
  const bool on = lightingControl() != 0 && softwareLighting_.load() && isStreamedMode(lightState().record().selectItem);
  sender_.setStreaming(on);
}

void CZarvixKeyboardDevice::repaintPreview() {
  KeyColourList picture;
  const std::uint64_t generation = picture_.snapshot(picture);
  if (generation == repaintedGeneration_) return;
  repaintedGeneration_ = generation;
  for (int i = 0; i < kKeyPositionCount; ++i) {
    controls::CDeviceKeyButtonUI* preview = previewButton(i);
    if (!preview || !preview->isShownInLayout()) continue;
    const KeyColour& c = picture[std::size_t(i)];
    preview->setLight(controls::packPreviewColour({c.red, c.green, c.blue, 255}), c.intensity, true);
  }
}

int CZarvixKeyboardDevice::frameTimerPeriodMs() const {
  constexpr int kShownPreviewMs = 16;
  constexpr int kUnseenPreviewMs = 250;
  return windowActive() == 1 && hidden() == 0 ? kShownPreviewMs : kUnseenPreviewMs;
}

bool CZarvixKeyboardDevice::lightPictureUnseen() const {
  return (windowActive() != 1 || hidden() != 0) && !sender_.streaming();
}

int CZarvixKeyboardDevice::sendLightFrame() {
  updateStreaming();
  if (lightingControl() == 0) return kCommandChannelClosed;
  // Nobody sees the preview while the window is hidden; the stream goes on regardless.
  if (windowActive() == 1) repaintPreview();
  return kCommandOk;
}

// --- notifications -------------------------------------------------------------------

void CZarvixKeyboardDevice::handleDeviceNotification(Connection connection, std::uint16_t usage) {
  (void)connection;
  core::debugLog(kSyncRequestTestLine);
  if (usage == kUsageSettingsChanged) {
    core::debugLog(kSyncRequestLine);
    emit requestSettingsRead(kSettingsReadDelayMs);
    return;
  }
  if (usage == kUsageProfileFileChanged) {
    requestProfileReload();
    core::debugLog(kSyncRequestLine);
    emit requestSettingsRead(kSettingsReadDelayMs);
    return;
  }
  const int high = usage >> 8;
  if (usage > kUsageProfileFileChanged && commandChannel().isOpen() && (high == 0x10 || high == 0x11)) {
    activeProfile_ = usage & 0x0F;
    refreshPage();
    // The page should show the lighting of the profile the keyboard switched to.
    emit requestSettingsRead(kSettingsReadDelayMs);
  }
}

}  // namespace zarvix::keyboard
