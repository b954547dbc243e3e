// Shared light tints: a tint drawn from the cache is the one made afresh, byte for byte,
// and a new colour, size or ratio never gets an old one.

#include "controls/light_tint_cache.h"
#include "controls_test_support.h"
#include "ui/image_cache.h"

#include <QDir>
#include <QPainter>

namespace zarvix::controls {
namespace {

QString softMask() { return QDir(test::fixtureSkinDir()).filePath(QStringLiteral("key/soft_mask.svg")); }

QImage bytes(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The tint as a painter makes it: the mask's coverage filled with the colour.
QImage paintedTint(const QPixmap& mask, const QColor& colour) {
  QImage image = bytes(mask);
  image.setDevicePixelRatio(1);
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), colour);
  p.end();
  image.setDevicePixelRatio(mask.devicePixelRatio());
  return image;
}

// A mask with every level of coverage, one per column.
QPixmap everyCoverage() {
  QImage image(256, 2, QImage::Format_ARGB32_Premultiplied);
  for (int a = 0; a < 256; ++a) {
    image.setPixel(a, 0, qPremultiply(qRgba(255, 255, 255, a)));
    image.setPixel(a, 1, qPremultiply(qRgba(10, 200, 90, a)));  // the mask's own colour never shows
  }
  return QPixmap::fromImage(image);
}

class LightTintCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { LightTintCache::instance().clear(); }
  void TearDown() override { LightTintCache::instance().clear(); }
};

TEST_F(LightTintCacheTest, CachedTintIsTheFreshTintForEveryColourSizeAndRatio) {
  struct Shape {
    QSize size;
    qreal dpr;
  };
  const Shape shapes[] = {{{40, 30}, 1.0}, {{57, 23}, 1.0}, {{40, 30}, 1.5}, {{21, 40}, 2.0}};
  const QColor colours[] = {QColor(255, 0, 0, 255), QColor(0, 128, 255, 255), QColor(0, 128, 255, 1),
                            QColor(0, 128, 255, 127), QColor(0x12, 0x34, 0x56, 0x78), QColor(255, 255, 255, 0),
                            QColor(0, 0, 0, 200)};
  for (const Shape& s : shapes) {
    const QPixmap mask = ui::ImageCache::instance().pixmap(softMask(), s.size, s.dpr);
    ASSERT_FALSE(mask.isNull());
    for (int round = 0; round < 2; ++round) {  // the first round fills the cache, the second reads it
      for (const QColor& c : colours) {
        SCOPED_TRACE(testing::Message() << s.size.width() << "x" << s.size.height() << "@" << s.dpr << " "
                                        << c.name(QColor::HexArgb).toStdString() << " round " << round);
        const QPixmap cached = LightTintCache::instance().tinted(mask, c);
        const QPixmap fresh = LightTintCache::tint(mask, c);
        EXPECT_EQ(cached.devicePixelRatio(), s.dpr);
        EXPECT_EQ(cached.size(), mask.size());
        EXPECT_EQ(bytes(cached), bytes(fresh));
        EXPECT_EQ(bytes(fresh), paintedTint(mask, c));
      }
    }
  }
}

TEST_F(LightTintCacheTest, TintIsWhatAPainterMakesAtEveryCoverageAndAlpha) {
  const QPixmap mask = everyCoverage();
  for (const QRgb rgb : {qRgb(255, 255, 255), qRgb(0, 128, 255), qRgb(0x12, 0x34, 0x56), qRgb(255, 0, 0)}) {
    for (int alpha = 0; alpha < 256; ++alpha) {
      QColor c = QColor::fromRgb(rgb);
      c.setAlpha(alpha);
      SCOPED_TRACE(c.name(QColor::HexArgb).toStdString());
      ASSERT_EQ(bytes(LightTintCache::tint(mask, c)), paintedTint(mask, c));
    }
  }
}

TEST_F(LightTintCacheTest, AnotherColourOrMaskGetsItsOwnTint) {
  LightTintCache& cache = LightTintCache::instance();
  const QPixmap small = ui::ImageCache::instance().pixmap(softMask(), {40, 30}, 1.0);
  const QPixmap large = ui::ImageCache::instance().pixmap(softMask(), {40, 30}, 2.0);
  const QImage blue = bytes(cache.tinted(small, QColor(0, 0, 255)));
  // Differs from blue in the alpha alone: still its own entry.
  const QImage faint = bytes(cache.tinted(small, QColor(0, 0, 255, 254)));
  const QImage red = bytes(cache.tinted(small, QColor(255, 0, 0)));
  const QImage blueLarge = bytes(cache.tinted(large, QColor(0, 0, 255)));
  EXPECT_NE(faint, blue);
  EXPECT_NE(red, blue);
  EXPECT_EQ(blueLarge.size(), 2 * blue.size());
  EXPECT_EQ(bytes(cache.tinted(small, QColor(0, 0, 255))), blue);
  EXPECT_EQ(cache.count(), 4);
  // A null mask has no tint, and nothing is kept for it.
  EXPECT_TRUE(cache.tinted(QPixmap(), QColor(0, 0, 255)).isNull());
  EXPECT_EQ(cache.count(), 4);
}

TEST_F(LightTintCacheTest, StaysBoundedThroughEveryAlphaOfManyColours) {
  const QPixmap mask = ui::ImageCache::instance().pixmap(softMask(), {80, 60}, 2.0);  // 150 KiB a tint
  for (int hue = 0; hue < 360; hue += 30)
    for (int alpha = 0; alpha < 256; ++alpha)
      LightTintCache::instance().tinted(mask, QColor::fromHsv(hue, 255, 255, alpha));
  EXPECT_GT(LightTintCache::instance().count(), 0);
  EXPECT_LT(LightTintCache::instance().count(), 100);
}

}  // namespace
}  // namespace zarvix::controls
