// User actions raise notifications; the same changes made by the program raise none.

#include "ui/button.h"
#include "ui/color_palette.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/list.h"
#include "ui/slider.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>

namespace zarvix::ui {
namespace {

using test::Recorded;
using V = std::vector<Recorded>;

// Options a, b and c share group g. c and to_tab are bound to pages 1 and 2 of tabs. The slider is
// 210 pixels wide with a 10 pixel thumb, which leaves 200 pixels of travel. num accepts only
// numbers from 10 to 100.
constexpr char kControlsSkin[] = R"(
<Window><VerticalLayout name="root">
  <HorizontalLayout height="30">
    <Button name="btn" width="60" text="Go"/>
    <Button name="off" width="40" enabled="false"/>
    <Button name="to_tab" width="40" bindtablayoutname="tabs" bindtabindex="2"/>
    <Option name="a" group="g" width="40" selected="true"/>
    <Option name="b" group="g" width="40"/>
    <Option name="c" group="g" width="40" bindtablayoutname="tabs" bindtabindex="1"/>
    <CheckBox name="chk" width="40"/>
  </HorizontalLayout>
  <Slider name="slider" height="20" width="210" min="0" max="100" step="5" thumbsize="10,20"/>
  <Edit name="edit" height="24"/>
  <Edit name="num" height="24" numberonly="true" min="10" max="100" text="50"/>
  <Combo name="combo" height="24">
    <ListLabelElement text="Low"/><ListLabelElement text="Mid" selected="true"/><ListLabelElement text="High"/>
  </Combo>
  <List name="list" height="80">
    <ListLabelElement name="i0" text="zero" height="20"/>
    <ListLabelElement name="i1" text="one" height="20"/>
    <ListLabelElement name="i2" text="two" height="20"/>
  </List>
  <TabLayout name="tabs" height="30"><Label name="p0"/><Label name="p1"/><Label name="p2"/></TabLayout>
  <ColorPalette name="palette" height="60" width="101"/>
</VerticalLayout></Window>)";

class ControlsTest : public ::testing::Test {
 protected:
  // The window must be active before key clicks and focus changes can reach the controls. The
  // recorder is emptied so that notifications raised while loading and activating are not counted.
  void SetUp() override {
    PaintManager::setAllDpi(96);
    ASSERT_TRUE(host.load(kControlsSkin));
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    host.recorder.take();
  }
  // Returns and clears what was recorded, so each check sees only what happened since the previous
  // take.
  V take() { return host.recorder.take(); }

