#pragma once

// A top-level window built from a skin: frameless, its caption strip (from the skin)
// drags it, a double click there maximises a resizable window. The window owns its
// PaintManager and is the first notifier of it; by default it hands notifications to
// its NotifyPump.

#include "ui/builder.h"
#include "ui/notify.h"
#include "ui/paint_manager.h"

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QEventLoop;

namespace zarvix::ui {

class WindowBase : public QWidget, public INotifier, public ICreateControl {
  Q_OBJECT
 public:
  WindowBase();
  ~WindowBase() override;

  // Builds skinFile() (width/height > 0 replace the skin's size, in skin units), calls
  // initWindow() and sends "windowinit". False (see lastError()) when the skin fails.
  bool create(QWidget* parent, const QString& title, int width = 0, int height = 0);
  bool isCreated() const { return created_; }
  QString lastError() const { return error_; }

  virtual QString skinFile() { return {}; }
  virtual QString windowClassName() { return QStringLiteral("ZarvixWindow"); }
  // After the skin is built, before the window is first shown.
  virtual void initWindow() {}
  // After the window was closed, from the event loop (a window may delete itself here).
  virtual void onFinalMessage() {}
  // Private window messages (postMessage/sendMessage).
  virtual qintptr handleMessage(uint msg, quintptr wParam, qintptr lParam, bool& handled);
  // The create-control callback of the builder.
  Control* createControl(const QString& tag) override;
  void notify(Notification& notification) override;

  void showWindow(bool show = true, bool focus = true);
  // Shows the window application-modal and waits until close(result).
  int showModal();
  void close(int result = 0);
  // Centres on the parent window, else on the screen; nothing where the compositor places
  // windows itself.
  void centerWindow();
  void setIcon(const QIcon& icon) { setWindowIcon(icon); }
  void toggleMaximized();
  // A window with mininfo or sizebox in its skin can be resized.
  bool isResizable() const;

  // Queued (safe from any thread while the window lives) and synchronous delivery to
  // handleMessage(). A throwing handler is logged.
  bool postMessage(uint msg, quintptr wParam = 0, qintptr lParam = 0);
  qintptr sendMessage(uint msg, quintptr wParam = 0, qintptr lParam = 0);

  PaintManager* manager() { return &manager_; }
  NotifyPump& pump() { return pump_; }
  Control* findControl(const QString& name) const { return manager_.findControl(name); }
  template <class T>
  T* find(const QString& name) const {
    return manager_.find<T>(name);
  }

  static QList<WindowBase*> windows();
  // True where the compositor alone places top-level windows (Wayland): moves are ignored.
  static bool compositorPlacesWindows();

 protected:
  // Minimum and maximum size from the skin at the current scale, the minimum kept
  // inside the free area of the window's screen (again after a screen change).
  void applySizeLimits();
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  qintptr dispatchMessage(uint msg, quintptr wParam, qintptr lParam);
  void applySize();
  void updateMask();
  void runFinalMessage();
  Qt::Edges edgesAt(const QPoint& pos) const;

  PaintManager manager_;
  NotifyPump pump_;
  QString error_;
  bool created_ = false;
  QSizeF skinSize_;  // the window's size in skin units; DPI changes scale from it
  bool applyingSize_ = false;
  int result_ = 0;
  QEventLoop* modalLoop_ = nullptr;
  int* modalResult_ = nullptr;
  bool finalPending_ = false;
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint dragStart_;
  QPoint windowStart_;
};

}  // namespace zarvix::ui
