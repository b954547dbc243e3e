#pragma once

// Messages between programs over the D-Bus session bus.
//
// A registered message is a name. Each process numbers its names itself
// (0xC000 upwards, in registration order), so numbers never cross the bus:
// the name does, and the receiver turns it back into its own number. Names
// compare case-insensitively, as window-message names always have.
//
// broadcast() emits a signal every IpcBus on the bus sees, the sender's
// own included. claimWindowTitle() owns a bus name made from the title so that
// others can address this program by its window title: sendToWindow() and
// copyDataToWindow() are method calls to that name.

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zarvix::platform {

// Name <-> number table of registered messages.
class MessageRegistry {
 public:
  static constexpr uint kFirst = 0xC000;
  static constexpr uint kLast = 0xFFFF;
  static constexpr int kMaxNameLength = 255;

  // The number for name, the same on every call; 0 for an empty or overlong
  // name or once all numbers are taken.
  uint registerName(const QString& name);
  // The name registered under number (as first spelt), if any.
  std::optional<QString> name(uint number) const;
  // The number of name if it has been registered, 0 otherwise.
  uint find(const QString& name) const;

  // The table shared by everything in this process.
  static MessageRegistry& process();

 private:
  mutable QMutex mutex_;
  QHash<QString, uint> numbers_;  // by case-folded name
  QStringList names_;             // index = number - kFirst
};

class IpcBus : public QObject {
  Q_OBJECT

 public:
  // Largest copy-data payload taken in either direction.
  static constexpr qsizetype kMaxCopyDataBytes = 64 * 1024;
  // How long sendToWindow()/copyDataToWindow() wait for the other side.
  static constexpr int kCallTimeoutMs = 2000;

  static constexpr char kMessagesInterface[] = "org.zarvix.Center.Messages";
  static constexpr char kMessagesPath[] = "/org/zarvix/Center/Messages";
  static constexpr char kWindowInterface[] = "org.zarvix.Center.Window";

  // On the session bus. Broadcasts sent by anyone once this returns reach it.
  explicit IpcBus(QObject* parent = nullptr);
  // On a given connection; a disconnected one gives an IpcBus that refuses everything.
  explicit IpcBus(const QDBusConnection& connection, QObject* parent = nullptr);
  ~IpcBus() override;

  IpcBus(const IpcBus&) = delete;
  IpcBus& operator=(const IpcBus&) = delete;

  bool available() const { return available_; }

  // Registers name in this process (works without a bus too) and makes this
  // IpcBus deliver messages of that name. 0 when the name is refused.
  uint registerMessage(const QString& name);

  // To every IpcBus on the bus. false without a bus, for an unregistered number
  // or when the bus refuses the signal.
  bool broadcast(uint message, quintptr wParam, qintptr lParam);

  // Makes this IpcBus reachable under title; a previous title is given up once
  // the new one is held. false when another program holds the title already.
  bool claimWindowTitle(const QString& title);
  QString windowTitle() const { return title_; }

  // Both wait up to kCallTimeoutMs for the answer, running a local event loop meanwhile
  // (timers and bus traffic go on; user input waits).
  // true when the window took the message (it has registered its name).
  // false when no such window, unregistered number, time-out or no bus.
  bool sendToWindow(const QString& title, uint message, quintptr wParam, qintptr lParam);
  // true when the window accepted the data; payloads over kMaxCopyDataBytes are refused.
  bool copyDataToWindow(const QString& title, quint32 dataType, const QByteArray& bytes);

  // Bus name and object path a title maps to.
  static QString busNameForTitle(const QString& title);
  static QString objectPathForTitle(const QString& title);

 signals:
  void messageReceived(uint message, quintptr wParam, qintptr lParam);
  void copyDataReceived(quint32 dataType, const QByteArray& bytes);

 private slots:
  void onBroadcast(const QDBusMessage& message);

 private:
  class WindowObject;
  friend class WindowObject;

  // Number for name if this IpcBus registered it, 0 otherwise.
  uint subscribed(const QString& name) const;
  void releaseTitle();
  bool callWindow(const QString& title, const QString& method, const QVariantList& arguments);

  QDBusConnection connection_;
  bool available_ = false;
  QSet<uint> subscriptions_;
  QString title_;
  QString busName_;
  QString objectPath_;
  std::unique_ptr<WindowObject> window_;
};

}  // namespace zarvix::platform
