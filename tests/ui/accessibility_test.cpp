// What screen readers and UI automation learn about skin controls: role, name, value and
// state, read through Qt's accessibility interfaces as they would.

#include "ui/accessibility.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/edit.h"
#include "ui/list.h"
#include "ui/slider.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>

namespace zarvix::ui {
namespace {

// One control of each kind the tests look at, in a 700 by 400 window. The %[...] keys resolve
// through the fixture skin's language: opt_a gives Keyboard, title gives Device centre and
// title_tip gives Drag to move. The card button's name comes only from its visible label.
constexpr char kSkin[] = R"(
<Window><VerticalLayout name="root">
  <HorizontalLayout name="row" height="30">
    <Button name="go" width="60" text="Go"/>
    <Button name="gear" width="30" tooltip="Settings"/>
    <Button name="closebtn" width="30"/>
    <Button name="named" width="30" accessiblename="%[opt_a]"/>
    <Button name="card" width="80">
      <VerticalLayout><Control width="10" bkimage="image/dot.svg"/>
        <Label name="card_hidden" text="Badge" visible="false"/><Label name="card_name" text="K1"/></VerticalLayout>
    </Button>
    <Option name="radio" group="g" width="40" text="%[opt_a]" selected="true"/>
    <Option name="toggle" width="40" text="Toggle"/>
    <CheckBox name="chk" width="40" text="Sync"/>
  </HorizontalLayout>
  <Label name="caption" height="20" text="%[title]" tooltip="%[title_tip]"/>
  <Text name="para" height="20" text="Words"/>
  <Progress name="progress" height="10" min="0" max="10" value="4"/>
  <Slider name="slider" height="20" width="210" min="0" max="100" value="35" thumbsize="10,20"/>
  <Edit name="edit" height="24" text="typed" tooltip="%[title_tip]"/>
  <Combo name="combo" height="24" tooltip="Speed">
    <ListLabelElement text="Low"/><ListLabelElement text="High" selected="true"/>
  </Combo>
  <List name="list" height="40">
    <ListLabelElement name="item0" text="zero" height="20"/>
    <ListLabelElement name="item1" text="one" height="20"/>
  </List>
  <ColorPalette name="palette" height="60" width="101"/>
  <Control name="picture" height="10" bkimage="image/dot.svg"/>
</VerticalLayout></Window>)";

class AccessibilityTest : public ::testing::Test {
 protected:
  // The fixture skin is set first so the text keys resolve against it. DPI 96 keeps sizes as the
  // skin gives them. The ASSERT stops the test before any lookup if the skin fails to load.
  void SetUp() override {
    test::useFixtureSkin();
    PaintManager::setAllDpi(96);
    ASSERT_TRUE(host.load(kSkin, {700, 400}));
  }
  // The language test loads another language into the ResourceManager singleton, which outlives
  // the fixture. Without this reset, later tests would see the other language's names.
  void TearDown() override { test::useFixtureSkin(); }

