/*
 * Loads skin images once per path and hands out pixmaps rendered at the exact device size they are
 * drawn at. source() reads a file into a Source, which holds an SVG renderer or a decoded bitmap,
 * and records unreadable paths in missing_. pixmap() builds a device-sized image from that source
 * and keeps it in the cost-limited scaled_ cache, keyed by path, device size and ratio.
 * drawSkinImage() wraps pixmap() for a painter. Sources stay until clear(); only scaled pixmaps
 * are evicted by cost.
 */
#include "ui/image_cache.h"

#include "ui/ui_log.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace zarvix::ui {

namespace {
// Rendered pixmaps kept, in KiB: a few windows' worth of 150 % artwork.
constexpr int kCacheKiB = 48 * 1024;
}  // namespace

ImageCache& ImageCache::instance() {
  // Built on first use and never destroyed; the post routine only empties it while the application
  // object still exists.
  static ImageCache* cache = [] {
    auto* c = new ImageCache();
    // Pixmaps must go before the application object; a static destructor would run too late.
    qAddPostRoutine([] { ImageCache::instance().clear(); });
    return c;
  }();
  return *cache;
}

ImageCache::ImageCache() : scaled_(kCacheKiB) {}
ImageCache::~ImageCache() = default;

void ImageCache::clear() {
  scaled_.clear();
  sources_.clear();
  missing_.clear();
}

// Looks up a decoded source. A path that failed once returns null without reading or logging again
// until clear().
const ImageCache::Source* ImageCache::source(const QString& file) {
  auto it = sources_.constFind(file);
  if (it != sources_.constEnd()) return &it.value();
  if (missing_.contains(file)) return nullptr;

  Source src;
  // The kind is chosen by extension, ignoring case; an SVG the renderer rejects counts as missing.
  if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
    auto renderer = std::make_shared<QSvgRenderer>(file);
    if (renderer->isValid()) src.svg = std::move(renderer);
  } else {
    QImageReader reader(file);
    src.image = reader.read();
  }
  if (!src.svg && src.image.isNull()) {
    missing_.insert(file);
    uiLogOnce(QStringLiteral("image:") + file, QStringLiteral("image missing or unreadable: %1").arg(file));
    return nullptr;
  }
  return &sources_.insert(file, std::move(src)).value();
}

QSize ImageCache::naturalSize(const QString& file) {
  const Source* src = source(file);
  if (!src) return {};
  return src->svg ? src->svg->defaultSize() : src->image.size();
}

QPixmap ImageCache::pixmap(const QString& file, const QSize& logicalSize, qreal dpr) {
  if (file.isEmpty() || logicalSize.isEmpty()) return {};
  if (!(dpr > 0)) dpr = 1;
  // Rounded up so the pixmap covers the whole rect, e.g. 13 logical pixels at ratio 1.25 give
  // 16.25, so 17 device pixels.
  const QSize device(int(std::ceil(logicalSize.width() * dpr)), int(std::ceil(logicalSize.height() * dpr)));
  // The ratio is part of the key, so the same device size at two ratios is cached twice.
  const QString key = file + QStringLiteral("|%1x%2@%3").arg(device.width()).arg(device.height()).arg(dpr);
  if (QPixmap* hit = scaled_.object(key)) return *hit;

  const Source* src = source(file);
  if (!src) return {};
  QImage image;
  if (src->svg) {
    image = QImage(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    src->svg->render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
  } else if (src->image.size() == device) {
    image = src->image;
  } else {
    image = src->image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  image.setDevicePixelRatio(dpr);
  auto* pm = new QPixmap(QPixmap::fromImage(std::move(image)));
  // The cache owns pm after insert and may delete it when evicting, so the returned copy is taken
  // first.
  const QPixmap result = *pm;
  // Cost at 4 bytes per pixel, rounded up: 30x30 gives 3600 / 1024 = 3, plus 1 = 4 KiB. The cap
  // keeps one huge image from costing more than the whole cache.
  const qint64 kib = qint64(device.width()) * device.height() * 4 / 1024 + 1;
  scaled_.insert(key, pm, int(std::min<qint64>(kib, kCacheKiB)));
  return result;
}

void drawSkinImage(QPainter& painter, const QString& file, const QRect& rect) {
  if (file.isEmpty() || rect.isEmpty()) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pm = ImageCache::instance().pixmap(file, rect.size(), dpr);
  if (!pm.isNull()) painter.drawPixmap(rect, pm);
}

}  // namespace zarvix::ui
