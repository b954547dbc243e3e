/*
 * Ties one device's page to its hardware. Both the command channel and the event channel hold a
 * cable device and a receiver device, which attach and detach open or close under the channel
 * locks and connectionLock_. A per-connection generation lets a background attach see that a
 * detach overtook it. Input readers post usages to the UI thread. Writes run in turn on a
 * background worker and the frame sender. A light thread ticks the light model, whose pictures are
 * published to the sender and painted into preview buttons found by name.
 */
#include "device/zarvix_usb_device.h"

#include "controls/colour_packing.h"
#include "controls/device_key_button.h"
#include "controls/device_option.h"
#include "controls/select_panel.h"
#include "core/debug_log.h"
#include "core/program_folder.h"
#include "protocol/command_report.h"
#include "ui/builder.h"
#include "ui/paint_manager.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QQueue>

#include <algorithm>
#include <cstdlib>

namespace zarvix::device {

namespace {

constexpr char kColourProperty[] = "currentColour";
constexpr std::uint32_t kWhitePreview = 0xFFFFFF;

// Cable maps to 0 and the receiver to 1. This index selects the input reader and the detach
// generation of a connection.
std::size_t slotOf(CZarvixUSBDevice::Connection c) { return c == CZarvixUSBDevice::Connection::Cable ? 0 : 1; }

}  // namespace

// Gives the tab to select in the function switch and in the key-function switch, where -1 leaves
// that switch alone. Page 4 shows tab 3 on cable keyboards and mice and {0, 2} elsewhere. Unknown
// pages give {0, 0}.
PageTabs pageTabsFor(int page, int typeCode) {
  switch (page) {
    case 2:
    case 6: return {0, 1};
    case 3:
    case 8: return {1, -1};
    case 4:
      if (typeCode == kKeyboardWired || typeCode == kMouseWired) return {3, -1};
      return {0, 2};
    case 7: return {0, 2};
    case 5: return {2, -1};
    default: return {0, 0};
  }
}

void registerDeviceClasses() {
  ui::ControlFactory::instance().registerClass(QString::fromLatin1(kDeviceClassName),
                                               [] { return new CZarvixUSBDevice; });
}

// "key_12" gives prefix "key_" and number 12. An empty suffix, a non-digit or a missing underscore
// gives false. At most 9 digits are allowed, so toInt cannot overflow.
bool splitIndexedName(const QString& name, QString* prefix, int* number) {
  const qsizetype at = name.lastIndexOf(QLatin1Char('_'));
  if (at < 0) return false;
  const QString digits = name.mid(at + 1);
  if (digits.isEmpty() || digits.size() > 9) return false;
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  *prefix = name.left(at + 1);
  *number = digits.toInt();
  return true;
}

CZarvixUSBDevice::CZarvixUSBDevice(QWidget* parent)
    : ui::HorizontalLayout(parent), sender_(picture_, [this] {
        commandChannel_.wiredDevice().cancelPendingIo();
        commandChannel_.receiverDevice().cancelPendingIo();
      }) {
  setClassName(QString::fromLatin1(kDeviceClassName));
}

// Background work is stopped before any thread, and the devices are closed only after every user
// of them has stopped.
CZarvixUSBDevice::~CZarvixUSBDevice() {
  stopBackgroundWork();
  // The sender goes before the channels: it may be in an exchange on them.
  stopAllThreads();
  profileData_.reset();
  if (notifierRegistered_ && manager()) manager()->removeNotifier(this);
  for (auto* channel : {&commandChannel_, &eventChannel_}) {
    {
      std::lock_guard lock(channel->ioLock());
      channel->wiredDevice().close();
    }
    {
      std::lock_guard lock(channel->receiverLock());
      channel->receiverDevice().close();
    }
    channel->setOpen(false);
  }
}

void CZarvixUSBDevice::setKeyCount(int count) {
  // A negative count gives an empty list. Every entry is reset to null until bindPageControls
  // fills it.
  keyList_.assign(std::size_t(std::clamp(count, 0, kMaxKeySlots)), nullptr);
}

void CZarvixUSBDevice::setLightPointCount(int count) {
  const int n = std::clamp(count, 0, lighting::kMaxLightPoints);
  previewList_.assign(std::size_t(n), nullptr);
  light_.setPointCount(n);
  // Republished so the sender sees a picture of the new size.
  lightFrameChanged();
}

// A receiver type code is kept as its cable code, so kind checks on typeCode_ hold for both
// connections; identity_ keeps the slot as given.
void CZarvixUSBDevice::setIdentity(const InterfaceSlot& slot) {
  identity_ = slot;
  switch (slot.typeCode) {
    case kKeyboardReceiver: typeCode_ = kKeyboardWired; break;
    case kMouseReceiver: typeCode_ = kMouseWired; break;
    default: typeCode_ = slot.typeCode; break;
  }
  role_ = slot.role;
}

// --- connections ---------------------------------------------------------------------

CZarvixUSBDevice::Connection CZarvixUSBDevice::connectionOf(const InterfaceSlot& slot) {
  // Only the two receiver type codes make a receiver connection.
  return slot.typeCode == kKeyboardReceiver || slot.typeCode == kMouseReceiver ? Connection::Receiver
                                                                              : Connection::Cable;
}

// Closes whatever that connection had open before opening the new path; an empty path fails. On
// failure the channel stays open if the other connection's device is still open.
bool CZarvixUSBDevice::attach(transport::HidChannel& channel, const InterfaceSlot& slot, bool setMode) {
  const bool viaReceiver = connectionOf(slot) == Connection::Receiver;
  bool opened = false;
  {
    // Lock 1 keeps exchanges off the device while it is swapped; the receiver also takes lock 2.
    std::unique_lock<std::recursive_mutex> receiverLock;
    // Receiver lock first, then the I/O lock: attachInBackground takes them in the same order.
    if (viaReceiver) receiverLock = std::unique_lock(channel.receiverLock());
    std::lock_guard ioLock(channel.ioLock());
    transport::HidDevice& device = viaReceiver ? channel.receiverDevice() : channel.wiredDevice();
    device.close();
    opened = !slot.path.empty() && device.open(slot.path, true, true, true, false);
  }
  std::lock_guard lock(connectionLock_);
  if (!opened) {
    channel.setOpen(channel.wiredDevice().isOpen() || channel.receiverDevice().isOpen());
    return false;
  }
  channel.setOpen(true);
  if (setMode) channel.setMode(viaReceiver ? transport::kSetModeReceiver : 0);
  return true;
}

// Runs on the background worker. The generation is compared before and after the open. Because
// detach raises it under connectionLock_, a detach that happens meanwhile makes this attach close
// what it opened and return false.
bool CZarvixUSBDevice::attachInBackground(const InterfaceSlot& slot, std::uint64_t generation, bool setMode) {
  transport::HidChannel& channel = commandChannel_;
  const Connection connection = connectionOf(slot);
  const bool viaReceiver = connection == Connection::Receiver;
  transport::HidDevice& device = viaReceiver ? channel.receiverDevice() : channel.wiredDevice();
  const auto lost = [&] { return detachGeneration_[slotOf(connection)] != generation; };
  {
    std::lock_guard lock(connectionLock_);
    if (lost()) return false;
  }
  bool opened = false;
  {
    // Only this worker waits here for a running exchange to let go of the channel.
    std::unique_lock<std::recursive_mutex> receiverLock;
    if (viaReceiver) receiverLock = std::unique_lock(channel.receiverLock());
    std::lock_guard ioLock(channel.ioLock());
    opened = !slot.path.empty() && device.open(slot.path, true, true, true, false);
  }
  std::lock_guard lock(connectionLock_);
  // Detached while it opened: the handle belongs to a connection that is gone.
  if (opened && lost()) {
    device.close();
    opened = false;
  }
  channel.setOpen(channel.wiredDevice().isOpen() || channel.receiverDevice().isOpen());
  // A receiver sets receiver mode only when no cable is open, so the cable keeps charge when both
  // are attached.
  if (opened && setMode) {
    if (!viaReceiver)
      channel.setMode(0);
    else if (!channel.wiredDevice().isOpen())
      channel.setMode(transport::kSetModeReceiver);
  }
  return opened;
}

void CZarvixUSBDevice::detach(transport::HidChannel& channel, Connection connection) {
  const bool viaReceiver = connection == Connection::Receiver;
  std::lock_guard lock(connectionLock_);
  // Only command attaches run in the background, so only the command channel counts detaches.
  if (&channel == &commandChannel_) ++detachGeneration_[slotOf(connection)];
  // close() ends a pending read or write at once: no need to wait for the channel's locks,
  // which an exchange through a silent receiver holds for seconds.
  (viaReceiver ? channel.receiverDevice() : channel.wiredDevice()).close();
  // With both connections attached, losing one leaves the other in charge.
  const bool wiredLeft = channel.wiredDevice().isOpen();
  const bool receiverLeft = channel.receiverDevice().isOpen();
  channel.setOpen(wiredLeft || receiverLeft);
  // The mode changes only when exactly one connection remains. For example, cable closed and
  // receiver open gives receiver mode; with both closed the mode is left as it is.
  if (&channel == &commandChannel_ && switchesChannelMode() && (wiredLeft != receiverLeft))
    channel.setMode(receiverLeft ? transport::kSetModeReceiver : 0);
}

bool CZarvixUSBDevice::attachCommandInterface(const InterfaceSlot& slot) {
  return attach(commandChannel_, slot, switchesChannelMode());
}

void CZarvixUSBDevice::attachCommandInterfaceInBackground(const InterfaceSlot& slot,
                                                          std::function<void(bool opened)> done) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(connectionLock_);
    // Taken now on the caller's thread, so a detach between this call and the job running makes
    // the job give up.
    generation = detachGeneration_[slotOf(connectionOf(slot))];
  }
  const bool setMode = switchesChannelMode();
  runInBackground([this, slot, generation, setMode, done = std::move(done)] {
    const bool opened = attachInBackground(slot, generation, setMode);
    QMetaObject::invokeMethod(
        this, [done, opened] { if (done) done(opened); }, Qt::QueuedConnection);
  });
}