  test::SkinHost host;
};

TEST_F(ControlsTest, ButtonClicksByMouseAndKeyboard) {
  auto* btn = host.get<Button>(QStringLiteral("btn"));
  QTest::mouseClick(btn, Qt::LeftButton);
  EXPECT_EQ(take(), (V{{"click", "btn"}}));

  // With focus, Space and Return each raise one click, just as a mouse click does.
  btn->setFocus();
  QTest::keyClick(btn, Qt::Key_Space);
  QTest::keyClick(btn, Qt::Key_Return);
  EXPECT_EQ(take(), (V{{"click", "btn"}, {"click", "btn"}}));

  // Pressed, then let go outside: no click. A right click is not one either.
  QTest::mousePress(btn, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(btn, QPoint(-20, -20));
  QTest::mouseRelease(btn, Qt::LeftButton, {}, QPoint(-20, -20));
  QTest::mouseClick(btn, Qt::RightButton);
  QTest::mouseClick(host.get<Button>(QStringLiteral("off")), Qt::LeftButton);
  EXPECT_EQ(take(), V{});
}

TEST_F(ControlsTest, OptionsOfAGroupAreExclusive) {
  auto* a = host.get<Option>(QStringLiteral("a"));
  auto* b = host.get<Option>(QStringLiteral("b"));
  auto* c = host.get<Option>(QStringLiteral("c"));
  EXPECT_TRUE(a->isSelected());

  // Selecting an option that was not selected raises selectchanged before click and clears the
  // other options in its group.
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(take(), (V{{"selectchanged", "b"}, {"click", "b"}}));
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(b->isSelected());

  // Clicking the selected option of a group changes nothing.
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(take(), (V{{"click", "b"}}));
  EXPECT_TRUE(b->isSelected());

  // From the program: exclusive as well, silent unless asked.
  c->setSelected(true);
  EXPECT_EQ(take(), V{});
  EXPECT_FALSE(b->isSelected());
  a->setSelected(true, true);
  EXPECT_EQ(take(), (V{{"selectchanged", "a"}}));
  EXPECT_FALSE(c->isSelected());
}

TEST_F(ControlsTest, CheckBoxTogglesOnEveryClick) {
  auto* chk = host.get<CheckBox>(QStringLiteral("chk"));
  // Each click toggles the box and raises selectchanged before click, both times.
  QTest::mouseClick(chk, Qt::LeftButton);
  EXPECT_TRUE(chk->isChecked());
  QTest::mouseClick(chk, Qt::LeftButton);
  EXPECT_FALSE(chk->isChecked());
  EXPECT_EQ(take(), (V{{"selectchanged", "chk"}, {"click", "chk"}, {"selectchanged", "chk"}, {"click", "chk"}}));
  // Other options' groups are not its business.
  EXPECT_TRUE(host.get<Option>(QStringLiteral("a"))->isSelected());
}

TEST_F(ControlsTest, BoundButtonsAndOptionsSelectTheirTabPage) {
  auto* tabs = host.get<TabLayout>(QStringLiteral("tabs"));
  EXPECT_EQ(tabs->currentIndex(), 0);
  // The bound button shows page 2 and hides the others. Only its click is reported; the page
  // change itself raises nothing.
  QTest::mouseClick(host.get<Button>(QStringLiteral("to_tab")), Qt::LeftButton);
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_TRUE(host.get<Control>(QStringLiteral("p2"))->isVisible());
  EXPECT_FALSE(host.get<Control>(QStringLiteral("p0"))->isVisible());
  EXPECT_EQ(take(), (V{{"click", "to_tab"}}));

  QTest::mouseClick(host.get<Option>(QStringLiteral("c")), Qt::LeftButton);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_TRUE(host.get<Control>(QStringLiteral("p1"))->isVisible());
  EXPECT_FALSE(host.get<Control>(QStringLiteral("p2"))->isVisible());
}

TEST_F(ControlsTest, SliderDragReportsMovesThenTheValueOnRelease) {
  auto* slider = host.get<Slider>(QStringLiteral("slider"));
  ASSERT_EQ(slider->width(), 210);
  ASSERT_EQ(slider->thumbRect(), QRect(0, 0, 10, 20));
  // 200 pixels of travel for 0..100: two pixels a unit, the step of 5 is ten pixels.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, 10));
  // The thumb was grabbed at x 5. Moving to 55 is 50 pixels, or 25 units at two pixels a unit, so
  // the value becomes 25 and a move is reported.
  QTest::mouseMove(slider, QPoint(55, 10));
  QTest::mouseMove(slider, QPoint(58, 10));  // 26.5 snaps back to 25: nothing new
  QTest::mouseMove(slider, QPoint(105, 10));
  EXPECT_EQ(slider->value(), 50);
  // Two value moves while dragging, then one valuechanged on release.
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(105, 10));
  EXPECT_EQ(take(), (V{{"movevaluechanged", "slider"}, {"movevaluechanged", "slider"}, {"valuechanged", "slider"}}));

  // A click beside the thumb jumps there.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(155, 10));
  // (155 - 5) / 2 = 75 units: the value jumps there, raising one move and one value change.
  EXPECT_EQ(slider->value(), 75);
  EXPECT_EQ(take(), (V{{"movevaluechanged", "slider"}, {"valuechanged", "slider"}}));

  // Grabbed and let go where it was: no value change to report.
  QTest::mousePress(slider, Qt::LeftButton, {}, slider->thumbRect().center());
  QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->thumbRect().center());
  EXPECT_EQ(take(), V{});

  slider->setFocus();
  // Right adds the step of 5, taking 75 to 80. End goes to 100, and Right at the top changes
  // nothing. That gives two value changes.
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), 80);
  QTest::keyClick(slider, Qt::Key_End);
  QTest::keyClick(slider, Qt::Key_Right);  // already at the end
  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(take(), (V{{"valuechanged", "slider"}, {"valuechanged", "slider"}}));
}

