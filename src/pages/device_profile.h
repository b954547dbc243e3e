#pragma once

// The profile bar of a device page ("DeviceProfileItem", skin class "DeviceProfile"):
// the combo box of the device kind's profiles, the name edit and the profile menu; it
// also shows and selects the feature tabs of its page ("deng_Op_tab" ...). Its operations change the profile files (through ProfileListStore) and,
// where the profile the device uses changes, have the device load and write it.
//
// Devices of one kind share the profile list, so every operation re-reads the list and
// acts on the identifier of the profile this page shows; the combo box is refilled from
// the file afterwards.

#include "profile/profile_list_store.h"
#include "ui/container.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace zarvix::device {
class CZarvixUSBDevice;
}

namespace zarvix::ui {
class Combo;
class Edit;
class Option;
}  // namespace zarvix::ui

namespace zarvix::pages {

inline constexpr char kDeviceProfileClass[] = "DeviceProfile";
inline constexpr char kDeviceProfileItemName[] = "DeviceProfileItem";
inline constexpr char kDeviceProfileSkin[] = "XML_DEVICE_PROFILE";
inline constexpr int kProfileSelectTimer = 1055;
inline constexpr int kProfileSelectDelayMs = 400;
inline constexpr int kComboEntryHeight = 30;
inline constexpr int kFeatureTabCount = 8;

// Lets skins create the profile bar by its class name. Calling it again changes nothing.
void registerProfileControl();

class CDeviceProfileUI : public ui::HorizontalLayout {
  Q_OBJECT
 public:
  // Why the device is asked to load and write the active profile.
  enum class ApplyReason { Selected, Reset };

  explicit CDeviceProfileUI(QWidget* parent = nullptr);
  ~CDeviceProfileUI() override;

  // --- set-up by the device object, in this order ----------------------------------
  void SetDeviceType(int typeCode) { deviceType_ = typeCode; }
  int deviceType() const { return deviceType_; }
  void SetFolders(const QString& userDataFolder, const QString& defaultProfilePath);
  QString userDataFolder() const { return userDataFolder_; }
  // Loads (or first creates) the list, fills the combo box, selects "profileselect"
  // and shows the tabs of the device type.
  void InitProfiles();
  // Selects tab 1..8 and unselects the others of the page, without notifications; any
  // other number unselects tabs 1 to 7.
  void SelectFeatureTab(int tab);
  QString GetCurrentProfileUuid() const { return currentUuid_; }

  // --- the profile operations --------------------------------------------------------
  void SelectProfile(int index, bool notify);
  int GetSelectedIndex() const;
  QString GetNameEditText() const;
  void SetNameEditText(const QString& text);
  // Each returns true when the files changed; failures other than the rules' own
  // limits are shown with the message window.
  bool NewProfile();
  bool CopyProfile();
  // Removes the selected profile and selects its neighbour (not loaded to the device;
  // onDeleteClicked does that).
  bool DeleteProfile();
  bool ResetProfile();
  // 1 done, 0 name used by another profile (or no profile selected), 2 name blank,
  // -1 the files could not be written (already shown).
  int RenameProfile(const QString& name);
  bool ImportProfile(const QString& path);
  bool ExportProfile(const QString& path);
  int ProfileCount();
  QString ProfilePathAt(int index);
  void ShowProfileMenu(bool show);
  bool IsProfileMenuShown() const;

  // --- what the main window's buttons and timer 1055 do ------------------------------
  void onAddClicked();       // "device_add_btn"
  void onCopyClicked();      // "device_copy_btn"
  void onDeleteClicked();    // "device_sub_btn": delete, then select and load the neighbour
  void onResetClicked();     // "device_reset_btn": asks first ("message_text_22")
  void onSaveNameClicked();  // "device_profile_edit_save_btn": rename to the edit's text
  void onImportClicked();    // "device_import_btn": open dialog, import
  void onExportClicked();    // "device_export_btn": save dialog, export
  void onSpreadClicked();    // "profile_fun_spread_btn": toggles the profile menu
  void onFeatureTabClicked(int tab);  // "deng_Op_tab" 1 ... "Virtual7.1_Op_tab" 8
  // "itemselect" of "device_profile_combo": (re)starts timer 1055 on this control.
  void onComboItemSelect();
  // Timer 1055 fired: select the combo's profile and have the device load and write it.
  void onSelectTimer();

  // The device object the profile belongs to; by default the device page this bar is in.
  void setDevice(device::CZarvixUSBDevice* device);
  device::CZarvixUSBDevice* device() const;
  // The screen size handed to the settings block; by default the primary screen's.
  void setScreenSize(const QSize& size) { screenSize_ = size; }

  // Shows what the device's profile data reported (a repaired, unreadable or unsaved
  // document): one message per file and kind. Runs on its own after each batch of notices.
  void ShowProfileNotices();

  // The identifiers behind the combo box entries, in order (tests, the main window).
  const QStringList& entryUuids() const { return entryUuids_; }

 signals:
  // The active profile changed; the device takes this identifier before it loads.
  void activeProfileChanged(const QString& uuid);
  // The device has loaded the active profile and its writes came back (failures already
  // shown); kinds and pages add their own steps (custom colours after a selection, music
  // lighting and key page after a reset).
  void profileApplied(zarvix::pages::CDeviceProfileUI::ApplyReason reason);

 private:
  ui::Combo* combo() const;
  ui::Edit* nameEdit() const;
  ui::Control* menuLayout() const;
  ui::Option* featureTab(int tab) const;
  profile::ProfileListStore store() const;
  bool hasFolders() const { return !userDataFolder_.isEmpty(); }
  QString selectedUuid() const;
  // Fills the combo box from `list` and selects `uuid` (else the list's selection).
  void refill(const profile::ProfileList& list, const QString& uuid);
  void showTabsOfDeviceType();
  // Shows the message for a failed operation; false for any failure.
  bool report(const profile::ProfileOutcome& outcome);
  // Has the device's profile data post its notices to ShowProfileNotices.
  void listenForProfileNotices();
  void applyToDevice(ApplyReason reason);
  // Shows what went wrong with the macros of an applied profile.
  void reportMacros(int result);
  QSize screenSize() const;

  int deviceType_ = 0;
  QString userDataFolder_;
  QString defaultProfilePath_;
  QString currentUuid_;
  QStringList entryUuids_;
  QPointer<device::CZarvixUSBDevice> device_;
  QSize screenSize_;
};

}  // namespace zarvix::pages
