// Rubber-band selection over a device picture, driven through the window like a real
// pointer: a press on a key goes to the key, which then keeps the mouse until release.

#include "controls/device_key_button.h"
#include "controls/select_panel.h"
#include "controls_test_support.h"
#include "ui/builder.h"
#include "ui/button.h"

#include <memory>
#include <set>

namespace zarvix::controls {
namespace {

using ui::test::Recorded;
using V = std::vector<Recorded>;
using Names = std::set<std::string>;

// Keys are 40 px squares: k0 covers x and y 20..59, k1 x 100..139, k2 y 100..139.
// Below the keys: a spacer, then a row with an option and a key nested in the row.
constexpr char kPanelSkin[] = R"(
<Window><SelectPanel name="panel" bkcolor="#FF000000">
  <DeviceKeyButton name="k0" pos="20,20,40,40"/>
  <DeviceKeyButton name="k1" pos="100,20,40,40"/>
  <DeviceKeyButton name="k2" pos="20,100,40,40"/>
  <DeviceKeyButton name="k3" pos="100,100,40,40"/>
  <DeviceKeyButton name="hidden" pos="200,20,40,40" visible="false"/>
  <DeviceKeyButton name="disabled" pos="200,100,40,40" enabled="false"/>
  <Control name="spacer" height="200"/>
  <HorizontalLayout height="50">
    <Option name="opt" width="60"/>
    <DeviceKeyButton name="nested" width="40" height="40"/>
  </HorizontalLayout>
</SelectPanel></Window>)";

// The four visible keys placed by position; a rectangle from 10,10 to 150,150 takes exactly these.
const Names kFour = {"k0", "k1", "k2", "k3"};

class SelectPanelTest : public ::testing::Test {
 protected:
  // The scale is set before loading so that skin positions are taken at 1:1. The seven key buttons
  // include the hidden, the disabled and the nested one, so keyButtons reaches keys inside the row
  // as well.
  void SetUp() override {
    ui::PaintManager::setAllDpi(96);
    test::useFixtureSkin();
    ASSERT_TRUE(host.load(kPanelSkin));
    panel = host.get<CSelectPanelUI>(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->keyButtons().size(), 7);
  }
  // PositionedKeysFollowTheScale changes the global scale, so it is put back here before the next
  // test runs.
  void TearDown() override { ui::PaintManager::setAllDpi(96); }

  // Reads the state of every key button, hidden and disabled ones included, so a wrongly touched
  // hidden key would show up.
  Names selected() const {
    Names out;
    for (CDeviceKeyButtonUI* key : panel->keyButtons())
      if (key->isSelected()) out.insert(key->name().toStdString());
    return out;
  }
  // Sets every key and clears those not named, so each case starts from exactly this selection.
  void select(const Names& names) {
    for (CDeviceKeyButtonUI* key : panel->keyButtons()) key->setSelected(names.count(key->name().toStdString()) > 0);
  }
  CDeviceKeyButtonUI* key(const char* name) { return host.get<CDeviceKeyButtonUI>(QString::fromLatin1(name)); }
  // Drains the recorder, so each check sees only the events since the last take.
  V take() { return host.recorder.take(); }

