/*
 * Implements a frameless top-level window whose content is a control tree built from a skin:
 * create() builds the tree into the owned PaintManager and picks a size in skin units, and
 * applySize() turns it into pixels at the current scale. skinSize_ is shared by applySize() and
 * resizeEvent(); the applyingSize_ flag keeps the scaled size from being written back, and user
 * resizes are stored back in skin units. Closing runs through closeEvent(), which either ends a
 * running showModal() loop, so that onFinalMessage runs after exec returns, or queues
 * onFinalMessage. Posted and sent messages meet in dispatchMessage(). Mouse presses near an edge
 * start a system resize, presses in the caption strip start a move, and a double click there
 * toggles maximised.
 */
#include "ui/window_base.h"

#include "ui/control.h"
#include "ui/ui_log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <exception>

namespace zarvix::ui {

namespace {

// Every constructor appends here and every destructor removes, so windows() lists only live
// windows.
QList<WindowBase*>& registry() {
  static QList<WindowBase*> windows;
  return windows;
}

// Used only when neither the arguments, the manager's initial size nor the root's skin size give a
// non-empty size.
constexpr QSize kFallbackSize(640, 480);

}  // namespace

WindowBase::WindowBase() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), manager_(this) {
  registry().push_back(this);
  manager_.addNotifier(this);
  // A DPI change rescales from skinSize_, so the window keeps its size in skin units.
  connect(&manager_, &PaintManager::dpiChanged, this, [this] { applySize(); });
}

WindowBase::~WindowBase() {
  registry().removeAll(this);
  // Destroyed inside showModal(): the result goes to showModal's local and the loop ends.
  // showModal then sees its QPointer null and touches no member.
  if (modalLoop_) {
    if (modalResult_) *modalResult_ = result_;
    modalLoop_->exit(result_);
  }
  // The tree goes first, while the manager it reports to still exists.
  delete manager_.root();
}

QList<WindowBase*> WindowBase::windows() { return registry(); }

bool WindowBase::create(QWidget* parent, const QString& title, int width, int height) {
  if (created_) {
    error_ = QStringLiteral("window already created");
    return false;
  }
  // setParent with flags replaces the flags, so the current ones are passed again with Qt::Window
  // to stay frameless and top-level.
  if (parent) setParent(parent, windowFlags() | Qt::Window);
  setWindowTitle(title);
  setObjectName(windowClassName());

  const QString skin = skinFile();
  if (skin.isEmpty()) {
    error_ = QStringLiteral("%1: no skin file").arg(windowClassName());
    return false;
  }
  Builder builder;
  Control* root = builder.build(skin, &manager_, this, &error_);
  if (!root) return false;
  manager_.setRoot(root);

  // Width and height are both needed: 300 by 0 is ignored and the manager's initial size is tried,
  // then the root's skin size, then 640 by 480.
  QSize size = width > 0 && height > 0 ? QSize(width, height) : manager_.initialSize();
  if (size.isEmpty() && root->skinWidth() > 0 && root->skinHeight() > 0)
    size = QSize(root->skinWidth(), root->skinHeight());
  if (size.isEmpty()) size = kFallbackSize;
  skinSize_ = QSizeF(size);
  applySize();

  // created_ is still false during applySize() above, so no "windowsize" goes out before
  // "windowinit".
  error_.clear();
  created_ = true;
  initWindow();
  manager_.sendNotify(manager_.root(), QString::fromLatin1(notify_type::kWindowInit));
  return true;
}

bool WindowBase::isResizable() const { return !manager_.minInfo().isEmpty() || !manager_.sizeBox().isNull(); }

void WindowBase::applySize() {
  // Guards resizeEvent() from storing the rounded pixel size back. At scale 1.5, 400 by 300 skin
  // units become 600 by 450 px.
  applyingSize_ = true;
  const QSize target(int(std::lround(skinSize_.width() * manager_.scaleFactor())),
                     int(std::lround(skinSize_.height() * manager_.scaleFactor())));
  if (isResizable()) {
    applySizeLimits();
    resize(target);
  } else {
    // Fixed size sets minimum and maximum alike, so the user cannot resize.
    setFixedSize(target);
  }
  applyingSize_ = false;
  manager_.fitRoot();
  updateMask();
}

