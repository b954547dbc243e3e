// The key button: what reaches the screen for a given light, overlay and selection,
// the attributes it reads from a skin, and its double click.

#include "controls/colour_packing.h"
#include "controls/device_key_button.h"
#include "controls_test_support.h"
#include "ui/builder.h"

#include <functional>
#include <map>
#include <memory>

namespace zarvix::controls {
namespace {

using ui::test::Recorded;
using V = std::vector<Recorded>;

// A black background, so every lit pixel shows the light alone.
constexpr char kKeySkin[] = R"(
<Window><HorizontalLayout name="root" bkcolor="#FF000000">
  <DeviceKeyButton name="key" width="40" height="40" lightimage="key/light_mask.svg" keysetimage="key/overlay.svg"/>
  <DeviceKeyButton name="off" width="40" height="40" enabled="false" lightimage="key/light_mask.svg"/>
  <Control/>
</HorizontalLayout></Window>)";

const QColor kBlack(0, 0, 0);
// The key is the first child at the window's top-left, so window and key coordinates match here.
const QPoint kCentre(20, 20);
const QPoint kMargin(1, 20);       // outside the light mask
const QPoint kOverlayMark(34, 6);  // inside both the light mask and the overlay's mark

class KeyButtonTest : public ::testing::Test {
 protected:
  // Scale 1 for every test. setAllDpi is global, so TearDown resets it after the test that
  // switches to 144.
  void SetUp() override {
    ui::PaintManager::setAllDpi(96);
    test::useFixtureSkin();
    ASSERT_TRUE(host.load(kKeySkin));
    key = host.get<CDeviceKeyButtonUI>(QStringLiteral("key"));
    ASSERT_NE(key, nullptr);
  }
  void TearDown() override { ui::PaintManager::setAllDpi(96); }
  // Grabs the whole window on each call, so every check sees the state after the setters before
  // it.
  QColor at(QPoint p) { return test::pixel(host.window, p); }

