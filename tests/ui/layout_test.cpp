/*
 * Checks box layouts, scaling, fonts and tab pages. LayoutTest loads a skin into a SkinHost at
 * 400x300 and reads each control's geometry by name through at(). Fixed sizes are placed first and
 * the remaining space is shared within the min and max limits; hidden controls give up their
 * share. The DPI scale applies once to skin sizes and fonts. Children added or moved later join
 * the manager. Container, TabLayout and font-sharing cases build their own managers.
 * PaintManager::setAllDpi changes process-wide state, so the fixture resets it to 96 on both SetUp
 * and TearDown.
 */
#include "ui/container.h"
#include "ui/label.h"
#include "ui_test_support.h"

namespace zarvix::ui {
namespace {

// Vertical root with an inset of 10 on every side and 5 pixels between children, holding a
// horizontal row whose children are centred vertically with 4 pixel gaps.
constexpr char kLayoutSkin[] = R"(
<Window><VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
  <Control name="fixed" height="40" padding="0,0,0,5"/>
  <Control name="stretch"/>
  <Control name="capped" maxheight="30"/>
  <HorizontalLayout name="row" height="50" childpadding="4" childvalign="vcenter">
    <Control name="w100" width="100" height="20"/>
    <Control name="fill"/>
    <Control name="minw" minwidth="150" padding="3,0,3,0"/>
  </HorizontalLayout>
</VerticalLayout></Window>)";

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scale is reset before loading so that a scale left by another test does not enlarge the
    // skin sizes.
    PaintManager::setAllDpi(96);
    ASSERT_TRUE(host.load(kLayoutSkin, QSize(400, 300)));
  }
  void TearDown() override { PaintManager::setAllDpi(96); }
  // Geometry is relative to the parent: row children report x from 0 rather than from the row's x
  // of 10.
  QRect at(const char* name) { return host.get<Control>(QString::fromLatin1(name))->geometry(); }

  test::SkinHost host;
};

TEST_F(LayoutTest, BoxesGiveFixedSizesFirstAndShareTheRestWithinLimits) {
  // 280 high inside the inset; 15 of gaps, 45 + 50 fixed: 170 shared, the capped one takes 30.
  EXPECT_EQ(at("fixed"), QRect(10, 10, 380, 40));
  // fixed covers 10 to 50, its bottom padding adds 5 and the gap adds 5, so stretch starts at 60;
  // 170 shared minus capped's 30 leaves 140.
  EXPECT_EQ(at("stretch"), QRect(10, 60, 380, 140));
  EXPECT_EQ(at("capped"), QRect(10, 205, 380, 30));
  EXPECT_EQ(at("row"), QRect(10, 240, 380, 50));
  // Across 380: 8 of gaps, 100 fixed, 6 of padding; the minimum wins over the even share.
  EXPECT_EQ(at("w100"), QRect(0, 15, 100, 20));
  // 380 minus 8 of gaps, 100 fixed and 6 of padding leaves 266. An even share would give 133 each,
  // but minw needs 150, so fill gets 116 and starts at 100 + 4 = 104; minw starts at 104 + 116 + 4
  // + 3 = 227.
  EXPECT_EQ(at("fill"), QRect(104, 0, 116, 50));
  EXPECT_EQ(at("minw"), QRect(227, 0, 150, 50));
}

