/*
 * Keeps the main window's device list entries, the device objects behind them and the state of
 * every interface slot. Attach, detach and entry-visibility requests arrive as window messages
 * through handleMessage. attachSlot takes the slot's path, creates an entry from the catalogue
 * when no device has that identity yet, and hands off to connectSlot. connectSlot opens a command
 * interface in the background or an event interface directly. Background openings check a per-slot
 * generation and the manager's lifetime, so late completions are dropped, and failed openings are
 * retried on a per-slot back-off timer. A device reached both by cable and by receiver through
 * partner slots has its command channel moved between the two, and showEntry recounts visible
 * entries after every change to update the window.
 */
#include "shell/device_manager.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"
#include "shell/device_entry_target.h"
#include "shell/device_object_factory.h"
#include "ui/container.h"
#include "ui/label.h"
#include "ui/window_base.h"

#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

namespace zarvix::shell {

using device::CZarvixUSBDevice;
using device::DeviceKind;
using device::InterfaceSlot;

namespace {

// Passes a fixed line to the debug log.
void log(const char* line) { ZARVIX_DEBUG_LOG(line); }

bool isReceiverCode(int typeCode) {
  return typeCode == device::kMouseReceiver || typeCode == device::kKeyboardReceiver;
}

// Wired and receiver type codes of one kind map to the same kind. An unknown code gives no kind,
// and attach, connect and detach stop there after the slot's own state has been updated.
std::optional<DeviceKind> kindOfTypeCode(int typeCode) {
  switch (typeCode) {
    case device::kKeyboardWired:
    case device::kKeyboardReceiver: return DeviceKind::Keyboard;
    case device::kMouseWired:
    case device::kMouseReceiver: return DeviceKind::Mouse;
    case device::kMousePad: return DeviceKind::MousePad;
    case device::kHeadset: return DeviceKind::Headset;
    default: return std::nullopt;
  }
}

// Headsets and any other kind get no log line; callers check for nullptr.
const char* kindLine(DeviceKind kind, bool attached) {
  switch (kind) {
    case DeviceKind::Keyboard: return attached ? "添加一个键盘设备" : "删除一个键盘设备";
    case DeviceKind::Mouse: return attached ? "添加一个鼠标设备" : "删除一个鼠标设备";
    case DeviceKind::MousePad: return attached ? "添加一个鼠标垫设备" : "删除一个鼠标垫设备";
    default: return nullptr;
  }
}

// Skin paths of the catalogue use the other platform's separator.
QString skinPath(std::string_view path) {
  // Every backslash becomes a slash, so a catalogue path such as skins\mouse\card.xml is used as
  // skins/mouse/card.xml.
  return QString::fromUtf8(path.data(), qsizetype(path.size())).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString skinImage(const std::string& path) { return QString::fromStdString(path); }

}  // namespace

DeviceManager::DeviceManager(ui::WindowBase& window, DeviceManagerHooks hooks)
    : window_(window), hooks_(std::move(hooks)) {
  // slots_ starts as a copy of the slot table; inUse and path change only in this copy, while
  // identities are still compared against device::interfaceSlot.
  for (int i = 0; i < device::kInterfaceSlotCount; ++i) slots_[std::size_t(i)] = device::interfaceSlot(i);
}

DeviceManager::~DeviceManager() {
  // Timers stop first, so none fires into a manager that is being destroyed.
  stopEntryTimers();
  // The entries outlive the manager a little (they belong to the window).
  for (const Entry& x : entries_)
    if (x.option) x.option->setVisibilityRequest({});
}

ui::TabLayout* DeviceManager::tab(const char* name) const {
  return window_.find<ui::TabLayout>(QString::fromLatin1(name));
}

ui::Control* DeviceManager::control(const char* name) const { return window_.findControl(QString::fromLatin1(name)); }

controls::CDeviceOptionUI* DeviceManager::entry(int index) const {
  // Any index out of range, including -1 from entryIndexOf, gives nullptr, and callers then skip
  // the entry part of their work.
  if (index < 0 || index >= entryCount()) return nullptr;
  return entries_[std::size_t(index)].option;
}

CZarvixUSBDevice* DeviceManager::deviceOfEntry(int index) const {
  if (index < 0 || index >= entryCount()) return nullptr;
  return entries_[std::size_t(index)].device;
}

int DeviceManager::entryIndexOf(const CZarvixUSBDevice* device) const {
  // A null device matches nothing, so the result is -1.
  for (int i = 0; i < entryCount(); ++i)
    if (device && entries_[std::size_t(i)].device == device) return i;
  return -1;
}

int DeviceManager::visibleEntryCount() const {
  return int(std::count_if(entries_.begin(), entries_.end(),
                           [](const Entry& e) { return e.option && e.option->entryVisible(); }));
}

std::vector<CZarvixUSBDevice*> DeviceManager::devices(DeviceKind kind) const {
  const int index = int(kind);
  // The kind's numeric value is used as the catalogue row index of lists_; a value outside the
  // catalogue gives an empty list.
  if (index < 0 || index >= device::kCatalogueCount) return {};
  std::lock_guard lock(listMutex_);
  // A copy is returned under the lock, so callers can walk it without holding listMutex_.
  return lists_[std::size_t(index)];
}

std::vector<CZarvixUSBDevice*> DeviceManager::allDevices() const {
  std::lock_guard lock(listMutex_);
  std::vector<CZarvixUSBDevice*> all;
  for (const auto& list : lists_) all.insert(all.end(), list.begin(), list.end());
  return all;
}

std::vector<ui::Control*> DeviceManager::powerPanels() const {
  std::lock_guard lock(listMutex_);
  return powerPanels_;
}

ui::Control* DeviceManager::createControl(const QString& tag) {
  // A tag that names a device object type gives that object; any other tag is built by the window.
  if (CZarvixUSBDevice* device = makeDeviceObjectForTag(tag)) return device;
  return window_.createControl(tag);
}

// --- slots -----------------------------------------------------------------------------

void DeviceManager::notePresentPath(int slot, const std::string& path) {
  // Paths queue per slot in arrival order; each attachSlot call takes the oldest one.
  if (slot < 0 || slot >= device::kInterfaceSlotCount) return;
  std::lock_guard lock(pathMutex_);
  notedPaths_[std::size_t(slot)].push_back(path);
}

std::string DeviceManager::takeNotedPath(int slot) {
  std::lock_guard lock(pathMutex_);
  auto& queue = notedPaths_[std::size_t(slot)];
  // An empty queue gives an empty path, and attachSlot then falls back to the slot's last known
  // path. There is no range check here; callers check the slot first.
  if (queue.empty()) return {};
  std::string path = std::move(queue.front());
  queue.pop_front();
  return path;
}

// A receiver slot reaches its device through the cable slot's identity.
int DeviceManager::identitySlotOf(int slot) const {
  const InterfaceSlot& s = slots_[std::size_t(slot)];
  // Only a receiver slot with a partner is redirected; for example a receiver slot whose
  // partnerSlot is 3 uses slot 3's identity.
  if (isReceiverCode(s.typeCode) && s.hasPartner) return s.partnerSlot;
  return slot;
}

// The command slot whose identity the device of this slot keeps.
int DeviceManager::commandSlotOf(int slot) const {
  const InterfaceSlot& s = slots_[std::size_t(identitySlotOf(slot))];
  if (s.role == device::kRoleCommand) return identitySlotOf(slot);
  // For an identity slot of another role, the command slot with the same vendor, product and type
  // code is looked up in the table.
  return device::findInterface(s.vendorId, s.productId, s.typeCode, device::kRoleCommand);
}

// The partner slot names this one and is present: the device is also reached the other way.
bool DeviceManager::reachedOtherWay(int slot) const {
  const InterfaceSlot& s = slots_[std::size_t(slot)];
  // Both slots must name each other, and the partner must be in use with a path; a one-sided link
  // does not count.
  if (!s.hasPartner || s.partnerSlot >= device::kInterfaceSlotCount) return false;
  const InterfaceSlot& partner = slots_[s.partnerSlot];
  return partner.hasPartner && partner.partnerSlot == slot && partner.inUse && !partner.path.empty();
}

CZarvixUSBDevice* DeviceManager::findDevice(DeviceKind kind, int identitySlot) const {
  // The identity comes from the static table, so the stored identity of a device matches whatever
  // happens to be in slots_.
  const InterfaceSlot& identity = device::interfaceSlot(identitySlot);
  for (CZarvixUSBDevice* d : devices(kind))
    if (device::sameInterface(d->identity(), identity)) return d;
  return nullptr;
}

bool DeviceManager::handleMessage(uint message, quintptr wParam, qintptr lParam) {
  // A wParam beyond int's range becomes -1, which the slot handlers and entry() treat as out of
  // range.
  const int index = wParam > quintptr(std::numeric_limits<int>::max()) ? -1 : int(wParam);
  if (message == kDeviceAttach) {
    attachSlot(index);
  } else if (message == kDeviceDetach) {
    detachSlot(index);
  } else if (message == kEntryVisibility) {
    // An lParam of 0 hides the entry and any other value shows it. Showing an entry that is
    // already visible does nothing, and a shown entry is selected only when no entry was visible
    // before.
    if (lParam == 0) {
      log("2.4gcesvdfherhue 1");
      hideEntry(index);
    } else if (controls::CDeviceOptionUI* e = entry(index); e && !e->entryVisible()) {
      showEntry(index, true, visibleEntryCount() == 0);
    }
  } else {
    // False tells the window that the message is not one of the manager's.
    return false;
  }
  return true;
}

// --- entries ---------------------------------------------------------------------------

void DeviceManager::createStartupEntries() {
  // At startup only the mouse and keyboard rows get an entry, each only when its command interface
  // is in the slot table and no device of that kind has that identity yet.
  for (int row : {int(DeviceKind::Mouse), int(DeviceKind::Keyboard)}) {
    const device::DeviceCatalogEntry& c = device::catalogueRow(row);
    const int slot = device::findInterface(uint16_t(c.vendorId), uint16_t(c.productId), uint16_t(c.typeCode),
                                           device::kRoleCommand);
    if (slot >= 0 && !findDevice(DeviceKind(row), slot)) createEntry(row, slot);
  }
  // Index -1 has no entry, so only the recount runs: with nothing visible, the no-device control
  // is shown and both switches go back to item 0.
  showEntry(-1, false, false);  // only the counts: nothing is visible yet
}

CZarvixUSBDevice* DeviceManager::createEntry(int catalogueIndex, int identitySlot) {
  const device::DeviceCatalogEntry& row = device::catalogueRow(catalogueIndex);
  const device::DevicePageEntry& page = device::pageRow(catalogueIndex);
  auto* deviceSwitch = tab(kDeviceSwitchName);
  auto* powerSwitch = tab(kPowerSwitchName);
  auto* list = window_.find<ui::Container>(QString::fromLatin1(kDeviceListName));
  // Without these three window controls nothing is built and the caller gets nullptr.
  if (!deviceSwitch || !powerSwitch || !list) {
    log("device list controls missing from the main window");
    return nullptr;
  }

  ui::PaintManager* pm = window_.manager();
  QString error;
  ui::Builder builder;
  ui::Control* panel = builder.build(QString::fromLatin1(kPowerPanelLayout), pm, &window_, &error);
  ui::Control* card = builder.build(skinPath(row.entryLayout), pm, &window_, &error);
  // The page is built only when the card was built; its root must be a device object for the entry
  // to be made.
  ui::Control* pageRoot = card ? builder.build(skinPath(page.pageLayout), pm, this, &error) : nullptr;
  auto* device = qobject_cast<CZarvixUSBDevice*>(pageRoot);
  // Nothing has been added to the window yet, so dropping the built pieces leaves no trace of the
  // failed entry.
  if (!panel || !card || !device) {
    ZARVIX_DEBUG_LOG(("device entry not built: " + error).toStdString());
    // Whatever was built (or built as something else) is dropped with its children.
    delete panel;
    delete card;
    delete pageRoot;
    return nullptr;
  }
  // The entry layout is either a whole entry or the card an entry holds.
  auto* option = qobject_cast<controls::CDeviceOptionUI*>(card);
  // When the card is not itself an entry, a new entry of the card's skin size is made to wrap it.
  if (!option) {
    option = new controls::CDeviceOptionUI;
    option->setSkinWidth(card->skinWidth());
    option->setSkinHeight(card->skinHeight());
    option->add(card);
  }

  // The panel learns the device's type code and variant once it is a power panel of its own.
  powerSwitch->add(panel);

  device->setManager(pm);
  device->setPageLayoutPath(skinPath(page.pageLayout));
  device->setMainWindow(&window_);
  device->setKeyCount(page.keyCount);
  device->setLightPointCount(page.lightPointCount);
  device->setCatalogueIndex(catalogueIndex);
  device->setPowerPanelFlag(page.powerPanel);
  device->setKindValue(page.kindValue);
  device->setKindName(QString::fromUtf8(row.kindName.data(), qsizetype(row.kindName.size())));
  device->setPowerPanel(panel);
  device->setIdentity(device::interfaceSlot(identitySlot));
  device->setDeviceNumber(row.deviceNumber);
  device->setLightConfigurationName(skinPath(page.lightConfigurationName));
  device->bindPageControls();

  // The device is now the device switch's last item, so count() - 1 below is its tab index; the
  // same holds for the panel in the power switch, added earlier.
  deviceSwitch->add(device);
  {
    std::lock_guard lock(listMutex_);
    // lists_ is indexed by catalogue row, the same index devices(kind) reads.
    lists_[std::size_t(catalogueIndex)].push_back(device);
    powerPanels_.push_back(panel);
  }

  list->add(option);
  // An entry's index is its position in entries_, in creation order; selectPrevious and selectNext
  // walk that order.
  entries_.push_back(Entry{option, device, DeviceKind(catalogueIndex)});
  if (ui::Option* synchro = option->synchroOption()) synchro->setVisible(false);
  if (ui::Option* select = option->selectOption()) {
    select->setGroup(QString::fromUtf8(row.tabHeaderName.data(), qsizetype(row.tabHeaderName.size())));
    select->setBindTab(QString::fromLatin1(kDeviceSwitchName), deviceSwitch->count() - 1);
  }
  option->setPowerContainer(QString::fromLatin1(kPowerSwitchName), powerSwitch->count() - 1);
  option->setTypeCode(row.typeCode);
  option->setVariant(row.variant);
  const device::IconFamily initial{device::kInitialIconFamily};
  device::IconFamily family = device::iconFamily(row.typeCode, row.variant);
  // An icon family with no name falls back to the initial family.
  if (family.name.empty()) family = initial;
  option->setImages({skinImage(family.normalImage()), skinImage(family.selectedImage()),
                     skinImage(family.synchroNormalImage()), skinImage(family.synchroSelectedImage())});
  // Entries start hidden; an attachment or a visibility message shows them.
  option->setEntryVisible(false);
  if (ui::Label* name = option->nameLabel()) name->setText(device->kindName());
  option->setTarget(std::make_unique<DeviceEntryTarget>(device));
  // The property lets code that has only the device find its entry.
  device->setProperty(controls::CDeviceOptionUI::kEntryProperty, QVariant::fromValue<QObject*>(option));
  option->setPreviewPanel(device->selectPanel());
  // The entry does not change its own visibility: its request goes through the window as a
  // kEntryVisibility message with the entry's index, and handleMessage then calls hideEntry or
  // showEntry.
  option->setVisibilityRequest([this](controls::CDeviceOptionUI& e, bool visible) {
    const int index = int(std::find_if(entries_.begin(), entries_.end(),
                                       [&](const Entry& x) { return x.option == &e; }) -
                          entries_.begin());
    window_.sendMessage(kEntryVisibility, quintptr(index), visible ? 1 : 0);
  });
  return device;
}

void DeviceManager::showPowerPanel(const controls::CDeviceOptionUI& e) {
  auto* powerSwitch = tab(kPowerSwitchName);
  if (!powerSwitch) return;
  // An entry with no power panel index hides the power switch.
  if (e.powerIndex() < 0) {
    powerSwitch->setVisible(false);
  } else {
    powerSwitch->setVisible(true);
    powerSwitch->selectItem(e.powerIndex());
  }
}

void DeviceManager::rememberSelection(int index) {
  controls::CDeviceOptionUI* e = entry(index);
  // With no entry at the index (for example -1), the selection is cleared to -1 with type code and
  // variant 0.
  selectedIndex_ = e ? index : -1;
  selectedTypeCode_ = e ? e->typeCode() : 0;
  selectedVariant_ = e ? e->variant() : 0;
}

void DeviceManager::showEntry(int index, bool visible, bool select) {
  if (controls::CDeviceOptionUI* e = entry(index)) {
    const bool wasVisible = e->entryVisible();
    // Visibility is set first; the selection handling and the recount below depend on the new
    // value.
    e->setEntryVisible(visible);
    if (select) {
      if (ui::Option* option = e->selectOption()) {
        if (auto* deviceSwitch = tab(kDeviceSwitchName)) deviceSwitch->selectItem(option->bindTabIndex());
      }
      showPowerPanel(*e);
      if (ui::Option* option = e->selectOption()) option->setSelected(true);
      rememberSelection(index);
    } else if (wasVisible && !visible) {
      // Only a visible entry loses its selection: one that a failed link check hid
      // itself stays selected, and showing an entry leaves its selection as it is.
      if (ui::Option* option = e->selectOption()) option->setSelected(false);
      if (selectedIndex_ == index) rememberSelection(-1);
    }
  }

  // The recount runs on every call, with or without an entry.
  int visibleCount = 0, synchroCount = 0;
  for (const Entry& x : entries_) {
    if (!x.option || !x.option->entryVisible()) continue;
    ++visibleCount;
    if (x.option->synchroSelected()) ++synchroCount;
  }
  ui::Control* noDevice = control(kNoDeviceName);
  auto* deviceSwitch = tab(kDeviceSwitchName);
  if (visibleCount == 0) {
    if (noDevice) noDevice->setVisible(true);
    if (deviceSwitch) deviceSwitch->setVisible(false);
    if (auto* powerSwitch = tab(kPowerSwitchName)) powerSwitch->selectItem(0);
    if (deviceSwitch) deviceSwitch->selectItem(0);
  } else {
    if (noDevice) noDevice->setVisible(false);
    if (deviceSwitch) deviceSwitch->setVisible(true);
  }

  for (const Entry& x : entries_)
    if (x.option) x.option->applyImages();

  // Synchronisation is offered only while at least two entries are visible; otherwise every
  // device's synchronised value is set to 0.
  const bool offered = visibleCount >= 2;
  if (hooks_.offerSynchronisation) hooks_.offerSynchronisation(offered);
  if (!offered)
    for (CZarvixUSBDevice* d : allDevices()) d->setSynchronised(0);
  // Fewer than two synchro-selected visible entries cannot be synchronised with each other, so all
  // synchro selections are cleared. For example, one of three visible entries synchro-selected
  // loses that mark.
  if (synchroCount < 2)
    for (const Entry& x : entries_)
      if (x.option && x.option->synchroSelected()) x.option->setSynchroSelected(false);
}

void DeviceManager::hideEntry(int index) {
  controls::CDeviceOptionUI* e = entry(index);
  if (!e) return;
  int other = -1;
  // Only hiding the visible, selected entry closes secondary windows and ends macro recording, and
  // then the visible entry with the lowest other index is selected. For example, with entries 0, 1
  // and 2 visible and 1 selected, hiding 1 selects 0.
  if (e->entryVisible() && e->isSelected()) {
    if (hooks_.closeSecondaryWindows) hooks_.closeSecondaryWindows();
    if (hooks_.endMacroRecording) hooks_.endMacroRecording();
    for (int i = 0; i < entryCount(); ++i) {
      if (i == index) continue;
      if (controls::CDeviceOptionUI* x = entry(i); x && x->entryVisible()) {
        other = i;
        break;
      }
    }
  }
  // The entry is hidden before the other is selected, so the recount in the second call already
  // counts it as hidden.
  showEntry(index, false, false);
  if (other >= 0) showEntry(other, true, true);
}

void DeviceManager::onSelectChanged() {
  // The first selected entry in list order is remembered and its power panel shown.
  for (int i = 0; i < entryCount(); ++i) {
    controls::CDeviceOptionUI* e = entry(i);
    if (!e || !e->isSelected()) continue;
    rememberSelection(i);
    showPowerPanel(*e);
    break;
  }
  for (const Entry& x : entries_)
    if (x.option) x.option->applyImages();
}

void DeviceManager::onSynchroChanged(ui::Control* sender) {
  // Only the entry that contains the sender repaints its images; a null sender changes nothing.
  for (const Entry& x : entries_)
    if (x.option && sender && x.option->isAncestorOf(sender)) x.option->applyImages();
}

CZarvixUSBDevice* DeviceManager::selectedDevice() const {
  for (const Entry& x : entries_)
    if (x.option && x.option->isSelected()) return x.device;
  return nullptr;
}

int DeviceManager::selectedIndex() const {
  for (int i = 0; i < entryCount(); ++i)
    if (entries_[std::size_t(i)].option && entries_[std::size_t(i)].option->isSelected()) return i;
  return -1;
}

void DeviceManager::selectPrevious() {
  const int current = selectedIndex();
  // With nothing selected the loop starts below 0 and nothing happens.
  for (int i = current - 1; i >= 0; --i) {
    if (controls::CDeviceOptionUI* e = entry(i); e && e->entryVisible()) {
      showEntry(i, true, true);
      return;
    }
  }
}

void DeviceManager::selectNext() {
  // With nothing selected the search starts at 0, so the first visible entry is selected.
  for (int i = selectedIndex() + 1; i < entryCount(); ++i) {
    if (controls::CDeviceOptionUI* e = entry(i); e && e->entryVisible()) {
      showEntry(i, true, true);
      return;
    }
  }
}

void DeviceManager::stopEntryTimers() {
  for (const Entry& x : entries_)
    if (x.option) x.option->killEntryTimers();
}

bool DeviceManager::attachmentsPending() const {
  return std::any_of(attachInFlight_.begin(), attachInFlight_.end(), [](bool b) { return b; });
}

int DeviceManager::attachRetryInterval(int slot) const {
  if (slot < 0 || slot >= device::kInterfaceSlotCount) return -1;
  const auto& timer = retryTimers_[std::size_t(slot)];
  // -1 means no retry is waiting: slot out of range, no timer yet, or a timer that is not running.
  return timer && timer->isActive() ? timer->interval() : -1;
}

// --- retries ---------------------------------------------------------------------------

void DeviceManager::scheduleRetry(int slot) {
  auto& timer = retryTimers_[std::size_t(slot)];
  // One single-shot timer is made per slot on first use and reused afterwards.
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, slot] {
      // The slot's state is read when the timer fires: a slot detached meanwhile (not in use or
      // without a path) is not reconnected.
      core::runGuarded("device attach retry", [&] {
        const InterfaceSlot& s = slots_[std::size_t(slot)];
        if (s.inUse && !s.path.empty()) connectSlot(slot);
      });
    });
  }
  // Each schedule takes the next back-off interval; a successful opening or endRetries resets it.
  timer->start(retryBackOff_[std::size_t(slot)].nextMs());
}

