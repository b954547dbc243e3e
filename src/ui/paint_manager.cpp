/*
 * Keeps one window's control tree, notifiers, timers, fonts and scale, and ties all managers
 * together through a process-wide registry. Construction registers the manager and adopts the
 * current global DPI. setRoot parents the root to the host, and the resize filter keeps it at the
 * host's size. Control timers are Qt timers on the manager; each is mapped back to its (control,
 * id) and delivered to the notifiers through sendNotify. Font and DPI changes end in
 * refreshStyles, which walks the root and its descendants; shared fonts and setAllDpi walk every
 * registered manager.
 */
#include "ui/paint_manager.h"

#include "ui/container.h"
#include "ui/control.h"
#include "ui/image_cache.h"
#include "ui/ui_log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zarvix::ui {

namespace {

// UI-thread state shared by every window.
QList<PaintManager*>& registry() {
  // Every constructed manager, in construction order; setAllDpi, refreshAll and
  // ResourceManager::reloadText reach windows through it.
  static QList<PaintManager*> managers;
  return managers;
}

// The scale new managers start with; setAllDpi changes it only for values within kMinDpi..kMaxDpi.
int gAllDpi = PaintManager::kDefaultDpi;

// Fonts added with shared=true, by id; a manager's own fonts_ entry of the same id is looked up
// first.
QHash<int, SkinFont>& sharedFonts() {
  static QHash<int, SkinFont> fonts;
  return fonts;
}

// Empty until setDefaultFont is called with shared=true, and used only when the manager has no
// default of its own.
std::optional<SkinFont>& sharedDefaultFont() {
  static std::optional<SkinFont> font;
  return font;
}

}  // namespace

// dpi_ starts from the global scale, so a window created after setAllDpi(144) starts at 144. The
// event filter lets the host's resize events refit the root.
PaintManager::PaintManager(QWidget* host, QObject* parent) : QObject(parent), host_(host), dpi_(gAllDpi) {
  registry().push_back(this);
  if (host) host->installEventFilter(this);
}

PaintManager::~PaintManager() {
  // Deregisters first, so setAllDpi and refreshAll no longer reach this manager, then stops its Qt
  // timers.
  registry().removeAll(this);
  killAllTimers();
  // Without a host nobody else owns the tree.
  if (root_ && !root_->parentWidget()) delete root_.data();
}

QList<PaintManager*> PaintManager::managers() { return registry(); }

QWidget* PaintManager::host() const { return host_; }

Control* PaintManager::root() const { return root_; }

void PaintManager::setRoot(Control* root) {
  // Setting the same root again does nothing, so it is neither deleted nor adopted a second time.
  if (root_ == root) return;
  if (root_) {
    // root_ is cleared before the old root is touched, so root() already returns null while it is
    // hidden; deleteLater defers the deletion to the event loop.
    Control* old = root_;
    root_ = nullptr;
    old->deleteLater();
    old->hide();
  }
  root_ = root;
  if (!root) return;
  root->setManager(this);
  if (host_) {
    // Read before setParent because reparenting a QWidget hides it; the root is shown again only
    // if it was shown in its layout and the host is visible.
    const bool shown = root->isShownInLayout();
    root->setParent(host_);
    if (shown && host_->isVisible()) root->show();
  }
  // Sizes the new root at once instead of waiting for a resize event.
  fitRoot();
}

void PaintManager::fitRoot() {
  if (!root_ || !host_) return;
  root_->setGeometry(host_->rect());
  root_->relayoutContent(false);
}

bool PaintManager::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes of the host are acted on; the base result is returned, so the event still reaches
  // the host.
  if (watched == host_ && event->type() == QEvent::Resize) fitRoot();
  return QObject::eventFilter(watched, event);
}

void PaintManager::addNotifier(INotifier* notifier) {
  // Null and an already added notifier are ignored, so each notifier is called once per
  // notification.
  if (notifier && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end())
    notifiers_.push_back(notifier);
}

void PaintManager::removeNotifier(INotifier* notifier) { std::erase(notifiers_, notifier); }

Control* PaintManager::findControl(const QString& name) const { return findSubControlByName(nullptr, name); }

Control* PaintManager::findSubControlByName(Control* parent, const QString& name) const {
  if (!parent) parent = root_;
  // An empty name returns null rather than the first child findChild would match.
  if (!parent || name.isEmpty()) return nullptr;
  if (parent->objectName() == name) return parent;
  // findChild searches recursively, so the first match in Qt's child order, at any depth, wins.
  return parent->findChild<Control*>(name);
}

// --- timers --------------------------------------------------------------------------

bool PaintManager::setTimer(Control* control, int id, int ms) {
  // A null control or a non-positive interval is rejected before any existing timer of the same id
  // is touched.
  if (!control || ms <= 0) return false;
  // Stops any timer of the same (control, id), so the new interval replaces it rather than running
  // beside it.
  killTimer(control, id);
  const int qtId = startTimer(ms);
  // startTimer returns 0 when Qt cannot start a timer; nothing is recorded then.
  if (qtId == 0) return false;
  // Keyed by the Qt id, because that is what timerEvent receives.
  timers_.insert(qtId, Timer{control, id});
  return true;
}

