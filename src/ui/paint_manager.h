#pragma once

// One per window: the window's control tree, its notifiers, timers, fonts and
// UI scale (DPI).
//
// The DPI setting is one application-level UI scale (96 = 100 %, 144 = 150 %) applied
// once to the skin's logical sizes and font sizes. Qt's own device pixel ratio comes on
// top of that inside Qt and is never applied again here.

#include "ui/notify.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace zarvix::ui {

class Control;

// A font as the skin gives it: size in pixels at 96 DPI.
struct SkinFont {
  QString face;
  int size = 0;
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

class PaintManager : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultDpi = 96;
  static constexpr int kMinDpi = 48;
  static constexpr int kMaxDpi = 480;

  // `host` is the widget the root control fills (a window, a menu); may be null.
  explicit PaintManager(QWidget* host = nullptr, QObject* parent = nullptr);
  ~PaintManager() override;

  QWidget* host() const;
  // The root is parented to the host (when there is one) and kept at the host's size;
  // without a host the manager owns it. A previous root is deleted.
  void setRoot(Control* root);
  Control* root() const;
  // Sets the root to the host's size now (the host's resize events wait until it shows).
  void fitRoot();

  void addNotifier(INotifier* notifier);
  void removeNotifier(INotifier* notifier);

  Control* findControl(const QString& name) const;
  // Searches below `parent` (the root when null), `parent` included.
  Control* findSubControlByName(Control* parent, const QString& name) const;
  template <class T>
  T* find(const QString& name) const {
    return qobject_cast<T*>(findControl(name));
  }

  // Timers come back as "timer" notifications with wParam = id and sender = control.
  // Setting an existing (control, id) again restarts it with the new interval.
  bool setTimer(Control* control, int id, int ms);
  void killTimer(Control* control, int id);
  void killTimers(Control* control);
  void killAllTimers();
  bool hasTimer(Control* control, int id) const;

  // Synchronous: every notifier, in the order added. A throwing notifier is logged and
  // the next one still runs; dispatch stops if the sender is destroyed on the way.
  void sendNotify(Control* sender, const QString& type, quintptr wParam = 0, qintptr lParam = 0);
  void sendNotify(Notification& notification);
  // Queued: delivered from the event loop, dropped if the sender is gone by then.
  void postNotify(Control* sender, const QString& type, quintptr wParam = 0, qintptr lParam = 0);

  // Font sizes are pixels at 96 DPI. Shared fonts are seen by every window of the process;
  // a window's own font of the same id wins.
  void addFont(int id, const QString& face, int size, bool bold, bool underline, bool italic, bool shared);
  void setDefaultFont(const QString& face, int size, bool bold, bool underline, bool italic, bool shared);
  void removeAllFonts(bool shared);
  bool hasFont(int id) const;
  // The font with `id` at the current scale; the default font for an unknown id.
  QFont font(int id) const;
  QFont defaultFont() const;

  // Relayout and repaint of the whole tree, once, from the event loop.
  void needUpdate();

  // Sets the scale of every window (and of windows created later).
  static void setAllDpi(int dpi);
  static int allDpi();
  void setDpi(int dpi);
  int dpi() const { return dpi_; }
  // Renders images again and reapplies fonts (after a screen or scale change).
  void resetDpiAssets();
  int scale(int value) const;
  QSize scale(const QSize& size) const;
  QMargins scale(const QMargins& margins) const;
  qreal scaleFactor() const { return dpi_ / qreal(kDefaultDpi); }

  // Window attributes read from the skin, in skin units (unscaled).
  QSize initialSize() const { return initialSize_; }
  void setInitialSize(const QSize& size) { initialSize_ = size; }
  // caption="l,t,r,h": left inset, top, right inset, bottom edge measured from the top.
  QMargins caption() const { return caption_; }
  void setCaption(const QMargins& caption) { caption_ = caption; }
  QRect captionRect(const QSize& windowSize) const;  // scaled
  QSize minInfo() const { return minInfo_; }
  void setMinInfo(const QSize& size) { minInfo_ = size; }
  QSize maxInfo() const { return maxInfo_; }
  void setMaxInfo(const QSize& size) { maxInfo_ = size; }
  QSize roundCorner() const { return roundCorner_; }
  void setRoundCorner(const QSize& size) { roundCorner_ = size; }
  QMargins sizeBox() const { return sizeBox_; }
  void setSizeBox(const QMargins& box) { sizeBox_ = box; }

  static QList<PaintManager*> managers();
  // Every control below the root reads its %[key] texts again.
  void reloadText();
  // Every control reapplies fonts and scaled sizes.
  void refreshStyles();

 signals:
  void dpiChanged(int oldDpi, int newDpi);

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Timer {
    QPointer<Control> control;
    int id = 0;
  };
  QFont makeFont(const SkinFont& font) const;
  static void refreshAll();

  QPointer<QWidget> host_;
  QPointer<Control> root_;
  std::vector<INotifier*> notifiers_;
  QHash<int, Timer> timers_;  // by Qt timer id
  QHash<int, SkinFont> fonts_;
  std::optional<SkinFont> defaultFont_;
  int dpi_ = kDefaultDpi;
  bool updatePending_ = false;

  QSize initialSize_;
  QMargins caption_;
  QSize minInfo_;
  QSize maxInfo_;
  QSize roundCorner_;
  QMargins sizeBox_;

  friend class Control;
};

}  // namespace zarvix::ui