void DeviceManager::endRetries(int slot) {
  if (auto& timer = retryTimers_[std::size_t(slot)]) timer->stop();
  // The timer is stopped and the back-off starts again from its first step on the next failure.
  retryBackOff_[std::size_t(slot)].reset();
}

// --- attachment ------------------------------------------------------------------------

void DeviceManager::attachSlot(int slot) {
  if (slot < 0 || slot >= device::kInterfaceSlotCount) return;
  std::string path = takeNotedPath(slot);
  InterfaceSlot& s = slots_[std::size_t(slot)];
  // A newly noted path is preferred over the slot's last known one.
  if (path.empty()) path = s.path;
  if (path.empty()) return;  // nothing is known to be present there
  s.inUse = 1;
  s.path = path;
  // A fresh attachment: whatever was still on its way for the slot is of no use now.
  ++slotGeneration_[std::size_t(slot)];
  attachInFlight_[std::size_t(slot)] = false;
  endRetries(slot);

  const auto kind = kindOfTypeCode(s.typeCode);
  if (!kind) return;
  if (const char* line = kindLine(*kind, true)) log(line);

  // The entry is created for the catalogue row of this slot, with that row's command slot as
  // identity, whichever interface of the device arrived first.
  if (!findDevice(*kind, commandSlotOf(slot))) {
    const int row = device::catalogueRowOfSlot(slot, 0);
    if (row >= 0) {
      const device::DeviceCatalogEntry& c = device::catalogueRow(row);
      const int commandSlot = device::findInterface(uint16_t(c.vendorId), uint16_t(c.productId),
                                                    uint16_t(c.typeCode), device::kRoleCommand);
      if (commandSlot >= 0) createEntry(row, commandSlot);
    }
  }
  // Connecting runs even when no entry could be made; connectSlot then finds no device and stops.
  connectSlot(slot);
  if (hooks_.showMainWindow) hooks_.showMainWindow();
}

