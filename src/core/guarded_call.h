#pragma once

// Runs a handler called straight from an event loop (a Qt signal, event or socket) or
// a job on a worker thread so that no exception leaves it: a failure is written to the
// debug log and the program goes on.

#include "core/debug_log.h"

#include <exception>
#include <string>
#include <utility>

namespace zarvix::core {

template <class F>
void runGuarded(const char* what, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string(what) + " failed: " + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG(std::string(what) + " failed");
  }
}

}  // namespace zarvix::core