  ui::test::SkinHost host;
  CSelectPanelUI* panel = nullptr;
  // Built from host.window; it is declared after host because members are constructed in
  // declaration order.
  test::Pointer pointer{host.window};
};

// A finished drag reports only this one event, named after the panel.
const V kSelectEnd = {{"click_select_end", "panel"}};

TEST_F(SelectPanelTest, DragSelectsTheKeysItsRectangleTouches) {
  struct Case {
    const char* what;
    QPoint from, to;
    Names expected;
  };
  // The rectangle includes both ends of the drag. From 70,70 to 59,59 it spans 59..70, which
  // touches k0's last pixel. Ending at 60,60 misses k0. A drag ending at x 100 touches k1's left
  // column.
  const Case cases[] = {
      {"one pixel of the corner", {70, 70}, {59, 59}, {"k0"}},
      {"one pixel of the left edge", {90, 30}, {100, 50}, {"k1"}},
      {"one pixel short", {70, 70}, {60, 60}, {}},
      {"over all four", {10, 10}, {150, 150}, kFour},
      {"over all four, backwards", {150, 150}, {10, 10}, kFour},
      {"up and left", {150, 70}, {90, 10}, {"k1"}},
      {"down and right", {90, 10}, {150, 70}, {"k1"}},
      {"between the keys", {65, 10}, {95, 150}, {}},
      {"a vertical line", {30, 10}, {30, 150}, {"k0", "k2"}},
      {"hidden key left out, disabled key taken", {190, 10}, {250, 150}, {"disabled"}},
      {"key nested in a row", {70, 190}, {80, 230}, {"nested"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every drag replaces the selection, so start from everything selected.
    select({"k0", "k1", "k2", "k3", "hidden", "disabled", "nested"});
    pointer.drag(c.from, c.to);
    EXPECT_EQ(selected(), c.expected);
    EXPECT_EQ(take(), kSelectEnd);
    // Release ends the drag state whatever was selected.
    EXPECT_FALSE(panel->isDragging());
  }
}

TEST_F(SelectPanelTest, PressAndReleaseWithoutMovementChangesNothing) {
  struct Case {
    const char* what;
    QPoint at;
    V expected;
  };
  // A press and release on bare panel or spacer sends nothing. On a key it is a plain click, and
  // the selection is untouched in every case.
  const Case cases[] = {
      {"on the panel", {80, 80}, V{}},
      {"on the spacer", {300, 150}, V{}},
      {"on a key: a click on that key", {40, 40}, V{{"click", "k0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select({"k1", "nested"});
    pointer.press(c.at);
    pointer.release(c.at);
    EXPECT_EQ(selected(), (Names{"k1", "nested"}));
    EXPECT_EQ(take(), c.expected);
  }
}

TEST_F(SelectPanelTest, DragStartingOnAControlSelectsWithoutClickingIt) {
  struct Case {
    const char* what;
    QPoint from, to;
    Names expected;
  };
  // From the disabled key at 200..239, 100..139 to 120,120, the rectangle covers k3 and the
  // disabled key. From the option in the row (x 0..59, y 200..249) to x 80, it reaches only nested
  // at x 60..99.
  const Case cases[] = {
      {"from a key over the others", {40, 40}, {120, 120}, kFour},
      {"within one key", {25, 25}, {45, 45}, {"k0"}},
      {"from a disabled key", {220, 120}, {120, 120}, {"k3", "disabled"}},
      {"from an option in a row", {30, 225}, {80, 225}, {"nested"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select({});
    pointer.drag(c.from, c.to);
    EXPECT_EQ(selected(), c.expected);
    EXPECT_EQ(take(), kSelectEnd);  // no click, no selectchanged from the pressed control
  }
  // The key and option that got the presses are left neither pushed nor selected.
  EXPECT_FALSE(key("k0")->isPushed());
  EXPECT_FALSE(host.get<ui::Option>(QStringLiteral("opt"))->isSelected());

  // Still a working key afterwards.
  pointer.click(QPoint(40, 40));
  EXPECT_EQ(take(), (V{{"click", "k0"}}));
}

// A move of 2 and 1 px stays under the drag threshold, so the press remains a click on k0 and no
// band selection happens.
TEST_F(SelectPanelTest, ShakyClickOnAKeyStaysAClick) {
  select({"k1"});
  pointer.press(QPoint(40, 40));
  pointer.move(QPoint(42, 41));
  pointer.release(QPoint(42, 41));
  EXPECT_EQ(take(), (V{{"click", "k0"}}));
  EXPECT_EQ(selected(), (Names{"k1"}));
}

TEST_F(SelectPanelTest, BandIsDrawnWhileDragging) {
  const QColor black(0, 0, 0);
  const QPoint inside(170, 78);
  pointer.press(QPoint(150, 65));
  pointer.move(QPoint(170, 80));
  pointer.move(QPoint(190, 90));
  EXPECT_TRUE(panel->isDragging());
  EXPECT_EQ(panel->selectionRect(), QRect(QPoint(150, 65), QPoint(190, 90)));
  // The background is black, and x 150 is the band's left edge. The inside is the border colour at
  // 20 % over black, so green is about 0xC2 / 5 = 38.
  EXPECT_EQ(test::pixel(host.window, QPoint(150, 78)), QColor(0x00, 0xC2, 0xFF));  // border
  const QColor fill = test::pixel(host.window, inside);                               // 20 % of it
  EXPECT_EQ(fill.red(), 0);
  EXPECT_NEAR(fill.green(), 0xC2 / 5, 2);
  EXPECT_NEAR(fill.blue(), 0xFF / 5, 2);

  pointer.release(QPoint(190, 90));
  // After release the band is gone and the background shows again.
  EXPECT_EQ(test::pixel(host.window, inside), black);
  EXPECT_EQ(take(), kSelectEnd);
}

TEST_F(SelectPanelTest, DisabledPanelIgnoresDrags) {
  select({"k1"});
  panel->setEnabled(false);
  pointer.drag(QPoint(10, 10), QPoint(150, 150));
  EXPECT_EQ(selected(), (Names{"k1"}));
  EXPECT_EQ(take(), V{});
}

// A key added after load must take part in selection. processEvents lets the layout place it at
// its pos before the drag.
TEST_F(SelectPanelTest, KeysAddedLaterTakePartToo) {
  auto* late = new CDeviceKeyButtonUI();
  late->setName(QStringLiteral("late"));
  late->setAttribute(QStringLiteral("pos"), QStringLiteral("300,20,40,40"));
  ASSERT_TRUE(panel->add(late));
  QCoreApplication::processEvents();
  ASSERT_EQ(late->geometry(), QRect(300, 20, 40, 40));

  // The drag spans x 120..320 at y 40, so it takes k1 (100..139) and late (300..339). The hidden
  // key at 200..239 is crossed but left out.
  pointer.drag(QPoint(320, 40), QPoint(120, 40));  // starts on the new key
  EXPECT_EQ(selected(), (Names{"k1", "late"}));
  EXPECT_EQ(take(), kSelectEnd);
}

TEST_F(SelectPanelTest, PositionedKeysFollowTheScale) {
  struct Case {
    int dpi;
    QRect k1;
    QRect nested;
  };
  // The stacked items ignore the positioned keys: the row still sits below the spacer.
  const Case cases[] = {{96, {100, 20, 40, 40}, {60, 200, 40, 40}}, {144, {150, 30, 60, 60}, {90, 300, 60, 60}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    ui::PaintManager::setAllDpi(c.dpi);
    QCoreApplication::processEvents();
    EXPECT_EQ(key("k1")->geometry(), c.k1);
    EXPECT_EQ(key("nested")->mapTo(panel, QPoint(0, 0)), c.nested.topLeft());
    EXPECT_EQ(key("nested")->size(), c.nested.size());
  }
}

// --- registration --------------------------------------------------------------------

TEST(ProgramControls, BothNamesOfEachClassBuild) {
  test::useFixtureSkin();
  // registerProgramControls is called again after useFixtureSkin; a repeat registration must still
  // let the skin name, the C-prefixed name and the lower-case name build.
  registerProgramControls();  // twice: nothing changes
  ui::PaintManager manager;
  ui::Builder builder;
  QString error;
  std::unique_ptr<ui::Control> root(builder.buildFromText(R"(<Window><VerticalLayout>
      <SelectPanel name="a"><DeviceKeyButton name="a0"/><devicekeybutton name="a1"/></SelectPanel>
      <CSelectPanelUI name="b"><CDeviceKeyButtonUI name="b0"/></CSelectPanelUI>
    </VerticalLayout></Window>)", QStringLiteral("names.xml"), &manager, nullptr, &error));
  ASSERT_TRUE(root) << error.toStdString();
  // Panel a holds two keys and b one, so each spelling must yield a real key button.
  const std::pair<const char*, int> panels[] = {{"a", 2}, {"b", 1}};
  for (const auto& [name, keys] : panels) {
    SCOPED_TRACE(name);
    auto* panel = qobject_cast<CSelectPanelUI*>(manager.findSubControlByName(root.get(), QString::fromLatin1(name)));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->keyButtons().size(), keys);
  }
  // Class names as device objects compare them, for the skin's usual spelling.
  EXPECT_EQ(root->findChild<ui::Control*>(QStringLiteral("a"))->className(), QStringLiteral("SelectPanel"));
  EXPECT_EQ(root->findChild<ui::Control*>(QStringLiteral("a1"))->className(), QStringLiteral("DeviceKeyButton"));
}

}  // namespace
}  // namespace zarvix::controls
