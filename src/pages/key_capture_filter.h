#pragma once

// Key capture for the key assignment page: while the capture field has the focus, every
// key press (Tab, Super and Print included) is taken from the field and handed over as a
// row of the key capture table instead of being typed or moving the focus.

#include <QObject>

#include <functional>

class QKeyEvent;

namespace zarvix::pages {

class KeyCaptureFilter : public QObject {
  Q_OBJECT
 public:
  // `captured` gets the capture row of each recognised press; unknown keys are swallowed
  // and ignored. `focusChanged` hears the field gain and lose the focus.
  KeyCaptureFilter(std::function<void(int captureRow)> captured, std::function<void(bool focused)> focusChanged,
                   QObject* parent = nullptr);

  // Captures only while active (the owner activates it while the field has the focus).
  void setActive(bool active) { active_ = active; }
  bool isActive() const { return active_; }

  // The capture row of a key event; -1 when the key is not in the table.
  static int captureRowOf(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(int)> captured_;
  std::function<void(bool)> focusChanged_;
  bool active_ = false;
};

}  // namespace zarvix::pages
