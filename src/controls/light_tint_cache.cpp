#include "controls/light_tint_cache.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace zarvix::controls {

namespace {
// In KiB: a full keyboard's sizes in a few hundred colours at 100 %, fewer at 200 %.
constexpr int kCacheKiB = 6 * 1024;
}  // namespace

LightTintCache& LightTintCache::instance() {
  static LightTintCache* cache = [] {
    auto* c = new LightTintCache();
    // Pixmaps must go before the application object.
    qAddPostRoutine([] { LightTintCache::instance().clear(); });
    return c;
  }();
  return *cache;
}

LightTintCache::LightTintCache() : cache_(kCacheKiB) {}

QPixmap LightTintCache::tinted(const QPixmap& mask, const QColor& colour) {
  if (mask.isNull()) return {};
  const std::pair<qint64, QRgb> key{mask.cacheKey(), colour.rgba()};
  if (const QPixmap* hit = cache_.object(key)) return *hit;
  QPixmap made = tint(mask, colour);
  const qsizetype kib = std::max<qsizetype>(1, qsizetype(made.width()) * made.height() * 4 / 1024);
  cache_.insert(key, new QPixmap(made), kib);
  return made;
}

QPixmap LightTintCache::tint(const QPixmap& mask, const QColor& colour) {
  if (mask.isNull()) return {};
  QImage image = mask.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);  // paint in device pixels
  {
    QPainter p(&image);
    // Keeps the mask's coverage, takes the light's colour: result = colour x mask alpha.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
  }
  image.setDevicePixelRatio(mask.devicePixelRatio());
  return QPixmap::fromImage(std::move(image));
}

}  // namespace zarvix::controls
