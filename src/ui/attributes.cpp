/*
 * Parses skin attribute strings into bools, integers, colours, margins and sizes, each returning
 * nullopt instead of a default when the text does not fit. The comma-separated forms share one
 * helper that demands an exact part count. The length functions clamp values into a bounded range,
 * so later layout arithmetic stays small.
 */
#include "ui/attributes.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace zarvix::ui::attr {

namespace {

// Splits on commas and requires exactly `count` parts, each trimmed and a whole integer; "1, 2"
// with count 2 fills out with 1 and 2, while "1,2,3" fails before any conversion.
bool parseInts(const QString& value, int* out, int count) {
  const QList<QStringView> parts = QStringView(value).split(u',');
  if (parts.size() != count) return false;
  for (int i = 0; i < count; ++i) {
    bool ok = false;
    out[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<bool> parseBool(const QString& value) {
  const QString v = value.trimmed();
  // Only these four spellings are accepted, the words without regard to case; "yes" or "" gives
  // nullopt.
  if (v.compare(u"true", Qt::CaseInsensitive) == 0 || v == u"1") return true;
  if (v.compare(u"false", Qt::CaseInsensitive) == 0 || v == u"0") return false;
  return std::nullopt;
}

std::optional<int> parseInt(const QString& value) {
  bool ok = false;
  const int v = value.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

std::optional<QColor> parseColor(const QString& value) {
  const QString v = value.trimmed();
  // Only the hash form is read, so colour names such as "red" fail.
  if (!v.startsWith(u'#')) return std::nullopt;
  const QStringView hex = QStringView(v).mid(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  bool ok = false;
  const uint rgb = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Six digits get an opaque alpha byte in front, so "#FF0000" becomes 0xFFFF0000; eight digits
  // are taken as AARRGGBB as written, so "#80FF0000" is half-transparent red.
  QColor color = QColor::fromRgba(hex.size() == 6 ? (0xFF000000u | rgb) : rgb);
  return color;
}

std::optional<QMargins> parseMargins(const QString& value) {
  int v[4];
  if (!parseInts(value, v, 4)) return std::nullopt;
  return QMargins(v[0], v[1], v[2], v[3]);
}

std::optional<QSize> parseSize(const QString& value) {
  int v[2];
  if (!parseInts(value, v, 2)) return std::nullopt;
  return QSize(v[0], v[1]);
}

// Negative lengths become 0 and oversized ones become max: skinLength(-5) is 0, and
// skinLength(250000) is kMaxSkinLength.
int skinLength(int value, int max) { return std::clamp(value, 0, max); }

QSize skinLengths(const QSize& size, int max) { return {skinLength(size.width(), max), skinLength(size.height(), max)}; }

QMargins skinMargins(const QMargins& m) {
  // Margins may be negative, so each side is bounded on both sides instead of clamped at zero.
  auto c = [](int v) { return std::clamp(v, -kMaxSkinLength, kMaxSkinLength); };
  return {c(m.left()), c(m.top()), c(m.right()), c(m.bottom())};
}

std::optional<int> parseLength(const QString& value, int max) {
  bool ok = false;
  // Read as 64-bit, so a value past the int range such as "3000000000" still parses and is clamped
  // to max instead of failing.
  const qlonglong v = value.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return int(std::clamp<qlonglong>(v, 0, max));
}

std::optional<QSize> parseLengths(const QString& value, int max) {
  const QList<QStringView> parts = QStringView(value).split(u',');
  if (parts.size() != 2) return std::nullopt;
  std::optional<int> v[2];
  for (int i = 0; i < 2; ++i)
    if (!(v[i] = parseLength(parts[i].toString(), max))) return std::nullopt;
  return QSize(*v[0], *v[1]);
}

std::optional<QString> textKey(const QString& value) {
  // The size check rejects "%[]", so a key has at least one character; "%[title]" has size 8 and
  // mid(2, 5) yields "title".
  if (value.size() < 4 || !value.startsWith(u"%[") || !value.endsWith(u']')) return std::nullopt;
  return value.mid(2, value.size() - 3);
}

}  // namespace zarvix::ui::attr