void DeviceManager::connectSlot(int slot) {
  const InterfaceSlot& s = slots_[std::size_t(slot)];
  const auto kind = kindOfTypeCode(s.typeCode);
  if (!kind) return;
  // Slots of any other role carry events and are opened directly.
  if (s.role != device::kRoleCommand) {
    attachEvent(slot, *kind);
    return;
  }
  CZarvixUSBDevice* device = findDevice(*kind, commandSlotOf(slot));
  if (!device) return;
  // A device whose other connection never opened has nothing to switch from.
  const bool otherWayOpen = reachedOtherWay(slot) && device->commandChannel().isOpen();
  // With the other way closed this slot opens the command interface itself. With it open, only a
  // wired slot takes over; a receiver slot in that case changes nothing and the cable stays in
  // charge.
  if (!otherWayOpen) {
    attachCommand(slot, device);
  } else if (s.typeCode == device::kMouseWired || s.typeCode == device::kKeyboardWired) {
    switchToCable(slot, *device);
  }
}

void DeviceManager::openInBackground(int slot, CZarvixUSBDevice* device,
                                     std::function<void(CZarvixUSBDevice&)> opened) {
  // The in-flight flag stops attachCommand and the switches from starting a second opening for the
  // slot.
  attachInFlight_[std::size_t(slot)] = true;
  const std::uint64_t generation = slotGeneration_[std::size_t(slot)];
  std::weak_ptr<int> alive = lifetime_;
  QPointer<CZarvixUSBDevice> target(device);
  device->attachCommandInterfaceInBackground(
      slots_[std::size_t(slot)], [this, alive, slot, generation, target, opened = std::move(opened)](bool ok) {
        // The lifetime check comes before any member is touched, because the manager may be gone
        // when the answer arrives; a changed generation means the slot was attached or detached
        // again meanwhile.
        if (alive.expired() || slotGeneration_[std::size_t(slot)] != generation) return;
        attachInFlight_[std::size_t(slot)] = false;
        // A device destroyed meanwhile leaves the flag cleared and nothing else done.
        if (!target) return;
        if (!ok) {
          // Gone again before it could be opened, or not ready yet: tried again until detached.
          log("device interface did not open; trying again");
          scheduleRetry(slot);
          return;
        }
        // Success resets the back-off before the follow-up runs.
        retryBackOff_[std::size_t(slot)].reset();
        opened(*target);
      });
}