void WindowBase::applySizeLimits() {
  if (!isResizable()) return;
  QSize minimum = manager_.scale(manager_.minInfo());
  // A minimum beyond the screen's free area would keep part of the window off it for good.
  if (QScreen* s = screen()) minimum = minimum.boundedTo(s->availableGeometry().size());
  setMinimumSize(minimum);
  const QSize max = manager_.maxInfo();
  // An empty maxinfo means no upper limit.
  setMaximumSize(max.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : manager_.scale(max));
}

void WindowBase::updateMask() {
  const QSize corner = manager_.scale(manager_.roundCorner());
  // A maximised or full-screen window fills its area, so its corners are not cut; changeEvent()
  // reruns this when the state changes.
  if (corner.isEmpty() || isMaximized() || isFullScreen()) {
    clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), corner.width(), corner.height());
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

qintptr WindowBase::handleMessage(uint, quintptr, qintptr, bool& handled) {
  // Default handler: nothing handled, result 0.
  handled = false;
  return 0;
}

Control* WindowBase::createControl(const QString&) { return nullptr; }

void WindowBase::notify(Notification& notification) { pump_.notifyPump(notification); }

void WindowBase::showWindow(bool show, bool focus) {
  if (!show) {
    hide();
    return;
  }
  setAttribute(Qt::WA_ShowWithoutActivating, !focus);
  QWidget::show();
  if (focus) {
    raise();
    activateWindow();
  }
}

int WindowBase::showModal() {
  if (modalLoop_) {
    uiLog(QStringLiteral("%1: already modal").arg(windowClassName()));
    return -1;
  }
  QEventLoop loop;
  int result = 0;
  modalLoop_ = &loop;
  modalResult_ = &result;
  QPointer<WindowBase> self(this);
  const bool wasVisible = isVisible();
  // Modality takes effect when a window is shown, so a window that is already visible is hidden
  // first.
  if (wasVisible) hide();  // modality applies when the window is shown
  setWindowModality(Qt::ApplicationModal);
  showWindow(true, true);
  loop.exec(QEventLoop::DialogExec);
  // The window was deleted during the loop; its destructor already wrote the result.
  if (!self) return result;
  modalLoop_ = nullptr;
  modalResult_ = nullptr;
  setWindowModality(Qt::NonModal);
  // closeEvent() only marks this while modal, so onFinalMessage runs once modality is reset. It
  // runs last and only the local is returned afterwards, so it may delete the window.
  if (finalPending_) {
    finalPending_ = false;
    runFinalMessage();
  }
  return result;
}

void WindowBase::close(int result) {
  result_ = result;
  QWidget::close();
}

void WindowBase::closeEvent(QCloseEvent* event) {
  event->accept();
  // Reset so a later close that does not come through close(int) reports 0.
  const int result = std::exchange(result_, 0);
  pressed_ = dragging_ = false;
  if (modalLoop_) {
    if (modalResult_) *modalResult_ = result;
    modalLoop_->exit(result);
    finalPending_ = true;  // after the modal loop has returned
    return;
  }
  // Queued so the close event finishes before the handler runs, which may delete the window.
  QMetaObject::invokeMethod(this, [this] { runFinalMessage(); }, Qt::QueuedConnection);
}

// Exceptions stop here and are logged, so none passes through Qt's event loop.
void WindowBase::runFinalMessage() {
  try {
    onFinalMessage();
  } catch (const std::exception& e) {
    uiLog(QStringLiteral("%1: onFinalMessage threw: %2").arg(windowClassName(), QString::fromUtf8(e.what())));
  } catch (...) {
    uiLog(QStringLiteral("%1: onFinalMessage threw").arg(windowClassName()));
  }
}

bool WindowBase::compositorPlacesWindows() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void WindowBase::centerWindow() {
  if (compositorPlacesWindows()) return;
  QRect area;
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) area = s->availableGeometry();
  }
  if (area.isEmpty()) return;
  QRect r = frameGeometry();
  r.moveCenter(area.center());
  if (QScreen* s = QGuiApplication::screenAt(area.center())) {
    const QRect avail = s->availableGeometry();
    // The max() keeps the upper bound at or above the lower one. Example: available area 0..1919
    // and width 2000 give a bound of max(0, -80) = 0, so the window is pinned to the left edge.
    r.moveLeft(std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() - r.width() + 1)));
    r.moveTop(std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() - r.height() + 1)));
  }
  move(r.topLeft());
}

