#pragma once

// The device list of the main window: one entry and one device object per device,
// created at start (mouse, keyboard) or on first attachment (mouse pad, headset) and
// kept until the window ends; the attachment and loss of each HID interface by cable
// or receiver; showing, hiding and selecting entries. Runs on the UI thread, except
// notePresentPath(), which the discovery thread calls.
//
// Command interfaces open on the device's background worker; the outcome comes back
// to the UI thread. An interface that does not open is tried again, 0.5 s after the
// first failure and up to 8 s apart, until its slot is detached. A switch to the cable
// keeps the receiver in use until the cable has opened.

#include "controls/device_option.h"
#include "core/back_off.h"
#include "device/device_catalogue.h"
#include "device/zarvix_usb_device.h"
#include "ui/builder.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zarvix::ui {
class WindowBase;
class TabLayout;
}  // namespace zarvix::ui

namespace zarvix::shell {

inline constexpr uint kDeviceAttach = 3090;      // wParam: slot index
inline constexpr uint kDeviceDetach = 3091;      // wParam: slot index
inline constexpr uint kEntryVisibility = 3331;   // wParam: entry index, lParam: 0 hide, 1 show

inline constexpr char kDeviceListName[] = "device_select_layout";
inline constexpr char kDeviceSwitchName[] = "device_switch";
inline constexpr char kPowerSwitchName[] = "device_power_switch";
inline constexpr char kNoDeviceName[] = "No_device_Link";
inline constexpr char kPowerPanelLayout[] = "XML/CustomControlXML/MpDevicePower.xml";

// What the device list asks of the rest of the main window.
struct DeviceManagerHooks {
  std::function<void()> showMainWindow;         // after every attachment
  std::function<void()> closeSecondaryWindows;  // the selected entry is hidden
  std::function<void()> endMacroRecording;      // the selected entry is hidden
  // Synchronised lighting is offered only while two or more entries are visible.
  std::function<void(bool offered)> offerSynchronisation;
};

class DeviceManager : public ui::ICreateControl {
 public:
  DeviceManager(ui::WindowBase& window, DeviceManagerHooks hooks = {});
  ~DeviceManager() override;
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // At "windowinit": the mouse and keyboard entries, hidden.
  void createStartupEntries();
  // Discovery thread: the path of an interface it is about to report attached.
  void notePresentPath(int slot, const std::string& path);
  // 3090, 3091 and 3331; false for any other message.
  bool handleMessage(uint message, quintptr wParam, qintptr lParam);

  void attachSlot(int slot);
  void detachSlot(int slot);
  void showEntry(int index, bool visible, bool select);
  void hideEntry(int index);
  // "selectchanged" of a "device_select" option.
  void onSelectChanged();
  // "selectchanged" of a "synchro_device_select" option.
  void onSynchroChanged(ui::Control* sender);
  void selectPrevious();
  void selectNext();
  // Ends every entry's timers and pending answers (the window is going away).
  void stopEntryTimers();

  // An interface is being opened in the background.
  bool attachmentsPending() const;
  // When the slot's interface is tried again (ms), -1 when no retry is due.
  int attachRetryInterval(int slot) const;

  // The device of the first entry whose select option is selected, or null.
  device::CZarvixUSBDevice* selectedDevice() const;
  int selectedIndex() const;
  int selectedTypeCode() const { return selectedTypeCode_; }
  int selectedVariant() const { return selectedVariant_; }

  // Snapshots; safe from any thread (the lists only grow, and devices live as long as the window).
  std::vector<device::CZarvixUSBDevice*> devices(device::DeviceKind kind) const;
  std::vector<device::CZarvixUSBDevice*> allDevices() const;
  std::vector<ui::Control*> powerPanels() const;

  int entryCount() const { return int(entries_.size()); }
  controls::CDeviceOptionUI* entry(int index) const;
  device::CZarvixUSBDevice* deviceOfEntry(int index) const;
  int entryIndexOf(const device::CZarvixUSBDevice* device) const;
  int visibleEntryCount() const;
  // The slot list as the device list has seen it (in-use flag and path).
  const device::InterfaceSlot& slot(int index) const { return slots_.at(std::size_t(index)); }

  // The builder's callback while a page is built: device page roots, then the window's own.
  ui::Control* createControl(const QString& tag) override;

 private:
  struct Entry {
    QPointer<controls::CDeviceOptionUI> option;
    QPointer<device::CZarvixUSBDevice> device;
    device::DeviceKind kind;
  };
  int identitySlotOf(int slot) const;
  int commandSlotOf(int slot) const;
  bool reachedOtherWay(int slot) const;
  device::CZarvixUSBDevice* findDevice(device::DeviceKind kind, int identitySlot) const;
  device::CZarvixUSBDevice* createEntry(int catalogueIndex, int identitySlot);
  // The attachment by role and connection; also what a retry runs again.
  void connectSlot(int slot);
  void attachCommand(int slot, device::CZarvixUSBDevice* device);
  void attachEvent(int slot, device::DeviceKind kind);
  void detachCommand(int slot, device::DeviceKind kind);
  void detachEvent(int slot, device::DeviceKind kind);
  // Opens the slot's command interface in the background; `opened` runs on success, a
  // failure schedules a retry. Dropped when the slot is detached meanwhile.
  void openInBackground(int slot, device::CZarvixUSBDevice* device,
                        std::function<void(device::CZarvixUSBDevice&)> opened);
  void onCommandAttached(int slot, device::CZarvixUSBDevice& device);
  void switchToCable(int cableSlot, device::CZarvixUSBDevice& device);
  void switchToReceiver(int cableSlot, device::CZarvixUSBDevice& device);
  void onSwitchedToCable(device::CZarvixUSBDevice& device);
  void onSwitchedToReceiver(device::CZarvixUSBDevice& device);
  void scheduleRetry(int slot);
  void endRetries(int slot);
  void showPowerPanel(const controls::CDeviceOptionUI& entry);
  void rememberSelection(int index);
  std::string takeNotedPath(int slot);
  ui::TabLayout* tab(const char* name) const;
  ui::Control* control(const char* name) const;

  ui::WindowBase& window_;
  DeviceManagerHooks hooks_;
  std::array<device::InterfaceSlot, device::kInterfaceSlotCount> slots_;
  std::vector<Entry> entries_;  // entry index = tab index of its device

  mutable std::mutex listMutex_;  // guards the per-kind lists and the power panels
  std::array<std::vector<device::CZarvixUSBDevice*>, device::kCatalogueCount> lists_;
  std::vector<ui::Control*> powerPanels_;

  std::mutex pathMutex_;  // guards notedPaths_
  std::array<std::deque<std::string>, device::kInterfaceSlotCount> notedPaths_;

  int selectedIndex_ = -1;
  int selectedTypeCode_ = 0;
  int selectedVariant_ = 0;

  // Per slot: changes at every attachment and detachment, so an outcome that arrives
  // for an earlier one is dropped; an open in flight; the retry and its back-off.
  std::array<std::uint64_t, device::kInterfaceSlotCount> slotGeneration_{};
  std::array<bool, device::kInterfaceSlotCount> attachInFlight_{};
  std::array<core::BackOff, device::kInterfaceSlotCount> retryBackOff_;
  std::array<std::unique_ptr<QTimer>, device::kInterfaceSlotCount> retryTimers_;
  // Outcomes of background work may arrive after the manager is gone.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace zarvix::shell