void DeviceManager::attachCommand(int slot, CZarvixUSBDevice* device) {
  // An open channel or an opening already under way is left alone.
  if (device->commandChannel().isOpen() || attachInFlight_[std::size_t(slot)]) return;
  openInBackground(slot, device, [this, slot](CZarvixUSBDevice& d) { onCommandAttached(slot, d); });
}

void DeviceManager::onCommandAttached(int slot, CZarvixUSBDevice& device) {
  const InterfaceSlot& s = slots_[std::size_t(slot)];
  // The device takes the identity slot of this slot, so a receiver attachment gives it the cable's
  // identity.
  device.setIdentity(device::interfaceSlot(identitySlotOf(slot)));
  const int index = entryIndexOf(&device);
  controls::CDeviceOptionUI* e = entry(index);
  if (!e) return;
  // A receiver leaves the entry as it is: the link check shows it.
  if (!isReceiverCode(s.typeCode)) showEntry(index, true, visibleEntryCount() == 0);
  // The entry's connect timer starts 500 ms after a command interface opens, receiver or not.
  e->startEntryTimer(controls::kEntryConnectTimer, 500);
}

void DeviceManager::attachEvent(int slot, DeviceKind kind) {
  const InterfaceSlot& s = slots_[std::size_t(slot)];
  const InterfaceSlot& id = slots_[std::size_t(identitySlotOf(slot))];
  const bool viaReceiver = isReceiverCode(s.typeCode);
  bool failed = false;
  for (CZarvixUSBDevice* d : devices(kind)) {
    const InterfaceSlot& own = d->identity();
    // Devices are matched by vendor, product and type code of the identity slot, so each device of
    // that model gets the event interface.
    if (own.vendorId != id.vendorId || own.productId != id.productId || own.typeCode != id.typeCode) continue;
    transport::HidChannel& events = d->eventChannel();
    // Only the connection this slot stands for is checked: the receiver's event device for a
    // receiver slot, the wired one otherwise.
    if ((viaReceiver ? events.receiverDevice() : events.wiredDevice()).isOpen()) continue;
    // Opening an event interface waits on nothing: its reader was cancelled first.
    if (!d->attachEventInterface(s)) failed = true;
  }
  // One failure among the devices schedules a single retry for the whole slot.
  if (failed) {
    log("event interface did not open; trying again");
    scheduleRetry(slot);
  } else {
    retryBackOff_[std::size_t(slot)].reset();
  }
}