void CZarvixUSBDevice::detachCommandInterface(Connection connection) { detach(commandChannel_, connection); }

void CZarvixUSBDevice::closeCommandConnections() {
  // The two detaches close the devices before the light thread and the sender are stopped.
  ++connectionEpoch_;
  detach(commandChannel_, Connection::Cable);
  detach(commandChannel_, Connection::Receiver);
  stopLightThread();
  // Nothing to stream to until the next connect starts it again.
  sender_.stop();
}

bool CZarvixUSBDevice::attachEventInterface(const InterfaceSlot& slot) {
  const Connection connection = connectionOf(slot);
  // The reader must be out of its read before its device is closed under it.
  inputReaders_[slotOf(connection)].stop(inputStopBound());
  // On failure the reader stays stopped.
  if (!attach(eventChannel_, slot, false)) return false;
  startInputThread(connection);
  return true;
}

void CZarvixUSBDevice::detachEventInterface(Connection connection) {
  inputReaders_[slotOf(connection)].stop(inputStopBound());
  detach(eventChannel_, connection);
}

bool CZarvixUSBDevice::inputThreadRunning(Connection connection) const {
  return inputReaders_[slotOf(connection)].running();
}

void CZarvixUSBDevice::startInputThread(Connection connection) {
  transport::HidDevice& device = connection == Connection::Cable ? eventChannel_.wiredDevice()
                                                                 : eventChannel_.receiverDevice();
  // The handler runs on the reader thread and only posts. The QPointer drops the posted call if
  // the object is deleted before it runs.
  QPointer<CZarvixUSBDevice> self(this);
  inputReaders_[slotOf(connection)].start(
      device,
      [self, connection](std::uint16_t usage) {
        // Queued to the UI thread; dropped when the object is gone by then.
        QMetaObject::invokeMethod(
            self.data(),
            [self, connection, usage] {
              if (!self) return;
              // An exception from a notification is logged and goes no further.
              try {
                self->handleDeviceNotification(connection, usage);
              } catch (const std::exception& e) {
                core::debugLog(std::string("device notification failed: ") + e.what());
              } catch (...) {
                core::debugLog("device notification failed");
              }
            },
            Qt::QueuedConnection);
      },
      inputThreadExitLine());
}

