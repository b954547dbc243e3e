/*
 * Tests the message window by showing it modally; a whenShown step records which buttons, title
 * and text are visible before clicking one, and ShowMessage returns the result. It also checks
 * that text keys resolve through the language texts, the dpi filter and its log lines, a
 * replaceable presenter, and that the window is deleted after closing.
 */
#include "dialogs/message_window.h"

#include "core/debug_log.h"
#include "dialogs/dialog_test_support.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarvix::shell {
namespace {

using testing::whenShown;

struct Seen {
  bool confirmVisible = false;
  bool cancelVisible = false;
  QString title;
  QString text;
};

// Shows `request`, records what the window shows and clicks `button`.
int showAndClick(const dialogs::MessageRequest& request, const char* button, Seen* seen = nullptr) {
  // The step is scheduled before ShowMessage, because that call blocks until a button is clicked;
  // `seen` is filled only when given.
  whenShown<dialogs::CMsgWnd>([button, seen](dialogs::CMsgWnd& window) {
    if (seen) {
      seen->confirmVisible = window.findControl(QStringLiteral("confirm_btn"))->isShownInLayout();
      seen->cancelVisible = window.findControl(QStringLiteral("cancel_btn"))->isShownInLayout();
      seen->title = window.findControl(QStringLiteral("MessageTitle"))->text();
      seen->text = window.findControl(QStringLiteral("MessageText"))->text();
    }
    ui::Control* target = window.findControl(QString::fromLatin1(button));
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
  });
  return dialogs::CMsgWnd::ShowMessage(nullptr, request);
}

TEST(MessageWindow, ButtonsGiveOneForConfirmAndZeroOtherwise) {
  struct Case {
    int mode;
    const char* click;
    int result;
    bool cancelVisible;
  };
  // Confirm gives 1, while cancel and close give 0; the cancel button shows only in the
  // confirm-and-cancel mode, and the confirm button shows in both.
  const Case cases[] = {
      {dialogs::kConfirmOnly, "confirm_btn", 1, false},
      {dialogs::kConfirmOnly, "closebtn", 0, false},
      {dialogs::kConfirmAndCancel, "confirm_btn", 1, true},
      {dialogs::kConfirmAndCancel, "cancel_btn", 0, true},
      {dialogs::kConfirmAndCancel, "closebtn", 0, true},
  };
  for (const Case& c : cases) {
    dialogs::MessageRequest request;
    request.text = QStringLiteral("message_text_22");
    request.buttonMode = c.mode;
    Seen seen;
    EXPECT_EQ(showAndClick(request, c.click, &seen), c.result) << c.mode << " " << c.click;
    EXPECT_TRUE(seen.confirmVisible);
    EXPECT_EQ(seen.cancelVisible, c.cancelVisible) << c.mode << " " << c.click;
  }
}

TEST(MessageWindow, TextKeysGoThroughTheLanguageFile) {
  auto& texts = ui::ResourceManager::instance();
  dialogs::MessageRequest request;
  request.text = QStringLiteral("message_text_5");
  Seen seen;
  showAndClick(request, "confirm_btn", &seen);
  EXPECT_EQ(seen.text, texts.text(QStringLiteral("message_text_5")));
  // The shown text differing from the key itself proves the lookup happened.
  EXPECT_NE(seen.text, QStringLiteral("message_text_5"));
  // An empty title keeps the skin's own.
  EXPECT_EQ(seen.title, texts.text(QStringLiteral("msg_title_text")));

  request.title = QStringLiteral("tips_text");
  request.text = QStringLiteral("message_text_16");
  // The argument fills the "%1" of the looked-up text: "12" must appear, and no "%1" may be left.
  request.argument = QStringLiteral("12");
  showAndClick(request, "confirm_btn", &seen);
  EXPECT_EQ(seen.title, texts.text(QStringLiteral("tips_text")));
  EXPECT_TRUE(seen.text.contains(QLatin1String("12"))) << seen.text.toStdString();
  EXPECT_FALSE(seen.text.contains(QLatin1String("%1")));

  // A plain text is shown as given, "%s" and all: texts are never formats.
  request = {};
  request.text = QStringLiteral("50%s done %n %1");
  request.textIsKey = false;
  showAndClick(request, "confirm_btn", &seen);
  EXPECT_EQ(seen.text, QStringLiteral("50%s done %n %1"));
}

TEST(MessageWindow, DpiOutsideTheAllowedSetBecomes96) {
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  // Every value in the allowed set passes unchanged and writes nothing to the log.
  for (int dpi : {48, 72, 96, 120, 144, 168, 192}) EXPECT_EQ(dialogs::acceptedMessageDpi(dpi), dpi);
  EXPECT_TRUE(core::debugLogLines().empty());
  // Each rejected value becomes 96 and logs one line, so four values give four lines, the first
  // being exactly the error constant.
  for (int dpi : {0, 97, 480, -96}) EXPECT_EQ(dialogs::acceptedMessageDpi(dpi), 96) << dpi;
  EXPECT_EQ(core::debugLogLines().size(), 4u);
  EXPECT_EQ(core::debugLogLines().front(), dialogs::kMessageDpiErrorLine);
  core::setDebugLogCapture(false);

  const int before = ui::PaintManager::allDpi();
  dialogs::MessageRequest request;
  request.text = QStringLiteral("message_text_25");
  // The request's dpi changes the global dpi, which stays changed after the window closes, so the
  // old value is restored afterwards.
  request.dpi = 144;
  showAndClick(request, "confirm_btn");
  EXPECT_EQ(ui::PaintManager::allDpi(), 144);
  ui::PaintManager::setAllDpi(before);
}

TEST(MessageWindow, APresenterAnswersInsteadOfTheWindow) {
  std::vector<QString> shown;
  // While set, the presenter stands in for the window and always answers 1; shownText gives the
  // text after key lookup and argument filling.
  const auto previous = dialogs::CMsgWnd::setPresenter([&](QWidget*, const dialogs::MessageRequest& request) {
    shown.push_back(dialogs::CMsgWnd::shownText(request));
    return 1;
  });
  dialogs::MessageRequest request;
  request.text = QStringLiteral("message_text_16");
  request.argument = QStringLiteral("3");
  EXPECT_EQ(dialogs::CMsgWnd::ShowMessage(nullptr, request), 1);
  // The older overload with separate arguments also reaches the presenter.
  EXPECT_EQ(dialogs::CMsgWnd::ShowMessage(nullptr, QString(), QStringLiteral("message_text_7"), 96, true, 0), 1);
  dialogs::CMsgWnd::setPresenter(previous);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].contains(QLatin1String("3")));
  EXPECT_EQ(shown[1], ui::ResourceManager::instance().text(QStringLiteral("message_text_7")));
}

TEST(MessageWindow, TheWindowIsGoneAfterItCloses) {
  dialogs::MessageRequest request;
  request.text = QStringLiteral("message_text_25");
  showAndClick(request, "confirm_btn");
  // After pending deferred deletions run, no CMsgWnd may remain among the open windows.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (ui::WindowBase* window : ui::WindowBase::windows()) EXPECT_EQ(qobject_cast<dialogs::CMsgWnd*>(window), nullptr);
}

}  // namespace
}  // namespace zarvix::shell
