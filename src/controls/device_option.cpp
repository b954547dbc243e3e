/*
 * Drives one device-list entry: a map of one-shot QBasicTimers, keyed by entry timer id, feeds
 * onEntryTimer, whose handlers call the DeviceOptionTarget and restart their own timer when the
 * work is periodic. Every answer from the target passes through expectAnswer, which drops it when
 * a newer request of the same kind has replaced it or killEntryTimers has cleared it. Connecting
 * runs the connect timer, then a link check when reached through the receiver, then
 * openDevicePage. A successful page open starts the frame, power and link-check timers. Readiness
 * gates the select option and the target's page, and the images follow the select and synchro
 * options' state.
 */
#include "controls/device_option.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"

#include <QTimerEvent>

#include <exception>
#include <string>

namespace zarvix::controls {

namespace {
// First delays, in milliseconds, after a successful page open; the power poll then repeats every
// kPowerPollMs while the power panel flag holds.
constexpr int kFirstFrameMs = 5;
constexpr int kFirstPowerMs = 50;
constexpr int kPowerPollMs = 5000;
constexpr int kFirstLinkCheckMs = 2000;

void log(const char* line) { ZARVIX_DEBUG_LOG(line); }
}  // namespace

CDeviceOptionUI::CDeviceOptionUI(QWidget* parent) : ui::HorizontalLayout(parent) {
  setClassName(QString::fromLatin1(kClassName));
}

CDeviceOptionUI::~CDeviceOptionUI() { killEntryTimers(); }

ui::Option* CDeviceOptionUI::selectOption() const {
  return findChild<ui::Option*>(QString::fromLatin1(kSelectOptionName));
}

ui::Option* CDeviceOptionUI::synchroOption() const {
  return findChild<ui::Option*>(QString::fromLatin1(kSynchroOptionName));
}

ui::Label* CDeviceOptionUI::nameLabel() const {
  return findChild<ui::Label*>(QString::fromLatin1(kNameLabelName));
}

QString CDeviceOptionUI::accessibleText() const {
  // An explicit accessible name wins; otherwise the name label's text, and an empty string when
  // the entry has no such label.
  if (!accessibleName().isEmpty()) return accessibleName();
  const ui::Label* label = nameLabel();
  return label ? label->text() : QString();
}

void CDeviceOptionUI::setImages(const EntryImages& images) {
  images_ = images;
  applyImages();
}

void CDeviceOptionUI::applyImages() {
  ui::Option* option = selectOption();
  // Without a select option or a normal image nothing changes, so an entry whose images were never
  // set keeps the images the skin gave it.
  if (!option || images_.normal.isEmpty()) return;
  const bool synchro = synchroSelected();
  const QString& normal = synchro ? images_.synchroNormal : images_.normal;
  const QString& selected = synchro ? images_.synchroSelected : images_.selected;
  if (ui::Control* icon = findChild<ui::Control*>(QString::fromLatin1(kIconName))) {
    // A card layout: the option draws the card, its icon the family's picture.
    icon->setBkImage(option->isSelected() ? selected : normal);
  } else {
    // With no icon child, the option itself carries both images of the chosen pair and is
    // repainted.
    option->setAttribute(QStringLiteral("normalimage"), normal);
    option->setAttribute(QStringLiteral("selectedimage"), selected);
    option->update();
  }
}

void CDeviceOptionUI::setEntryVisible(bool visible) {
  // visibleFlag_ is what the connect and link-check handlers read to decide whether to ask the
  // window to show or hide the entry.
  visibleFlag_ = visible;
  setVisible(visible);
  applyImages();
}

bool CDeviceOptionUI::isSelected() const {
  const ui::Option* option = selectOption();
  return option && option->isSelected();
}

bool CDeviceOptionUI::synchroSelected() const {
  const ui::Option* option = synchroOption();
  return option && option->isSelected();
}

void CDeviceOptionUI::setSynchroSelected(bool selected) {
  if (ui::Option* option = synchroOption()) option->setSelected(selected);
  applyImages();
}

void CDeviceOptionUI::setTarget(std::unique_ptr<DeviceOptionTarget> target) {
  target_ = std::move(target);
  setDeviceReady(false);
}

void CDeviceOptionUI::setDeviceReady(bool ready) {
  deviceReady_ = ready;
  if (ui::Option* option = selectOption()) option->setEnabled(ready);
  if (target_) target_->setPageReady(ready);
}

void CDeviceOptionUI::deviceLost() {
  // Killing the timers also zeroes the request ids, so answers still on their way are dropped; the
  // back-off restarts, so the next failed connect waits the first, shortest delay.
  killEntryTimers();
  linkQueriesLeft_ = 0;
  connectBackOff_.reset();
  setDeviceReady(false);
}

void CDeviceOptionUI::connectionSwitched() {
  // Only a ready entry resumes sending frames, and a frame timer that is already running is left
  // alone rather than restarted.
  if (deviceReady_ && !hasEntryTimer(kEntryFrameTimer)) startEntryTimer(kEntryFrameTimer, kFirstFrameMs);
}

DeviceOptionTarget::Answer CDeviceOptionUI::expectAnswer(int CDeviceOptionUI::*current,
                                                         std::function<void(bool)> then) {
  // Example: with lastRequest_ at 4 a connect gets request 5 and connectRequest_ becomes 5; if
  // killEntryTimers then sets connectRequest_ to 0, or a newer connect makes it 6, the answer for
  // 5 is dropped.
  const int request = ++lastRequest_;
  this->*current = request;
  ++pendingAnswers_;
  // The QPointer covers an entry destroyed before its answer arrives; the raw `this` captured by
  // the handlers in `then` is only reached after that check.
  return [self = QPointer<CDeviceOptionUI>(this), current, request, then = std::move(then)](bool answer) {
    if (!self) return;
    // Counted down for every answer, dropped or not, so awaitingDevice turns false once all
    // outstanding answers have come back.
    --self->pendingAnswers_;
    if ((*self).*current != request || !self->target_) return;
    core::runGuarded("device entry", [&] { then(answer); });
  };
}

// --- timers --------------------------------------------------------------------------

void CDeviceOptionUI::startEntryTimer(int id, int ms) {
  // operator[] creates the record on first use; a running timer is restarted with the new
  // interval, and negative delays are clamped to zero.
  RunningTimer& t = timers_[id];
  if (!t.timer) t.timer = std::make_unique<QBasicTimer>();
  t.interval = std::max(ms, 0);
  t.timer->start(t.interval, Qt::PreciseTimer, this);
}

void CDeviceOptionUI::killEntryTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Erasing the record is what makes hasEntryTimer and entryTimerInterval report the timer as
  // stopped.
  it->second.timer->stop();
  timers_.erase(it);
}