// --- background work -----------------------------------------------------------------

void CZarvixUSBDevice::runInBackground(std::function<void()> job) { background_.post(std::move(job)); }

void CZarvixUSBDevice::checkLinkInBackground(std::function<void(bool linked)> done) {
  runInBackground([this, done = std::move(done)] {
    // Only a check result of exactly 1 counts as linked.
    const bool linked = checkLink() == 1;
    QMetaObject::invokeMethod(
        this, [done, linked] { if (done) done(linked); }, Qt::QueuedConnection);
  });
}

// --- device writes -------------------------------------------------------------------

void CZarvixUSBDevice::runOnSender(std::function<void()> job) {
  // The sender stops with the connection; a write asked for meanwhile starts it again
  // (and, on a closed channel, only learns that quickly).
  if (!sender_.running()) {
    // Set before the start so that the sender begins in the current streaming state.
    sender_.setStreaming(streamsLightFrames());
    startFrameSender();
  }
  // Refused only while the sender stops: the job goes, and its result says so.
  sender_.post(std::move(job));
}

void CZarvixUSBDevice::queueWrite(WriteJob job, WriteDone done) {
  // A dropped write reports kCommandChannelClosed to done.
  if (!job) job = [] { return 0; };  // still in turn, so results come back in order
  queueWork<int>(std::move(job), std::move(done), [] { return int(protocol::kCommandChannelClosed); });
}