TEST_F(LayoutTest, HiddenControlsGiveTheirSpaceAway) {
  host.get<Control>(QStringLiteral("stretch"))->setVisible(false);
  // Geometry is read only after pending events run, which lets the relayout triggered by
  // setVisible take effect.
  QCoreApplication::processEvents();
  // With stretch hidden, both its height and its gap are gone, so capped moves up to 60.
  EXPECT_EQ(at("capped"), QRect(10, 60, 380, 30));
  EXPECT_EQ(at("row"), QRect(10, 95, 380, 50));

  host.get<Control>(QStringLiteral("stretch"))->setVisible(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(at("capped"), QRect(10, 205, 380, 30));
}

TEST_F(LayoutTest, ScaleAppliesOnceToSkinSizesAndFonts) {
  // Font 3 is given 14 pixels at the base scale.
  host.manager.addFont(3, QString(), 14, false, false, false, false);
  PaintManager::setAllDpi(144);
  EXPECT_EQ(host.manager.dpi(), 144);
  // 144 dpi is 1.5 times 96: 100x20 becomes 150x30, a height of 40 becomes 60, and the 14 pixel
  // font becomes 21.
  EXPECT_EQ(at("w100").size(), QSize(150, 30));
  EXPECT_EQ(at("fixed").height(), 60);
  EXPECT_EQ(host.manager.font(3).pixelSize(), 21);

  // Setting the same scale again, both globally and on the manager, must not multiply the sizes a
  // second time.
  PaintManager::setAllDpi(144);
  host.manager.setDpi(144);
  EXPECT_EQ(at("w100").size(), QSize(150, 30));
  EXPECT_EQ(host.manager.font(3).pixelSize(), 21);

  // Returning to 96 restores the skin values exactly, so scaling works from the skin sizes rather
  // than from the current ones.
  PaintManager::setAllDpi(96);
  EXPECT_EQ(at("w100").size(), QSize(100, 20));
  EXPECT_EQ(host.manager.font(3).pixelSize(), 14);

  // Nonsense scales are refused.
  PaintManager::setAllDpi(0);
  host.manager.setDpi(100000);
  EXPECT_EQ(host.manager.dpi(), 96);
  EXPECT_EQ(PaintManager::allDpi(), 96);
}

TEST_F(LayoutTest, ControlsAddedLaterAreLaidOutAndTakeTheManager) {
  auto* row = host.get<HorizontalLayout>(QStringLiteral("row"));
  auto* extra = new Label();
  extra->setName(QStringLiteral("extra"));
  extra->setSkinWidth(30);
  // Inserting at index 0 in the row gives the new control the host's manager and registers its
  // name for findControl.
  ASSERT_TRUE(row->addAt(extra, 0));
  EXPECT_EQ(extra->manager(), &host.manager);
  EXPECT_EQ(host.manager.findControl(QStringLiteral("extra")), extra);
  QCoreApplication::processEvents();
  EXPECT_TRUE(extra->isVisible());
  // Without a skin height the label takes the row's full 50, and w100 moves to 30 + 4 = 34.
  EXPECT_EQ(at("extra"), QRect(0, 0, 30, 50));
  EXPECT_EQ(at("w100").x(), 34);

  // Moving a control to another container takes it out of the first.
  auto* root = host.get<VerticalLayout>(QStringLiteral("root"));
  // Appending to root places the label after fixed, stretch, capped and row, at index 4, and
  // removes it from row.
  ASSERT_TRUE(root->add(extra));
  EXPECT_EQ(row->indexOf(extra), -1);
  EXPECT_EQ(root->indexOf(extra), 4);
  // A container cannot be added to itself or to one of its descendants.
  EXPECT_FALSE(root->add(root));
  EXPECT_FALSE(row->add(root));  // its own ancestor
}

// Every size, padding and inset is huge, the scale is set to its maximum, and the last width is
// negative, so each sum in the layout would overflow without bounds.
TEST(ContainerTest, AbsurdSkinSizesAreBoundedInsteadOfOverflowing) {
  QByteArray xml = "<Window><HorizontalLayout name='row' childpadding='2000000000' inset='0,0,2000000000,0'>";
  for (int i = 0; i < 40; ++i) xml += "<Control width='2000000000' padding='2000000000,0,2000000000,0'/>";
  xml += "<Control name='last' width='-5'/></HorizontalLayout></Window>";
  PaintManager manager;
  manager.setDpi(PaintManager::kMaxDpi);
  Control* root = Builder().buildFromText(xml, QStringLiteral("huge.xml"), &manager, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  manager.setRoot(root);
  root->resize(800, 600);
  qobject_cast<Container*>(root)->relayout();
  auto* row = qobject_cast<Container*>(root);
  EXPECT_EQ(row->itemAt(0)->width(), 500000);  // 100000 at five times the scale
  // The first control's left padding is bounded and scaled the same way, which puts its x at
  // 500000.
  EXPECT_EQ(row->itemAt(0)->x(), 500000);
  // The negative skin width becomes zero.
  EXPECT_EQ(manager.findControl(QStringLiteral("last"))->width(), 0);
}

TEST(ContainerTest, ChildrenShareTheAreaAndFixedOnesFollowTheAlignment) {
  PaintManager manager;
  Control* root = Builder().buildFromText(
      "<Window><Container name='box' inset='5,5,5,5' childalign='center' childvalign='bottom'>"
      "<Control name='back'/><Control name='badge' width='20' height='10' padding='0,0,0,4'/>"
      "</Container></Window>",
      QStringLiteral("box.xml"), &manager, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  manager.setRoot(root);
  root->resize(110, 60);
  qobject_cast<Container*>(root)->relayout();
  EXPECT_EQ(manager.findControl(QStringLiteral("back"))->geometry(), QRect(5, 5, 100, 50));
  // The inner area is 100x50 from (5,5). Centred, x is 5 + (100 - 20) / 2 = 45. Bottom-aligned, 55
  // minus the bottom padding of 4 minus the height of 10 gives y = 41. back has no size, so it
  // fills the whole area.
  EXPECT_EQ(manager.findControl(QStringLiteral("badge"))->geometry(), QRect(45, 41, 20, 10));
}

TEST(TabLayoutTest, PagesFollowSelectionInsertionAndRemoval) {
  PaintManager manager;
  Control* root = Builder().buildFromText(
      "<Window><TabLayout name='tabs' selectedid='1'><Label name='p0'/><Label name='p1'/><Label name='p2'/>"
      "</TabLayout></Window>",
      QStringLiteral("tabs.xml"), &manager, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  manager.setRoot(root);
  auto* tabs = manager.find<TabLayout>(QStringLiteral("tabs"));
  auto shown = [&] {
    QString out;
    // One character per page: x for the page shown in layout, . for a hidden one.
    for (int i = 0; i < tabs->count(); ++i) out += tabs->itemAt(i)->isShownInLayout() ? u'x' : u'.';
    return out;
  };
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(shown(), ".x.");

  auto* first = new Label();
  tabs->addAt(first, 0);  // the same page stays selected
  // Inserting before the selected page shifts its index from 1 to 2.
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_EQ(shown(), "..x.");

  // An index past the last page is refused and the selection stays unchanged.
  EXPECT_FALSE(tabs->selectItem(9));
  EXPECT_EQ(shown(), "..x.");

  tabs->remove(tabs->itemAt(2));  // the current page goes: the next one takes over
  EXPECT_EQ(tabs->currentItem()->name(), "p2");
  EXPECT_EQ(shown(), "..x");
  // p0 is now current; there is no page after it, so the one before it takes over.
  tabs->remove(tabs->itemAt(2));
  EXPECT_EQ(tabs->currentItem()->name(), "p0");
  // Pending events run while the manager and its pages still exist.
  test::flushEvents();
}

TEST(FontTest, SharedFontsReachEveryWindowAndOwnFontsWin) {
  PaintManager a;
  PaintManager b;
  // Passing true also drops shared fonts, so fonts shared by earlier managers do not affect the
  // checks that follow.
  a.removeAllFonts(true);
  // The last flag marks a font as shared. Font 5 here and the default below are shared, while font
  // 6 and b's font 5 belong to one manager only.
  a.addFont(5, QStringLiteral("DejaVu Sans"), 18, true, false, false, true);
  a.addFont(6, QStringLiteral("DejaVu Sans"), 11, false, false, false, false);
  b.addFont(5, QStringLiteral("DejaVu Sans"), 30, false, false, true, false);
  a.setDefaultFont(QStringLiteral("DejaVu Sans"), 13, false, false, false, true);

  EXPECT_EQ(a.font(5).pixelSize(), 18);
  EXPECT_TRUE(a.font(5).bold());
  EXPECT_EQ(b.font(5).pixelSize(), 30);  // b's own font 5
  EXPECT_TRUE(b.font(5).italic());
  EXPECT_EQ(b.font(6).pixelSize(), 13);  // a's own font 6 is a's only: b gets the shared default
  // Index -1 gives the default font, which a set as shared.
  EXPECT_EQ(b.font(-1).pixelSize(), 13);
  PaintManager c;
  EXPECT_EQ(c.font(5).pixelSize(), 18);  // windows made later see the shared ones too

  a.removeAllFonts(true);
  // Passing true on a removes the shared fonts for every manager, including c, while a keeps its
  // own font 6.
  EXPECT_FALSE(c.hasFont(5));
  EXPECT_NE(c.font(5).pixelSize(), 18);
  EXPECT_EQ(a.font(6).pixelSize(), 11);
}

}  // namespace
}  // namespace zarvix::ui