// --- detachment ------------------------------------------------------------------------

void DeviceManager::detachSlot(int slot) {
  if (slot < 0 || slot >= device::kInterfaceSlotCount) return;
  InterfaceSlot& s = slots_[std::size_t(slot)];
  // The slot's state is cleared and its retries ended even when it was not in use; only a slot
  // that was in use goes on to detach its device.
  const bool wasInUse = s.inUse != 0;
  s.inUse = 0;
  s.path.clear();
  ++slotGeneration_[std::size_t(slot)];
  attachInFlight_[std::size_t(slot)] = false;
  endRetries(slot);
  if (!wasInUse) return;

  const auto kind = kindOfTypeCode(s.typeCode);
  if (!kind) return;
  if (const char* line = kindLine(*kind, false)) log(line);
  if (s.role == device::kRoleCommand)
    detachCommand(slot, *kind);
  else
    detachEvent(slot, *kind);
}

void DeviceManager::detachCommand(int slot, DeviceKind kind) {
  const InterfaceSlot& s = slots_[std::size_t(slot)];
  if (kind == DeviceKind::Mouse) log("鼠标设备丢失");
  if (kind == DeviceKind::Keyboard) log("键盘设备丢失");

  CZarvixUSBDevice* device = findDevice(kind, commandSlotOf(slot));
  // While the partner is still present the device stays: a wired slot hands over to the receiver,
  // and a receiver slot only drops its receiver handle.
  if (reachedOtherWay(slot)) {
    if (!device) return;
    if (s.typeCode == device::kMouseWired || s.typeCode == device::kKeyboardWired) {
      switchToReceiver(slot, *device);
    } else {
      // The cable stays in charge; the receiver's handle is of no use any more.
      device->detachCommandInterface(CZarvixUSBDevice::Connection::Receiver);
    }
    return;
  }
  if (!device) return;
  // With no other way left, every command connection closes, the entry is told the device is lost
  // and it is hidden, which may select another entry.
  device->closeCommandConnections();
  const int index = entryIndexOf(device);
  if (controls::CDeviceOptionUI* e = entry(index)) e->deviceLost();
  hideEntry(index);
}

