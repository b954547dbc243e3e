/*
 * Keeps one process per key and user: acquire() takes a non-blocking flock on the lock file, and
 * the winner listens on a QLocalServer at the socket path beside it, while the loser connects
 * there, writes kWakeMessage and returns false. In the first instance each accepted socket is fed
 * to readFrom(), which reads at most one bounded line, marks the socket done and then wakes,
 * answers through answerRequest() or drops the connection. sendRequest() is the client side of the
 * request protocol, and parseAnswer() reads the reply. Both paths come from runtimeDir_ and name_,
 * fixed at construction.
 */
#include "platform/single_instance.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zarvix::platform {

namespace {

// Cap on the readable part in safeName(): "zarvix-" (7) + 24 + "-" + 16 hex digits gives the 48
// characters the header promises.
constexpr int kReadableChars = 24;
// A peer that connects and says nothing is dropped after this long.
constexpr int kIdleConnectionMs = 1000;
// The first instance may still be between taking the lock and listening.
constexpr int kWakeDeadlineMs = 1500;
// A listening socket accepts at once, even while its owner is busy.
constexpr int kRequestConnectMs = 1000;
// Label handed to core::runGuarded for every socket handler, so failures there name the wake
// socket.
constexpr char kWakeHandler[] = "single instance: wake socket handler";
constexpr char kOkWord[] = "ok";
constexpr char kErrorWord[] = "error";

std::string errnoText(int error) { return std::strerror(error); }

// Valid UTF-8 without control characters: one line that a log or a terminal shows as it is.
bool isPrintableLine(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  // Round-tripping is the validity test: an empty array passes, and the loop below rejects C0
  // controls and DEL, so a tab or line end fails too.
  if (text.toUtf8() != bytes) return false;  // invalid sequences came back as U+FFFD
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

// Control characters become spaces so the answer stays one line. Example: "ok " plus 600 ASCII
// characters is 603 bytes; chopping stops at 508 characters, where 511 bytes plus the line end
// reach exactly kMaxAnswerBytes.
QByteArray answerLine(const SingleInstance::Answer& answer) {
  QString text = answer.text;
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
  const QByteArray word = answer.ok ? kOkWord : kErrorWord;
  QByteArray line = word + ' ' + text.toUtf8();
  // Cut whole characters only, so the line stays valid UTF-8.
  while (line.size() + 1 > SingleInstance::kMaxAnswerBytes) {
    text.chop(1);
    line = word + ' ' + text.toUtf8();
  }
  return line + '\n';
}

// Takes the line without its '\n'. Without a space the whole line is the word, so a bare "ok"
// parses as success with empty text, while "okay" fails.
std::optional<SingleInstance::Answer> parseAnswer(const QByteArray& line) {
  const qsizetype space = line.indexOf(' ');
  const QByteArray word = space < 0 ? line : line.left(space);
  const QByteArray text = space < 0 ? QByteArray() : line.mid(space + 1);
  if ((word != kOkWord && word != kErrorWord) || !isPrintableLine(text)) return std::nullopt;
  return SingleInstance::Answer{word == kOkWord, QString::fromUtf8(text)};
}

}  // namespace

SingleInstance::SingleInstance(const QString& key, const QString& runtimeDir, QObject* parent)
    : QObject(parent),
      key_(key),
      runtimeDir_(runtimeDir.isEmpty() ? defaultRuntimeDir() : runtimeDir),
      name_(safeName(key)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock; the file stays so no one races on its inode
}

// Every character maps to itself or '_', so only an empty key leaves no readable part and no dash;
// "a b" and "a.b" both read "a_b", and the hash keeps their names apart.
QString SingleInstance::safeName(const QString& key) {
  QString readable;
  for (QChar c : key) {
    if (readable.size() == kReadableChars) break;
    const char16_t u = c.unicode();
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
    readable += plain ? c : QChar('_');
  }
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  QString name = QStringLiteral("zarvix-");
  if (!readable.isEmpty()) name += readable + QLatin1Char('-');
  return name + QString::fromLatin1(hash);
}

QString SingleInstance::defaultRuntimeDir() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty()) return xdg;
  const QString qt = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!qt.isEmpty()) return qt;
  // Last resort, per uid so users never share a directory.
  return QStringLiteral("/tmp/zarvix-%1").arg(::getuid());
}

QString SingleInstance::lockFilePath() const { return QDir(runtimeDir_).filePath(name_ + QStringLiteral(".lock")); }

QString SingleInstance::socketPath() const { return QDir(runtimeDir_).filePath(name_ + QStringLiteral(".sock")); }