  ui::test::SkinHost host;
  CDeviceKeyButtonUI* key = nullptr;
};

TEST_F(KeyButtonTest, StartsUnlitWithHiddenOverlayAndTheInitialLight) {
  EXPECT_FALSE(key->isLit());
  EXPECT_TRUE(key->isOverlayHidden());
  EXPECT_FALSE(key->isSelected());
  // 255 in the preview packing is red; the initial alpha is 200.
  EXPECT_EQ(key->lightColor(), QColor(255, 0, 0, 200));
  // Unlit with the overlay hidden: nothing is drawn over the black background, not even where the
  // overlay has its mark.
  EXPECT_EQ(at(kCentre), kBlack);
  EXPECT_EQ(at(kOverlayMark), kBlack);
}

TEST_F(KeyButtonTest, EveryLightSetterMeansTheSameColour) {
  const QColor expected(0x12, 0x34, 0x56, 0x78);
  const std::vector<std::pair<const char*, std::function<void(CDeviceKeyButtonUI&)>>> setters = {
      {"preview packing", [](CDeviceKeyButtonUI& k) { k.setLight(0x345612u, 0x78, true); }},
      {"program packing", [](CDeviceKeyButtonUI& k) { k.setLightProgramColour(0x78563412u); }},
      {"Qt colour", [&](CDeviceKeyButtonUI& k) { k.setLightColor(expected); }},
  };
  for (const auto& [what, set] : setters) {
    SCOPED_TRACE(what);
    // Resets to dark and zero before each setter, so each setter must turn the light on and set
    // all channels itself.
    key->setLight(0, 0, false);
    set(*key);
    EXPECT_TRUE(key->isLit());
    EXPECT_EQ(key->lightColor(), expected);
    // The preview packing keeps red in the low byte, blue in the next and green above: 0x345612 is
    // r 0x12, b 0x56, g 0x34.
    EXPECT_EQ(key->lightPreviewColour(), 0x345612u);
    EXPECT_EQ(key->lightAlpha(), 0x78);
  }
  // Out-of-range alpha is clamped, and the byte above the preview colour is not part of it.
  key->setLight(0xFF345612u, 300, true);
  EXPECT_EQ(key->lightColor(), QColor(0x12, 0x34, 0x56, 255));
  key->setLight(0x345612u, -5, true);
  EXPECT_EQ(key->lightAlpha(), 0);
}

TEST_F(KeyButtonTest, LightColourReachesThePixelsInsideTheMask) {
  // The colour as a device object hands it over, written out by hand in the preview packing.
  struct Case {
    std::uint32_t preview;
    QColor shown;
  };
  const Case cases[] = {
      {0x3010E0u, QColor(0xE0, 0x30, 0x10)},
      {0xD06020u, QColor(0x20, 0xD0, 0x60)},
      {0x40F010u, QColor(0x10, 0x40, 0xF0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.name().toStdString());
    // Full alpha, so the pixel equals the colour exactly. The byte order gives 0x3010E0 as red E0,
    // green 30, blue 10.
    key->setLight(c.preview, 255, true);
    EXPECT_EQ(at(kCentre), c.shown);
    EXPECT_EQ(at(kMargin), kBlack);
  }
}

TEST_F(KeyButtonTest, AlphaAndLitFlagScaleTheLight) {
  struct Case {
    int alpha;
    bool lit;
    int grey;  // expected level of a white light over black
  };
  // White over black at alpha a gives grey a; the tolerance of 2 allows for blend rounding. An
  // unlit key stays black whatever its alpha.
  const Case cases[] = {{255, true, 255}, {128, true, 128}, {0, true, 0}, {255, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    key->setLight(0xFFFFFFu, c.alpha, c.lit);
    const QColor p = at(kCentre);
    EXPECT_NEAR(p.red(), c.grey, 2);
    EXPECT_NEAR(p.green(), c.grey, 2);
    EXPECT_NEAR(p.blue(), c.grey, 2);
  }
}

TEST_F(KeyButtonTest, OverlayIsDrawnOverTheLightOnlyWhileShown) {
  key->setLight(0x00FF00u, 255, true);  // blue in the preview packing
  EXPECT_EQ(at(kOverlayMark), QColor(0, 0, 255));
  key->setOverlayHidden(false);
  // Showing the overlay changes only its mark to magenta; the centre keeps the blue light.
  EXPECT_EQ(at(kOverlayMark), QColor(255, 0, 255));
  EXPECT_EQ(at(kCentre), QColor(0, 0, 255));
  key->setOverlayHidden(true);
  EXPECT_EQ(at(kOverlayMark), QColor(0, 0, 255));
}

TEST_F(KeyButtonTest, LightMaskStaysCrispAtOneAndAHalfScale) {
  ui::PaintManager::setAllDpi(144);
  // Lets the DPI change reach the layout before the size is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(key->size(), QSize(60, 60));
  key->setLight(0x3010E0u, 255, true);
  // The mask's 4 px margin is 6 px now; a scaled bitmap would blur the edge pixels.
  EXPECT_EQ(at(QPoint(5, 30)), kBlack);
  // With a 6 px margin, columns 0 to 5 are black, 6 to 53 lit (60 - 6 = 54), and 54 on black
  // again.
  EXPECT_EQ(at(QPoint(6, 30)), QColor(0xE0, 0x30, 0x10));
  EXPECT_EQ(at(QPoint(53, 30)), QColor(0xE0, 0x30, 0x10));
  EXPECT_EQ(at(QPoint(54, 30)), kBlack);
}

TEST_F(KeyButtonTest, SelectedKeyIsMarked) {
  const QColor accent(0x00, 0xC2, 0xFF);
  key->setSelected(true);
  // Column 0 is the key's left edge: selection paints the accent there and leaves the inside
  // black.
  EXPECT_EQ(at(QPoint(0, 20)), accent);
  EXPECT_EQ(at(kCentre), kBlack);  // only the edge
  key->setSelected(false);
  EXPECT_EQ(at(QPoint(0, 20)), kBlack);
}

TEST_F(KeyButtonTest, DoubleClickNotifiesOnlyWhenEnabled) {
  struct Case {
    const char* name;
    V expected;
  };
  const Case cases[] = {
      {"key", V{{"click", "key"}, {"dbclick", "key"}, {"click", "key"}}},
      {"off", V{}},
  };
  test::Pointer pointer(host.window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* target = host.get<CDeviceKeyButtonUI>(QString::fromLatin1(c.name));
    ASSERT_NE(target, nullptr);
    pointer.doubleClick(target->geometry().center());
    EXPECT_EQ(host.recorder.take(), c.expected);
    // No press may stay held after the second release.
    EXPECT_FALSE(target->isPushed());
  }
}

// --- repeated lights ------------------------------------------------------------------

// Keys of two sizes over a soft mask, on a cap image, with a label: what a preview shows.
constexpr char kPreviewSkin[] = R"(
<Window><HorizontalLayout name="root" bkcolor="#FF202020">
  <DeviceKeyButton name="a" width="40" height="30" normalimage="key/cap.svg" lightimage="key/soft_mask.svg" text="Q"/>
  <DeviceKeyButton name="b" width="57" height="23" normalimage="key/cap.svg" lightimage="key/soft_mask.svg" text="Tab"/>
  <Control/>
</HorizontalLayout></Window>)";

QImage renderPreview(ui::test::SkinHost& host, std::uint32_t colourA, int alphaA, std::uint32_t colourB, int alphaB) {
  host.get<CDeviceKeyButtonUI>(QStringLiteral("a"))->setLight(colourA, alphaA, true);
  host.get<CDeviceKeyButtonUI>(QStringLiteral("b"))->setLight(colourB, alphaB, true);
  // Both grabs are converted to one format, so equality compares pixels only.
  return host.window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(KeyButtonPreview, LightsThatComeBackDrawWhatAFreshKeyDraws) {
  struct Step {
    std::uint32_t colourA;
    int alphaA;
    std::uint32_t colourB;
    int alphaB;
  };
  // A wave passing: the same colours return at other keys and other times.
  const Step steps[] = {{0xFF8000u, 255, 0xFF8000u, 40}, {0xFF8000u, 40, 0xFF8000u, 255}, {0xFF8000u, 255, 0xFF8000u, 40},
                        {0x0000FFu, 128, 0xFF8000u, 255}, {0xFF8000u, 255, 0x0000FFu, 128}, {0xFF8000u, 254, 0xFF8000u, 40},
                        {0x00FF00u, 0, 0xFF8000u, 1}};
  for (const qreal dpi : {96.0, 144.0}) {
    // Set before the skin loads, so both windows are built at this scale.
    ui::PaintManager::setAllDpi(int(dpi));
    test::useFixtureSkin();
    ui::test::SkinHost preview;
    ASSERT_TRUE(preview.load(kPreviewSkin));
    QImage previous;
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "dpi " << dpi << " a " << std::hex << s.colourA << "/" << s.alphaA << " b "
                                      << s.colourB << "/" << s.alphaB);
      const QImage shown = renderPreview(preview, s.colourA, s.alphaA, s.colourB, s.alphaB);
      // Nothing kept: a new window with new keys.
      ui::test::SkinHost fresh;
      ASSERT_TRUE(fresh.load(kPreviewSkin));
      // A window whose keys have seen earlier steps must draw what new keys draw with the same
      // lights.
      EXPECT_EQ(shown, renderPreview(fresh, s.colourA, s.alphaA, s.colourB, s.alphaB));
      // Every step changes the light somewhere: a stale tint would leave the picture as it was.
      EXPECT_NE(shown, previous);
      previous = shown;
    }
  }
  // No fixture here, so the global DPI is restored by hand.
  ui::PaintManager::setAllDpi(96);
}

// Counts the paint events each watched widget gets.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts[watched];
    // Returns false so the paint still happens.
    return false;
  }
  std::map<QObject*, int> counts;
};

