#pragma once

// The about window: program name, version and links, opened from the tray menu. Only
// one is open at a time; the main window can reach it (to close it, or to tell it the
// language changed) through current().

#include "ui/window_base.h"

#include <QPointer>
#include <QString>

namespace zarvix::dialogs {

inline constexpr char kAboutSkin[] = "XML_ABOUT";
inline constexpr int kAboutWidth = 800;
inline constexpr int kAboutHeight = 572;

class CAboutWnd : public ui::WindowBase {
  Q_OBJECT
 public:
  explicit CAboutWnd(QString version);

  QString skinFile() override { return QString::fromLatin1(kAboutSkin); }
  QString windowClassName() override { return QStringLiteral("AboutWnd"); }

  // Opens the window modally over `parent` and returns when it is closed; false at once
  // when one is open already or the skin cannot be built.
  static bool Open(QWidget* parent, const QString& version);
  // The open about window, or null.
  static CAboutWnd* current();

  // "software_rev_text" of the current language followed by the version.
  void refreshVersionText();
  QString version() const { return version_; }

 protected:
  void initWindow() override;
  void notify(ui::Notification& notification) override;
  void changeEvent(QEvent* event) override;
  void onFinalMessage() override;

 private:
  void syncMaximiseButtons();

  QString version_;
};

}  // namespace zarvix::dialogs
