#pragma once

// Notifications: what the controls tell their window about user actions, and the
// pump that routes them to handlers by type and control name.

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace zarvix::ui {

class Control;

struct Notification {
  QString type;
  Control* sender = nullptr;
  quintptr wParam = 0;
  qintptr lParam = 0;
};

class INotifier {
 public:
  virtual ~INotifier() = default;
  virtual void notify(Notification& notification) = 0;
};

// The notification types. Controls raise them for user actions only, never when the
// program changes a value itself.
namespace notify_type {
inline constexpr char kWindowInit[] = "windowinit";
inline constexpr char kWindowSize[] = "windowsize";
inline constexpr char kTimer[] = "timer";
inline constexpr char kClick[] = "click";
inline constexpr char kSelectChanged[] = "selectchanged";
inline constexpr char kItemSelect[] = "itemselect";
inline constexpr char kItemClick[] = "itemclick";
inline constexpr char kItemActivate[] = "itemactivate";
inline constexpr char kValueChanged[] = "valuechanged";
inline constexpr char kMoveValueChanged[] = "movevaluechanged";
inline constexpr char kTextChanged[] = "textchanged";
inline constexpr char kKillFocus[] = "killfocus";
inline constexpr char kSetFocus[] = "setfocus";
inline constexpr char kColorChanged[] = "colorchanged";
inline constexpr char kMouseEnter[] = "msenter";
inline constexpr char kMouseLeave[] = "msleave";
inline constexpr char kReturn[] = "return";
inline constexpr char kMenu[] = "menu";
inline constexpr char kCheckClick[] = "checkclick";
inline constexpr char kClickSelectEnd[] = "click_select_end";
}  // namespace notify_type

// A message map: (type, control name) -> handler. An empty name matches every control.
// Pumps of "virtual windows" (subtrees marked virtualwnd="...") get the notifications
// of their subtree instead of this pump.
class NotifyPump {
 public:
  using Handler = std::function<void(Notification&)>;

  NotifyPump() = default;
  NotifyPump(const NotifyPump&) = delete;
  NotifyPump& operator=(const NotifyPump&) = delete;
  virtual ~NotifyPump() = default;

  // Handlers run in the order they were added.
  void on(const QString& type, const QString& name, Handler handler);
  void on(const QString& type, Handler handler) { on(type, QString(), std::move(handler)); }
  // Drops every handler of (type, name); an empty name drops only the catch-all ones.
  void off(const QString& type, const QString& name);

  // Refuses an empty name, a null pump, this pump itself or a name already taken.
  bool addVirtualWindow(const QString& name, NotifyPump* pump);
  bool removeVirtualWindow(const QString& name);

  // Routes by the sender's virtual window, else runs this pump's own handlers.
  // True when some handler ran. A throwing handler is logged and the others still run.
  bool notifyPump(Notification& notification);
  // Runs only this pump's own handlers.
  bool loopDispatch(Notification& notification);

 private:
  struct Entry {
    QString type;
    QString name;
    Handler handler;
  };
  std::vector<Entry> entries_;
  QHash<QString, NotifyPump*> virtualWindows_;
};

}  // namespace zarvix::ui
