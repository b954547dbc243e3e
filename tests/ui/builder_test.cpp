/*
 * Checks how Builder turns skin XML, given by resource id or as text, into a tree of controls. It
 * covers includes, classes from the ControlFactory or an ICreateControl callback, and window
 * attributes that go to the PaintManager. Unknown tags, unknown attributes and bad values are
 * logged and skipped while the build goes on. A parameterised suite writes broken skins into a
 * temporary directory and points the ResourceManager singleton at it; each must fail with an error
 * that starts with "file:line:" and leave the manager without a root. The attr helpers are checked
 * for colours, integer lists and lengths clamped to kMaxSkinLength or kMaxSkinGlyphSize.
 */
#include "ui/builder.h"

#include "ui/attributes.h"
#include "ui/button.h"
#include "ui/container.h"
#include "ui/label.h"
#include "ui_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>

namespace zarvix::ui {
namespace {

using test::LogCapture;

// A bare Control subclass for the factory to create. dynamic_cast to Gauge shows that a tag was
// built by the factory and not by the callback. It sets its own class name, while the callback's
// Label for DeviceCard takes its name from the tag.
class Gauge : public Control {
 public:
  Gauge() { setClassName(QStringLiteral("Gauge")); }
};

// Records every tag it is asked for, in order, so a test can see which tags reached it and how
// often. It returns a Label for DeviceCard, throws for Exploding so the builder's handling of a
// throwing callback can be seen, and returns null for any other tag.
struct CardCallback : ICreateControl {
  Control* createControl(const QString& tag) override {
    asked.push_back(tag);
    if (tag == u"DeviceCard") return new Label();
    if (tag == u"Exploding") throw std::runtime_error("boom");
    return nullptr;
  }
  QStringList asked;
};

class BuilderTest : public ::testing::Test {
 protected:
  // The class is registered as "gauge" and removed as "Gauge"; factory names ignore case, so the
  // two match. TearDown must remove it because the factory singleton outlives the fixture and
  // would hand Gauge to later tests.
  void SetUp() override {
    test::useFixtureSkin();
    ControlFactory::instance().registerClass(QStringLiteral("gauge"), [] { return new Gauge(); });
  }
  void TearDown() override { ControlFactory::instance().unregisterClass(QStringLiteral("Gauge")); }
};

TEST_F(BuilderTest, BuildsNestedLayoutsIncludesAndClassesFromFactoryAndCallback) {
  LogCapture log;
  PaintManager manager;
  CardCallback callback;
  QString error;
  // The log capture is created before the build so that the warnings about Sparkle, glitter and
  // shadow are caught.
  Control* root = Builder().build(QStringLiteral("XML_MAIN"), &manager, &callback, &error);
  ASSERT_NE(root, nullptr) << error.toStdString();
  manager.setRoot(root);

  EXPECT_EQ(root->name(), "root");
  EXPECT_EQ(root->className(), "VerticalLayout");
  // The lower-case <verticallayout> tag is the same class.
  auto* body = manager.find<VerticalLayout>(QStringLiteral("body"));
  ASSERT_NE(body, nullptr);

  // The included file's control sits where the Include was, first in the body.
  Control* part = manager.findControl(QStringLiteral("part"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->parentContainer(), body);
  EXPECT_EQ(body->indexOf(part), 0);
  EXPECT_NE(manager.find<Option>(QStringLiteral("opt_b")), nullptr);

  // Gauge comes from the factory, so the callback is never asked for it. Its index of 1, right
  // after the included part, shows that factory controls keep their place in the body.
  Control* gauge = manager.findControl(QStringLiteral("gauge"));
  ASSERT_NE(dynamic_cast<Gauge*>(gauge), nullptr);
  EXPECT_EQ(body->indexOf(gauge), 1);
  Control* card = manager.findControl(QStringLiteral("card"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->className(), "DeviceCard");  // named after its tag
  EXPECT_EQ(card->skinHeight(), 30);

  // The unknown tag is skipped with everything inside it; the rest of the body follows.
  EXPECT_EQ(manager.findControl(QStringLiteral("sparkle")), nullptr);
  EXPECT_EQ(manager.findControl(QStringLiteral("lost")), nullptr);
  EXPECT_EQ(body->count(), 5);  // part, gauge, card, plain, missing
  // Only tags that are neither built in nor registered reach the callback: DeviceCard, which it
  // answers, and Sparkle, which it does not. However often Sparkle is asked for, the unknown tag
  // is logged once.
  EXPECT_EQ(callback.asked, (QStringList{"DeviceCard", "Sparkle", "Sparkle"}));
  EXPECT_EQ(log.count("unknown control <Sparkle>"), 1) << log.all();
  // Once per class and attribute: two layouts carry it, and a button.
  EXPECT_EQ(log.count("VerticalLayout has no attribute 'glitter'"), 1) << log.all();
  EXPECT_EQ(log.count("Button has no attribute 'glitter'"), 1) << log.all();
  // The message is matched without a class name, so it must appear only once across all classes.
  EXPECT_EQ(log.count("has no attribute 'shadow'"), 1) << log.all();

  // These values come from XML_MAIN's window attributes and its font with id 1, which are stored
  // on the manager and not on any control.
  EXPECT_EQ(manager.initialSize(), QSize(400, 300));
  EXPECT_EQ(manager.caption(), QMargins(0, 0, 0, 40));
  EXPECT_EQ(manager.minInfo(), QSize(200, 150));
  EXPECT_EQ(manager.roundCorner(), QSize(6, 6));
  EXPECT_EQ(manager.font(1).pixelSize(), 14);
  EXPECT_TRUE(manager.font(1).bold());
}

TEST_F(BuilderTest, SecondBuildIntoAWindowKeepsItsWindowAttributes) {
  PaintManager manager;
  manager.setRoot(Builder().build(QStringLiteral("XML_MAIN"), &manager, nullptr, nullptr));
  ASSERT_NE(manager.root(), nullptr);
  auto* body = manager.find<Container>(QStringLiteral("body"));

  // A second build into a manager that already has a root must not reset the window's initial
  // size. The part's root is a plain control that can be added to the body and belongs to the same
  // manager.
  Control* row = Builder().build(QStringLiteral("XML_PART"), &manager, nullptr, nullptr);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(body->add(row));
  EXPECT_EQ(row->manager(), &manager);
  EXPECT_EQ(manager.initialSize(), QSize(400, 300));
}

TEST_F(BuilderTest, FactoryNamesIgnoreCaseAndThrowingCreatorsAreSkipped) {
  LogCapture log;
  ControlFactory::instance().registerClass(QStringLiteral("Fragile"), []() -> Control* {
    throw std::runtime_error("factory failure");
  });
  PaintManager manager;
  CardCallback callback;
  QString error;
  // GAUGE in upper case must find the class registered as "gauge". Fragile's creator and the
  // callback for Exploding both throw. Each exception is logged once, its element is dropped, and
  // the Label after them is still built.
  Control* root = Builder().buildFromText(
      "<Window><HorizontalLayout>"
      "<GAUGE name='g'/><Fragile name='f'/><Exploding name='e'/><Label name='after'/>"
      "</HorizontalLayout></Window>",
      QStringLiteral("case.xml"), &manager, &callback, &error);
  // Fragile is removed before any ASSERT so that a failing check, which returns from the test,
  // cannot leave it in the factory singleton.
  ControlFactory::instance().unregisterClass(QStringLiteral("fragile"));
  ASSERT_NE(root, nullptr) << error.toStdString();
  manager.setRoot(root);
  Control* g = manager.findControl(QStringLiteral("g"));
  ASSERT_NE(dynamic_cast<Gauge*>(g), nullptr);
  EXPECT_EQ(g->className(), "Gauge");
  EXPECT_EQ(manager.findControl(QStringLiteral("f")), nullptr);
  EXPECT_EQ(manager.findControl(QStringLiteral("e")), nullptr);
  EXPECT_NE(manager.findControl(QStringLiteral("after")), nullptr);
  EXPECT_EQ(log.count("factory failure"), 1) << log.all();
  EXPECT_EQ(log.count("boom"), 1) << log.all();
}

TEST_F(BuilderTest, ChildrenOfControlsThatHoldNoneAreSkipped) {
  LogCapture log;
  PaintManager manager;
  // A Slider holds no children. Its nested Label is dropped with one log line, but the Slider
  // itself and the Label after it are still built.
  Control* root = Builder().buildFromText(
      "<Window><VerticalLayout><Slider name='b'><Label name='inner'/></Slider><Label name='next'/>"
      "</VerticalLayout></Window>",
      QStringLiteral("nest.xml"), &manager, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  manager.setRoot(root);
  EXPECT_NE(manager.findControl(QStringLiteral("b")), nullptr);
  EXPECT_EQ(manager.findControl(QStringLiteral("inner")), nullptr);
  EXPECT_NE(manager.findControl(QStringLiteral("next")), nullptr);
  EXPECT_EQ(log.count("<Slider> cannot hold <Label>"), 1) << log.all();
}

TEST_F(BuilderTest, IncludeCountRepeatsTheIncludedTree) {
  PaintManager manager;
  // count='3' puts three copies of part.xml's control into 'rows'. The Window holds only that
  // layout, and build returns it as the root. The root is never given to a manager here, so the
  // test deletes it.
  Control* root = Builder().buildFromText(
      "<Window><VerticalLayout name='rows'><Include source='XML/part.xml' count='3'/></VerticalLayout></Window>",
      QStringLiteral("rows.xml"), &manager, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  auto* rows = qobject_cast<Container*>(root);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->count(), 3);
  delete root;
}

TEST_F(BuilderTest, MenuFileBuildsAVerticalListOfItems) {
  PaintManager manager;
  Builder builder;
  // rootTag reports the root element of the file. A Menu file gives a VerticalLayout whose class
  // name is Menu, with the skin's width of 150 and one entry for each item.
  Control* root = builder.build(QStringLiteral("XML_MENU"), &manager, nullptr, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(builder.rootTag(), "Menu");
  EXPECT_EQ(root->className(), "Menu");
  auto* box = qobject_cast<VerticalLayout*>(root);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 3);
  EXPECT_EQ(box->skinWidth(), 150);
  delete root;
}

// --- files that cannot be built ------------------------------------------------------

struct BrokenCase {
  const char* what;
  // The std::map keeps the files sorted by path, so they are written in name order.
  std::map<QString, QByteArray> files;  // relative path -> content
  const char* build;                    // the file given to the builder
  const char* error;                    // expected start of the error; "" = builds
};

// GoogleTest prints a failing parameter by its description instead of dumping the file contents.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

std::map<QString, QByteArray> includeChain(int length) {
  // main.xml includes c1.xml ... includes c<length>.xml, which holds a label.
  std::map<QString, QByteArray> files;
  for (int i = 0; i <= length; ++i) {
    const QString name = i == 0 ? QStringLiteral("main.xml") : QStringLiteral("c%1.xml").arg(i);
    files[name] = i == length ? QByteArray("<Window><Label name='end'/></Window>")
                              : QStringLiteral("<Window><Include source='c%1.xml'/></Window>").arg(i + 1).toUtf8();
  }
  return files;
}

// Each case gets a fresh QTemporaryDir, which is removed with the fixture. TearDown points the
// ResourceManager singleton back at the fixture skin because the test moves it to that directory.
class BrokenSkinTest : public ::testing::TestWithParam<BrokenCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void TearDown() override { test::useFixtureSkin(); }
  QTemporaryDir dir_;
};

TEST_P(BrokenSkinTest, FailsWithFileAndLine) {
  const BrokenCase& c = GetParam();
  for (const auto& [name, content] : c.files) {
    QFile f(dir_.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The QFile closes when it goes out of scope at the end of each iteration, so every file is
    // complete on disk before the build reads it.
    f.write(content);
  }
  ResourceManager::instance().setResourcePath(dir_.path());
  PaintManager manager;
  QString error;
  Control* root = Builder().build(QString::fromLatin1(c.build), &manager, nullptr, &error);
  // The cases with an empty expected error must build, such as the include chain exactly
  // kMaxIncludeDepth long. The root is deleted here because it is never given to the manager.
  if (*c.error == '\0') {
    EXPECT_NE(root, nullptr) << error.toStdString();
    delete root;
    return;
  }
  // A failed build returns null, reports the file and line first, and never gives a partial tree
  // to the manager.
  EXPECT_EQ(root, nullptr);
  EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
  EXPECT_EQ(manager.root(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Skins, BrokenSkinTest,
    ::testing::Values(
        BrokenCase{"unclosed_tag",
                   {{"main.xml", "<Window>\n<VerticalLayout>\n<Label>\n</VerticalLayout>\n</Window>\n"}},
                   "main.xml",
                   "main.xml:4: "},
        BrokenCase{"attribute_without_quotes",
                   {{"main.xml", "<Window>\n<VerticalLayout>\n\n<Label name=a/>\n</VerticalLayout>\n</Window>\n"}},
                   "main.xml",
                   "main.xml:4: "},
        BrokenCase{"truncated_file", {{"main.xml", "<Window>\n<VerticalLayout>\n<Label/>"}}, "main.xml", "main.xml:3: "},
        BrokenCase{"missing_file", {}, "absent.xml", "absent.xml: cannot open"},
        BrokenCase{"missing_include",
                   {{"main.xml", "<Window>\n<VerticalLayout>\n<Include source='nope.xml'/>\n</VerticalLayout>\n</Window>"}},
                   "main.xml",
                   "main.xml:3: cannot open nope.xml"},
        BrokenCase{"error_inside_included_file",
                   {{"main.xml", "<Window>\n<VerticalLayout>\n<Include source='part.xml'/>\n</VerticalLayout>\n</Window>"},
                    {"part.xml", "<Window>\n<Label text='x'>\n</Window>"}},
                   "main.xml",
                   "part.xml:3: "},
        BrokenCase{"include_loop",
                   {{"main.xml", "<Window><VerticalLayout><Include source='a.xml'/></VerticalLayout></Window>"},
                    {"a.xml", "<Window><VerticalLayout><Include source='b.xml'/></VerticalLayout></Window>"},
                    {"b.xml", "<Window>\n<VerticalLayout>\n<Include source='a.xml'/></VerticalLayout></Window>"}},
                   "main.xml",
                   "b.xml:3: include loop"},
        BrokenCase{"includes_too_deep", includeChain(Builder::kMaxIncludeDepth + 1), "main.xml", "c16.xml:1: includes nested deeper"},
        BrokenCase{"includes_as_deep_as_allowed", includeChain(Builder::kMaxIncludeDepth), "main.xml", ""},
        BrokenCase{"include_without_source",
                   {{"main.xml", "<Window>\n<VerticalLayout>\n<Include/>\n</VerticalLayout>\n</Window>"}},
                   "main.xml",
                   "main.xml:3: <Include> without source"},
        BrokenCase{"wrong_root", {{"main.xml", "<Panel>\n<Label/>\n</Panel>"}}, "main.xml", "main.xml:1: root element"},
        BrokenCase{"two_controls_in_window",
                   {{"main.xml", "<Window>\n<Label/>\n<Label/>\n</Window>"}},
                   "main.xml",
                   "main.xml:3: <Window> holds more than one control"},
        BrokenCase{"empty_window", {{"main.xml", "<Window>\n</Window>"}}, "main.xml", "main.xml:2: <Window> holds no control"},
        BrokenCase{"empty_file", {{"main.xml", ""}}, "main.xml", "main.xml"},
        BrokenCase{"nesting_too_deep",
                   {{"main.xml", "<Window>" + QByteArray("<VerticalLayout>").repeated(Builder::kMaxNesting + 1) +
                                     QByteArray("</VerticalLayout>").repeated(Builder::kMaxNesting + 1) + "</Window>"}},
                   "main.xml",
                   "main.xml:1: elements nested deeper than 128"},
        BrokenCase{"include_count_beyond_reason",
                   {{"main.xml", "<Window>\n<VerticalLayout>\n<Include source='p.xml' count='99999999'/></VerticalLayout></Window>"},
                    {"p.xml", "<Window><Label/></Window>"}},
                   "main.xml",
                   "main.xml:3: bad Include count"},
        BrokenCase{"includes_multiplying_beyond_reason",
                   {{"main.xml", "<Window><VerticalLayout><Include source='a.xml' count='100'/></VerticalLayout></Window>"},
                    {"a.xml", "<Window><VerticalLayout><Include source='b.xml' count='100'/></VerticalLayout></Window>"},
                    {"b.xml", "<Window><Label/></Window>"}},
                   "main.xml",
                   "b.xml:1: more than 5000 controls"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.what); });

// --- attribute values ----------------------------------------------------------------

TEST(AttributeValues, ColoursTakeAlphaOnlyWhenGiven) {
  struct Case {
    const char* text;
    std::optional<QRgb> rgba;
  };
  // '#' followed by eight hex digits is read as AARRGGBB; for example, #8015171C has alpha 0x80.
  // Six digits get alpha 0xFF. Spaces around the value are trimmed. A value with no '#', the wrong
  // number of digits, a non-hex digit or no text at all is refused.
  const Case cases[] = {
      {"#FF15171C", 0xFF15171C}, {"#8015171C", 0x8015171C}, {"#15171C", 0xFF15171C}, {" #00000000 ", 0x00000000},
      {"15171C", std::nullopt},  {"#15171", std::nullopt},  {"#GG0000", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = attr::parseColor(QString::fromLatin1(c.text));
    ASSERT_EQ(parsed.has_value(), c.rgba.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->rgba(), *c.rgba) << c.text;
    }
  }
}

TEST(AttributeValues, ListsNeedExactlyTheirNumberOfIntegers) {
  // Margins need exactly four integers and sizes exactly two, with spaces allowed around the
  // commas. A text key is taken only when the whole value is %[key] with a key that is not empty,
  // so "100%[x]" stays plain text.
  EXPECT_EQ(attr::parseMargins(QStringLiteral("1, 2,3 ,4")), QMargins(1, 2, 3, 4));
  EXPECT_EQ(attr::parseMargins(QStringLiteral("1,2,3")), std::nullopt);
  EXPECT_EQ(attr::parseMargins(QStringLiteral("1,2,3,4,5")), std::nullopt);
  EXPECT_EQ(attr::parseSize(QStringLiteral("400,300")), QSize(400, 300));
  EXPECT_EQ(attr::parseSize(QStringLiteral("400,x")), std::nullopt);
  EXPECT_EQ(attr::textKey(QStringLiteral("%[menu_exit]")), QStringLiteral("menu_exit"));
  EXPECT_EQ(attr::textKey(QStringLiteral("%[]")), std::nullopt);
  EXPECT_EQ(attr::textKey(QStringLiteral("100%[x]")), std::nullopt);
}

TEST(AttributeValues, LengthsAreClampedAndWhatIsNoIntegerIsRefused) {
  struct Case {
    const char* text;
    std::optional<int> length;  // in 0..kMaxSkinLength
    std::optional<int> glyph;   // in 0..kMaxSkinGlyphSize
  };
  // Values are trimmed, negatives clamp to 0, and large numbers, even those past the int range,
  // clamp to the cap. Exponents, fractions, words and empty text are refused. The optional second
  // argument lowers the cap to kMaxSkinGlyphSize.
  const Case cases[] = {
      {"12", 12, 12},
      {" 7 ", 7, 7},
      {"-5", 0, 0},
      {"2000000", attr::kMaxSkinLength, attr::kMaxSkinGlyphSize},
      {"99999999999", attr::kMaxSkinLength, attr::kMaxSkinGlyphSize},  // beyond an int
      {"1e19", std::nullopt, std::nullopt},
      {"3.7", std::nullopt, std::nullopt},
      {"text", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(attr::parseLength(text), c.length);
    EXPECT_EQ(attr::parseLength(text, attr::kMaxSkinGlyphSize), c.glyph);
    // "a,a" must give a QSize of two equal clamped values, or nothing when either half is refused.
    const auto pair = attr::parseLengths(text + u',' + text);
    EXPECT_EQ(pair, c.length ? std::optional<QSize>(QSize(*c.length, *c.length)) : std::nullopt);
  }
}

TEST(AttributeValues, HugeSizesFromASkinStayWithinTheirBounds) {
  LogCapture log;
  Label label;
  // setAttribute returns true because each name is known; the huge value is clamped and not
  // refused.
  for (const char* name : {"width", "bordersize", "maxwidth"})
    EXPECT_TRUE(label.setAttribute(QString::fromLatin1(name), QStringLiteral("2000000000")));
  EXPECT_TRUE(label.setAttribute(QStringLiteral("padding"), QStringLiteral("-2000000000,0,2000000000,0")));
  EXPECT_EQ(label.skinWidth(), attr::kMaxSkinLength);
  // Each side of the padding is clamped on its own and keeps its sign.
  EXPECT_EQ(label.padding(), QMargins(-attr::kMaxSkinLength, 0, attr::kMaxSkinLength, 0));

  PaintManager manager;
  QString error;
  Control* root = Builder().buildFromText(R"(<Window size="2000000000,5" mininfo="-1,4">
      <Font id="3" name="DejaVu Sans" size="2000000000"/>
      <Label name="l"/></Window>)",
                                          QStringLiteral("huge.xml"), &manager, nullptr, &error);
  ASSERT_NE(root, nullptr) << error.toStdString();
  manager.setRoot(root);
  // The window width is clamped while the height stays at 5. The font size is capped at
  // kMaxSkinGlyphSize before the manager scales it for the DPI. mininfo "-1,4" is refused outright
  // and logged as the only bad value.
  EXPECT_EQ(manager.initialSize(), QSize(attr::kMaxSkinLength, 5));
  EXPECT_EQ(manager.font(3).pixelSize(), manager.scale(attr::kMaxSkinGlyphSize));
  EXPECT_EQ(log.count("bad value"), 1) << "a negative window size is refused: " << log.all();
}

// A known attribute with a bad value still returns true, is logged as a bad value and leaves the
// control unchanged. An unknown name returns false and is not counted among the three bad values.
TEST(AttributeValues, BadValuesAreLoggedAndLeaveTheControlAsItWas) {
  LogCapture log;
  Label label;
  EXPECT_TRUE(label.setAttribute(QStringLiteral("width"), QStringLiteral("wide")));
  EXPECT_TRUE(label.setAttribute(QStringLiteral("bkcolor"), QStringLiteral("red")));
  EXPECT_TRUE(label.setAttribute(QStringLiteral("padding"), QStringLiteral("1,2")));
  EXPECT_FALSE(label.setAttribute(QStringLiteral("wobble"), QStringLiteral("1")));
  EXPECT_EQ(label.skinWidth(), 0);
  EXPECT_FALSE(label.bkColor().isValid());
  EXPECT_EQ(label.padding(), QMargins());
  EXPECT_EQ(log.count("bad value"), 3) << log.all();
}

}  // namespace
}  // namespace zarvix::ui
