#pragma once

// The keyboard's device object: reads the device's tables and settings into its
// profile, writes key tables, macros, settings and custom colours, streams the
// program-computed light frame and turns the keyboard's notifications into refreshes.
//
// Threads: the light thread renders the key picture; the base's sender thread streams it
// (through the keyboard's LED slots) and runs the background jobs (battery, every device
// write the program makes); the base object's background worker connects (tables and
// settings) and checks the link; input threads post notifications to the UI thread.
// Everything else runs on the UI thread. Results of background work come back to the UI
// thread as signals or callbacks. The blocking operations below (connect(), upload...())
// are for tools and tests: the program's windows use the queued ones.

#include "device/zarvix_usb_device.h"
#include "protocol/command_channel.h"
#include "keyboard/keyboard_records.h"
#include "keyboard/keyboard_tables.h"
#include "keyboard/light_mode_list.h"
#include "keyboard/pending_lighting_writes.h"
#include "lighting/key_colour_list.h"
#include "profile/keyboard_profile_data.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zarvix::macro {
class MacroStore;
}

namespace zarvix::keyboard {

inline constexpr char kKeyboardDeviceClassName[] = "ZarvixKeyboardDevice";
inline constexpr unsigned kBatteryLevelMessage = 3329;  // wParam: battery level
inline constexpr int kSettingsReadDelayMs = 50;
inline constexpr std::uint16_t kUsageSettingsChanged = 0x401;
inline constexpr std::uint16_t kUsageProfileFileChanged = 0x402;
inline constexpr std::uint8_t kModeCustomColours = 20;
inline constexpr std::uint8_t kModeMusic = 29;
inline constexpr std::uint8_t kModeExternal = 30;
inline constexpr char kSyncRequestTestLine[] = "接收到自动添加设备的同步信息要求  TEST";
inline constexpr char kSyncRequestLine[] = "接收到自动添加设备的同步信息要求";
inline constexpr char kKeyboardLightThreadExitLine[] = "KB灯光线程设定退出";
inline constexpr char kKeyboardInputThreadExitLine[] = "MS 设备同步线程设定退出";

// The program-wide "profile file changed elsewhere" flag: set by a 0x402 notification,
// taken (read and cleared) by the refresh that reloads the profile.
void requestProfileReload();
bool takeProfileReloadRequest();
bool profileReloadRequested();

// Lets page layouts create the keyboard object by its class name.
void registerKeyboardDeviceClass();

// The modes the program renders and streams itself.
inline bool isStreamedMode(int mode) { return mode == kModeMusic || mode == kModeExternal; }

class CZarvixKeyboardDevice : public device::CZarvixUSBDevice {
  Q_OBJECT
 public:
  // Renders the key picture on the light thread; true when it changed. Runs under a
  // lock, so a renderer set from the UI thread never races a running one.
  using PictureRenderer = std::function<bool(int ticks, lighting::KeyColourList& picture)>;

  explicit CZarvixKeyboardDevice(QWidget* parent = nullptr);
  ~CZarvixKeyboardDevice() override;

  QString deviceClass() const override { return QString::fromLatin1(kKeyboardDeviceClassName); }

  // --- keyboard operations (UI thread; each returns a CommandResult) -----------------
  // Tables, profile, settings, page, light thread, streaming. Fails (and applies nothing
  // but the information block) when the information, key table or LED slot read fails.
  int connect();
  int readDeviceTables();
  int readSettingsBlock();
  int refresh();
  // `assignments`: the current code of UI key position i as type << 16 | data 1 << 8 |
  // data 2, macro numbers already renumbered. Refused (-105, nothing sent) before the
  // tables were read or when the device's key count changed since.
  int uploadKeyTable(int bank, const std::vector<std::uint32_t>& assignments);
  // Capacity check first: a positive overflowEvents means nothing was sent.
  protocol::MacroUpload uploadMacros(const std::vector<protocol::MacroEvents>& macros);
  // Also drops a block of that profile still waiting to be sent in the background: this
  // one is newer.
  int uploadSettings(int profile, int value);
  int readBattery();
  int checkLink();
  // Gives the lighting to the software (on) or back to the keyboard. On is told to the
  // keyboard with a queued command, ahead of the frames that follow; off is told nothing.
  void setLightControl(bool on);
  using device::CZarvixUSBDevice::setLightControl;

