#pragma once

// The test program's application times how long the UI thread spends handling each
// event (nested events count once, with the event that contains them). The longest
// such time is how long the window was frozen.

#include <chrono>

namespace zarvix::testing {

std::chrono::steady_clock::duration longestEventHandling();
void resetEventHandling();

}  // namespace zarvix::testing
