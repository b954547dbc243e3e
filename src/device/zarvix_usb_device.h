#pragma once

// The device object every attached device is: the container of its pages, the owner
// of its two HID channels (command and event interfaces, each by cable and through the
// receiver), of its lighting state and of its threads. The four device kinds derive
// from it and replace the virtual operations they need.
//
// Threads: the light thread runs lightTick() (and only that) off the UI thread and
// publishes the light picture; the sender thread streams it to the device and runs the
// kind's jobs between frames, the device writes among them (see "device writes"); input
// threads never touch controls: each report's first usage is posted to the UI thread and
// arrives in handleDeviceNotification(). The background worker runs the device I/O of
// connecting (opening a command interface, link checks, the kinds' connect) and posts the
// results back to the UI thread. A kind that
// overrides lightTick() or posts jobs must call stopAllThreads(), one that overrides
// checkLink() or runs work of its own in the background must call stopBackgroundWork(),
// in its own destructor.

#include "controls/device_key_button.h"
#include "controls/select_panel.h"
#include "device/background_jobs.h"
#include "device/device_catalogue.h"
#include "device/input_reader.h"
#include "device/light_loop.h"
#include "device/queued_result.h"
#include "lighting/frame_picture.h"
#include "lighting/frame_sender.h"
#include "lighting/light_state.h"
#include "core/worker_thread.h"
#include "profile/profile_data.h"
#include "transport/hid_channel.h"
#include "ui/container.h"
#include "ui/notify.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <json/json.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvix::device {

inline constexpr int kMaxKeySlots = 170;
inline constexpr char kDeviceClassName[] = "ZarvixUSBDevice";
inline constexpr char kFunctionSwitchName[] = "device_function_switch";
inline constexpr char kKeyFunctionSwitchName[] = "device_key_function_switch";
inline constexpr char kUserRootFolderName[] = "TALMO RT510X keyboard";
// The device list entry's frame timer only repaints the page's previews (the sender
// thread streams): at the light thread's tick while the window is shown, not at all while
// nobody sees them (the window coming back starts it again).
inline constexpr int kShownFrameTimerMs = 16;
inline constexpr int kUnseenFrameTimerMs = 0;
// The entry's timer period while it has no device object.
inline constexpr int kWiredFrameTimerMs = 5;
inline constexpr char kOwnNotificationLine[] = "测试成功   、n";
inline constexpr char kLightThreadExitLine[] = "MS灯光线程设定退出";
inline constexpr char kInputThreadExitLine[] = "MS设备同步线程设定退出";

// Tabs of the two page switches for a page number (-1: leave the tab as it is).
struct PageTabs {
  int functionTab;
  int keyFunctionTab;
};
PageTabs pageTabsFor(int page, int typeCode);

// Lets page layouts create the base device object by its class name ("ZarvixUSBDevice").
// Calling it again changes nothing.
void registerDeviceClasses();

// Splits "key_12" into "key_" and 12; false without an underscore or a decimal number after it.
bool splitIndexedName(const QString& name, QString* prefix, int* number);

class CZarvixUSBDevice : public ui::HorizontalLayout, public ui::NotifyPump, public ui::INotifier {
  Q_OBJECT
 public:
  enum class Connection { Cable = 0, Receiver = 1 };

  explicit CZarvixUSBDevice(QWidget* parent = nullptr);
  ~CZarvixUSBDevice() override;

  virtual QString deviceClass() const { return QString::fromLatin1(kDeviceClassName); }

  // --- set-up, in the device manager's order --------------------------------------
  void setPageLayoutPath(const QString& path) { pageLayoutPath_ = path; }
  QString pageLayoutPath() const { return pageLayoutPath_; }
  void setMainWindow(QWidget* window) { mainWindow_ = window; }
  QWidget* mainWindow() const { return mainWindow_; }
  void setKeyCount(int count);  // clamped to 0..170; empties the key list
  int keyCount() const { return int(keyList_.size()); }
  void setLightPointCount(int count);  // clamped to 0..170; clears previews, frame, records
  int lightPointCount() const { return int(previewList_.size()); }
  void setCatalogueIndex(int index) { catalogueIndex_ = index; }
  int catalogueIndex() const { return catalogueIndex_; }
  void setPowerPanelFlag(int flag) { powerPanelFlag_ = flag; }
  int powerPanelFlag() const { return powerPanelFlag_; }
  void setKindValue(int value) { kindValue_ = value; }
  int kindValue() const { return kindValue_; }
  void setKindName(const QString& name) { kindName_ = name; }
  QString kindName() const { return kindName_; }
  void setPowerPanel(ui::Control* panel) { powerPanel_ = panel; }
  ui::Control* powerPanel() const { return powerPanel_; }
  // Keeps the cable's type code (1, 2, 3, 7) for a receiver slot.
  void setIdentity(const InterfaceSlot& slot);
  const InterfaceSlot& identity() const { return identity_; }
  int typeCode() const { return typeCode_; }
  int role() const { return role_; }
  void setLightConfigurationName(const QString& name) { lightConfigurationName_ = name; }
  QString lightConfigurationName() const { return lightConfigurationName_; }