  // --- the same off the UI thread; the result arrives as a signal --------------------
  void uploadKeyTableInBackground(int bank, const std::vector<std::uint32_t>& assignments);
  void uploadMacrosInBackground(const std::vector<protocol::MacroEvents>& macros);
  // The macros, then the key table that names them, in one turn of the queue, so no other
  // write comes between them: `assignments` when the macros went (or there are none),
  // `withoutMacros` when the keyboard did not take them, nothing when they do not fit.
  struct KeyUpload {
    std::optional<protocol::MacroUpload> macros;  // empty: no macros to write
    std::optional<int> keyTable;                  // empty: kept back by macros too large
  };
  void uploadMacrosAndKeyTableInBackground(int bank, const std::vector<protocol::MacroEvents>& macros,
                                           const std::vector<std::uint32_t>& assignments,
                                           const std::vector<std::uint32_t>& withoutMacros,
                                           std::function<void(const KeyUpload&)> done);
  // The block is made from the profile now and waits for the sender thread; a newer one
  // replaces it while it waits, so a burst of changes sends only the newest block.
  // settingsUploaded reports each block sent; `done` gets the result of the block that
  // carried this one (its own or a newer one), or kCommandChannelClosed when the keyboard
  // went before it was sent.
  void uploadSettingsInBackground(int profile, int value, WriteDone done = {});
  // The custom colour table of the current group (the record's "CustomGroup") from the
  // profile, each key's colour scaled by the brightness intensity, key count x 3 bytes at
  // group x 512. Waits like the settings block (after it, when both wait); nothing before
  // the device's tables are read. customColoursUploaded reports it.
  void uploadCustomGroupInBackground();
  // connect() with its reads on the background worker; what they read is applied on the
  // UI thread, unless the device lost its connections meanwhile (then 0, nothing applied).
  void connectInBackground(std::function<void(int result)> done);
  // refresh() the same way.
  void refreshInBackground(std::function<void(int result)> done = {});

  // --- device operations of the base ---------------------------------------------------
  void bindPageControls() override;                 // 1
  // In mode 20 the keyboard runs the group's table, so every apply sends it again.
  int applyLightSettings() override;                // 2
  int sendLightFrame() override;                    // 10: repaints the page; the sender streams
  // 13: connects in the background; ready once the tables and the settings were read.
  void openPage(std::function<void(bool ready)> done) override;
  void readDeviceSettings() override;               // 14: refreshes in the background
  void readPowerStatus() override;                  // 17: in the background
  void loadProfile() override;                      // 19
  void refreshPage() override;                      // 20
  void dropStaleMacroAssignments() override;        // 21
  void reloadProfileFile() override;                // 22
  // "default_light.json" of the program data folder into mode document 0 (kept as it was
  // when the file or the keyboard's element is missing); the user effects come from the
  // light configuration the profile loaded.
  void collectNames() override;                     // 28
  std::vector<int> collectMacrosInUse() override;   // 23
  // 27: uploadSettingsInBackground (a waiting block of the same profile gives way to it).
  void writeSettingsBlock(int profile, int firstByte, int fixedByte, int screenWidth, int screenHeight,
                          WriteDone done = {}) override;
  QString profilePath() const override;             // 37
  void saveProfile() override;                      // 38: storeProfile, result dropped
  // Writes the profile's section to its document; false when nothing was written (the
  // profile data posts why, and the profile bar shows it).
  bool storeProfile();
  void setLightingRecord(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) override;  // 41