  // Looks a control up by name and asks Qt for its interface, as a screen reader would. A missing
  // name is reported as a failure with the name printed, but the call returns null instead of
  // aborting so the caller decides what to do.
  QAccessibleInterface* of(const char* name) {
    Control* control = host.manager.findControl(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control ? QAccessible::queryAccessibleInterface(control) : nullptr;
  }
  // Returns a placeholder instead of dereferencing null, so a missing control fails the comparison
  // without crashing the test.
  QString nameOf(const char* name) {
    QAccessibleInterface* iface = of(name);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
  }

  test::SkinHost host;
};

TEST_F(AccessibilityTest, EachControlTypeHasItsRoleAndName) {
  struct Case {
    const char* control;
    QAccessible::Role role;
    const char* name;
  };
  // An empty name means no name is expected, as for the progress bar, the slider, the panes and
  // the plain picture.
  const Case cases[] = {
      {"go", QAccessible::PushButton, "Go"},
      {"gear", QAccessible::PushButton, "Settings"},         // icon only: its tool tip
      {"closebtn", QAccessible::PushButton, "Close"},        // no tool tip: the language's word
      {"named", QAccessible::PushButton, "Keyboard"},        // given by the skin
      {"card", QAccessible::PushButton, "K1"},               // what its shown content says
      {"radio", QAccessible::RadioButton, "Keyboard"},
      {"toggle", QAccessible::CheckBox, "Toggle"},           // an option without a group toggles
      {"chk", QAccessible::CheckBox, "Sync"},
      {"caption", QAccessible::StaticText, "Device centre"},
      {"para", QAccessible::StaticText, "Words"},
      {"progress", QAccessible::ProgressBar, ""},
      {"slider", QAccessible::Slider, ""},
      {"edit", QAccessible::EditableText, "Drag to move"},  // the tool tip, never what was typed
      {"combo", QAccessible::ComboBox, "Speed"},
      {"list", QAccessible::List, ""},
      {"item1", QAccessible::ListItem, "one"},
      {"palette", QAccessible::ColorChooser, ""},
      {"row", QAccessible::Pane, ""},
      {"picture", QAccessible::Graphic, ""},
  };
  // SCOPED_TRACE tags each failure with the control. The ASSERT ends the whole test at the first
  // control with no interface, since the lines after it would dereference null.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QAccessibleInterface* iface = of(c.control);
    ASSERT_NE(iface, nullptr);
    EXPECT_TRUE(iface->isValid());
    EXPECT_EQ(iface->role(), c.role);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
  }
}

TEST_F(AccessibilityTest, ValuesAndStatesFollowTheControls) {
  // The edit's value is the typed text, which its name leaves out. The combo's value is the item
  // marked selected in the skin.
  EXPECT_EQ(of("progress")->text(QAccessible::Value), "4");
  EXPECT_EQ(of("slider")->text(QAccessible::Value), "35");
  EXPECT_EQ(of("edit")->text(QAccessible::Value), "typed");
  EXPECT_EQ(of("combo")->text(QAccessible::Value), "High");

  // State is read fresh on each query, so a program-side setSelected shows up at once. An option
  // without a group is reported as checkable.
  EXPECT_TRUE(of("radio")->state().checked);
  auto* toggle = host.get<Option>(QStringLiteral("toggle"));
  EXPECT_FALSE(of("toggle")->state().checked);
  toggle->setSelected(true);
  EXPECT_TRUE(of("toggle")->state().checked);
  EXPECT_TRUE(of("toggle")->state().checkable);

  // Selecting index 1 marks item1 and clears item0.
  host.get<List>(QStringLiteral("list"))->selectItem(1);
  EXPECT_TRUE(of("item1")->state().selected);
  EXPECT_FALSE(of("item0")->state().selected);

  host.get<Button>(QStringLiteral("go"))->setEnabled(false);
  EXPECT_TRUE(of("go")->state().disabled);

  // A description that only repeats the name is left out.
  EXPECT_TRUE(of("gear")->text(QAccessible::Description).isEmpty());
  // The caption's tool tip differs from its name, so it is kept as the description. The gear's
  // tool tip already serves as its name, so it is dropped.
  EXPECT_EQ(of("caption")->text(QAccessible::Description), "Drag to move");
}

TEST_F(AccessibilityTest, NamesFollowTheProgramAndALanguageSwitch) {
  // Names are read from the controls at query time, so text changed by the program shows up
  // without any extra call.
  host.get<Label>(QStringLiteral("para"))->setText(QStringLiteral("Other words"));
  EXPECT_EQ(nameOf("para"), "Other words");
  host.get<Label>(QStringLiteral("card_name"))->setText(QStringLiteral("K2"));
  EXPECT_EQ(nameOf("card"), "K2");
  host.get<Label>(QStringLiteral("card_hidden"))->setVisible(true);
  // Once the hidden badge is shown, the card's name joins its visible labels in order, separated
  // by a space.
  EXPECT_EQ(nameOf("card"), "Badge K2");

  ResourceManager& rm = ResourceManager::instance();
  // After reloadText, names that come from text keys, and the fallback word used for closebtn,
  // follow the newly loaded language.
  ASSERT_TRUE(rm.loadLanguage(QStringLiteral("lan_cn.xml")));
  rm.reloadText();
  EXPECT_EQ(nameOf("closebtn"), "关闭");
  EXPECT_EQ(nameOf("named"), "键盘");
  EXPECT_EQ(nameOf("radio"), "键盘");
  EXPECT_EQ(nameOf("caption"), "设备中心");
  EXPECT_EQ(nameOf("edit"), "拖动窗口");
  // The Qt widgets inside that take the focus carry the same names.
  EXPECT_EQ(host.get<Edit>(QStringLiteral("edit"))->lineEdit()->accessibleName(), "拖动窗口");
  // The combo's tool tip is literal text and not a key, so it is the same in every language.
  EXPECT_EQ(host.get<Combo>(QStringLiteral("combo"))->comboBox()->accessibleName(), "Speed");
}

TEST_F(AccessibilityTest, TheTreeFromTheWindowReachesEveryControl) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host.window);
  ASSERT_NE(window, nullptr);
  QSet<QObject*> reached;
  QList<QAccessibleInterface*> pending{window};
  // takeLast makes this a depth-first walk. Each child must point back to the interface it was
  // reached from, so the walk cannot miss or repeat a branch without failing.
  while (!pending.isEmpty()) {
    QAccessibleInterface* iface = pending.takeLast();
    reached.insert(iface->object());
    for (int i = 0; i < iface->childCount(); ++i) {
      QAccessibleInterface* child = iface->child(i);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(child->parent()->object(), iface->object());
      pending.append(child);
    }
  }
  // findChildren also returns the hidden badge label and the layouts, so the tree must expose
  // those as well.
  for (Control* control : host.window.findChildren<Control*>())
    EXPECT_TRUE(reached.contains(control)) << control->name().toStdString();
}

}  // namespace
}  // namespace zarvix::ui
