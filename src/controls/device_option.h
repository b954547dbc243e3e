#pragma once

// One entry of the device list: a select option bound to the device's page, a synchro
// option, a name label and the entry timers that drive the device's periodic work
// (connect retries, frame sending, power polling, link checks). All timers run on the
// UI thread.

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

// What the entry's timers ask of the device it stands for.
class DeviceOptionTarget {
 public:
  virtual ~DeviceOptionTarget() = default;
  virtual bool commandChannelOpen() const = 0;
  virtual bool receiverMode() const = 0;
  virtual bool powerPanelFlag() const = 0;
  virtual int checkLink() = 0;  // 1: the device answers through its receiver
  virtual int sendLightFrame() = 0;
  // How soon the frame timer runs again while the command channel is open.
  virtual int frameTimerMs() const = 0;
  virtual void openPage() = 0;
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

  void setTarget(std::unique_ptr<DeviceOptionTarget> target);
  DeviceOptionTarget* target() const { return target_.get(); }
  void setPreviewPanel(ui::Control* panel) { previewPanel_ = panel; }
  ui::Control* previewPanel() const { return previewPanel_; }
  void setVisibilityRequest(VisibilityRequest request) { visibilityRequest_ = std::move(request); }

  // Entry timers, by id. Setting a running one restarts it. Invokable, so a device object
  // (which knows its entry only as a QObject) can ask for timer 1002 after a notification.
  Q_INVOKABLE void startEntryTimer(int id, int ms);
  void killEntryTimer(int id);
  void killEntryTimers();
  bool hasEntryTimer(int id) const;
  int entryTimerInterval(int id) const;  // -1 when not running
  // What a timer does when it fires (it is killed first).
  void onEntryTimer(int id);
  // Up to 26 link queries, 50 ms apart, then the power status (after a switch to the receiver).
  void startLinkQuery();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  struct RunningTimer {
    std::unique_ptr<QBasicTimer> timer;
    int interval = 0;
  };
  void onFrameTimer();
  void onConnectTimer();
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
};

}  // namespace zarvix::controls
