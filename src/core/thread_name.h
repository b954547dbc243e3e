#pragma once

// Names the calling thread, so per-thread figures (top -H, /proc/PID/task/*/comm, perf,
// gdb) say which of the program's threads they are. Linux keeps 15 characters.

#include <pthread.h>

#include <string>

namespace zarvix::core {

inline void nameThisThread(const char* name) {
  if (!name || !*name) return;
  std::string shortName(name);
  if (shortName.size() > 15) shortName.resize(15);
  pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace zarvix::core