void CDeviceOptionUI::killEntryTimers() {
  for (auto& [id, t] : timers_) t.timer->stop();
  timers_.clear();
  connectRequest_ = linkQueryRequest_ = linkCheckRequest_ = 0;
}

bool CDeviceOptionUI::hasEntryTimer(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.timer->isActive();
}

int CDeviceOptionUI::entryTimerInterval(int id) const {
  return hasEntryTimer(id) ? timers_.at(id).interval : -1;
}

void CDeviceOptionUI::timerEvent(QTimerEvent* event) {
  for (const auto& [id, t] : timers_) {
    // Matched by Qt timer id; events from any other timer fall through to the base class.
    if (t.timer->timerId() != event->timerId()) continue;
    // Copied before the call because onEntryTimer erases this map entry; the loop returns right
    // after, since the map has changed under it.
    const int firing = id;
    // A failing device operation must not take the event loop down with it.
    try {
      onEntryTimer(firing);
    } catch (const std::exception& e) {
      core::debugLog(std::string("entry timer failed: ") + e.what());
    } catch (...) {
      core::debugLog("entry timer failed");
    }
    return;
  }
  ui::HorizontalLayout::timerEvent(event);
}

void CDeviceOptionUI::onEntryTimer(int id) {
  // Killed first, so every entry timer is one-shot and a periodic handler must start itself again;
  // with no target the tick does nothing.
  killEntryTimer(id);
  if (!target_) return;
  switch (id) {
    case kEntryFrameTimer: onFrameTimer(); break;
    case kEntryConnectTimer: onConnectTimer(); break;
    case kEntrySettingsTimer: target_->readDeviceSettings(); break;
    case kEntryDeferredATimer: target_->deferredActionA(); break;
    case kEntryDeferredBTimer: target_->deferredActionB(); break;
    case kEntryPowerTimer: onPowerTimer(); break;
    case kEntryLinkQueryTimer: onLinkQueryTimer(); break;
    case kEntryLinkCheckTimer: onLinkCheckTimer(); break;
    default: break;
  }
}

void CDeviceOptionUI::requestVisibility(bool visible) {
  // Only asks the window; the entry's own visible flag is left as it is.
  if (visibilityRequest_) visibilityRequest_(*this, visible);
}

void CDeviceOptionUI::onFrameTimer() {
  // The key buttons repaint themselves when their light changes; repainting the whole
  // panel on every tick would cost a quarter of a core while the window is shown.
  target_->sendLightFrame();
  // No period: nobody sees the previews; the device starts the timer again when they are.
  const int periodMs = target_->frameTimerMs();
  // The frame loop stops when the channel closes or the period is not positive; connectionSwitched
  // or a new page open starts it again.
  if (target_->commandChannelOpen() && periodMs > 0) startEntryTimer(kEntryFrameTimer, periodMs);
}

