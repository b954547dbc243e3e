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

// Skin lengths beyond any screen are typos; bounded, the layout's sums stay within an int.
inline constexpr int kMaxSkinLength = 100000;
// Fonts, icons and thumbs are drawn into pictures of their size: a tighter bound.
inline constexpr int kMaxSkinGlyphSize = 1024;

int skinLength(int value, int max = kMaxSkinLength);  // clamped to 0..max
QSize skinLengths(const QSize& size, int max = kMaxSkinLength);
QMargins skinMargins(const QMargins& margins);  // each side within -kMaxSkinLength..kMaxSkinLength

// An integer clamped to 0..max (also one beyond the int range); none when it is no integer.
std::optional<int> parseLength(const QString& value, int max = kMaxSkinLength);
// "w,h", both clamped to 0..max.
std::optional<QSize> parseLengths(const QString& value, int max = kMaxSkinLength);

// "%[key]" -> key; anything else -> nullopt.
std::optional<QString> textKey(const QString& value);

}  // namespace zarvix::ui::attr