TEST_F(ControlsTest, SliderValuesSnapToTheStepInsideTheRange) {
  auto* slider = host.get<Slider>(QStringLiteral("slider"));
  // Values snap to the nearest step: 33 is 2 from 35 and 3 from 30, 32 is the other way round, and
  // values outside the range clamp to its ends.
  const std::pair<int, int> cases[] = {{33, 35}, {32, 30}, {-10, 0}, {1000, 100}, {100, 100}};
  for (auto [given, kept] : cases) {
    slider->setValue(given);
    EXPECT_EQ(slider->value(), kept) << given;
  }
  slider->setRange(10, 23);  // the top is not on a step: it stays reachable
  slider->setValue(100);
  EXPECT_EQ(slider->value(), 23);
  // Steps now run from the minimum of 10: 10, 15, 20, plus the top value of 23. 21 is 1 from 20
  // and 2 from 23, so it snaps to 20. Program-side changes raise nothing.
  slider->setValue(21);
  EXPECT_EQ(slider->value(), 20);
  EXPECT_EQ(take(), V{});
}

TEST_F(ControlsTest, EditReportsTypingReturnAndFocus) {
  auto* edit = host.get<Edit>(QStringLiteral("edit"));
  edit->lineEdit()->setFocus();
  // Each typed character raises its own textchanged. Moving focus to the slider afterwards raises
  // killfocus.
  QTest::keyClicks(edit->lineEdit(), QStringLiteral("ab"));
  QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
  host.get<Slider>(QStringLiteral("slider"))->setFocus();
  EXPECT_EQ(edit->text(), "ab");
  EXPECT_EQ(take(), (V{{"setfocus", "edit"},
                       {"textchanged", "edit"},
                       {"textchanged", "edit"},
                       {"return", "edit"},
                       {"killfocus", "edit"}}));
}

TEST_F(ControlsTest, NumberEditBringsValuesIntoRangeWhenTheUserIsDone) {
  auto* num = host.get<Edit>(QStringLiteral("num"));
  QLineEdit* line = num->lineEdit();
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, QStringLiteral("9x99"));  // the letter is refused
  EXPECT_EQ(line->text(), "999");
  // Return brings 999 down to the maximum of 100. That correction raises a textchanged just before
  // return.
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(num->text(), "100");
  V seen = take();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2], (Recorded{"textchanged", "num"}));  // the correction
  EXPECT_EQ(seen.back(), (Recorded{"return", "num"}));

  // Emptied and left: the last accepted number comes back.
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Backspace);
  host.get<Slider>(QStringLiteral("slider"))->setFocus();
  EXPECT_EQ(num->text(), "100");

  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, QStringLiteral("3"));
  host.get<Slider>(QStringLiteral("slider"))->setFocus();
  // 3 is below the minimum and becomes 10 when focus leaves, and killfocus is the last
  // notification.
  EXPECT_EQ(num->text(), "10");
  EXPECT_EQ(take().back(), (Recorded{"killfocus", "num"}));
}

TEST_F(ControlsTest, ComboPickByTheUserRaisesItemSelectWithNewAndOldIndex) {
  auto* combo = host.get<Combo>(QStringLiteral("combo"));
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->text(), "Mid");
  combo->comboBox()->setFocus();
  // One Down key in the embedded QComboBox moves to index 2. itemselect carries the new index and
  // then the old one.
  QTest::keyClick(combo->comboBox(), Qt::Key_Down);
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_TRUE(combo->itemAt(2)->isSelected());
  EXPECT_FALSE(combo->itemAt(1)->isSelected());
  EXPECT_EQ(take(), (V{{"itemselect", "combo", 2, 1}}));

  EXPECT_EQ(combo->addItem(QStringLiteral("Max"), QStringLiteral("4")), 3);
  EXPECT_EQ(combo->itemAt(3)->userData(), "4");
  EXPECT_EQ(combo->comboBox()->itemText(3), "Max");
  EXPECT_FALSE(combo->selectItem(4));
  // The old item 3, Max, slides into index 2 and stays current. addItem, selectItem and removeAt,
  // called from the program, raise nothing.
  EXPECT_TRUE(combo->removeAt(2));  // the current one: its neighbour takes over
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(combo->text(), "Max");
  EXPECT_EQ(take(), V{});
}