// Whether the channel is open is judged when the job is made, not when it runs. A job made while
// closed returns closedResult without touching the device, and an empty job stays empty.
CZarvixUSBDevice::WriteJob CZarvixUSBDevice::whileAttached(WriteJob job, int closedResult) const {
  if (!job || commandChannel_.isOpen()) return job;
  return [closedResult] { return closedResult; };
}

void CZarvixUSBDevice::writeKeyAssignments(int bank, const std::vector<std::uint32_t>& keys, WriteDone done) {
  queueWrite(keyAssignmentsJob(bank, keys), std::move(done));
}

void CZarvixUSBDevice::writeOwnKeyList(int bank, WriteDone done) { writeKeyAssignments(bank, ownKeyList_, std::move(done)); }

void CZarvixUSBDevice::writeMacrosAndShootingPresets(WriteDone done) {
  WriteJob job = macrosJob();
  // Thrown away unrun, macros to write did not go; with none, nothing was missed.
  const int dropped = job ? -1 : 0;
  if (!job) job = [] { return 0; };
  queueWork<int>(std::move(job), std::move(done), [dropped] { return dropped; });
}

void CZarvixUSBDevice::writeSettingsBlock(int profile, int firstByte, int fixedByte, int screenWidth,
                                          int screenHeight, WriteDone done) {
  (void)profile, (void)firstByte, (void)fixedByte, (void)screenWidth, (void)screenHeight;
  queueWrite({}, std::move(done));
}

void CZarvixUSBDevice::writeMacrosAndOwnKeyList(int bank, std::function<void(const MacrosAndKeys&)> done) {
  // Both made now, from the same key list; one job, so nothing gets between them.
  WriteJob macros = macrosJob();
  WriteJob keys = keyAssignmentsJob(bank, ownKeyList_);
  // Thrown away unrun: macros there were did not go; without any, the key list did not.
  const bool withMacros = static_cast<bool>(macros);
  std::function<void(MacrosAndKeys)> deliver;
  if (done) deliver = [done = std::move(done)](const MacrosAndKeys& written) { done(written); };
  queueWork<MacrosAndKeys>(
      [macros = std::move(macros), keys = std::move(keys)] {
        MacrosAndKeys written;
        written.macros = macros ? macros() : 0;
        // The key list is written only after the macros return 0. If they fail, keys stays empty.
        if (written.macros == 0) written.keys = keys ? keys() : 0;
        return written;
      },
      std::move(deliver), [withMacros] {
        // Dropped with macros, the keys were never tried; dropped without them, the key write is
        // reported as a closed channel.
        return withMacros ? MacrosAndKeys{-1, std::nullopt}
                          : MacrosAndKeys{0, std::optional<int>(protocol::kCommandChannelClosed)};
      });
}

void CZarvixUSBDevice::stopBackgroundWork() {
  // Cancels pending I/O on both command devices so that a job blocked in an exchange returns.
  background_.stop([this] {
    commandChannel_.wiredDevice().cancelPendingIo();
    commandChannel_.receiverDevice().cancelPendingIo();
  });
}

