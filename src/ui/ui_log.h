#pragma once

// Debug-log helpers of the UI toolkit: QString lines, and lines that are worth
// writing only once per process (unknown tags, unknown attributes, missing images).

#include <QString>

namespace zarvix::ui {

void uiLog(const QString& line);

// Writes `line` the first time `key` is seen while someone listens to the debug log.
void uiLogOnce(const QString& key, const QString& line);
// Forgets what uiLogOnce wrote: another skin folder brings its own mistakes to report.
void forgetUiLogOnce();

}  // namespace zarvix::ui
