// The light tint: byte for byte what a painter's fill of the mask makes, for every level
// of coverage and light alpha, at any size and ratio, also when written over an old tint.

#include "controls/light_tint.h"
#include "controls_test_support.h"
#include "ui/image_cache.h"

#include <QDir>
#include <QPainter>

namespace zarvix::controls {
namespace {

QString softMask() { return QDir(test::fixtureSkinDir()).filePath(QStringLiteral("key/soft_mask.svg")); }

QImage premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The tint as a painter makes it: the mask's coverage filled with the colour.
QImage paintedTint(const QImage& mask, const QColor& colour) {
  QImage image = premultiplied(mask);
  image.setDevicePixelRatio(1);
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), colour);
  p.end();
  image.setDevicePixelRatio(mask.devicePixelRatio());
  return image;
}

QImage tinted(const QImage& mask, const QColor& colour) {
  QImage out;
  tintLightMask(mask, colour, out);
  return out;
}

// Every level of coverage, one per column; the mask's own colour must never show.
QImage everyCoverage(QImage::Format format) {
  QImage image(256, 2, QImage::Format_ARGB32);
  for (int a = 0; a < 256; ++a) {
    image.setPixel(a, 0, qRgba(255, 255, 255, a));
    image.setPixel(a, 1, qRgba(10, 200, 90, a));
  }
  return image.convertToFormat(format);
}

TEST(LightTint, IsWhatAPainterMakesAtEveryCoverageAndAlpha) {
  // A skin's PNG mask may come straight or premultiplied.
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
    const QImage mask = everyCoverage(format);
    for (const QRgb rgb : {qRgb(255, 255, 255), qRgb(0, 128, 255), qRgb(0x12, 0x34, 0x56), qRgb(255, 0, 0)}) {
      for (int alpha = 0; alpha < 256; ++alpha) {
        QColor c = QColor::fromRgb(rgb);
        c.setAlpha(alpha);
        SCOPED_TRACE(testing::Message() << "format " << format << " " << c.name(QColor::HexArgb).toStdString());
        ASSERT_EQ(tinted(mask, c), paintedTint(mask, c));
      }
    }
  }
}

TEST(LightTint, KeepsTheSizeAndRatioOfTheRenderedMask) {
  struct Shape {
    QSize size;
    qreal dpr;
  };
  const Shape shapes[] = {{{40, 30}, 1.0}, {{57, 23}, 1.0}, {{40, 30}, 1.5}, {{21, 40}, 2.0}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.size.width() << "x" << s.size.height() << "@" << s.dpr);
    const QImage mask = ui::ImageCache::instance().pixmap(softMask(), s.size, s.dpr).toImage();
    ASSERT_FALSE(mask.isNull());
    const QImage out = tinted(mask, QColor(0x12, 0x34, 0x56, 0x78));
    EXPECT_EQ(out.size(), mask.size());
    EXPECT_EQ(out.devicePixelRatio(), s.dpr);
    EXPECT_EQ(out, paintedTint(mask, QColor(0x12, 0x34, 0x56, 0x78)));
  }
}

TEST(LightTint, WritingOverAnOldTintLeavesNothingOfItAndSparesItsOtherHolders) {
  const QImage mask = ui::ImageCache::instance().pixmap(softMask(), {40, 30}, 1.0).toImage();
  const QImage small = ui::ImageCache::instance().pixmap(softMask(), {20, 15}, 2.0).toImage();
  QImage out;
  tintLightMask(mask, QColor(255, 0, 0), out);
  const QImage held = out;  // e.g. a paint still holding the last frame
  const QImage red = held.copy();
  tintLightMask(mask, QColor(0, 0, 255, 254), out);
  EXPECT_EQ(out, paintedTint(mask, QColor(0, 0, 255, 254)));
  EXPECT_EQ(held, red);
  tintLightMask(small, QColor(0, 255, 0), out);  // same pixels, another ratio
  EXPECT_EQ(out.devicePixelRatio(), 2.0);
  EXPECT_EQ(out, paintedTint(small, QColor(0, 255, 0)));
  tintLightMask(QImage(), QColor(0, 255, 0), out);
  EXPECT_TRUE(out.isNull());
}

}  // namespace
}  // namespace zarvix::controls
