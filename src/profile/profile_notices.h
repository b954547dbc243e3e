#pragma once

// What happened to a profile document that the user has to hear about: the profile
// layer collects these, the window shows them on its own thread. Thread-safe.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zarvix::profile {

struct ProfileNotice {
  enum class Kind {
    Repaired,    // damaged: kept as `keptAs`, written anew from the defaults
    Unreadable,  // cannot be read: left as it is, the defaults stand in, saves are refused
    NotSaved,    // a save did not reach the file
  };
  Kind kind = Kind::NotSaved;
  std::string path;         // the profile document
  std::string profileName;  // Repaired: the name the document keeps
  std::string keptAs;       // Repaired: the copy of the damaged file
  std::string reason;       // for the debug log
  bool operator==(const ProfileNotice&) const = default;
};

class ProfileNotices {
 public:
  ProfileNotices() = default;
  // A copy starts empty and tells nobody: notices belong to the object that caused them.
  ProfileNotices(const ProfileNotices&) {}
  ProfileNotices& operator=(const ProfileNotices&) { return *this; }

  // Adds `notice` unless one of its kind for its file waits already. The listener is called (on the
  // caller's thread) when the first notice after a take() arrives, so one batch of
  // failures gives one call.
  void post(ProfileNotice notice);
  std::vector<ProfileNotice> take();
  void setListener(std::function<void()> listener);

 private:
  mutable std::mutex lock_;
  std::vector<ProfileNotice> waiting_;
  std::function<void()> listener_;
};

}  // namespace zarvix::profile