bool SingleInstance::acquire() {
  if (acquired_) return first_;
  // Set before any work, so a second call just returns first_, including after a failure.
  acquired_ = true;

  QDir dir(runtimeDir_);
  if (!dir.exists()) {
    // Owner-only permissions are set only on a directory made here; an existing one is used as it
    // is.
    if (QDir().mkpath(runtimeDir_))
      QFile::setPermissions(runtimeDir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  const QByteArray lockPath = QFile::encodeName(lockFilePath());
  // O_CLOEXEC keeps child processes from inheriting the descriptor and with it the lock.
  lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    // Better a second window than none at all.
    ZARVIX_DEBUG_LOG("single instance: cannot create lock file " + lockPath.toStdString() + ": " +
                     errnoText(errno) + "; running as first instance");
    first_ = true;
    startServer();
    return true;
  }

  int rc;
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; EINTR just
  // retries.
  do rc = ::flock(lockFd_, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);

  if (rc != 0 && errno == EWOULDBLOCK) {
    ::close(lockFd_);
    lockFd_ = -1;
    first_ = false;
    const bool told = wakeOtherInstance();
    ZARVIX_DEBUG_LOG("single instance: \"" + key_.toStdString() + "\" already runs" +
                     (told ? std::string(", asked it to show itself") : std::string(", could not reach it")));
    return false;
  }
  // Any other flock error is treated as being first, as when the file cannot be opened.
  if (rc != 0) {
    ZARVIX_DEBUG_LOG("single instance: cannot lock " + lockPath.toStdString() + ": " + errnoText(errno) +
                     "; running as first instance");
  } else {
    // The pid only helps whoever looks at the file.
    const QByteArray pid = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
    // Truncating first keeps digits of an older, longer pid from trailing the new one; a failed
    // write is ignored.
    if (::ftruncate(lockFd_, 0) == 0) {
      [[maybe_unused]] auto written = ::write(lockFd_, pid.constData(), static_cast<size_t>(pid.size()));
    }
    ZARVIX_DEBUG_LOG("single instance: acquired \"" + key_.toStdString() + "\" (" + lockPath.toStdString() + ")");
  }
  first_ = true;
  startServer();
  return true;
}

void SingleInstance::startServer() {
  server_ = new QLocalServer(this);
  // Only this user may connect to the socket.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold the lock, so a socket file left here belongs to a dead instance.
  QLocalServer::removeServer(socketPath());
  // On failure server_ stays allocated but idle; the instance still counts as first.
  if (!server_->listen(socketPath())) {
    ZARVIX_DEBUG_LOG("single instance: cannot listen on " + socketPath().toStdString() + ": " +
                     server_->errorString().toStdString() + "; later starts cannot wake this one");
    return;
  }
  connect(server_, &QLocalServer::newConnection, this,
          [this] { core::runGuarded(kWakeHandler, [this] { acceptConnections(); }); });
}

void SingleInstance::acceptConnections() {
  // Drains every pending connection on each newConnection.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    // Stop pulling from the peer once one message worth has arrived.
    socket->setReadBufferSize(kMaxMessageBytes);
    // readFrom runs on readyRead, on disconnect and once right away, so data that arrived before
    // the hook-up or together with the close is still read.
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket] { core::runGuarded(kWakeHandler, [&] { readFrom(socket); }); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      core::runGuarded(kWakeHandler, [&] { readFrom(socket); });
      socket->deleteLater();
    });
    // The socket is the timer's context, so the timer vanishes if the socket is deleted first;
    // otherwise it aborts any connection still open after kIdleConnectionMs.
    QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
    readFrom(socket);
  }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
  // The property makes a socket handled once, since readyRead, disconnected and the direct call
  // can all reach here.
  if (socket->property("zarvixDone").toBool()) return;
  QByteArray message;
  if (socket->canReadLine()) {
    message = socket->readLine(kMaxMessageBytes + 1);
  } else if (socket->bytesAvailable() < kMaxMessageBytes && socket->state() == QLocalSocket::ConnectedState) {
    return;  // more to come
  }
  socket->setProperty("zarvixDone", true);
  if (message == kWakeMessage) {
    ZARVIX_DEBUG_LOG("single instance: woken by a later start");
    notifyWoken();
  } else if (message.startsWith(kRequestPrefix) && message.endsWith('\n')) {
    answerRequest(socket, message);
    return;
  } else if (!message.isEmpty() || socket->bytesAvailable() > 0) {
    ZARVIX_DEBUG_LOG("single instance: dropped an unknown message on the wake socket");
  }
  socket->abort();
  socket->deleteLater();
}

