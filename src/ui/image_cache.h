#pragma once

// Skin images (SVG and PNG) rendered at the size they are drawn, for the device
// pixel ratio of the target. SVGs are rendered, never scaled from a bitmap.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;
class QRect;
class QSvgRenderer;

namespace zarvix::ui {

class ImageCache {
 public:
  static ImageCache& instance();

  // `file` is an absolute path. `logicalSize` is in logical pixels; the result has
  // logicalSize * dpr device pixels and carries that ratio. Null when the file is
  // missing or unreadable (logged once per file).
  QPixmap pixmap(const QString& file, const QSize& logicalSize, qreal dpr);
  // The file's own size in logical pixels at ratio 1; invalid when unreadable.
  QSize naturalSize(const QString& file);

  // Drops everything, also the memory of missing files (they are looked for again).
  void clear();

 private:
  ImageCache();
  ~ImageCache();
  struct Source {
    std::shared_ptr<QSvgRenderer> svg;
    QImage image;
  };
  const Source* source(const QString& file);

  QHash<QString, Source> sources_;
  QSet<QString> missing_;
  QCache<QString, QPixmap> scaled_;
};

// Draws a skin image (absolute path) stretched over `rect`; draws nothing for a missing one.
void drawSkinImage(QPainter& painter, const QString& file, const QRect& rect);

}  // namespace zarvix::ui