TEST_F(ControlsTest, ListClicksSelectAndDoubleClicksActivate) {
  auto* list = host.get<List>(QStringLiteral("list"));
  auto* i1 = host.get<ListLabelElement>(QStringLiteral("i1"));
  QTest::mouseClick(i1, Qt::LeftButton);
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_TRUE(i1->isSelected());
  // Nothing was selected before, so the old index is -1. The click on the item is then reported by
  // the item itself.
  EXPECT_EQ(take(), (V{{"itemselect", "list", 1, -1}, {"itemclick", "i1", 1, 0}}));

  QTest::mouseDClick(i1, Qt::LeftButton);
  const V seen = take();
  EXPECT_NE(std::find(seen.begin(), seen.end(), Recorded{"itemactivate", "i1", 1, 0}), seen.end());
  // The item was already selected, so the double click activates it without raising another
  // itemselect.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Recorded& r) { return r.type == "itemselect"; }), 0);

  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(take(), (V{{"itemselect", "list", 2, 1}}));
  EXPECT_FALSE(i1->isSelected());

  // Removing items before the selection keeps the same item selected.
  list->remove(list->itemAt(0));
  // Removing an item before the selection moves the current index down by one, so it still points
  // at i2.
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(list->currentItem()->name(), "i2");
  // Runs events still queued from the removal before the host is destroyed.
  test::flushEvents();
}

TEST_F(ControlsTest, LongListScrollsToTheSelectedItem) {
  auto* list = host.get<List>(QStringLiteral("list"));
  // 20 items of 20 pixels each are far taller than the 80 pixel list, so a scroll bar appears.
  for (int i = 3; i < 20; ++i) {
    auto* e = new ListLabelElement();
    e->setText(QString::number(i));
    e->setSkinHeight(20);
    list->add(e);
  }
  list->relayout();
  EXPECT_TRUE(list->scrollBar()->isVisible());
  // Selecting the last item from the program scrolls it fully into view without raising anything.
  ASSERT_TRUE(list->selectItem(19));
  Control* last = list->itemAt(19);
  EXPECT_TRUE(list->rect().contains(last->geometry())) << last->geometry().y();
  EXPECT_GT(list->scrollOffset(), 0);
  EXPECT_EQ(take(), V{});
}

TEST_F(ControlsTest, ColorPaletteReportsTheColourWhenTheUserLetsGo) {
  auto* palette = host.get<ColorPalette>(QStringLiteral("palette"));
  ASSERT_EQ(palette->fieldRect(), QRect(0, 0, 101, 42));
  ASSERT_EQ(palette->barRect(), QRect(0, 48, 101, 12));
  QTest::mousePress(palette, Qt::LeftButton, {}, QPoint(0, 0));
  // Half of the 101 pixel field's width is half way round the hues. Only the release reports the
  // colour, once, after two moves.
  QTest::mouseMove(palette, QPoint(25, 0));
  QTest::mouseMove(palette, QPoint(50, 0));
  QTest::mouseRelease(palette, Qt::LeftButton, {}, QPoint(50, 0));
  EXPECT_EQ(palette->color().toRgb(), QColor(0, 255, 255));  // half way round the hues
  EXPECT_EQ(take(), (V{{"colorchanged", "palette"}}));

  // y 54 lies in the strip from 48 to 60. Its left end gives black.
  QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(0, 54));  // darkest end of the strip
  EXPECT_EQ(palette->color().toRgb(), QColor(0, 0, 0));
  EXPECT_EQ(take(), (V{{"colorchanged", "palette"}}));

  QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(0, 54));  // the same colour again
  EXPECT_EQ(take(), V{});
}