void PaintManager::killTimer(Control* control, int id) {
  // Erases while iterating; every entry of the pair goes, though setTimer keeps at most one.
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->control == control && it->id == id) {
      QObject::killTimer(it.key());
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void PaintManager::killTimers(Control* control) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    // A destroyed control's entry has a null pointer by now; it goes too.
    if (it->control == control || it->control.isNull()) {
      QObject::killTimer(it.key());
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void PaintManager::killAllTimers() {
  for (auto it = timers_.cbegin(); it != timers_.cend(); ++it) QObject::killTimer(it.key());
  timers_.clear();
}

bool PaintManager::hasTimer(Control* control, int id) const {
  for (const Timer& t : timers_)
    if (t.control == control && t.id == id) return true;
  return false;
}

void PaintManager::timerEvent(QTimerEvent* event) {
  // Ids not in timers_ belong to other timers of this QObject and go to the base handler.
  auto it = timers_.constFind(event->timerId());
  if (it == timers_.constEnd()) return QObject::timerEvent(event);
  Control* control = it->control;
  const int id = it->id;
  // The control was destroyed while its timer ran; the timer is stopped here instead of firing for
  // nothing.
  if (!control) {
    QObject::killTimer(event->timerId());
    timers_.remove(event->timerId());
    return;
  }
  // The Qt timer repeats, so the control gets a "timer" notification with wParam = id every
  // interval until it is killed.
  sendNotify(control, QString::fromLatin1(notify_type::kTimer), quintptr(id));
}

// --- notifications -------------------------------------------------------------------

void PaintManager::sendNotify(Control* sender, const QString& type, quintptr wParam, qintptr lParam) {
  Notification n{type, sender, wParam, lParam};
  sendNotify(n);
}

void PaintManager::sendNotify(Notification& notification) {
  // The QPointers notice if a notifier destroys the sender or this manager during dispatch;
  // hadSender keeps a null sender from counting as destroyed.
  QPointer<Control> sender = notification.sender;
  const bool hadSender = notification.sender != nullptr;
  QPointer<PaintManager> self(this);
  // A copy: notifiers may add or remove notifiers while they run.
  const std::vector<INotifier*> targets = notifiers_;
  for (INotifier* target : targets) {
    // A notifier deleted this manager, so notifiers_ can no longer be read.
    if (!self) return;
    // A notifier removed earlier in this loop is skipped, though it is still in the copy.
    if (std::find(notifiers_.begin(), notifiers_.end(), target) == notifiers_.end()) continue;
    if (hadSender && !sender) {
      uiLog(QStringLiteral("notification '%1' stopped: its sender was destroyed").arg(notification.type));
      return;
    }
    try {
      target->notify(notification);
    } catch (const std::exception& e) {
      uiLog(QStringLiteral("notifier threw on '%1': %2").arg(notification.type, QString::fromUtf8(e.what())));
    } catch (...) {
      uiLog(QStringLiteral("notifier threw on '%1'").arg(notification.type));
    }
  }
}

void PaintManager::postNotify(Control* sender, const QString& type, quintptr wParam, qintptr lParam) {
  // The guard and hadSender are captured by value: at delivery, a sender that existed at posting
  // but is gone drops the notification, while a null sender is still delivered.
  QPointer<Control> guard(sender);
  const bool hadSender = sender != nullptr;
  // Queued on this manager, so the call runs later from the event loop, after the current handler
  // has returned.
  QMetaObject::invokeMethod(
      this,
      [this, guard, hadSender, type, wParam, lParam] {
        if (hadSender && !guard) return;
        sendNotify(guard.data(), type, wParam, lParam);
      },
      Qt::QueuedConnection);
}

// --- fonts ---------------------------------------------------------------------------

QFont PaintManager::makeFont(const SkinFont& font) const {
  // An empty face means the application font; the size is set in pixels, scaled and kept at least
  // 1, so size 12 at 144 DPI gives 18 px.
  QFont f = font.face.isEmpty() ? QGuiApplication::font() : QFont(font.face);
  f.setPixelSize(std::max(1, scale(font.size)));
  f.setBold(font.bold);
  f.setUnderline(font.underline);
  f.setItalic(font.italic);
  return f;
}

void PaintManager::addFont(int id, const QString& face, int size, bool bold, bool underline, bool italic,
                           bool shared) {
  if (size <= 0) {
    uiLog(QStringLiteral("font %1 '%2': size %3 ignored").arg(QString::number(id), face, QString::number(size)));
    return;
  }
  // Shared fonts can be used by any window, so every registered manager refreshes; an own font
  // refreshes only this manager.
  if (shared) {
    sharedFonts().insert(id, SkinFont{face, size, bold, underline, italic});
    refreshAll();
  } else {
    fonts_.insert(id, SkinFont{face, size, bold, underline, italic});
    refreshStyles();
  }
}

void PaintManager::setDefaultFont(const QString& face, int size, bool bold, bool underline, bool italic,
                                  bool shared) {
  if (size <= 0) {
    uiLog(QStringLiteral("default font '%1': size %2 ignored").arg(face, QString::number(size)));
    return;
  }
  if (shared) {
    sharedDefaultFont() = SkinFont{face, size, bold, underline, italic};
    refreshAll();
  } else {
    defaultFont_ = SkinFont{face, size, bold, underline, italic};
    refreshStyles();
  }
}

void PaintManager::removeAllFonts(bool shared) {
  // shared=true clears only the process-wide fonts and default; each manager's own fonts stay.
  if (shared) {
    sharedFonts().clear();
    sharedDefaultFont().reset();
    refreshAll();
  } else {
    fonts_.clear();
    defaultFont_.reset();
    refreshStyles();
  }
}

bool PaintManager::hasFont(int id) const { return fonts_.contains(id) || sharedFonts().contains(id); }

// Lookup order: this manager's fonts, then the shared fonts, then defaultFont().
QFont PaintManager::font(int id) const {
  auto own = fonts_.constFind(id);
  if (own != fonts_.constEnd()) return makeFont(own.value());
  const auto& shared = sharedFonts();
  auto it = shared.constFind(id);
  if (it != shared.constEnd()) return makeFont(it.value());
  return defaultFont();
}

QFont PaintManager::defaultFont() const {
  // Default order: own default, then shared default, then the application font scaled here, in
  // pixels when it has a pixel size and otherwise in points.
  if (defaultFont_) return makeFont(*defaultFont_);
  if (const auto& shared = sharedDefaultFont()) return makeFont(*shared);
  QFont f = QGuiApplication::font();
  if (f.pixelSize() > 0) f.setPixelSize(std::max(1, scale(f.pixelSize())));
  else if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * scaleFactor());
  return f;
}

// --- scale ---------------------------------------------------------------------------

int PaintManager::scale(int value) const {
  // Bounded so that absurd skin sizes cannot overflow an int.
  return int(std::lround(std::clamp(value * double(dpi_) / kDefaultDpi, -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX))));
}