void DeviceManager::detachEvent(int slot, DeviceKind kind) {
  const InterfaceSlot& s = slots_[std::size_t(slot)];
  const InterfaceSlot& id = device::interfaceSlot(identitySlotOf(slot));
  // The connection to drop follows this slot's type: receiver codes drop the receiver's event
  // interface, the others the cable's.
  const auto connection =
      isReceiverCode(s.typeCode) ? CZarvixUSBDevice::Connection::Receiver : CZarvixUSBDevice::Connection::Cable;
  for (CZarvixUSBDevice* d : devices(kind)) {
    const InterfaceSlot& own = d->identity();
    if (own.vendorId != id.vendorId || own.productId != id.productId || own.typeCode != id.typeCode) continue;
    d->detachEventInterface(connection);
  }
}

// --- cable and receiver ----------------------------------------------------------------

void DeviceManager::switchToCable(int cableSlot, CZarvixUSBDevice& device) {
  transport::HidChannel& channel = device.commandChannel();
  // No switch starts while an opening for the cable slot is under way, or when the cable already
  // holds the channel.
  if (attachInFlight_[std::size_t(cableSlot)]) return;
  if (channel.mode() == transport::ChannelMode::Wired && channel.wiredDevice().isOpen()) return;  // there already
  // The receiver stays open and in use until the cable has really opened.
  openInBackground(cableSlot, &device, [this](CZarvixUSBDevice& d) { onSwitchedToCable(d); });
}