TEST_F(ControlsTest, ProgramChangesRaiseNothing) {
  host.get<Slider>(QStringLiteral("slider"))->setValue(40);
  host.get<Combo>(QStringLiteral("combo"))->selectItem(0);
  host.get<List>(QStringLiteral("list"))->selectItem(2);
  // Selecting item i0 directly also makes it the list's current item, replacing the earlier
  // selectItem(2).
  host.get<ListLabelElement>(QStringLiteral("i0"))->setSelected(true);
  host.get<Option>(QStringLiteral("b"))->setSelected(true);
  host.get<CheckBox>(QStringLiteral("chk"))->setChecked(true);
  host.get<Edit>(QStringLiteral("edit"))->setText(QStringLiteral("typed by code"));
  host.get<Edit>(QStringLiteral("num"))->setText(QStringLiteral("5000"));
  host.get<Control>(QStringLiteral("btn"))->setText(QStringLiteral("Stop"));
  host.get<TabLayout>(QStringLiteral("tabs"))->selectItem(1);
  host.get<ColorPalette>(QStringLiteral("palette"))->setColor(QColor(10, 200, 30));
  // Events are run so that any queued notification would be recorded before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(take(), V{});

  EXPECT_EQ(host.get<Combo>(QStringLiteral("combo"))->currentIndex(), 0);
  // The Combo's own index and its embedded QComboBox stay in step.
  EXPECT_EQ(host.get<Combo>(QStringLiteral("combo"))->comboBox()->currentIndex(), 0);
  EXPECT_EQ(host.get<List>(QStringLiteral("list"))->currentIndex(), 0);
  EXPECT_EQ(host.get<Edit>(QStringLiteral("edit"))->lineEdit()->text(), "typed by code");
  EXPECT_EQ(host.get<ColorPalette>(QStringLiteral("palette"))->color().toRgb(), QColor(10, 200, 30));
}

TEST_F(ControlsTest, HoverIsReportedOnEnterAndLeave) {
  auto* btn = host.get<Button>(QStringLiteral("btn"));
  auto* off = host.get<Button>(QStringLiteral("off"));
  // The cursor stays where earlier tests left it, and QTest may still count a button of
  // an earlier double click as held: start from a known place with no button down.
  QTest::mouseRelease(host.get<Control>(QStringLiteral("palette")), Qt::LeftButton, {}, QPoint(50, 20));
  QTest::mouseMove(host.get<Control>(QStringLiteral("palette")), QPoint(50, 20));
  host.recorder.hover.clear();
  QTest::mouseMove(btn, QPoint(5, 5));
  QTest::mouseMove(off, QPoint(5, 5));  // disabled: says nothing
  QTest::mouseMove(btn, QPoint(5, 5));
  auto has = [&](const char* type, const char* name) {
    // Hover events are kept in a separate recorder list, so they do not mix with take(). The
    // cursor enters btn twice and leaves it once, when it moves to off.
    return std::count(host.recorder.hover.begin(), host.recorder.hover.end(), Recorded{type, name});
  };
  EXPECT_EQ(has("msenter", "btn"), 2);
  EXPECT_EQ(has("msleave", "btn"), 1);
  EXPECT_EQ(has("msenter", "off") + has("msleave", "off"), 0);
}

TEST(ButtonContentTest, OptionHoldingALayoutIsClickedThroughIt) {
  PaintManager::setAllDpi(96);
  test::SkinHost host;
  ASSERT_TRUE(host.load(R"(
    <Window><HorizontalLayout>
      <Option name="dev" width="150" height="88" group="devices">
        <VerticalLayout name="inner" inset="0,8,0,8">
          <Control name="icon" height="48"/><Label name="dev_name" height="20" text="Mouse"/>
        </VerticalLayout>
      </Option>
      <Control/>
    </HorizontalLayout></Window>)"));
  // The layout fills the option. The top inset of 8 puts the icon at y 8 and the label at 8 + 48 =
  // 56.
  EXPECT_EQ(host.get<Control>(QStringLiteral("inner"))->geometry(), QRect(0, 0, 150, 88));
  EXPECT_EQ(host.get<Control>(QStringLiteral("icon"))->geometry(), QRect(0, 8, 150, 48));
  EXPECT_EQ(host.get<Control>(QStringLiteral("dev_name"))->geometry(), QRect(0, 56, 150, 20));

  // The click lands on the label inside the option, yet the option selects itself and reports both
  // notifications.
  QTest::mouseClick(host.get<Control>(QStringLiteral("dev_name")), Qt::LeftButton);
  EXPECT_TRUE(host.get<Option>(QStringLiteral("dev"))->isSelected());
  EXPECT_EQ(host.recorder.take(), (V{{"selectchanged", "dev"}, {"click", "dev"}}));

  // At 144 DPI everything scales by 1.5: 150 becomes 225, 8 becomes 12 and 48 becomes 72. The DPI
  // is then set back to 96 for the tests that follow.
  PaintManager::setAllDpi(144);
  EXPECT_EQ(host.get<Control>(QStringLiteral("icon"))->geometry(), QRect(0, 12, 225, 72));
  PaintManager::setAllDpi(96);
}

}  // namespace
}  // namespace zarvix::ui
