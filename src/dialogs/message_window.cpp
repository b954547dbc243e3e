/*
 * Shows modal message windows and returns 1 when the user confirms, otherwise 0. ShowMessage()
 * hands the request to the replaceable presenter when one is set. Otherwise it validates and
 * applies a DPI, builds the skin, and calls apply() to fill the title, text and buttons. It then
 * shows the window modally and maps the close code to the result. The close code comes from
 * notify(): confirm_btn closes with 1; close and cancel close with 0. shownText() resolves
 * language keys and fills "%1" without needing a window.
 */
#include "dialogs/message_window.h"

#include "core/debug_log.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"

#include <QPointer>

#include <array>
#include <exception>

namespace zarvix::dialogs {

namespace {

// Empty by default; while it is empty, real windows are shown.
CMsgWnd::Presenter& presenter() {
  static CMsgWnd::Presenter current;
  return current;
}

QString resolved(const QString& textOrKey, bool isKey) {
  return isKey ? ui::ResourceManager::instance().text(textOrKey) : textOrKey;
}

// The argument is used only when it is non-empty and the text contains "%1", so "Saved %1" with
// "x.json" becomes "Saved x.json".
QString filled(QString text, const QString& argument) {
  // A text without a place for the argument stays as it is.
  if (!argument.isEmpty() && text.contains(QLatin1String("%1"))) text = text.arg(argument);
  return text;
}

}  // namespace

int acceptedMessageDpi(int dpi) {
  // An exact match is required: 100 is not in the list, so it logs a line and falls back to the
  // default DPI.
  static constexpr std::array<int, 7> kAllowed{48, 72, 96, 120, 144, 168, 192};
  for (int allowed : kAllowed)
    if (dpi == allowed) return dpi;
  ZARVIX_DEBUG_LOG(kMessageDpiErrorLine);
  return ui::PaintManager::kDefaultDpi;
}

QString CMsgWnd::shownText(const MessageRequest& request) {
  return filled(resolved(request.text, request.textIsKey), request.argument);
}

void CMsgWnd::apply(const MessageRequest& request) {
  if (!request.title.isEmpty()) {
    if (auto* title = find<ui::Control>(QStringLiteral("MessageTitle")))
      title->setText(request.textIsKey ? QStringLiteral("%[") + request.title + QLatin1Char(']') : request.title);
  }
  if (!request.text.isEmpty()) {
    if (auto* text = find<ui::Control>(QStringLiteral("MessageText"))) {
      // A key without argument follows language switches; a filled text is fixed.
      if (request.textIsKey && request.argument.isEmpty())
        text->setText(QStringLiteral("%[") + request.text + QLatin1Char(']'));
      else
        text->setText(shownText(request));
    }
  }
  auto* confirm = findControl(QStringLiteral("confirm_btn"));
  auto* cancel = findControl(QStringLiteral("cancel_btn"));
  // Any other button mode leaves both buttons as the skin sets them.
  if (request.buttonMode == kConfirmOnly || request.buttonMode == kConfirmAndCancel) {
    if (confirm) confirm->setVisible(true);
    if (cancel) cancel->setVisible(request.buttonMode == kConfirmAndCancel);
  }
}

void CMsgWnd::notify(ui::Notification& notification) {
  if (notification.type != QLatin1String(ui::notify_type::kClick) || !notification.sender) return;
  const QString name = notification.sender->name();
  const auto is = [&](const char* wanted) { return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0; };
  if (is("minbtn")) {
    showMinimized();
  } else if (is("maxbtn") || is("restorebtn")) {
    toggleMaximized();
  } else if (is("closebtn") || is("cancel_btn")) {
    // The close codes 1 and 0 are what showModal() returns to ShowMessage().
    close(0);
  } else if (is("confirm_btn")) {
    close(1);
  }
}

// There is no registry to clear, unlike the about window; the window only schedules its own
// deletion.
void CMsgWnd::onFinalMessage() { deleteLater(); }

CMsgWnd::Presenter CMsgWnd::setPresenter(Presenter replacement) {
  Presenter previous = std::move(presenter());
  presenter() = std::move(replacement);
  return previous;
}

int CMsgWnd::ShowMessage(QWidget* parent, const MessageRequest& request) {
  try {
    // A presenter replaces everything below, including the DPI change.
    if (presenter()) return presenter()(parent, request);
    // A dpi of zero or less reuses the current global DPI, and it is still validated. The call
    // changes the global setting, and that change stays in effect after the window closes.
    ui::PaintManager::setAllDpi(acceptedMessageDpi(request.dpi > 0 ? request.dpi : ui::PaintManager::allDpi()));
    QPointer<CMsgWnd> window = new CMsgWnd;
    window->setWindowFlag(Qt::Tool);
    if (!window->create(parent, QString::fromLatin1(kMessageWindowTitle))) {
      ZARVIX_DEBUG_LOG("message window: " + window->lastError().toStdString());
      delete window.data();
      return 0;
    }
    window->apply(request);
    window->centerWindow();
    // Any close code other than 1 is reported as 0.
    return window->showModal() == 1 ? 1 : 0;
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("message window failed: ") + e.what());
    return 0;
  }
}

// This builds a request that has no argument, so "%1" in the text is never filled through this
// overload.
int CMsgWnd::ShowMessage(QWidget* parent, const QString& title, const QString& text, int dpi, bool textIsKey,
                         int buttonMode) {
  MessageRequest request;
  request.title = title;
  request.text = text;
  request.dpi = dpi;
  request.textIsKey = textIsKey;
  request.buttonMode = buttonMode;
  return ShowMessage(parent, request);
}

}  // namespace zarvix::dialogs
