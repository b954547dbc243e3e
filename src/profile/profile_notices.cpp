/*
 * Queues notices from any thread, dropping one whose kind and path already wait, and wakes the
 * listener only when the queue goes from empty to one notice, so one call covers a whole batch
 * until take() empties it.
 */
#include "profile/profile_notices.h"

#include <algorithm>
#include <utility>

namespace zarvix::profile {

void ProfileNotices::post(ProfileNotice notice) {
  std::function<void()> listener;
  {
    std::lock_guard guard(lock_);
    const bool waiting = std::any_of(waiting_.begin(), waiting_.end(), [&](const ProfileNotice& other) {
      return other.kind == notice.kind && other.path == notice.path;
    });
    if (waiting) return;
    waiting_.push_back(std::move(notice));
    if (waiting_.size() == 1) listener = listener_;
  }
  // Outside the lock: the listener may take the notices at once.
  if (listener) listener();
}

std::vector<ProfileNotice> ProfileNotices::take() {
  std::lock_guard guard(lock_);
  return std::exchange(waiting_, {});
}

void ProfileNotices::setListener(std::function<void()> listener) {
  std::lock_guard guard(lock_);
  listener_ = std::move(listener);
}

}  // namespace zarvix::profile
