/*
 * Checks how control texts come from the ResourceManager singleton. Each test builds the fixture
 * skin's XML_MAIN window through build(), which also sets the manager's root. A text given as a
 * key shows the loaded language's entry. If the file lacks the key, the query callback is asked,
 * and failing that the key itself is shown. Loading a new language changes nothing until
 * reloadText, which updates every window but leaves plain texts alone. Failed language or index
 * loads keep what was loaded before. SetUp and TearDown both call useFixtureSkin because the tests
 * change the singleton's language and callback.
 */
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/label.h"
#include "ui/list.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

namespace zarvix::ui {
namespace {

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { test::useFixtureSkin(); }
  void TearDown() override { test::useFixtureSkin(); }

  // setRoot runs before callers check the result for null.
  Control* build(PaintManager& manager) {
    Control* root = Builder().build(QStringLiteral("XML_MAIN"), &manager, nullptr, nullptr);
    manager.setRoot(root);
    return root;
  }
};

TEST_F(TextTest, KeysShowTheLanguageTextPlainTextStaysAndUnknownKeysShowTheKey) {
  PaintManager manager;
  ASSERT_NE(build(manager), nullptr);
  Control* title = manager.findControl(QStringLiteral("title"));
  EXPECT_EQ(title->text(), "Device centre");
  EXPECT_EQ(title->textKey(), "title");
  // The tooltip is resolved from the language file the same way as the text.
  EXPECT_EQ(title->toolTip(), "Drag to move");
  Control* plain = manager.findControl(QStringLiteral("plain"));
  EXPECT_EQ(plain->text(), "Plain words");
  // A text given without a key keeps no key.
  EXPECT_TRUE(plain->textKey().isEmpty());
  // A key found neither in the file nor elsewhere is shown as the key itself.
  EXPECT_EQ(manager.findControl(QStringLiteral("missing"))->text(), "no_such_key");
}

TEST_F(TextTest, TextQueryCallbackAnswersKeysTheFileLacks) {
  ResourceManager& rm = ResourceManager::instance();
  // An empty string from the callback means it has no answer.
  rm.setTextQueryCallback([](const QString& key) { return key == u"no_such_key" ? QStringLiteral("asked") : QString(); });
  PaintManager manager;
  ASSERT_NE(build(manager), nullptr);
  EXPECT_EQ(manager.findControl(QStringLiteral("missing"))->text(), "asked");
  EXPECT_EQ(manager.findControl(QStringLiteral("title"))->text(), "Device centre");  // the file comes first
  EXPECT_EQ(rm.text(QStringLiteral("other")), "other");  // the callback had nothing

  // An exception from the callback is treated as no answer, and the key is shown.
  rm.setTextQueryCallback([](const QString&) -> QString { throw std::runtime_error("no"); });
  EXPECT_EQ(rm.text(QStringLiteral("no_such_key")), "no_such_key");
}

TEST_F(TextTest, ReloadAfterLanguageSwitchUpdatesEveryWindowAndKeepsPlainTexts) {
  PaintManager first;
  PaintManager second;
  ASSERT_NE(build(first), nullptr);
  ASSERT_NE(build(second), nullptr);
  auto* combo = new Combo();
  // The %[...] form marks an item text as a key; the plain "fixed" item stays as written.
  combo->addItem(QStringLiteral("%[opt_a]"));
  combo->addItem(QStringLiteral("fixed"));
  qobject_cast<Container*>(second.root())->add(combo);
  Control* title2 = second.findControl(QStringLiteral("title"));
  title2->setText(QStringLiteral("%[opt_b]"));  // set from the program: follows the language too
  Control* plain = first.findControl(QStringLiteral("plain"));
  plain->setText(QStringLiteral("Set by program"));

  ResourceManager& rm = ResourceManager::instance();
  // Loading switches the language but does not push the new texts to controls.
  ASSERT_TRUE(rm.loadLanguage(QStringLiteral("lan_cn.xml")));
  // Nothing changes before the reload.
  EXPECT_EQ(first.findControl(QStringLiteral("title"))->text(), "Device centre");
  rm.reloadText();

  EXPECT_EQ(first.findControl(QStringLiteral("title"))->text(), "设备中心");
  EXPECT_EQ(first.findControl(QStringLiteral("title"))->toolTip(), "拖动窗口");
  EXPECT_EQ(first.findControl(QStringLiteral("opt_a"))->text(), "键盘");
  EXPECT_EQ(first.findControl(QStringLiteral("opt_b"))->text(), "opt_b");  // not in the Chinese file
  // opt_b is missing from the Chinese file, so the program-set key shows as itself.
  EXPECT_EQ(title2->text(), "opt_b");
  // A text set by the program without a key survives the reload.
  EXPECT_EQ(plain->text(), "Set by program");
  EXPECT_EQ(combo->itemAt(0)->text(), "键盘");
  // The item text in the underlying QComboBox is updated too, not only the control's own item.
  EXPECT_EQ(combo->comboBox()->itemText(0), "键盘");
  EXPECT_EQ(combo->comboBox()->itemText(1), "fixed");
}

TEST_F(TextTest, UnreadableLanguageFileKeepsTheTextsLoadedBefore) {
  ResourceManager& rm = ResourceManager::instance();
  struct Case {
    const char* file;
    const char* error;
  };
  const Case cases[] = {
      {"lan_broken.xml", "lan_broken.xml:4: "},
      {"lan_missing.xml", "lan_missing.xml: cannot open"},
      {"res.xml", "res.xml:2: root element must be <Language>"},
  };
  // Each bad file makes the load fail with an error that begins with the file name and a line
  // number or reason, while the previously loaded title text stays.
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(rm.loadLanguage(QString::fromLatin1(c.file), &error)) << c.file;
    EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
    EXPECT_EQ(rm.text(QStringLiteral("title")), "Device centre") << c.file;
  }
}

TEST_F(TextTest, BrokenResourceIndexKeepsTheSkinNamesLoadedBefore) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile f(dir.filePath(QStringLiteral("res.xml")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<Resources>\n<Skin name='XML_MAIN' file='other.xml'>\n</Resources>\n");
  f.close();
  ResourceManager& rm = ResourceManager::instance();
  const QString before = rm.skinFile(QStringLiteral("XML_MAIN"));
  QString error;
  EXPECT_FALSE(rm.loadResourceIndex(f.fileName(), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("res.xml:3"))) << error.toStdString();
  // The failed load leaves the skin name mapped to the file it had before.
  EXPECT_EQ(rm.skinFile(QStringLiteral("XML_MAIN")), before);
  EXPECT_EQ(before, test::fixtureSkinDir() + QStringLiteral("/XML/main.xml"));
  // A name the index does not know is a path under the skin folder.
  EXPECT_EQ(rm.skinFile(QStringLiteral("XML/part.xml")), test::fixtureSkinDir() + QStringLiteral("/XML/part.xml"));
}

}  // namespace
}  // namespace zarvix::ui
