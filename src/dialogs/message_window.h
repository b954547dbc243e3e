#pragma once

// The program's one message window: a small modal window that shows a text (usually a
// language key) with "confirm_btn" and, in button mode 1, "cancel_btn". It answers 1 for
// confirm and 0 for cancel or close.

#include "ui/window_base.h"

#include <QString>

#include <functional>

namespace zarvix::dialogs {

inline constexpr char kMessageSkin[] = "XML_MSG";
inline constexpr char kMessageWindowTitle[] = "msgwnd";
inline constexpr char kMessageDpiErrorLine[] = "MSG_WND DPI SET ERROR";

enum MessageButtons { kConfirmOnly = 0, kConfirmAndCancel = 1 };

struct MessageRequest {
  QString title;             // "" keeps the skin's title
  QString text;              // "" keeps the skin's text
  bool textIsKey = true;     // title and text name language texts
  int buttonMode = kConfirmOnly;
  // Fills the text's "%1" (texts are never used as printf formats).
  QString argument;
  int dpi = 0;               // 0: the program's current scale
};

class CMsgWnd : public ui::WindowBase {
  Q_OBJECT
 public:
  CMsgWnd() = default;

  QString skinFile() override { return QString::fromLatin1(kMessageSkin); }
  QString windowClassName() override { return QStringLiteral("MsgWnd"); }

  // Fills the named controls; call after create().
  void apply(const MessageRequest& request);

  // Shows the message modally over `parent`; 1 when confirmed, else 0 (also when the
  // skin cannot be built). While a presenter is set (tests, tools) it answers instead.
  static int ShowMessage(QWidget* parent, const MessageRequest& request);
  static int ShowMessage(QWidget* parent, const QString& title, const QString& text, int dpi, bool textIsKey,
                         int buttonMode);

  using Presenter = std::function<int(QWidget* parent, const MessageRequest& request)>;
  // Returns the presenter it replaces.
  static Presenter setPresenter(Presenter presenter);

  // The text a request shows once language keys are resolved and "%1" is filled.
  static QString shownText(const MessageRequest& request);

 protected:
  void notify(ui::Notification& notification) override;
  void onFinalMessage() override;
};

// The DPI settings the window accepts; anything else becomes 96 (with a debug line).
int acceptedMessageDpi(int dpi);

}  // namespace zarvix::dialogs