TEST(KeyButtonPreview, OnlyKeysWhoseLightChangedAreRepainted) {
  ui::PaintManager::setAllDpi(96);
  test::useFixtureSkin();
  ui::test::SkinHost preview;
  ASSERT_TRUE(preview.load(kPreviewSkin));
  auto* a = preview.get<CDeviceKeyButtonUI>(QStringLiteral("a"));
  auto* b = preview.get<CDeviceKeyButtonUI>(QStringLiteral("b"));
  renderPreview(preview, 0xFF8000u, 200, 0x0000FFu, 100);
  // The paints of loading and the first lights are flushed before the counter is installed, so
  // only step repaints are counted.
  QCoreApplication::processEvents();
  PaintCounter counter;
  a->installEventFilter(&counter);
  b->installEventFilter(&counter);
  struct Step {
    const char* what;
    std::uint32_t colourB;
    int alphaB;
    bool litB;
  };
  // Key a moves on every step; key b changes only where the step says so.
  const Step steps[] = {{"b as it was", 0x0000FFu, 100, true},
                        {"b's alpha", 0x0000FFu, 101, true},
                        {"b as it was again", 0x0000FFu, 101, true},
                        {"b's colour", 0x0000FEu, 101, true},
                        {"b goes dark", 0x0000FEu, 101, false}};
  int alphaA = 200;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    counter.counts.clear();
    // Worked out from b's state before the setter: "b as it was" equals it, so a repaint of b
    // would be one too many.
    const bool bChanges = s.colourB != b->lightPreviewColour() || s.alphaB != b->lightAlpha() || s.litB != b->isLit();
    // Alpha rises from 201 to 205, so a repaints once per step and shows that the paints were
    // flushed.
    a->setLight(0xFF8000u, ++alphaA, true);
    b->setLight(s.colourB, s.alphaB, s.litB);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.counts[a], 1);
    EXPECT_EQ(counter.counts[b], bChanges ? 1 : 0);
  }
}