  // --- connections ---------------------------------------------------------------
  // Opens the slot's path as the cable or receiver device (type code 6 or 9) of the
  // command channel, on the calling thread (which may wait for a running exchange).
  // False (channel state unchanged but the old device closed) when the path does not open.
  bool attachCommandInterface(const InterfaceSlot& slot);
  // The same on the background worker; `done` gets the outcome on the UI thread. Until
  // it succeeds the connection in use stays as it was, and a receiver never takes over
  // from a cable that is open. A detach of that connection in the meantime wins: the
  // interface stays closed and `done` gets false.
  void attachCommandInterfaceInBackground(const InterfaceSlot& slot, std::function<void(bool opened)> done);
  // Cancels what is pending on that connection and closes it, without waiting for a
  // running exchange; with both connections attached, the other one takes over.
  void detachCommandInterface(Connection connection);
  // Both connections are gone: closes them, stops the light thread and the kind's own
  // background work. Results of background work started before arrive stale and are
  // dropped (see connectionEpoch()).
  void closeCommandConnections();
  // Changes whenever the device loses both connections (UI thread).
  int connectionEpoch() const { return connectionEpoch_; }
  // The same for the event channel; starts (or restarts) that connection's input thread.
  bool attachEventInterface(const InterfaceSlot& slot);
  void detachEventInterface(Connection connection);
  transport::HidChannel& commandChannel() { return commandChannel_; }
  transport::HidChannel& eventChannel() { return eventChannel_; }
  bool inputThreadRunning(Connection connection) const;

  // --- non-virtual setters of the main window --------------------------------------
  // Turning it on also tells a keyboard that the software drives its lights, with a
  // command queued like a device write (a failure only goes to the debug log).
  void setLightingControl(int value);
  int lightingControl() const { return lightingControl_.load(); }
  // Seen again (active and not hidden), the previews are repainted again.
  void setWindowActive(int value);
  int windowActive() const { return windowActive_.load(); }
  void setHidden(int value);  // only kept when the device has a power panel
  int hidden() const { return hidden_.load(); }
  bool seen() const { return windowActive() == 1 && hidden() == 0; }
  void setSynchronised(int value) { synchronised_.store(value); }
  int synchronised() const { return synchronised_.load(); }

  // --- paths ----------------------------------------------------------------------
  // With a trailing '/'. The program data folder comes from the program's install
  // layout unless set; the user folder is created on every request ("" when it cannot).
  void setDefaultDataFolder(const QString& folder) { defaultDataFolder_ = folder; }
  QString GetDefaultDataFolder() const;
  QString GetDefaultProfilePath() const;
  QString GetUserDataFolder() const;

  // --- device writes (UI thread) --------------------------------------------------
  // A write runs on the sender thread, after every write asked for before it and between
  // frames, so a device that does not answer never holds the window and writes reach it
  // in the order they were made. What a write sends is copied when it is asked for
  // (callers save the profile first); its result comes back to `done` on the UI thread,
  // also when the device went first or was not attached when asked (then
  // kCommandChannelClosed, or the operation's own failure).
  using WriteDone = std::function<void(int result)>;
  // What a kind sends for a write: made on the UI thread with copies of what it needs, run
  // on the sender thread, where it may touch only the channels. Empty: nothing to send (0).
  using WriteJob = std::function<int()>;
  void queueWrite(WriteJob job, WriteDone done = {});
  // Operation 26, then 25 only when 26 gave 0, with no other write between them: the
  // device's key table never names macros it did not take. `keys` is empty when the
  // macros kept the key list back.
  struct MacrosAndKeys {
    int macros = 0;
    std::optional<int> keys;
  };
  void writeMacrosAndOwnKeyList(int bank, std::function<void(const MacrosAndKeys&)> done = {});