void WindowBase::toggleMaximized() {
  if (!isResizable()) return;
  if (isMaximized()) showNormal();
  else showMaximized();
}

bool WindowBase::postMessage(uint msg, quintptr wParam, qintptr lParam) {
  return QMetaObject::invokeMethod(
      this, [this, msg, wParam, lParam] { dispatchMessage(msg, wParam, lParam); }, Qt::QueuedConnection);
}

qintptr WindowBase::sendMessage(uint msg, quintptr wParam, qintptr lParam) {
  // From another thread, the caller blocks until the window's thread has run the handler. That is
  // why capturing result by reference is fine.
  if (QThread::currentThread() == thread()) return dispatchMessage(msg, wParam, lParam);
  qintptr result = 0;
  QMetaObject::invokeMethod(
      this, [&] { result = dispatchMessage(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
  return result;
}

qintptr WindowBase::dispatchMessage(uint msg, quintptr wParam, qintptr lParam) {
  bool handled = false;
  // handled is not read back; only the return value reaches the caller, and 0 when the handler
  // throws.
  try {
    return handleMessage(msg, wParam, lParam, handled);
  } catch (const std::exception& e) {
    uiLog(QStringLiteral("%1: message %2 threw: %3")
              .arg(windowClassName(), QString::number(msg), QString::fromUtf8(e.what())));
  } catch (...) {
    uiLog(QStringLiteral("%1: message %2 threw").arg(windowClassName(), QString::number(msg)));
  }
  return 0;
}

void WindowBase::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Maximised and full-screen sizes are not stored, so restoring returns to the normal size.
  // Example: 600 px at scale 1.5 is stored as 400.
  if (!applyingSize_ && !isMaximized() && !isFullScreen()) {
    // The user's size, kept in skin units so that a later scale change starts from it.
    const qreal f = manager_.scaleFactor();
    skinSize_ = QSizeF(width() / f, height() / f);
  }
  updateMask();
  if (created_) manager_.sendNotify(manager_.root(), QString::fromLatin1(notify_type::kWindowSize), quintptr(width()),
                                    qintptr(height()));
}

void WindowBase::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) updateMask();
}

Qt::Edges WindowBase::edgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  if (!isResizable() || isMaximized()) return edges;
  QMargins box = manager_.scale(manager_.sizeBox());
  // Without a sizebox, a 4 px band is used; it is not scaled.
  if (box.isNull()) box = QMargins(4, 4, 4, 4);
  if (pos.x() < box.left()) edges |= Qt::LeftEdge;
  if (pos.x() >= width() - box.right()) edges |= Qt::RightEdge;
  if (pos.y() < box.top()) edges |= Qt::TopEdge;
  if (pos.y() >= height() - box.bottom()) edges |= Qt::BottomEdge;
  return edges;
}

// Presses reach the window only where no control takes them (labels, layouts, empty space).
void WindowBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint pos = event->position().toPoint();
  if (const Qt::Edges edges = edgesAt(pos)) {
    // If the system resize does not start, the press falls through to the caption check.
    if (windowHandle() && windowHandle()->startSystemResize(edges)) return;
  }
  if (!manager_.captionRect(size()).contains(pos)) return QWidget::mousePressEvent(event);
  // The move starts once the mouse travels: a grab on press would eat the double click.
  pressed_ = true;
  dragging_ = false;
  dragStart_ = event->globalPosition().toPoint();
  windowStart_ = frameGeometry().topLeft();
}

void WindowBase::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPoint global = event->globalPosition().toPoint();
  if (!dragging_) {
    // Example: a move starts from press (100,100) with the window at (50,40). The mouse at
    // (130,110) moves the window to (80,50).
    if ((global - dragStart_).manhattanLength() < QApplication::startDragDistance()) return;
    if (windowHandle() && windowHandle()->startSystemMove()) {
      pressed_ = false;
      return;
    }
    if (compositorPlacesWindows()) {
      pressed_ = false;  // following the mouse would do nothing there
      return;
    }
    dragging_ = true;  // the window system cannot move it for us: follow the mouse ourselves
  }
  move(windowStart_ + (global - dragStart_));
}

void WindowBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

void WindowBase::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && manager_.captionRect(size()).contains(event->position().toPoint())) {
    // The press state is cleared so the held button after a double click does not start a drag.
    pressed_ = dragging_ = false;
    toggleMaximized();
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace zarvix::ui
