/*
 * Checks the file filters two ways: by the program's own matcher and by how a Qt file dialog reads
 * the same filter text. It then drives openFile and saveFile first through a replaceable runner
 * and then through real QFileDialogs that are answered from a timer.
 */
#include "dialogs/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace zarvix::shell {
namespace {

// The patterns of a Qt name filter as the file dialog reads them (the text in the last
// parentheses), matched case-sensitively as on this machine's file systems.
bool qtFilterMatches(const QString& nameFilter, const QString& fileName) {
  // The greedy first group runs up to the last parenthesised group, and the pattern characters
  // exclude parentheses, so only the final group is taken. For "Profile Files(*.json)
  // (*.[jJ][sS][oO][nN])", group 2 is "*.[jJ][sS][oO][nN]", not "*.json".
  static const QRegularExpression kFilter(
      QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
  const QRegularExpressionMatch match = kFilter.match(nameFilter);
  if (!match.hasMatch()) return false;
  const QStringList patterns = match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& pattern : patterns) {
    // wildcardToRegularExpression anchors the whole name, so "game.json.bak" fails, and each
    // bracket pair stays a character class, so "[jJ]" accepts either case.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    if (re.match(fileName).hasMatch()) return true;
  }
  return false;
}

TEST(FileDialogs, FiltersShowTheirNameAndMatchAnyCaseOfTheExtension) {
  // The display part keeps "*.json" for the reader, while the bracketed pattern after it is the
  // one Qt matches, so any case of the extension is found.
  EXPECT_EQ(dialogs::qtNameFilter(dialogs::profileFileFilter()), QStringLiteral("Profile Files(*.json) (*.[jJ][sS][oO][nN])"));
  EXPECT_EQ(dialogs::macroFileFilter().displayName, QStringLiteral("Macro Files(*.mac)"));
  EXPECT_EQ(dialogs::shootFileFilter().displayName, QStringLiteral("Shoot Files(*.shoot)"));
  struct Case {
    dialogs::FileFilter filter;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {dialogs::profileFileFilter(), "game.json", true},  {dialogs::profileFileFilter(), "Game.Json", true},
      {dialogs::profileFileFilter(), "GAME.JSON", true},  {dialogs::profileFileFilter(), "game.json.bak", false},
      {dialogs::profileFileFilter(), "json", false},      {dialogs::shootFileFilter(), "ak.Shoot", true},
      {dialogs::shootFileFilter(), "ak.SHOOT", true},     {dialogs::shootFileFilter(), "ak.shot", false},
      {dialogs::macroFileFilter(), "m.MAC", true},        {dialogs::macroFileFilter(), "m.json", false},
  };
  // Each case goes through both matchers, so the program's matcher and the Qt reading of the same
  // filter must agree.
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(dialogs::matchesFilter(c.filter, name), c.matches) << c.name;
    EXPECT_EQ(qtFilterMatches(dialogs::qtNameFilter(c.filter), name), c.matches) << c.name;
  }
}

TEST(FileDialogs, ARunnerStandsInForTheDialogs) {
  std::vector<dialogs::FileDialogRequest> requests;
  // The runner records each request and answers a path for Open and an empty string otherwise; the
  // empty answer must become nullopt.
  const auto previous = dialogs::setFileDialogRunner([&](const dialogs::FileDialogRequest& request) -> std::optional<QString> {
    requests.push_back(request);
    if (request.mode == dialogs::FileDialogRequest::Mode::Open) return QStringLiteral("/tmp/a.json");
    return QString();  // an empty answer is a cancel
  });
  EXPECT_EQ(dialogs::openFile(nullptr, dialogs::profileFileFilter()), QStringLiteral("/tmp/a.json"));
  EXPECT_EQ(dialogs::saveFile(nullptr, dialogs::macroFileFilter()), std::nullopt);
  // Putting the previous runner back lets the later tests reach the real dialogs.
  dialogs::setFileDialogRunner(previous);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].mode, dialogs::FileDialogRequest::Mode::Save);
  EXPECT_EQ(requests[1].filter.extension, QStringLiteral("mac"));
}

// The real dialogs, answered the way a user would.
void answerNextDialog(std::function<void(QFileDialog&)> answer) {
  // Looks for a visible QFileDialog every 20 ms and reschedules itself until one appears, with no
  // limit on attempts.
  QTimer::singleShot(20, [answer = std::move(answer)] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
        answer(*dialog);
        return;
      }
    }
    answerNextDialog(answer);
  });
}

TEST(FileDialogs, CancellingASaveDialogGivesNothing) {
  answerNextDialog([](QFileDialog& dialog) {
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.nameFilters(), QStringList{dialogs::qtNameFilter(dialogs::profileFileFilter())});
    dialog.reject();
  });
  EXPECT_EQ(dialogs::saveFile(nullptr, dialogs::profileFileFilter()), std::nullopt);
}

TEST(FileDialogs, SaveAddsTheExtensionToABareName) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  answerNextDialog([&](QFileDialog& dialog) {
    dialog.setDirectory(folder.path());
    // Typed as a user would.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("exported"));
    static_cast<QDialog&>(dialog).accept();
    // If accepting left the dialog open, rejecting it makes the modal call return instead of
    // waiting.
    if (dialog.isVisible()) dialog.reject();  // never leave the test waiting
  });
  // The bare name "exported" must come back with ".json" added, inside the chosen folder.
  EXPECT_EQ(dialogs::saveFile(nullptr, dialogs::profileFileFilter()), folder.filePath(QStringLiteral("exported.json")));
}

TEST(FileDialogs, OpenAsksForAnExistingFile) {
  answerNextDialog([](QFileDialog& dialog) {
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    dialog.reject();
  });
  EXPECT_EQ(dialogs::openFile(nullptr, dialogs::shootFileFilter()), std::nullopt);
}

}  // namespace
}  // namespace zarvix::shell
