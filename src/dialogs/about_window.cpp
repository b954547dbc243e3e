/*
 * Keeps at most one about window alive and reachable through current(). Open() builds the window
 * from its skin, records it in a function-local static guarded pointer, centres it and shows it
 * modally. The pointer is set before showModal(), so current() can find the window while it is on
 * screen. While it is open, notify() handles title-bar clicks, and changeEvent() keeps the
 * maximise/restore buttons and the version label up to date. onFinalMessage() clears the record
 * and schedules deletion.
 */
#include "dialogs/about_window.h"

#include "core/debug_log.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

#include <QEvent>

#include <exception>

namespace zarvix::dialogs {

namespace {
// A QPointer turns null when its window is destroyed, so a window that went away by any route does
// not block the next Open().
QPointer<CAboutWnd>& openWindow() {
  static QPointer<CAboutWnd> window;
  return window;
}
}  // namespace

CAboutWnd::CAboutWnd(QString version) : version_(std::move(version)) {}

CAboutWnd* CAboutWnd::current() { return openWindow().data(); }

bool CAboutWnd::Open(QWidget* parent, const QString& version) {
  // A second call while a window is open returns false without building another one.
  if (openWindow()) return false;
  try {
    QPointer<CAboutWnd> window = new CAboutWnd(version);
    window->setWindowFlag(Qt::Tool);
    if (!window->create(parent, QStringLiteral("  "), kAboutWidth, kAboutHeight)) {
      ZARVIX_DEBUG_LOG("about window: " + window->lastError().toStdString());
      // The window was never recorded, so it can be deleted directly here.
      delete window.data();
      return false;
    }
    // This is recorded before showModal(), which only returns once the window is closed, so
    // current() sees the window during its whole modal run.
    openWindow() = window;
    window->centerWindow();
    window->showModal();
    return true;
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("about window failed: ") + e.what());
    return false;
  }
}

void CAboutWnd::initWindow() { refreshVersionText(); }

void CAboutWnd::refreshVersionText() {
  if (auto* label = findControl(QStringLiteral("software_ver_label")))
    label->setText(ui::ResourceManager::instance().text(QStringLiteral("software_rev_text")) + version_);
}

void CAboutWnd::notify(ui::Notification& notification) {
  // Only click notifications that have a sender are handled; control names are compared without
  // regard to case.
  if (notification.type != QLatin1String(ui::notify_type::kClick) || !notification.sender) return;
  const QString name = notification.sender->name();
  const auto is = [&](const char* wanted) { return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0; };
  if (is("closebtn")) {
    close(0);
  } else if (is("minbtn")) {
    showMinimized();
  } else if (is("maxbtn") || is("restorebtn")) {
    toggleMaximized();
  }
}

void CAboutWnd::changeEvent(QEvent* event) {
  // The base class handles the event first, so the window state and language are already current
  // when the controls are updated.
  ui::WindowBase::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) syncMaximiseButtons();
  if (event->type() == QEvent::LanguageChange) refreshVersionText();
}

void CAboutWnd::syncMaximiseButtons() {
  const bool maximised = isMaximized();
  if (auto* max = findControl(QStringLiteral("maxbtn"))) max->setVisible(!maximised);
  if (auto* restore = findControl(QStringLiteral("restorebtn"))) restore->setVisible(maximised);
}

void CAboutWnd::onFinalMessage() {
  // The record is cleared only if it still points at this window, so a different registered window
  // is left alone.
  if (openWindow() == this) openWindow() = nullptr;
  deleteLater();
}

}  // namespace zarvix::dialogs