// --- attributes ----------------------------------------------------------------------

TEST(KeyButtonAttributes, SkinAttributesAreRead) {
  test::useFixtureSkin();
  ui::test::LogCapture log;
  ui::PaintManager manager;
  ui::Builder builder;
  QString error;
  // Built with no window behind it; the LogCapture checks that every attribute was known and its
  // value accepted.
  std::unique_ptr<ui::Control> root(builder.buildFromText(R"(<Window><VerticalLayout>
      <DeviceKeyButton name="k" lightimage="key/light_mask.svg" keysetimage="key/overlay.svg"
                       gmnametextcolor="#FFEEDD" pos="5,6,30,20" normalimage="key/cap.svg"/>
      <DeviceKeyButton name="p" pos="7,8" width="11"/>
      <DeviceKeyButton name="free"/>
    </VerticalLayout></Window>)", QStringLiteral("keys.xml"), &manager, nullptr, &error));
  ASSERT_TRUE(root) << error.toStdString();
  auto* k = root->findChild<CDeviceKeyButtonUI*>(QStringLiteral("k"));
  auto* p = root->findChild<CDeviceKeyButtonUI*>(QStringLiteral("p"));
  auto* free = root->findChild<CDeviceKeyButtonUI*>(QStringLiteral("free"));
  ASSERT_TRUE(k && p && free);
  EXPECT_EQ(k->className(), QStringLiteral("DeviceKeyButton"));
  // Image attributes come back resolved against the resource path set by useFixtureSkin.
  EXPECT_EQ(k->lightImage(), test::fixtureSkinDir() + QStringLiteral("/key/light_mask.svg"));
  EXPECT_EQ(k->overlayImage(), test::fixtureSkinDir() + QStringLiteral("/key/overlay.svg"));
  EXPECT_EQ(k->panelPos(), QPoint(5, 6));
  // Four numbers give the position 5,6 and the size 30 by 20.
  EXPECT_EQ(QSize(k->skinWidth(), k->skinHeight()), QSize(30, 20));
  EXPECT_EQ(p->panelPos(), QPoint(7, 8));
  EXPECT_EQ(p->skinWidth(), 11);  // "x,y" leaves the size alone
  // No pos attribute leaves panelPos empty.
  EXPECT_FALSE(free->panelPos().has_value());
  EXPECT_EQ(log.count("has no attribute"), 0) << log.all();
  EXPECT_EQ(log.count("bad value"), 0) << log.all();
}

TEST(KeyButtonAttributes, BadValuesAreReportedAndChangeNothing) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"gmnametextcolor", "#GG0000"}, {"gmnametextcolor", ""}, {"pos", "1"},
                        {"pos", "a,b"},                  {"pos", "1,2,3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    ui::test::LogCapture log;
    CDeviceKeyButtonUI key;
    key.setName(QStringLiteral("k"));
    // A known attribute with a bad value is still accepted by name (true); it logs one "bad value"
    // and leaves the position unset.
    EXPECT_TRUE(key.setAttribute(QString::fromLatin1(c.name), QString::fromLatin1(c.value)));
    EXPECT_EQ(log.count("bad value"), 1) << log.all();
    EXPECT_FALSE(key.panelPos().has_value());
  }
  CDeviceKeyButtonUI key;
  // An unknown name is refused with false.
  EXPECT_FALSE(key.setAttribute(QStringLiteral("no_such_attribute"), QStringLiteral("1")));
}

}  // namespace
}  // namespace zarvix::controls
