// The preview renderer behind zarvix-skin-preview, and the program itself.

#include "controls/skin_preview.h"
#include "controls_test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace zarvix::controls {
namespace {

// Options aimed at the fixture skin folder, with every other field left at its default.
SkinPreviewOptions fixture(const QString& skin) {
  SkinPreviewOptions o;
  o.skinDir = test::fixtureSkinDir();
  o.skin = skin;
  return o;
}

class SkinPreviewTest : public ::testing::Test {
 protected:
  // The scale is reset in case a render that failed part way left it changed.
  void TearDown() override { ui::PaintManager::setAllDpi(96); }
};

TEST_F(SkinPreviewTest, RendersTheWindowWithLitKeys) {
  struct Case {
    int dpi;
    QSize size;
    QPoint keyCentre;  // of key_0, the key without text
  };
  // Size and key centre scale with dpi / 96. At 144 dpi, 200x100 becomes 300x150 and 40,40 becomes
  // 60,60.
  const Case cases[] = {{96, {200, 100}, {40, 40}}, {144, {300, 150}, {60, 60}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    SkinPreviewOptions o = fixture(QStringLiteral("XML_PAGE"));
    o.dpi = c.dpi;
    o.light = QColor(0x20, 0xD0, 0x60);
    const SkinPreview preview = renderSkinPreview(o);
    ASSERT_FALSE(preview.image.isNull()) << preview.error.toStdString();
    EXPECT_EQ(preview.image.size(), c.size);
    EXPECT_EQ(preview.image.pixelColor(c.keyCentre), QColor(0x20, 0xD0, 0x60));
    // Outside the keys the black window background shows.
    EXPECT_EQ(preview.image.pixelColor(QPoint(2, 2)), QColor(0, 0, 0));
    EXPECT_TRUE(preview.warnings.isEmpty());
  }
  // The scale of other windows is left as it was.
  EXPECT_EQ(ui::PaintManager::allDpi(), 96);
}

TEST_F(SkinPreviewTest, WithoutLightKeysStayDark) {
  // The skin is named by a path here rather than by the XML_PAGE id. With no light set, the key
  // cap's own colour shows.
  const SkinPreview preview = renderSkinPreview(fixture(QStringLiteral("XML/page.xml")));
  ASSERT_FALSE(preview.image.isNull()) << preview.error.toStdString();
  EXPECT_EQ(preview.image.pixelColor(QPoint(40, 40)), QColor(0x20, 0x20, 0x20));  // the key cap
}

TEST_F(SkinPreviewTest, SizeComesFromTheRootWhenTheWindowHasNone) {
  // This window has no size of its own, so the 120x60 comes from its root.
  SkinPreviewOptions o = fixture(QStringLiteral("XML/sized_root.xml"));
  o.light = QColor(255, 255, 255);
  const SkinPreview preview = renderSkinPreview(o);
  ASSERT_FALSE(preview.image.isNull()) << preview.error.toStdString();
  EXPECT_EQ(preview.image.size(), QSize(120, 60));
  EXPECT_EQ(preview.image.pixelColor(QPoint(30, 30)), QColor(255, 255, 255));
}

TEST_F(SkinPreviewTest, DeviceClassAtTheRootIsDrawnAsALayout) {
  SkinPreviewOptions o = fixture(QStringLiteral("XML/device_root.xml"));
  o.light = QColor(0xE0, 0x30, 0x10);
  const SkinPreview preview = renderSkinPreview(o);
  ASSERT_FALSE(preview.image.isNull()) << preview.error.toStdString();
  // A device class at the root still renders, but it is reported by exactly one warning that names
  // the class.
  ASSERT_EQ(preview.warnings.size(), 1);
  EXPECT_TRUE(preview.warnings[0].contains(QStringLiteral("ZarvixKeyboardDevice")));
  EXPECT_EQ(preview.image.pixelColor(QPoint(30, 30)), QColor(0xE0, 0x30, 0x10));
}

TEST_F(SkinPreviewTest, FailuresSayWhereAndWhat) {
  struct Case {
    const char* what;
    SkinPreviewOptions options;
    const char* errorPart;
  };
  // These cases need a field other than the skin changed, so they are built before the table.
  SkinPreviewOptions missingFolder = fixture(QStringLiteral("XML_PAGE"));
  missingFolder.skinDir = test::fixtureSkinDir() + QStringLiteral("/no_such_folder");
  SkinPreviewOptions badDpi = fixture(QStringLiteral("XML_PAGE"));
  badDpi.dpi = 10;
  SkinPreviewOptions missingLanguage = fixture(QStringLiteral("XML_PAGE"));
  missingLanguage.language = QStringLiteral("lan_xx.xml");
  const Case cases[] = {
      {"missing skin file", fixture(QStringLiteral("XML/missing.xml")), "XML/missing.xml"},
      {"malformed skin", fixture(QStringLiteral("XML/broken.xml")), "XML/broken.xml:"},
      {"no size anywhere", fixture(QStringLiteral("XML/no_size.xml")), "no size"},
      {"missing folder", missingFolder, "no_such_folder"},
      {"scale out of range", badDpi, "DPI 10"},
      {"missing language", missingLanguage, "lan_xx.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SkinPreview preview = renderSkinPreview(c.options);
    // Any failure gives a null image, and an error naming the file, value or folder at fault.
    EXPECT_TRUE(preview.image.isNull());
    EXPECT_TRUE(preview.error.contains(QString::fromLatin1(c.errorPart))) << preview.error.toStdString();
  }
}

TEST(SkinPreviewLight, ParsesThreeOrFourChannels) {
  struct Case {
    const char* text;
    std::optional<QColor> expected;
  };
  // Three channels get alpha 255, and four are taken as given. Values outside 0..255, two or five
  // channels, words and empty text all give no colour.
  const Case cases[] = {
      {"0,194,255", QColor(0, 194, 255, 255)}, {"1, 2, 3, 4", QColor(1, 2, 3, 4)},
      {"256,0,0", std::nullopt},               {"-1,0,0", std::nullopt},
      {"1,2", std::nullopt},                   {"1,2,3,4,5", std::nullopt},
      {"red", std::nullopt},                   {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseLightArgument(QString::fromLatin1(c.text)), c.expected);
  }
}

// --- the program ---------------------------------------------------------------------

class PreviewProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program = QStringLiteral(ZARVIX_BINARY_DIR "/zarvix-skin-preview");
    // The program is skipped rather than failed when it was not built; out must exist because it
    // is the working directory.
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "zarvix-skin-preview is not built";
    ASSERT_TRUE(out.isValid());
  }
  // Exit code and standard error.
  std::pair<int, QString> run(const QStringList& args) {
    QProcess p;
    // Relative output paths land in the temporary directory.
    p.setWorkingDirectory(out.path());
    p.start(program, args);
    // A run that hangs past 30 s, or one that crashes, reports exit code -1.
    if (!p.waitForFinished(30000)) return {-1, QStringLiteral("did not finish")};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
  }

  QString program;
  QTemporaryDir out;
};

TEST_F(PreviewProgram, WritesThePicture) {
  const QString png = out.filePath(QStringLiteral("page.png"));
  const auto [code, err] = run({QStringLiteral("--skin-dir"), test::fixtureSkinDir(), QStringLiteral("--lang"),
                                QStringLiteral("lan_en.xml"), QStringLiteral("--dpi"), QStringLiteral("144"),
                                QStringLiteral("--light"), QStringLiteral("0,194,255,255"), QStringLiteral("XML_PAGE"),
                                png});
  ASSERT_EQ(code, 0) << err.toStdString();
  const QImage image(png);
  EXPECT_EQ(image.size(), QSize(300, 150));
  // At 144 dpi the picture is 300x150 and key_0's centre is at 60,60, in the given light.
  EXPECT_EQ(image.pixelColor(QPoint(60, 60)), QColor(0, 194, 255));
}

TEST_F(PreviewProgram, FailsWithAReason) {
  struct Case {
    const char* what;
    QStringList args;
    const char* errorPart;
  };
  // Each failure must exit with 1 and name its cause on stderr. The "no skin folder here" case
  // gives no --skin-dir, so the temporary working directory is searched.
  const QString dir = test::fixtureSkinDir();
  const QString png = QStringLiteral("x.png");
  const Case cases[] = {
      {"broken skin", {QStringLiteral("--skin-dir"), dir, QStringLiteral("XML/broken.xml"), png}, "XML/broken.xml:"},
      {"bad light", {QStringLiteral("--skin-dir"), dir, QStringLiteral("--light"), QStringLiteral("1,2"), QStringLiteral("XML_PAGE"), png}, "--light"},
      {"bad scale", {QStringLiteral("--skin-dir"), dir, QStringLiteral("--dpi"), QStringLiteral("big"), QStringLiteral("XML_PAGE"), png}, "--dpi"},
      {"no output named", {QStringLiteral("--skin-dir"), dir, QStringLiteral("XML_PAGE")}, "OUT.png"},
      {"no skin folder here", {QStringLiteral("XML_PAGE"), png}, "no such skin folder"},
      {"unwritable output", {QStringLiteral("--skin-dir"), dir, QStringLiteral("XML_PAGE"), QStringLiteral("/nonexistent/x.png")}, "/nonexistent/x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [code, err] = run(c.args);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QString::fromLatin1(c.errorPart))) << err.toStdString();
  }
  // Every run named the relative x.png, and none of them may have written it.
  EXPECT_FALSE(QFileInfo::exists(out.filePath(png)));
}

}  // namespace
}  // namespace zarvix::controls
