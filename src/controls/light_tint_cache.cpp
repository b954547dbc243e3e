#include "controls/light_tint_cache.h"

#include <QCoreApplication>
#include <QImage>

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
  // The mask's coverage in the light colour: each pixel is the premultiplied colour times
  // the mask's alpha, rounded as the raster engine's SourceIn fill rounds, without a
  // painter (whose set-up and threaded fill cost more than the pixels on a key's size).
  const QImage source = mask.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
  const quint64 spread = [](QRgb c) {
    return (quint64(c) | (quint64(c) << 24)) & 0x00ff00ff00ff00ffull;
  }(qPremultiply(colour.rgba()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      quint64 t = spread * qAlpha(in[x]);
      t = ((t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8) & 0x00ff00ff00ff00ffull;
      out[x] = QRgb(t | (t >> 24));
    }
  }
  image.setDevicePixelRatio(mask.devicePixelRatio());
  return QPixmap::fromImage(std::move(image));
}

}  // namespace zarvix::controls
