/*
 * An event filter on the key capture field. FocusIn and FocusOut are always reported to
 * focusChanged_ and then passed on. While active_ is set, all key events are swallowed, and each
 * new press is turned into a capture-table row by findCaptureRow() and handed to captured_. Both
 * callbacks run inside core::runGuarded.
 */
#include "pages/key_capture_filter.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"
#include "keyboard/key_capture_table.h"

#include <QEvent>
#include <QKeyEvent>

#include <exception>

namespace zarvix::pages {

KeyCaptureFilter::KeyCaptureFilter(std::function<void(int)> captured, std::function<void(bool)> focusChanged,
                                   QObject* parent)
    : QObject(parent), captured_(std::move(captured)), focusChanged_(std::move(focusChanged)) {}

// Includes the native virtual key, the scan code and the keypad flag, so keys that share a Qt key
// code, such as keypad digits, can map to different rows.
int KeyCaptureFilter::captureRowOf(const QKeyEvent& event) {
  keyboard::PressedKey key;
  key.qtKey = event.key();
  key.nativeVirtualKey = event.nativeVirtualKey();
  key.nativeScanCode = event.nativeScanCode();
  key.keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  return keyboard::findCaptureRow(key);
}

bool KeyCaptureFilter::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && focusChanged_) {
    const bool focused = event->type() == QEvent::FocusIn;
    core::runGuarded("key capture focus", [&] { focusChanged_(focused); });
    // Passed on rather than consumed, so the field's own focus handling still runs.
    return QObject::eventFilter(watched, event);
  }
  if (!active_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Without this a window shortcut would eat the key before the field sees it.
      event->accept();
      return true;
    // Releases are consumed too, so the field never receives half of a key stroke.
    case QEvent::KeyRelease:
      return true;
    case QEvent::KeyPress: {
      const auto& press = static_cast<const QKeyEvent&>(*event);
      // Holding a key down captures it only once.
      if (press.isAutoRepeat()) return true;
      const int row = captureRowOf(press);
      // A key with no row is swallowed as well: it is neither captured nor typed into the field.
      if (row < 0 || !captured_) return true;
      core::runGuarded("key capture", [&] { captured_(row); });
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace zarvix::pages