  // --- state ---------------------------------------------------------------------------
  // The light configuration lies beside the profile documents, in the device's user folder.
  void setProfilePath(const QString& path);
  // The macros live in the device kind's user folder ("macro.config").
  QString macroFolder() const { return GetUserDataFolder(); }
  // Takes the profile's key list as the list written by device operation 25, with macro
  // numbers as the keyboard's macro memory has them. While the macro list cannot be used
  // and keys play macros, that list is empty and no key table is written from it.
  void updateOwnKeyList();
  profile::CKeyboardProfiledata* keyboardProfile() const;
  const protocol::DeviceInfoBlock& deviceInfo() const { return info_; }
  const std::vector<std::uint8_t>& keySlotMap() const { return keySlotMap_; }
  const std::vector<std::uint8_t>& ledSlotMap() const { return ledSlotMap_; }
  const std::array<std::uint8_t, protocol::kMaxTableBytes>& keyTableCopy() const { return keyTable_; }
  const std::array<std::uint8_t, protocol::kMaxTableBytes>& ledTableCopy() const { return ledTable_; }
  bool tablesRead() const { return tablesRead_; }
  const KeyboardSettingsBlock& lastSettingsBlock() const { return lastSettings_; }
  int activeOnBoardProfile() const { return activeProfile_; }
  // The last status given to the power panel (byte 3: 1 wireless, byte 4: battery level).
  const protocol::StatusBlock& lastPowerStatus() const { return powerStatus_; }
  bool softwareLighting() const { return softwareLighting_.load(); }
  // The modes of mode document 0 followed by the user effects: the translation between
  // mode numbers and settings block codes.
  LightModeList lightModeList();
  // Mode codes of that list by mode number (0xFE where a mode has none); empty without a
  // mode document and user effects.
  std::vector<std::uint8_t> modeValues() { return lightModeList().values(); }

  // --- picture ------------------------------------------------------------------------------
  void setPictureRenderer(PictureRenderer renderer);

 signals:
  // The device list entry starts its settings timer (1002) with this delay; its expiry
  // calls readDeviceSettings().
  void requestSettingsRead(int delayMs);
  void pageRefreshed();
  // The profile's lighting was applied (device operation 2): the lighting page hands it
  // to the effects engine.
  void lightSettingsApplied();
  // The six status bytes for the power panel.
  void powerStatusChanged(const QByteArray& status);
  void keyTableUploaded(int result);
  void macrosUploaded(int overflowEvents, int result);
  void settingsUploaded(int result);
  void customColoursUploaded(int group, int result);
  // The kind's macro list cannot be used (`unreadable`: cannot even be read), so keys keep
  // their macros and none go to the keyboard. Once for each version of the file.
  void macroListUnusable(const QString& path, bool unreadable);

 protected:
  void lightTick(int ticks) override;
  // The key picture comes from the renderer, not from the light points.
  void lightFrameChanged() override {}
  // Only the modes the program renders, and only while the software has the lighting.
  bool streamsLightFrames() const override;
  const char* lightThreadExitLine() const override { return kKeyboardLightThreadExitLine; }
  const char* inputThreadExitLine() const override { return kKeyboardInputThreadExitLine; }
  std::chrono::milliseconds inputStopBound() const override { return device::kShortInputStopBound; }
  void handleDeviceNotification(Connection connection, std::uint16_t usage) override;
  // 24: the key table for these assignments (see uploadKeyTable); nothing is written for
  // an empty list (an own key list held back).
  WriteJob keyAssignmentsJob(int bank, const std::vector<std::uint32_t>& keys) override;
  // 26: the macros the profile's keys play, nothing when they play none.
  WriteJob macrosJob() override;

