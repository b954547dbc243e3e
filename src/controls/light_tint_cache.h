#pragma once

// Light masks tinted with a light colour, shared by every key button. An animated
// preview cycles many keys through the same few colours, so a tint is made once and
// drawn from here afterwards. Entries are keyed by the mask pixmap's identity: a mask
// rendered again (another size, ratio or skin) is a new pixmap, so an old tint is never
// taken for it; old entries age out of the bounded cache.

#include <QCache>
#include <QColor>
#include <QPixmap>

#include <utility>

namespace zarvix::controls {

class LightTintCache {
 public:
  static LightTintCache& instance();

  // The mask's coverage in `colour`, scaled by the colour's alpha (what tint() makes).
  QPixmap tinted(const QPixmap& mask, const QColor& colour);
  // Made afresh, nothing kept.
  static QPixmap tint(const QPixmap& mask, const QColor& colour);

  int count() const { return int(cache_.count()); }
  void clear() { cache_.clear(); }

 private:
  LightTintCache();
  QCache<std::pair<qint64, QRgb>, QPixmap> cache_;
};

}  // namespace zarvix::controls