// --- threads -------------------------------------------------------------------------

void CZarvixUSBDevice::startLightThread() {
  // The previous loop is stopped so that only one light thread runs. The hooks read the channel
  // and the atomics from that thread, and the tick period is chosen per kind.
  stopLightThread();
  if (!sender_.running()) startFrameSender();
  LightLoopTiming timing = lightTiming_;
  timing.tickPeriod = lightTickPeriod();
  LightLoopHooks hooks;
  hooks.channelOpen = [this] { return commandChannel_.isOpen(); };
  hooks.synchronised = [this] { return synchronised_.load() != 0; };
  hooks.tick = [this](int ticks) { lightTick(ticks); };
  hooks.unseen = [this] { return lightPictureUnseen(); };
  const char* exitLine = lightThreadExitLine();
  lightThread_.start([hooks, timing, exitLine](const core::StopEvent& stop) { runLightLoop(stop, hooks, timing, exitLine); },
                     "zx-light");
}

core::StopOutcome CZarvixUSBDevice::stopLightThread() { return lightThread_.stop(core::kThreadStopBound); }

void CZarvixUSBDevice::stopAllThreads() {
  // The sender goes first; the input readers are stopped last, with the kind's bound.
  sender_.stop();
  stopLightThread();
  for (auto& reader : inputReaders_) reader.stop(inputStopBound());
}

// --- setters of the main window ----------------------------------------------------

void CZarvixUSBDevice::setLightingControl(int value) {
  lightingControl_.store(value);
  // The stream follows at once: the frame timer may not run while the window is unseen.
  updateStreaming();
  // Only a cable keyboard with an open channel also sends the light-control command when the value
  // is 1. A failed send is only logged.
  if (value != 1 || typeCode_ != kKeyboardWired || !commandChannel_.isOpen()) return;
  queueWrite([this] { return lighting::sendLightControlOn(commandChannel_); }, [](int result) {
    if (result != protocol::kCommandOk) ZARVIX_DEBUG_LOG("lighting control not sent: " + std::to_string(result));
  });
}

void CZarvixUSBDevice::setWindowActive(int value) {
  const bool wasSeen = seen();
  windowActive_.store(value);
  // The frame timer resumes only when the window goes from unseen to seen.
  if (!wasSeen && seen()) resumeFrameTimer();
}

void CZarvixUSBDevice::setHidden(int value) {
  // Ignored unless the kind has a power panel.
  if (!powerPanelFlag_) return;
  const bool wasSeen = seen();
  hidden_.store(value);
  if (!wasSeen && seen()) resumeFrameTimer();
}

void CZarvixUSBDevice::resumeFrameTimer() {
  if (!commandChannel_.isOpen()) return;
  // The entry object is read from a property, and its timer is started directly on this thread.
  QObject* entry = property(controls::CDeviceOptionUI::kEntryProperty).value<QObject*>();
  if (entry)
    QMetaObject::invokeMethod(entry, "startEntryTimer", Qt::DirectConnection, Q_ARG(int, controls::kEntryFrameTimer),
                              Q_ARG(int, 0));
}

// --- paths ---------------------------------------------------------------------------

QString CZarvixUSBDevice::GetDefaultDataFolder() const {
  // A set folder always ends in '/': "/opt/data" becomes "/opt/data/".
  if (!defaultDataFolder_.isEmpty())
    return defaultDataFolder_.endsWith(QLatin1Char('/')) ? defaultDataFolder_ : defaultDataFolder_ + QLatin1Char('/');
  const auto folder = core::locateProgramFolder(QCoreApplication::applicationFilePath().toStdString(), {});
  return QString::fromStdString(folder.defaultDataDir);
}

QString CZarvixUSBDevice::GetDefaultProfilePath() const {
  const QString folder = GetDefaultDataFolder();
  if (folder.isEmpty() || kindName_.isEmpty()) return {};
  // The data folder plus the kind name plus ".Json". Empty when either part is empty.
  return folder + kindName_ + QStringLiteral(".Json");
}

