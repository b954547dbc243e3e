/*
 * Exercises the shared ImageCache and the way controls draw images from it. SetUp points resources
 * at the fixture skin and empties the singleton cache. Each test then asks for pixmaps at a
 * logical size and device pixel ratio, and checks the device size, the ratio, the colours on
 * either side of an edge and whether the cache key is reused. Missing or malformed files give a
 * null pixmap and one log entry, and a label still paints its background colour. The last test
 * builds a window through PaintManager at 192 dpi to show that control images follow the scale.
 */
#include "ui/image_cache.h"

#include "ui/container.h"
#include "ui/label.h"
#include "ui_test_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace zarvix::ui {
namespace {

using test::LogCapture;

// Joins the fixture skin folder, its image subfolder and the given file name.
QString fixtureImage(const char* name) { return test::fixtureSkinDir() + QStringLiteral("/image/") + QLatin1String(name); }

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useFixtureSkin();
    // Emptying the singleton keeps pixmaps and missing-file reports from earlier tests out of this
    // one, which the cache-key comparisons and the once-only log count depend on.
    ImageCache::instance().clear();
  }
};

TEST_F(ImageTest, SvgIsRenderedAtTheDevicePixelsItCovers) {
  // Left half red, right half blue. Rendered for the device the edge falls exactly
  // between two pixels; a bitmap scaled up would blur it.
  struct Case {
    QSize logical;
    qreal dpr;
  };
  // For {40,20} at 1.5 the device size is 60x30 and mid is 30, so device pixel 29 must be red and
  // pixel 30 blue.
  for (const Case& c : {Case{{20, 10}, 2.0}, Case{{30, 15}, 1.0}, Case{{40, 20}, 1.5}}) {
    const QPixmap pm = ImageCache::instance().pixmap(fixtureImage("halves.svg"), c.logical, c.dpr);
    ASSERT_FALSE(pm.isNull());
    const QSize device = pm.size();
    // The device size is the logical size times the ratio, rounded by toSize; for example 30x15 at
    // 1.0 stays 30x15.
    EXPECT_EQ(device, (QSizeF(c.logical) * c.dpr).toSize());
    EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), c.dpr);
    const QImage image = pm.toImage();
    const int mid = device.width() / 2;
    EXPECT_EQ(image.pixelColor(mid - 1, device.height() / 2), QColor(255, 0, 0)) << c.logical.width();
    EXPECT_EQ(image.pixelColor(mid, device.height() / 2), QColor(0, 0, 255)) << c.logical.width();
  }
}

TEST_F(ImageTest, PngIsScaledToTheRequestedSizeAndCached) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage src(4, 4, QImage::Format_ARGB32);
  src.fill(QColor(0, 200, 0));
  const QString file = dir.filePath(QStringLiteral("tile.png"));
  ASSERT_TRUE(src.save(file));

  // 8x6 logical at ratio 2 asks for 16x12 device pixels from a 4x4 source, and pixel (8,6) lies
  // inside the uniformly green area.
  const QPixmap first = ImageCache::instance().pixmap(file, QSize(8, 6), 2.0);
  EXPECT_EQ(first.size(), QSize(16, 12));
  EXPECT_EQ(first.toImage().pixelColor(8, 6), QColor(0, 200, 0));
  // naturalSize reports the file's own pixel size, not the size that was requested.
  EXPECT_EQ(ImageCache::instance().naturalSize(file), QSize(4, 4));
  // The same file, size and ratio come back as the same cached pixmap, while a different ratio
  // produces a separate entry.
  EXPECT_EQ(ImageCache::instance().pixmap(file, QSize(8, 6), 2.0).cacheKey(), first.cacheKey());
  EXPECT_NE(ImageCache::instance().pixmap(file, QSize(8, 6), 1.0).cacheKey(), first.cacheKey());
}

TEST_F(ImageTest, MissingImageDrawsNothingAndIsReportedOnce) {
  LogCapture log;
  const QString missing = fixtureImage("absent.svg");
  // The file is asked for twice, at two sizes, and once more through the label below, yet the log
  // check expects only one report.
  EXPECT_TRUE(ImageCache::instance().pixmap(missing, QSize(10, 10), 1.0).isNull());
  EXPECT_TRUE(ImageCache::instance().pixmap(missing, QSize(20, 20), 1.0).isNull());

  Label label;
  label.setAttribute(QStringLiteral("bkimage"), QStringLiteral("image/absent.svg"));
  label.setAttribute(QStringLiteral("bkcolor"), QStringLiteral("#FF102030"));
  label.resize(30, 30);
  QImage target(30, 30, QImage::Format_ARGB32);
  target.fill(Qt::white);
  label.render(&target);
  // The missing bkimage leaves the bkcolor fill, whose FF alpha makes it opaque over the white
  // target.
  EXPECT_EQ(target.pixelColor(15, 15), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(log.count("absent.svg"), 1) << log.all();

  // A broken file counts as missing too.
  QTemporaryDir dir;
  const QString broken = dir.filePath(QStringLiteral("broken.svg"));
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Truncated SVG markup that cannot be parsed.
  f.write("<svg><rect");
  f.close();
  EXPECT_TRUE(ImageCache::instance().pixmap(broken, QSize(10, 10), 1.0).isNull());
}

TEST_F(ImageTest, ControlImagesFollowTheScale) {
  PaintManager manager;
  Control* root = Builder().buildFromText(
      "<Window><HorizontalLayout><Control name='pic' width='20' height='10' bkimage='image/halves.svg'/>"
      "<Control/></HorizontalLayout></Window>",
      QStringLiteral("pic.xml"), &manager, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  manager.setRoot(root);
  // At 192 dpi the control's 20x10 skin size becomes 40x20, as checked below.
  manager.setDpi(192);
  root->resize(100, 40);
  // relayout is called explicitly so that child geometry is set before the size is checked.
  qobject_cast<Container*>(root)->relayout();
  Control* pic = manager.findControl(QStringLiteral("pic"));
  ASSERT_EQ(pic->size(), QSize(40, 20));
  QImage target(40, 20, QImage::Format_ARGB32);
  target.fill(Qt::white);
  pic->render(&target);
  // On the 40 pixel wide target the red/blue edge falls between device pixels 19 and 20.
  EXPECT_EQ(target.pixelColor(19, 10), QColor(255, 0, 0));
  EXPECT_EQ(target.pixelColor(20, 10), QColor(0, 0, 255));
}

}  // namespace
}  // namespace zarvix::ui