void CDeviceOptionUI::onConnectTimer() {
  // Nothing to connect to: the device manager starts this timer again once a connection opens.
  if (!target_->commandChannelOpen()) return;
  // Over the cable the page is opened directly; through the receiver the link is checked first.
  if (!target_->receiverMode()) {
    openDevicePage();
    return;
  }
  target_->checkLink(expectAnswer(&CDeviceOptionUI::connectRequest_, [this](bool linked) {
    // A channel that closed while the check was out ends the attempt without a retry.
    if (!target_->commandChannelOpen()) return;
    if (!linked) {
      // Hidden here first, so the window's hide step leaves the selection and the
      // secondary windows alone.
      if (visibleFlag_) {
        setEntryVisible(false);
        requestVisibility(false);
      }
      // Retried every kLinkRetryMs (3 s) while the receiver reports no link.
      startEntryTimer(kEntryConnectTimer, kLinkRetryMs);
      return;
    }
    requestVisibility(true);
    openDevicePage();
  }));
}

void CDeviceOptionUI::openDevicePage() {
  target_->openPage(expectAnswer(&CDeviceOptionUI::connectRequest_, [this](bool ready) {
    // Lost while connecting: the next attachment starts over.
    if (!target_->commandChannelOpen()) return;
    setDeviceReady(ready);
    if (!ready) {
      // A failed open is retried after the back-off's next delay, which grows from one failure to
      // the next.
      startEntryTimer(kEntryConnectTimer, connectBackOff_.nextMs());
      return;
    }
    connectBackOff_.reset();
    // After a good open the frame timer starts at 5 ms, power polling at 50 ms when the device has
    // a power panel, and link checks at 2 s when it is reached through the receiver.
    startEntryTimer(kEntryFrameTimer, kFirstFrameMs);
    if (target_->powerPanelFlag()) startEntryTimer(kEntryPowerTimer, kFirstPowerMs);
    if (target_->receiverMode()) startEntryTimer(kEntryLinkCheckTimer, kFirstLinkCheckMs);
  }));
}

void CDeviceOptionUI::onPowerTimer() {
  target_->readPowerStatus();
  // Polling repeats every 5 s only while the power panel flag is set.
  if (target_->powerPanelFlag()) startEntryTimer(kEntryPowerTimer, kPowerPollMs);
}

void CDeviceOptionUI::startLinkQuery() {
  linkQueriesLeft_ = kLinkQueryAttempts;
  linkQueryRequest_ = 0;  // a query still on its way belongs to the last round
  // One query per timer tick, so the window stays responsive between them.
  startEntryTimer(kEntryLinkQueryTimer, 0);
}

void CDeviceOptionUI::onLinkQueryTimer() {
  // A round already ended by an answer or by deviceLost leaves late ticks with nothing to do.
  if (linkQueriesLeft_ <= 0) return;
  // A closed channel or a switch back to the cable ends the round.
  if (!target_->commandChannelOpen() || !target_->receiverMode()) {
    linkQueriesLeft_ = 0;
    return;
  }
  target_->checkLink(expectAnswer(&CDeviceOptionUI::linkQueryRequest_, [this](bool linked) {
    if (linkQueriesLeft_ <= 0) return;
    // Example: with 3 queries left a failed answer retries after 50 ms with 2 left; with 1 left it
    // counts down to 0, falls through, ends the round and reads the power status anyway.
    if (!linked && --linkQueriesLeft_ > 0) {
      log("获取2.4G模式失败");
      startEntryTimer(kEntryLinkQueryTimer, kLinkQueryPauseMs);
      return;
    }
    linkQueriesLeft_ = 0;
    log("获取2");
    target_->readPowerStatus();
  }));
}

void CDeviceOptionUI::onLinkCheckTimer() {
  // Over the cable no further link checks are made and the timer is not restarted.
  if (!target_->receiverMode()) {
    if (target_->commandChannelOpen()) log("2.4gcesvdfherhue  12312423");
    return;
  }
  // A closed channel has no link to check: the device is gone until it is attached again.
  if (!target_->commandChannelOpen()) return;
  target_->checkLink(expectAnswer(&CDeviceOptionUI::linkCheckRequest_, [this](bool linked) {
    // Moved to the cable meanwhile: its link is not checked.
    if (!target_->receiverMode()) return;
    // Only a change asks the window: a linked device that is hidden is shown, and an unlinked one
    // that is shown is hidden.
    if (linked && !visibleFlag_) {
      requestVisibility(true);
      if (target_->powerPanelFlag()) {
        target_->readPowerStatus();
        log("2.4gcesvdfherhue  12312423 123342341");
      }
    } else if (!linked && visibleFlag_) {
      requestVisibility(false);
      log("2.4gcesvdfherhue");
    }
    // Checks repeat every 3 s for as long as the device stays in receiver mode.
    startEntryTimer(kEntryLinkCheckTimer, kLinkRetryMs);
  }));
}

}  // namespace zarvix::controls