QString CZarvixUSBDevice::GetUserDataFolder() const {
  // A kind name with '/' or equal to ".." could leave the root folder, so it gets no folder.
  // XDG_DATA_HOME counts only when it is absolute; otherwise HOME plus "/.local/share" is used.
  // The folder is created, and an empty string means that failed.
  if (kindName_.isEmpty() || kindName_.contains(QLatin1Char('/')) || kindName_ == QLatin1String("..")) return {};
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    base = home + QStringLiteral("/.local/share");
  }
  const QString folder = base + QLatin1Char('/') + QLatin1String(kUserRootFolderName) + QLatin1Char('/') + kindName_ + QLatin1Char('/');
  if (!QDir().mkpath(folder)) return {};
  return folder;
}

// --- page ----------------------------------------------------------------------------

controls::CDeviceKeyButtonUI* CZarvixUSBDevice::keyButton(int index) const {
  // Out of range gives null, and so does a button that has been deleted.
  return index >= 0 && std::size_t(index) < keyList_.size() ? keyList_[std::size_t(index)].data() : nullptr;
}

controls::CDeviceKeyButtonUI* CZarvixUSBDevice::previewButton(int index) const {
  return index >= 0 && std::size_t(index) < previewList_.size() ? previewList_[std::size_t(index)].data() : nullptr;
}

void CZarvixUSBDevice::bindPageControls() {
  // With no page layout there are no keys and no previews, and the picture shrinks to nothing.
  if (pageLayoutPath_.isEmpty()) {
    keyList_.clear();
    previewList_.clear();
    light_.setPointCount(0);
    lightFrameChanged();
    return;
  }
  // Direct children first, then deeper: a skin may wrap the panel in a layout.
  selectPanel_ = nullptr;
  QQueue<QObject*> queue;
  queue.enqueue(this);
  // The search is breadth-first and ends at the first select panel found.
  while (!queue.isEmpty() && !selectPanel_) {
    for (QObject* child : queue.dequeue()->children()) {
      if (auto* panel = qobject_cast<controls::CSelectPanelUI*>(child)) {
        selectPanel_ = panel;
        break;
      }
      queue.enqueue(child);
    }
  }
  if (!selectPanel_) return;

  for (controls::CDeviceKeyButtonUI* button : selectPanel_->keyButtons()) {
    QString prefix;
    int number = 0;
    // A button whose own name has no index is skipped even if its user data names a light.
    if (!splitIndexedName(button->name(), &prefix, &number)) continue;
    // The number is never negative, because only digits were accepted. Prefixes are matched
    // case-insensitively.
    if (prefix.compare(QLatin1String("key_"), Qt::CaseInsensitive) == 0 && number < keyCount())
      keyList_[std::size_t(number)] = button;
    if (splitIndexedName(button->userData(), &prefix, &number) &&
        prefix.compare(QLatin1String("light_"), Qt::CaseInsensitive) == 0 && number < lightPointCount()) {
      previewList_[std::size_t(number)] = button;
      // Each preview starts white at full intensity until the first repaint.
      button->setLight(kWhitePreview, 255, true);
    }
  }
}

ui::TabLayout* CZarvixUSBDevice::findTab(const char* name) {
  const QString key = QString::fromLatin1(name);
  // The page's own child wins over a control of the same name elsewhere in the window.
  if (auto* own = findChild<ui::TabLayout*>(key)) return own;
  if (manager()) return qobject_cast<ui::TabLayout*>(manager()->findControl(key));
  return nullptr;
}

void CZarvixUSBDevice::selectPage(int page) {
  selectedPage_ = page;
  // The tabs are looked up until they are found, then kept.
  if (!functionSwitch_) functionSwitch_ = findTab(kFunctionSwitchName);
  if (!keyFunctionSwitch_) keyFunctionSwitch_ = findTab(kKeyFunctionSwitchName);
  const PageTabs tabs = pageTabsFor(page, typeCode_);
  if (functionSwitch_ && tabs.functionTab >= 0) functionSwitch_->selectItem(tabs.functionTab);
  if (keyFunctionSwitch_ && tabs.keyFunctionTab >= 0) keyFunctionSwitch_->selectItem(tabs.keyFunctionTab);
}

// --- lighting ------------------------------------------------------------------------

void CZarvixUSBDevice::setPointValue(int index, std::uint32_t value) {
  light_.setPointValue(index, value);
  lightFrameChanged();
}

