#pragma once

// Runs `step` once the next modal window of class `T` is up (from the event loop the
// modal window runs), so a test can look at it and close it as a user would.

#include "ui/window_base.h"

#include <QApplication>
#include <QTimer>

#include <functional>

namespace zarvix::testing {

template <class T>
void whenShown(std::function<void(T&)> step, int attemptsLeft = 200) {
  QTimer::singleShot(5, [step = std::move(step), attemptsLeft]() mutable {
    for (ui::WindowBase* window : ui::WindowBase::windows()) {
      if (auto* found = qobject_cast<T*>(window); found && found->isVisible()) {
        step(*found);
        return;
      }
    }
    if (attemptsLeft > 0) whenShown<T>(std::move(step), attemptsLeft - 1);
  });
}

}  // namespace zarvix::testing
