#pragma once

// Parsing of skin attribute values. Every parser reports failure instead of guessing,
// so a typo in a skin shows up in the debug log rather than as a silent zero.

#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>

#include <optional>

namespace zarvix::ui::attr {

std::optional<bool> parseBool(const QString& value);           // true/false (also 1/0)
std::optional<int> parseInt(const QString& value);
std::optional<QColor> parseColor(const QString& value);        // #AARRGGBB or #RRGGBB
std::optional<QMargins> parseMargins(const QString& value);    // "l,t,r,b"
std::optional<QSize> parseSize(const QString& value);          // "w,h"

// "%[key]" -> key; anything else -> nullopt.
std::optional<QString> textKey(const QString& value);

}  // namespace zarvix::ui::attr