  // --- virtual operations, in their fixed order ------------------------------------
  virtual void bindPageControls();                       // 1
  virtual int applyLightSettings() { return 0; }         // 2
  virtual void effectBreathing() { light_.stepBreathing(); }                   // 3
  virtual void effectFourColourBreathing() { light_.stepFourColourBreathing(); } // 4
  virtual void effectStatic() { light_.stepStatic(); }                         // 5
  virtual void effectColourCycle() { light_.stepColourCycle(); }               // 6
  virtual void effectBlink() { light_.stepBlink(); }                           // 7
  virtual void effectFourColourBlink() { light_.stepFourColourBlink(); }       // 8
  virtual void effectOff() { light_.stepOff(); }                               // 9
  // 10: repaints the previews on the page while they can be seen and re-evaluates the
  // stream; the frames themselves go out from the sender thread, never from here.
  virtual int sendLightFrame();
  // When the entry's frame timer calls sendLightFrame() again.
  virtual int frameTimerPeriodMs() const;
  virtual void setPointValue(int index, std::uint32_t value);  // 11
  virtual std::uint32_t pointValue(int index) const { return light_.pointValue(index); }            // 12
  // 13: the first connection work. `done` gets, on the UI thread, whether the device
  // answered and its page is filled (the base has nothing to read).
  virtual void openPage(std::function<void(bool ready)> done) {
    if (done) done(true);
  }
  virtual void readDeviceSettings() {}                   // 14
  virtual void deferredActionA() {}                      // 15
  virtual void deferredActionB() {}                      // 16
  virtual void readPowerStatus() {}                      // 17
  // 18: 1 when the device answers through its receiver. Runs on the background worker
  // too, so it may touch only the channels.
  virtual int checkLink() { return 1; }
  virtual void loadProfile() {}                          // 19
  virtual void refreshPage() {}                          // 20
  virtual void dropStaleMacroAssignments() {}            // 21
  virtual void reloadProfileFile() {}                    // 22
  virtual std::vector<int> collectMacrosInUse() { return {}; }  // 23
  // 24 to 27 are device writes (below): queued, with their result coming back later.
  // 24: the kind's result (0 for a kind without keys).
  void writeKeyAssignments(int bank, const std::vector<std::uint32_t>& keys, WriteDone done = {});
  void writeOwnKeyList(int bank, WriteDone done = {});  // 25
  // 26: 0 written (or nothing to write), the positive number of macro events to remove when
  // they do not fit (nothing sent), -1 when the device did not take them.
  void writeMacrosAndShootingPresets(WriteDone done = {});
  // 27: the block is made from the profile as it is now.
  virtual void writeSettingsBlock(int profile, int firstByte, int fixedByte, int screenWidth, int screenHeight,
                                  WriteDone done = {});
  virtual void collectNames() {}                         // 28
  void setModeNameMap(const std::map<int, QString>& names) { modeNames_[2] = names; }  // 29
  void reactiveStep(int point, int mode) { light_.reactiveStep(point, mode); }       // 30
  virtual void ringToLevels() { light_.ringToLevels(); }                             // 31
  void rotateRing(int direction) { light_.rotateRing(direction != 0); }              // 32
  void clearEffectBuffers() { light_.clearEffectBuffers(); }                         // 33
  virtual void selectPage(int page);                      // 34
  int selectedPage() const { return selectedPage_; }      // 35
  virtual void updateProfilePaths() {}                    // 36
  virtual QString profilePath() const { return {}; }      // 37
  virtual void saveProfile() {}                           // 38
  virtual void setDeviceNumber(int number) { deviceNumber_ = number; }  // 39
  int deviceNumber() const { return deviceNumber_; }      // 40
  virtual void setLightingRecord(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {  // 41
    light_.setRecordWords({w0, w1, w2, w3});
  }
  virtual void setColour(int r, int g, int b);            // 42
  virtual std::array<int, 3> colour();                    // 43
  virtual void selectLightPoint(int index) { selectedLightPoint_ = index; }  // 44
  virtual void setupPage() {}                             // 47
  virtual std::array<std::uint32_t, 4> lightingRecord() const { return light_.recordWords(); }  // 48

  // --- background work ------------------------------------------------------------
  // Runs `job` on the background worker, after the jobs posted before it. A job may
  // touch only the channels and thread-safe state; it reports back with a queued call.
  void runInBackground(std::function<void()> job);
  // Operation 18 on the background worker; `done` gets the answer on the UI thread.
  void checkLinkInBackground(std::function<void(bool linked)> done);

  // --- threads --------------------------------------------------------------------
  void startLightThread();
  core::StopOutcome stopLightThread();
  bool lightThreadRunning() const { return lightThread_.running(); }
  // The effect the base light tick runs (kinds with their own modes override lightTick).
  void setBaseEffect(lighting::BaseEffect effect) { baseEffect_.store(effect); }
  lighting::BaseEffect baseEffect() const { return baseEffect_.load(); }

  // --- lighting state and page -----------------------------------------------------
  lighting::LightState& lightState() { return light_; }
  const lighting::LightState& lightState() const { return light_; }
  controls::CDeviceKeyButtonUI* keyButton(int index) const;
  controls::CDeviceKeyButtonUI* previewButton(int index) const;
  controls::CSelectPanelUI* selectPanel() const { return selectPanel_; }
  int selectedLightPoint() const { return selectedLightPoint_; }
  void setLightControl(ui::Control* lightPageControl) { lightPageControl_ = lightPageControl; }
  void setOwnKeyList(std::vector<std::uint32_t> keys) { ownKeyList_ = std::move(keys); }
  // Lists 0..2 (any other number reads list 0).
  const std::map<int, QString>& modeNames(int list) const { return modeNames_[modeList(list)]; }
  std::map<int, QString>& modeNames(int list) { return modeNames_[modeList(list)]; }
  Json::Value& modeDocument(int list) { return modeDocuments_[modeList(list)]; }
  // The profile data object the kind loads; owned by the device object.
  void setProfileData(std::unique_ptr<profile::CBasicProfiledata> data) { profileData_ = std::move(data); }
  profile::CBasicProfiledata* profileData() const { return profileData_.get(); }
  // Guards of the lighting lists the light thread plays back (per-key effects, sequence).
  std::mutex& perKeyListLock() { return perKeyListLock_; }
  std::mutex& sequenceLock() { return sequenceLock_; }
  // What the light thread computed, as the sender streams it and the previews show it.
  const lighting::PictureBuffer& lightPicture() const { return picture_; }
  lighting::FrameSender& frameSender() { return sender_; }
  const lighting::FrameSender& frameSender() const { return sender_; }
  // Re-evaluates whether the sender streams (streamsLightFrames()); starts it when it must.
  void updateStreaming();

  // INotifier: only notifications of this object's own controls reach its pump.
  void notify(ui::Notification& notification) override;

 protected:
  // The kinds register for notifications in their binding (the keyboard does).
  void registerAsNotifier();
  // Light thread: called once per tick slice with the ticks counted; runs the base effect.
  virtual void lightTick(int ticks);
  virtual std::chrono::nanoseconds lightTickPeriod() const { return kLightTickPeriod; }
  // Light thread: true while nobody sees the picture and nothing streams it.
  virtual bool lightPictureUnseen() const;
  // Hands a new picture to the sender and the previews (any thread).
  void publishPicture(std::span<const lighting::KeyColour> picture);
  // The light frame's points changed outside a light step (point values, point count): the
  // base's picture is its points. A kind that renders a picture of its own ignores this.
  virtual void lightFrameChanged();
  // Whether frames are streamed now: the lighting is the software's and the device is
  // attached by cable (nothing is streamed through the receiver).
  virtual bool streamsLightFrames() const;
  // How this kind's frames reach the device (none: nothing is sent). The mouse and the pad
  // stream with command 0x12; the headset sends output reports of its own, which its kind
  // brings, so the base sends it nothing.
  virtual lighting::FrameSender::Send lightFrameSend();
  virtual const char* lightThreadExitLine() const { return kLightThreadExitLine; }
  virtual const char* inputThreadExitLine() const { return kInputThreadExitLine; }
  virtual std::chrono::milliseconds inputStopBound() const { return kInputStopBound; }
  // Keyboard and mouse switch the command channel's mode with the connection.
  virtual bool switchesChannelMode() const { return typeCode_ == kKeyboardWired || typeCode_ == kMouseWired; }
  // UI thread: the first usage of a report read on an event interface.
  virtual void handleDeviceNotification(Connection connection, std::uint16_t usage) {
    (void)connection, (void)usage;
  }
  // The device writes of the kind: what operations 24 and 26 send. A write asked for while
  // the device is not attached should only answer so (whileAttached): it must not reach a
  // device attached later, whose connect reads it afresh.
  virtual WriteJob keyAssignmentsJob(int bank, const std::vector<std::uint32_t>& keys) {
    (void)bank, (void)keys;
    return {};
  }
  virtual WriteJob macrosJob() { return {}; }
  // `job`, or, when the command channel is closed now, one that only answers `closedResult`.
  WriteJob whileAttached(WriteJob job, int closedResult) const;
  // Runs `work` on the sender thread after everything posted before (starting the sender
  // when it is not running); `done` gets its result on the UI thread, or what `dropped`
  // gives when the work is thrown away unrun.
  template <class Result>
  void queueWork(std::function<Result()> work, std::function<void(Result)> done,
                 std::function<Result()> dropped) {
    auto result = std::make_shared<QueuedResult<Result>>(this, std::move(done), std::move(dropped));
    runOnSender([work = std::move(work), result] { result->deliver(work()); });
  }
  void runOnSender(std::function<void()> job);
  // Stops the light thread and both input threads (idempotent).
  void stopAllThreads();
  // Drops the queued background jobs and ends the running one (cancelling its I/O).
  void stopBackgroundWork();
  // Tests and kinds may pace the light loop by another clock.
  LightLoopTiming& lightTiming() { return lightTiming_; }

 private:
  static std::size_t modeList(int list) { return list >= 0 && list < 3 ? std::size_t(list) : 0; }
  static Connection connectionOf(const InterfaceSlot& slot);
  bool attach(transport::HidChannel& channel, const InterfaceSlot& slot, bool setMode);
  void detach(transport::HidChannel& channel, Connection connection);
  // Background worker: opens the command interface unless that connection was detached
  // since `generation` was taken.
  bool attachInBackground(const InterfaceSlot& slot, std::uint64_t generation, bool setMode);
  void startInputThread(Connection connection);
  void startFrameSender();
  // Starts the entry's frame timer, which stops while nobody sees the previews.
  void resumeFrameTimer();
  void repaintPreviews();
  ui::TabLayout* findTab(const char* name);

  transport::HidChannel commandChannel_;
  transport::HidChannel eventChannel_;
  InterfaceSlot identity_;
  int typeCode_ = 0;
  int role_ = 0;
  std::atomic<int> synchronised_{0};
  std::atomic<int> lightingControl_{1};
  // Read by the light thread too.
  std::atomic<int> windowActive_{1};
  int catalogueIndex_ = -1;
  int deviceNumber_ = 0;
  QPointer<QWidget> mainWindow_;
  QPointer<ui::Control> powerPanel_;
  int powerPanelFlag_ = 0;
  std::atomic<int> hidden_{0};
  int kindValue_ = 0;

  QString pageLayoutPath_;
  QString lightConfigurationName_;
  QString kindName_;
  QString defaultDataFolder_;
  std::vector<QPointer<controls::CDeviceKeyButtonUI>> keyList_;
  std::vector<QPointer<controls::CDeviceKeyButtonUI>> previewList_;
  QPointer<controls::CSelectPanelUI> selectPanel_;
  QPointer<ui::TabLayout> functionSwitch_;
  QPointer<ui::TabLayout> keyFunctionSwitch_;
  int selectedPage_ = 1;
  int selectedLightPoint_ = -1;

  lighting::LightState light_;
  lighting::PictureBuffer picture_;
  // Stopped before the channels and the picture go.
  lighting::FrameSender sender_;
  std::atomic<lighting::BaseEffect> baseEffect_{lighting::BaseEffect::None};
  std::array<int, 3> colour_{0, 0, 0};
  QPointer<ui::Control> lightPageControl_;
  std::array<std::map<int, QString>, 3> modeNames_;
  std::array<Json::Value, 3> modeDocuments_;
  std::unique_ptr<profile::CBasicProfiledata> profileData_;
  std::mutex perKeyListLock_;
  std::mutex sequenceLock_;
  std::vector<std::uint32_t> ownKeyList_;

  // Guards the open flags and modes of the channels while a connection changes, and
  // the detach generations (one per command connection) that tell a background open
  // whether its connection was lost meanwhile.
  std::mutex connectionLock_;
  std::array<std::uint64_t, 2> detachGeneration_{};
  int connectionEpoch_ = 0;
  BackgroundJobs background_;

  core::WorkerThread lightThread_;
  LightLoopTiming lightTiming_;
  std::array<InputReader, 2> inputReaders_;
  bool notifierRegistered_ = false;
};

}  // namespace zarvix::device