void SingleInstance::answerRequest(QLocalSocket* socket, const QByteArray& line) {
  const qsizetype prefix = qsizetype(sizeof(kRequestPrefix) - 1);
  // Strips prefix and line end. Example: "request show\n" has 13 bytes, the prefix 8 (sizeof
  // counts the null), so body is mid(8, 4), "show".
  const QByteArray body = line.mid(prefix, line.size() - prefix - 1);
  Answer answer;
  const bool wellFormed = !body.isEmpty() && isPrintableLine(body);
  if (!wellFormed) {
    answer = {false, QStringLiteral("malformed request")};
  } else if (!onRequest_) {
    answer = {false, QStringLiteral("this instance takes no requests")};
  } else {
    // Handler exceptions become error answers, so none leaves this socket handler.
    try {
      answer = onRequest_(QString::fromUtf8(body));
    } catch (const std::exception& e) {
      ZARVIX_DEBUG_LOG(std::string("single instance: request handler failed: ") + e.what());
      answer = {false, QStringLiteral("the request failed")};
    } catch (...) {
      ZARVIX_DEBUG_LOG("single instance: request handler failed");
      answer = {false, QStringLiteral("the request failed")};
    }
  }
  // A malformed body stays out of the log: it may hold anything.
  ZARVIX_DEBUG_LOG("single instance: " +
                   (wellFormed ? "request \"" + body.toStdString() + "\"" : std::string("malformed request")) +
                   " answered " + (answer.ok ? "ok" : "error: " + answer.text.toStdString()));
  socket->write(answerLine(answer));
  // Closes once the answer is out; the idle timer still bounds a peer that never reads.
  socket->disconnectFromServer();
  // disconnectFromServer() returns at once when nothing was left to write; otherwise the
  // disconnected handler deletes the socket, its readFrom call returning early on the done flag.
  if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
}

SingleInstance::RequestOutcome SingleInstance::sendRequest(const QString& request, int answerMs) const {
  const QByteArray body = request.toUtf8();
  const QByteArray line = kRequestPrefix + body + '\n';
  // Same bound readFrom() enforces: 8 prefix bytes and the line end leave at most 247 bytes of
  // body.
  if (body.isEmpty() || !isPrintableLine(body) || line.size() > kMaxMessageBytes)
    return {RequestStatus::NotSendable, {}};

  QLocalSocket socket;
  socket.connectToServer(socketPath());
  // Also NotRunning when a stale socket file has no listener.
  if (!socket.waitForConnected(kRequestConnectMs)) return {RequestStatus::NotRunning, {}};
  answerMs = std::max(answerMs, 1);
  const QDeadlineTimer deadline(answerMs);
  // Clamping keeps every wait between 1 ms and answerMs: an expired deadline gives 0, and a
  // negative timeout would make Qt wait without limit.
  auto remainingMs = [&] { return int(std::clamp<qint64>(deadline.remainingTime(), 1, answerMs)); };
  socket.write(line);
  // waitForBytesWritten() can return false after the bytes already went out, so only bytes still
  // queued mean failure.
  if (!socket.waitForBytesWritten(remainingMs()) && socket.bytesToWrite() > 0)
    return {RequestStatus::NoAnswer, {}};

  QByteArray answer;
  // Buffered bytes are read before the connection state is checked, so an answer sent just before
  // the peer closes is kept; read() caps the buffer at kMaxAnswerBytes + 1.
  while (!answer.contains('\n') && answer.size() <= kMaxAnswerBytes) {
    if (socket.bytesAvailable() > 0) {
      answer += socket.read(kMaxAnswerBytes + 1 - answer.size());
      continue;
    }
    if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired()) break;
    socket.waitForReadyRead(remainingMs());
  }
  socket.abort();
  const qsizetype end = answer.indexOf('\n');
  // Anything after the first line end is ignored; a line still unterminated, say 520 bytes without
  // '\n', gives NoAnswer.
  if (end < 0) return {RequestStatus::NoAnswer, {}};
  const std::optional<Answer> parsed = parseAnswer(answer.left(end));
  if (!parsed) return {RequestStatus::NoAnswer, {}};
  return {RequestStatus::Answered, *parsed};
}

void SingleInstance::notifyWoken() {
  // The signal goes out before the callback, and only callback exceptions are caught.
  emit woken();
  if (!onWoken_) return;
  try {
    onWoken_();
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("single instance: wake handler failed: ") + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG("single instance: wake handler failed");
  }
}

bool SingleInstance::wakeOtherInstance() {
  // Blocking loop with no event loop: up to 200 ms per connect try and 50 ms between tries until
  // the deadline, covering a holder that has not started listening yet.
  const QDeadlineTimer deadline(kWakeDeadlineMs);
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(200)) {
      socket.write(kWakeMessage, sizeof(kWakeMessage) - 1);
      const bool sent = socket.waitForBytesWritten(500) || socket.bytesToWrite() == 0;
      socket.disconnectFromServer();
      // Waiting for the close lets the bytes reach the other side before this process exits.
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(500);
      return sent;
    }
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}

}  // namespace zarvix::platform