QSize PaintManager::scale(const QSize& size) const { return {scale(size.width()), scale(size.height())}; }

QMargins PaintManager::scale(const QMargins& m) const {
  return {scale(m.left()), scale(m.top()), scale(m.right()), scale(m.bottom())};
}

// caption_ holds left inset, top, right inset and bottom edge, and a bottom not below the top
// gives an empty rect; caption 0,0,0,30 at 96 DPI on width 400 spans x 0..399 and y 0..29.
QRect PaintManager::captionRect(const QSize& windowSize) const {
  const QMargins c = scale(caption_);
  if (c.bottom() <= c.top()) return {};
  return QRect(QPoint(c.left(), c.top()), QPoint(windowSize.width() - 1 - c.right(), c.bottom() - 1));
}

void PaintManager::setAllDpi(int dpi) {
  // Out-of-range values change nothing, neither the global value nor any window.
  if (dpi < kMinDpi || dpi > kMaxDpi) {
    uiLog(QStringLiteral("DPI %1 ignored (allowed %2..%3)").arg(dpi).arg(kMinDpi).arg(kMaxDpi));
    return;
  }
  // Stored first, so managers created later start at the new scale.
  gAllDpi = dpi;
  for (PaintManager* m : registry()) m->setDpi(dpi);
}

int PaintManager::allDpi() { return gAllDpi; }

void PaintManager::setDpi(int dpi) {
  if (dpi < kMinDpi || dpi > kMaxDpi) {
    uiLog(QStringLiteral("DPI %1 ignored (allowed %2..%3)").arg(dpi).arg(kMinDpi).arg(kMaxDpi));
    return;
  }
  // The same value again gives no restyle, no relayout and no signal.
  if (dpi == dpi_) return;
  const int old = dpi_;
  dpi_ = dpi;
  // Fonts and scaled sizes are reapplied before the relayout, which then runs on them.
  refreshStyles();
  if (root_) root_->relayoutContent(true);
  emit dpiChanged(old, dpi);
}

void PaintManager::resetDpiAssets() {
  // The cache is reached through instance(), so it is cleared for every window, not just this one.
  ImageCache::instance().clear();
  refreshStyles();
  needUpdate();
}

void PaintManager::needUpdate() {
  // Coalesces: while a pass is queued, further calls add nothing.
  if (updatePending_) return;
  updatePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, so a call made during the relayout queues another pass.
        updatePending_ = false;
        if (!root_) return;
        root_->relayoutContent(true);
        root_->update();
      },
      Qt::QueuedConnection);
}

void PaintManager::refreshStyles() {
  if (!root_) return;
  root_->refreshStyle();
  // findChildren is recursive, so every descendant control is restyled after the root.
  for (Control* c : root_->findChildren<Control*>()) c->refreshStyle();
}

void PaintManager::refreshAll() {
  // Reaches every registered manager; used when shared fonts change.
  for (PaintManager* m : registry()) m->refreshStyles();
}

void PaintManager::reloadText() {
  if (!root_) return;
  root_->reloadText();
  for (Control* c : root_->findChildren<Control*>()) c->reloadText();
}

}  // namespace zarvix::ui