void DeviceManager::onSwitchedToCable(CZarvixUSBDevice& device) {
  const int index = entryIndexOf(&device);
  if (controls::CDeviceOptionUI* e = entry(index)) e->startEntryTimer(controls::kEntryConnectTimer, 500);
  // The entry is asked to show itself through the same message its own visibility requests use.
  window_.sendMessage(kEntryVisibility, quintptr(index), 1);
  // Power status is read only for devices flagged as having a power panel.
  if (device.powerPanelFlag()) device.readPowerStatus();
}

void DeviceManager::switchToReceiver(int cableSlot, CZarvixUSBDevice& device) {
  transport::HidChannel& channel = device.commandChannel();
  // Whether the cable was in charge is taken before the cable is detached, since detaching changes
  // the channel's mode and open state.
  const bool cableInCharge = channel.mode() == transport::ChannelMode::Wired && channel.wiredDevice().isOpen();
  device.detachCommandInterface(CZarvixUSBDevice::Connection::Cable);
  // The cable never took over (its switch failed): the receiver is still in charge.
  if (!cableInCharge) return;
  if (channel.isOpen() && channel.mode() == transport::ChannelMode::Receiver) {
    onSwitchedToReceiver(device);  // the receiver was kept open
    return;
  }
  // The receiver slot is the cable slot's partner; an index out of range or an opening already
  // under way leaves the device as it is.
  const int receiverSlot = slots_[std::size_t(cableSlot)].partnerSlot;
  if (receiverSlot < 0 || receiverSlot >= device::kInterfaceSlotCount || attachInFlight_[std::size_t(receiverSlot)])
    return;
  openInBackground(receiverSlot, &device, [this](CZarvixUSBDevice& d) { onSwitchedToReceiver(d); });
}

void DeviceManager::onSwitchedToReceiver(CZarvixUSBDevice& device) {
  controls::CDeviceOptionUI* e = entry(entryIndexOf(&device));
  if (!e) return;
  e->connectionSwitched();
  // Devices flagged with a power panel start a link query; every switched device then gets a link
  // check timer after 2000 ms.
  if (device.powerPanelFlag()) e->startLinkQuery();
  e->startEntryTimer(controls::kEntryLinkCheckTimer, 2000);
}

}  // namespace zarvix::shell
