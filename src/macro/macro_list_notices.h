#pragma once

// The user hears once about each version of an unusable macro list, however many devices
// of the kind read it and however often profiles are switched.

#include "macro/macro_store.h"

namespace zarvix::macro {

// True the first time it is asked about this version of the store's list file while the
// list is unusable; false for a usable list and for every later call. Thread-safe.
bool firstNoticeOfUnusableList(const MacroStore& store);

}  // namespace zarvix::macro
