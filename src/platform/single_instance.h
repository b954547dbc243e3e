#pragma once

// One program instance per user and key. The first start holds an flock on a
// lock file in the runtime directory and listens on a local socket next to it;
// a later start finds the lock taken, pokes the first one awake through that
// socket and is expected to exit. The kernel drops the lock when the holder
// dies, so a crash never blocks the next start.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace zarvix::platform {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // Bytes a second instance sends; anything else on the socket is dropped.
  static constexpr char kWakeMessage[] = "wake\n";
  // Largest amount read from one connection before it is closed.
  static constexpr qint64 kMaxMessageBytes = 64;

  // runtimeDir empty: defaultRuntimeDir().
  explicit SingleInstance(const QString& key, const QString& runtimeDir = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // true: this is the first instance (also when the lock file cannot be made).
  // false: another instance runs and has been asked to show itself; exit with 0.
  // Calling it again returns the first answer.
  bool acquire();

  bool isFirst() const { return first_; }
  QString lockFilePath() const;
  QString socketPath() const;

  // Called (as well as woken()) in the first instance whenever a later start asks it to show up.
  void setOnWoken(std::function<void()> callback) { onWoken_ = std::move(callback); }

  // File-name-safe form of a key: readable part plus a hash, at most 48 characters.
  static QString safeName(const QString& key);
  // $XDG_RUNTIME_DIR, else Qt's runtime location, else /tmp/zarvix-<uid>.
  static QString defaultRuntimeDir();

 signals:
  void woken();

 private:
  void startServer();
  void acceptConnections();
  void readFrom(QLocalSocket* socket);
  bool wakeOtherInstance();
  void notifyWoken();

  QString key_;
  QString runtimeDir_;
  QString name_;
  int lockFd_ = -1;
  bool acquired_ = false;
  bool first_ = false;
  QLocalServer* server_ = nullptr;
  std::function<void()> onWoken_;
};

}  // namespace zarvix::platform