 private:
  static constexpr std::uint64_t kNeverRepainted = ~std::uint64_t{0};
  struct KeyTablePlan;
  struct BatteryReading {
    int result = protocol::kCommandChannelClosed;
    protocol::StatusBlock status;
  };
  struct SettingsReading {
    int result = protocol::kCommandChannelClosed;
    std::uint8_t profile = 0;
    KeyboardSettingsBlock block{};
  };
  // A settings block's result goes to every request it carried.
  struct SettingsWaiter {
    std::uint8_t profile = 0;
    std::uint64_t ticket = 0;
    WriteDone done;
  };
  struct SettingsSent {
    std::uint8_t profile = 0;
    std::uint64_t ticket = 0;
    int result = protocol::kCommandChannelClosed;
  };
  struct LightingWritesSent {
    std::vector<SettingsSent> settings;
    std::vector<std::pair<int, int>> colours;  // (group, result)
  };
  struct ConnectReading {
    int tablesResult = protocol::kCommandChannelClosed;
    DeviceTables tables;
    SettingsReading settings;
  };
  // The reads touch only the channel, so they may run on the background worker.
  static SettingsReading readSettingsFrom(transport::HidChannel& channel);
  static ConnectReading readConnectionFrom(transport::HidChannel& channel);
  int applyTables(const DeviceTables& tables, int result);
  int applySettings(const SettingsReading& reading);
  int applyConnection(const ConnectReading& reading);
  KeyTablePlan planKeyTable(int bank, const std::vector<std::uint32_t>& assignments) const;
  // The transfers touch only the channel, so they may run on the sender thread; a
  // device info block read on the way comes back in `info`.
  static int sendKeyTable(transport::HidChannel& channel, const KeyTablePlan& plan,
                          std::optional<protocol::DeviceInfoBlock>& info);
  static protocol::MacroUpload sendMacros(transport::HidChannel& channel, const std::vector<protocol::MacroEvents>& macros,
                                std::optional<protocol::DeviceInfoBlock>& info);
  KeyboardSettingsBlock settingsForUpload(int profile);
  static int sendSettings(transport::HidChannel& channel, const KeyboardSettingsBlock& block, int profile);
  std::vector<std::uint8_t> customColourTable(const std::vector<profile::CustomLightColor>& colours,
                                              std::uint8_t intensity) const;
  // Sends what waits in pendingWrites_ on the sender thread.
  void sendPendingLightingWrites();
  // UI thread: the results of lighting writes (sent, or thrown away with the connection).
  void lightingWritesDone(const LightingWritesSent& sent);
  void settingsSent(const SettingsSent& sent);
  // Sender thread: a device information block read on the way goes to the UI thread.
  void keepDeviceInfo(const std::optional<protocol::DeviceInfoBlock>& info);
  static BatteryReading readBatteryFrom(transport::HidChannel& channel);
  int deliverBattery(const BatteryReading& reading);
  bool wireless() { return commandChannel().mode() == transport::ChannelMode::Receiver; }
  void storeLightingInProfile(const profile::LightInfo& info);
  // Reads the kind's macro list into `macros`; tells about an unusable one (once).
  void readMacroList(macro::MacroStore& macros);
  void updateOwnKeyList(const macro::MacroStore& macros);
  void repaintPreview();
  bool renderBaseEffect(int ticks, lighting::KeyColourList& picture);

  protocol::DeviceInfoBlock info_;
  std::array<std::uint8_t, protocol::kMaxTableBytes> keyTable_{};
  std::array<std::uint8_t, protocol::kMaxTableBytes> ledTable_{};
  std::vector<std::uint8_t> keySlotMap_;
  std::vector<std::uint8_t> ledSlotMap_;
  bool tablesRead_ = false;
  std::size_t tablesKeyCount_ = 0;
  KeyboardSettingsBlock lastSettings_{};
  int activeProfile_ = 0;
  protocol::StatusBlock powerStatus_;
  std::atomic<bool> softwareLighting_{true};

  std::mutex rendererLock_;
  PictureRenderer renderer_;
  lighting::KeyColourList lightPicture_{};  // light thread only
  std::uint64_t repaintedGeneration_ = kNeverRepainted;
  PendingLightingWrites pendingWrites_;
  std::uint64_t settingsTicket_ = 0;             // UI thread only
  std::vector<SettingsWaiter> settingsWaiters_;  // UI thread only
  std::vector<lighting::KeyColour> previewPicture_;  // UI thread only
};

}  // namespace zarvix::keyboard