void CZarvixUSBDevice::lightTick(int ticks) {
  // The picture is republished only when the model reports a change from the ticks.
  if (light_.addTicks(ticks, baseEffect_.load()) > 0) lightFrameChanged();
}

void CZarvixUSBDevice::lightFrameChanged() {
  std::vector<lighting::KeyColour> points;
  light_.picture(points);
  publishPicture(points);
}

void CZarvixUSBDevice::publishPicture(std::span<const lighting::KeyColour> picture) {
  // The sender is woken only when publish reports a changed picture.
  if (picture_.publish(picture)) sender_.notifyPictureChanged();
}

bool CZarvixUSBDevice::streamsLightFrames() const {
  // Requires lighting control on, an open command channel and wired mode.
  return lightingControl_.load() != 0 && commandChannel_.isOpen() &&
         commandChannel_.mode() == transport::ChannelMode::Wired;
}

lighting::FrameSender::Send CZarvixUSBDevice::lightFrameSend() {
  // An empty send leaves the headset's sender with nothing to stream.
  if (typeCode_ == kHeadset) return {};
  return [this](std::span<const std::uint8_t> bytes) { return lighting::streamLightFrame(commandChannel_, bytes); };
}

void CZarvixUSBDevice::startFrameSender() {
  sender_.setSend(lightFrameSend());
  sender_.start();
}

void CZarvixUSBDevice::updateStreaming() {
  const bool on = streamsLightFrames();
  // A kind without a light thread of its own still streams what its points show.
  if (on && !sender_.running()) startFrameSender();
  sender_.setStreaming(on);
}

bool CZarvixUSBDevice::lightPictureUnseen() const {
  return !seen() && !sender_.streaming();
}

int CZarvixUSBDevice::frameTimerPeriodMs() const {
  return seen() ? kShownFrameTimerMs : kUnseenFrameTimerMs;
}

int CZarvixUSBDevice::sendLightFrame() {
  updateStreaming();
  // Returns 0 while lighting control is off and 1 otherwise.
  if (lightingControl_.load() == 0) return 0;
  // Nobody sees the previews while the window is hidden.
  if (seen()) repaintPreviews();
  return 1;
}

void CZarvixUSBDevice::repaintPreviews() {
  // A preview that was hidden may show again with an old colour: paint every shown one
  // (a button with an unchanged light does nothing).
  std::vector<lighting::KeyColour> picture;
  picture_.snapshot(picture);
  for (std::size_t i = 0; i < picture.size() && i < previewList_.size(); ++i) {
    controls::CDeviceKeyButtonUI* preview = previewList_[i].data();
    if (!preview || !preview->isShownInLayout()) continue;
    const lighting::KeyColour& c = picture[i];
    preview->setLight(controls::packPreviewColour({c.red, c.green, c.blue, c.intensity}), c.intensity, true);
  }
}

void CZarvixUSBDevice::setColour(int r, int g, int b) {
  // For example, (300, -5, 128) becomes (255, 0, 128).
  colour_ = {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
  if (lightPageControl_) lightPageControl_->setProperty(kColourProperty, QColor(colour_[0], colour_[1], colour_[2]));
}

std::array<int, 3> CZarvixUSBDevice::colour() {
  if (lightPageControl_) {
    const QVariant value = lightPageControl_->property(kColourProperty);
    // A valid colour on the light page's control wins and updates the cached colour_; otherwise
    // the cache is returned.
    if (value.canConvert<QColor>()) {
      const QColor c = value.value<QColor>();
      if (c.isValid()) colour_ = {c.red(), c.green(), c.blue()};
    }
  }
  return colour_;
}

// --- notifications -------------------------------------------------------------------

void CZarvixUSBDevice::registerAsNotifier() {
  // Registers at most once, and only once a manager exists.
  if (notifierRegistered_ || !manager()) return;
  manager()->addNotifier(this);
  notifierRegistered_ = true;
}

void CZarvixUSBDevice::notify(ui::Notification& notification) {
  ui::Control* sender = notification.sender;
  if (!sender || sender->name().isEmpty()) return;
  // Only a named control that is this object's own child passes: a control elsewhere with the same
  // name finds a different object here.
  if (findChild<ui::Control*>(sender->name()) != sender) return;
  core::debugLog(kOwnNotificationLine);
  notifyPump(notification);
}

}  // namespace zarvix::device
