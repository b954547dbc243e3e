#pragma once

// The result of work handed to another thread, delivered once to a callback on the thread
// of a context object (the UI thread for a device object). Work that is thrown away unrun
// (its thread stopped first) still answers: with what `dropped` gives at that moment, so a
// page waiting for a result never waits for ever.
//
// Hold it in a shared_ptr inside the work: the last copy of the work going away unrun is
// what tells. `dropped` runs on the thread that throws the work away.

#include "core/guarded_call.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <utility>

namespace zarvix::device {

template <class Result>
class QueuedResult {
 public:
  QueuedResult(QObject* context, std::function<void(Result)> deliver, std::function<Result()> dropped)
      : context_(context), deliver_(std::move(deliver)), dropped_(std::move(dropped)) {}
  ~QueuedResult() {
    if (!delivered_.exchange(true)) post(dropped_ ? dropped_() : Result{});
  }
  QueuedResult(const QueuedResult&) = delete;
  QueuedResult& operator=(const QueuedResult&) = delete;

  void deliver(Result result) {
    if (!delivered_.exchange(true)) post(std::move(result));
  }

 private:
  void post(Result result) {
    if (!deliver_ || !context_) return;
    // The context's queued calls are dropped with it: nothing runs for a device that is gone.
    QMetaObject::invokeMethod(
        context_,
        [deliver = std::move(deliver_), result = std::move(result)] {
          core::runGuarded("queued result", [&] { deliver(result); });
        },
        Qt::QueuedConnection);
  }

  QObject* const context_;
  std::function<void(Result)> deliver_;
  std::function<Result()> dropped_;
  std::atomic<bool> delivered_{false};
};

}  // namespace zarvix::device
