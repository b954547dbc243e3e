#pragma once

// One entry of the device list: a select option bound to the device's page, a synchro
// option, a name label and the entry timers that drive the device's periodic work
// (connect retries, frame sending, power polling, link checks). All timers run on the
// UI thread; what waits on the device (link checks, connecting) runs in the background
// and its answer comes back to the entry on the UI thread.
//
// Until its device has connected (its page filled from the device), the entry is "not
// ready": it may be shown, but its select option and the device's page are disabled. A
// connect that fails is tried again, 0.5 s after the first failure and up to 8 s apart.

#include "core/back_off.h"
#include "ui/button.h"
#include "ui/container.h"
#include "ui/label.h"

#include <QBasicTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace zarvix::controls {

// What the entry's timers ask of the device it stands for. An answer (`done`) comes on
// the UI thread, exactly once, now or later.
class DeviceOptionTarget {
 public:
  using Answer = std::function<void(bool)>;
  virtual ~DeviceOptionTarget() = default;
  virtual bool commandChannelOpen() const = 0;
  virtual bool receiverMode() const = 0;
  virtual bool powerPanelFlag() const = 0;
  // true: the device answers through its receiver.
  virtual void checkLink(Answer done) = 0;
  virtual int sendLightFrame() = 0;
  // How soon the frame timer runs again while the command channel is open.
  virtual int frameTimerMs() const = 0;
  // true: the device answered and its page is filled.
  virtual void openPage(Answer done) = 0;
  // Offers the device's page to the user, or holds it back while the device is not ready.
  virtual void setPageReady(bool ready) = 0;
  virtual void readDeviceSettings() = 0;
  virtual void readPowerStatus() = 0;
  virtual void deferredActionA() = 0;
  virtual void deferredActionB() = 0;
};

inline constexpr int kEntryFrameTimer = 1000;
inline constexpr int kEntryConnectTimer = 1001;
inline constexpr int kEntrySettingsTimer = 1002;
inline constexpr int kEntryDeferredATimer = 1003;
inline constexpr int kEntryDeferredBTimer = 1004;
inline constexpr int kEntryPowerTimer = 1005;
inline constexpr int kEntryLinkQueryTimer = 1006;  // the link queries after a switch to the receiver
inline constexpr int kEntryLinkCheckTimer = 1007;

inline constexpr int kLinkRetryMs = 3000;
inline constexpr int kLinkQueryAttempts = 26;
inline constexpr int kLinkQueryPauseMs = 50;

struct EntryImages {
  QString normal, selected, synchroNormal, synchroSelected;
};

class CDeviceOptionUI : public ui::HorizontalLayout {
  Q_OBJECT
 public:
  static constexpr char kClassName[] = "DeviceOption";
  static constexpr char kSelectOptionName[] = "device_select";
  static constexpr char kSynchroOptionName[] = "synchro_device_select";
  static constexpr char kNameLabelName[] = "device_select_name";
  static constexpr char kIconName[] = "device_icon";  // optional picture inside the select option
  // The device object's property that names its entry.
  static constexpr char kEntryProperty[] = "deviceEntry";

  // The entry asks its window to show (true) or hide (false) it.
  using VisibilityRequest = std::function<void(CDeviceOptionUI& entry, bool visible)>;

  explicit CDeviceOptionUI(QWidget* parent = nullptr);
  ~CDeviceOptionUI() override;

  ui::Option* selectOption() const;
  ui::Option* synchroOption() const;
  ui::Label* nameLabel() const;
  // The entry is announced by the device name it shows.
  QString accessibleText() const override;

  // The select option shows the synchro pair while the synchro option is selected, and
  // the selected image of the pair while it is selected itself.
  void setImages(const EntryImages& images);
  const EntryImages& images() const { return images_; }
  void applyImages();

  void setTypeCode(int code) { typeCode_ = code; }
  int typeCode() const { return typeCode_; }
  void setVariant(int variant) { variant_ = variant; }
  int variant() const { return variant_; }
  void setPowerContainer(const QString& name, int index) { powerContainerName_ = name, powerIndex_ = index; }
  QString powerContainerName() const { return powerContainerName_; }
  int powerIndex() const { return powerIndex_; }

  // The visible flag; hiding and showing re-apply the images.
  void setEntryVisible(bool visible);
  bool entryVisible() const { return visibleFlag_; }
  bool isSelected() const;
  bool synchroSelected() const;
  void setSynchroSelected(bool selected);

  // The entry starts not ready.
  void setTarget(std::unique_ptr<DeviceOptionTarget> target);
  DeviceOptionTarget* target() const { return target_.get(); }
  void setPreviewPanel(ui::Control* panel) { previewPanel_ = panel; }
  ui::Control* previewPanel() const { return previewPanel_; }
  void setVisibilityRequest(VisibilityRequest request) { visibilityRequest_ = std::move(request); }

  // Entry timers, by id. Setting a running one restarts it. Invokable, so a device object
  // (which knows its entry only as a QObject) can ask for timer 1002 after a notification.
  Q_INVOKABLE void startEntryTimer(int id, int ms);
  void killEntryTimer(int id);
  // Also drops the answers still to come.
  void killEntryTimers();
  bool hasEntryTimer(int id) const;
  int entryTimerInterval(int id) const;  // -1 when not running
  // What a timer does when it fires (it is killed first).
  void onEntryTimer(int id);
  // Up to 26 link queries, 50 ms apart, then the power status (after a switch to the receiver).
  void startLinkQuery();

  // The device lost both connections: its timers and pending answers end, and it is
  // not ready until it connects again.
  void deviceLost();
  // The device is reached the other way now, without a new connect: the frame timer,
  // which stops while no connection is open, goes on.
  void connectionSwitched();
  bool deviceReady() const { return deviceReady_; }
  void setDeviceReady(bool ready);
  // An answer of the device is still to come.
  bool awaitingDevice() const { return pendingAnswers_ > 0; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  struct RunningTimer {
    std::unique_ptr<QBasicTimer> timer;
    int interval = 0;
  };
  // Wraps `then` as the answer to a new request of one kind (`current` names the latest
  // one): an answer to an older request, or to one asked before the device was lost, is
  // dropped.
  DeviceOptionTarget::Answer expectAnswer(int CDeviceOptionUI::*current, std::function<void(bool)> then);
  void onFrameTimer();
  void onConnectTimer();
  void openDevicePage();
  void onPowerTimer();
  void onLinkQueryTimer();
  void onLinkCheckTimer();
  void requestVisibility(bool visible);

  EntryImages images_;
  int typeCode_ = 0;
  int variant_ = 0;
  QString powerContainerName_;
  int powerIndex_ = -1;
  bool visibleFlag_ = true;
  std::unique_ptr<DeviceOptionTarget> target_;
  QPointer<ui::Control> previewPanel_;
  VisibilityRequest visibilityRequest_;
  std::map<int, RunningTimer> timers_;
  int linkQueriesLeft_ = 0;
  bool deviceReady_ = false;
  core::BackOff connectBackOff_;
  int lastRequest_ = 0;
  int connectRequest_ = 0;
  int linkQueryRequest_ = 0;
  int linkCheckRequest_ = 0;
  int pendingAnswers_ = 0;
};

}  // namespace zarvix::controls
