#pragma once

// One program instance per user and key. The first start holds an flock on a
// lock file in the runtime directory and listens on a local socket next to it;
// a later start finds the lock taken, pokes the first one awake through that
// socket and is expected to exit. The kernel drops the lock when the holder
// dies, so a crash never blocks the next start.
//
// A later process may instead hand the first one a request (one line of text) and
// wait for its one-line answer; that neither wakes the first instance nor takes the
// lock. Whatever else arrives on the socket is dropped: every connection is read up
// to a bound and for a bounded time only.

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
  // A request is this prefix, printable UTF-8 text and a line end; the answer is one
  // line: "ok " or "error " and a text.
  static constexpr char kRequestPrefix[] = "request ";
  // Largest amount read from one connection before it is closed, line end included.
  static constexpr qint64 kMaxMessageBytes = 256;
  // Longest answer line a requester takes, line end included.
  static constexpr qint64 kMaxAnswerBytes = 512;
  // How long a requester waits for the answer: the first instance answers from its event
  // loop, which a device exchange through a receiver may hold for seconds.
  static constexpr int kRequestAnswerMs = 12000;

  struct Answer {
    bool ok = false;
    QString text;
  };
  // Called in the first instance for each well-formed request; runs on its event loop.
  using RequestHandler = std::function<Answer(const QString& request)>;

  enum class RequestStatus {
    Answered,    // see Answer
    NotRunning,  // no first instance listens
    NoAnswer,    // it took the request but gave no readable answer in time
    NotSendable, // the text is empty, too long or not printable; nothing sent
  };
  struct RequestOutcome {
    RequestStatus status = RequestStatus::NotRunning;
    Answer answer;
  };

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
  // Without a handler every request is answered with an error.
  void setRequestHandler(RequestHandler handler) { onRequest_ = std::move(handler); }

  // From a later process (no acquire() needed): hands `request` to the first instance and
  // waits up to answerMs for its answer.
  RequestOutcome sendRequest(const QString& request, int answerMs = kRequestAnswerMs) const;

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
  void answerRequest(QLocalSocket* socket, const QByteArray& line);

  QString key_;
  QString runtimeDir_;
  QString name_;
  int lockFd_ = -1;
  bool acquired_ = false;
  bool first_ = false;
  QLocalServer* server_ = nullptr;
  std::function<void()> onWoken_;
  RequestHandler onRequest_;
};

}  // namespace zarvix::platform
