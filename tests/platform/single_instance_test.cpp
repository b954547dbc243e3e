/*
 * Tests SingleInstance, which uses a lock file and a local socket under a runtime folder: the
 * first holder listens, and later starts either wake it or send it one request line and wait for
 * an answer. Cross-process cases run the single_instance_probe executable through Probe.
 * In-process cases build a second SingleInstance, or call requestFrom, which sends from another
 * thread while the test thread pumps the event loop the first instance answers on. The fixture
 * captures the debug log, not stderr, and clears it, so tests can assert on log lines from their
 * own run only.
 */
#include "platform/single_instance.h"

#include "core/debug_log.h"
#include "platform/pump_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zarvix::platform {
namespace {

const QString kKey = QStringLiteral("TALMO RT510X keyboard");


// Looks for a substring in any log line captured since SetUp cleared the log.
bool anyLogLineContains(const std::string& part) {
  for (const auto& line : core::debugLogLines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

using Status = SingleInstance::RequestStatus;

// A later process's request, sent from a thread of its own while this one runs the event
// loop the first instance answers from.
SingleInstance::RequestOutcome requestFrom(const QString& runtimeDir, const QString& text,
                                           int answerMs = SingleInstance::kRequestAnswerMs) {
  // `done` is written on the sending thread and polled here, so it has to be atomic; `outcome` is
  // only read after join.
  std::atomic<bool> done{false};
  SingleInstance::RequestOutcome outcome;
  std::thread later([&] {
    SingleInstance instance(kKey, runtimeDir);
    outcome = instance.sendRequest(text, answerMs);
    done = true;
  });
  // The pump limit is 5 s longer than answerMs, so sendRequest's own timeout ends first. join runs
  // even if the pump gave up.
  pumpUntil([&] { return done.load(); }, answerMs + 5000);
  later.join();
  return outcome;
}

// One single_instance_probe run.
class Probe {
 public:
  Probe(const QString& runtimeDir, int waitMs) {
    // The macro holds the path of the probe executable. Arguments go in the probe's order: runtime
    // folder, key, wait in ms.
    process_.start(QStringLiteral(ZARVIX_SINGLE_INSTANCE_PROBE), {runtimeDir, kKey, QString::number(waitMs)});
  }
  // Kills a probe that is still running, so a failed assertion leaves no child process behind.
  ~Probe() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(1000);
    }
  }

  // Adds stdout to output_ in 50 ms slices until an exact line appears or the deadline passes.
  bool waitForLine(const QByteArray& line, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!lines().contains(line)) {
      if (deadline.hasExpired()) return false;
      process_.waitForReadyRead(50);
      output_ += process_.readAllStandardOutput();
    }
    return true;
  }
  bool finishedWith(int exitCode, int ms) {
    // Reads whatever is left after exit. Only a normal exit with the expected code counts; a crash
    // or kill does not.
    if (!process_.waitForFinished(ms)) return false;
    output_ += process_.readAllStandardOutput();
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == exitCode;
  }
  // The piece after the last newline may be empty or a partial line.
  QList<QByteArray> lines() const { return output_.split('\n'); }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
  QByteArray output_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    core::setDebugLogToStderr(false);
    core::setDebugLogCapture(true);
    core::clearDebugLog();
  }
  void TearDown() override { core::setDebugLogCapture(false); }

  QTemporaryDir dir_;
};

TEST(SingleInstanceName, IsASafeBoundedFileNameThatKeepsKeysApart) {
  // Besides path traversal, forbidden characters, non-ASCII text, an empty key and a 300-character
  // key, three keys differ only by space, underscore or case. A mapping that folds these together
  // would make them share one lock file.
  const QStringList keys = {
      kKey,
      QString(),
      QStringLiteral("../../etc/passwd"),
      QStringLiteral("a/b\\c:d*e?"),
      QStringLiteral("{4695579F-999A-41d4-9FAF-EFFCE93EBF16}"),
      QString::fromUtf8("键盘 RT510X"),
      QString(300, QChar('k')),
      QStringLiteral("a b"),
      QStringLiteral("a_b"),
      QStringLiteral("A B"),
  };
  const QRegularExpression safe(QStringLiteral("^zarvix-[A-Za-z0-9_-]+$"));
  QSet<QString> seen;
  for (const QString& key : keys) {
    const QString name = SingleInstance::safeName(key);
    EXPECT_TRUE(safe.match(name).hasMatch()) << name.toStdString();
    EXPECT_LE(name.size(), 48) << name.toStdString();
    // The name must be the same on every call, or two processes with one key would miss each
    // other.
    EXPECT_EQ(name, SingleInstance::safeName(key));
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), keys.size()) << "two keys share a lock file";
}

TEST_F(SingleInstanceTest, SecondProcessWakesTheFirstAndExitsZero) {
  Probe first(dir_.path(), 5000);
  ASSERT_TRUE(first.waitForLine("first", 2000)) << first.lines().join('|').toStdString();

  Probe second(dir_.path(), 5000);
  // The second start prints "second" and exits 0 rather than waiting.
  ASSERT_TRUE(second.finishedWith(0, 2000));
  EXPECT_TRUE(second.lines().contains("second"));

  EXPECT_TRUE(first.waitForLine("woken", 2000));
  // Exit code 0 means the wake arrived; the probe exits 3 when its timer runs out first.
  EXPECT_TRUE(first.finishedWith(0, 1000));
}

TEST_F(SingleInstanceTest, KilledFirstInstanceDoesNotBlockTheNextStart) {
  {
    Probe crashed(dir_.path(), 5000);
    ASSERT_TRUE(crashed.waitForLine("first", 2000));
    // SIGKILL stops the probe without any clean-up, so it leaves its socket and lock file behind.
    crashed.process().kill();  // SIGKILL: no clean-up runs
    ASSERT_TRUE(crashed.process().waitForFinished(1000));
  }
  SingleInstance names(kKey, dir_.path());
  // Checks the precondition, so the next start really meets stale files.
  ASSERT_TRUE(QFile::exists(names.socketPath())) << "the dead instance should have left its socket behind";
  ASSERT_TRUE(QFile::exists(names.lockFilePath()));

  Probe next(dir_.path(), 5000);
  ASSERT_TRUE(next.waitForLine("first", 2000)) << next.lines().join('|').toStdString();
  // The stale socket was replaced: a later start reaches the new first instance.
  Probe later(dir_.path(), 5000);
  ASSERT_TRUE(later.finishedWith(0, 2000));
  EXPECT_TRUE(later.lines().contains("second"));
  EXPECT_TRUE(next.waitForLine("woken", 2000));
}

TEST_F(SingleInstanceTest, CreatesMissingFoldersAndLogsTheAcquire) {
  const QString runtimeDir = dir_.filePath(QStringLiteral("a/b/run"));
  SingleInstance instance(kKey, runtimeDir);
  EXPECT_TRUE(instance.acquire());
  EXPECT_TRUE(instance.isFirst());
  EXPECT_TRUE(QFile::exists(instance.lockFilePath()));
  EXPECT_TRUE(anyLogLineContains("acquired \"TALMO RT510X keyboard\""));
  // A second call on the same object repeats the first answer.
  EXPECT_TRUE(instance.acquire()) << "asking again keeps the answer";
}

TEST_F(SingleInstanceTest, UncreatableLockFileCountsAsFirstInstance) {
  QFile blocker(dir_.filePath(QStringLiteral("not-a-folder")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  // The runtime folder would sit under a regular file, so it cannot be made. acquire still returns
  // true and logs the failure.
  SingleInstance instance(kKey, blocker.fileName() + QStringLiteral("/run"));
  EXPECT_TRUE(instance.acquire());
  EXPECT_TRUE(anyLogLineContains("cannot create lock file"));
}

TEST_F(SingleInstanceTest, SecondInstanceInTheSameProcessWakesTheFirst) {
  SingleInstance first(kKey, dir_.path());
  ASSERT_TRUE(first.acquire());
  QSignalSpy woken(&first, &SingleInstance::woken);
  // A throwing handler must not take the event loop down with it.
  int calls = 0;
  // The handler throws, yet the woken signal must still fire once and the error text must reach
  // the log.
  first.setOnWoken([&calls] {
    ++calls;
    throw std::runtime_error("window gone");
  });

  SingleInstance second(kKey, dir_.path());
  // The lock is held within this process, so the second object loses and wakes the first through
  // the socket.
  EXPECT_FALSE(second.acquire());
  EXPECT_FALSE(second.isFirst());
  EXPECT_TRUE(pumpUntil([&] { return woken.count() == 1; }, 1000));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(anyLogLineContains("wake handler failed: window gone"));

  // Another key is a different program.
  SingleInstance other(QStringLiteral("TALMO RT510X mouse"), dir_.path());
  // A different key gets its own lock file, so it is first as well.
  EXPECT_TRUE(other.acquire());
}

TEST_F(SingleInstanceTest, JunkOnTheWakeSocketIsDropped) {
  SingleInstance first(kKey, dir_.path());
  ASSERT_TRUE(first.acquire());
  QSignalSpy woken(&first, &SingleInstance::woken);
  int requests = 0;
  // Any line the server took as a real request would raise this count.
  first.setRequestHandler([&requests](const QString&) {
    ++requests;
    return SingleInstance::Answer{true, {}};
  });

  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Oversized input with and without line ends, a missing terminator, the wrong case, a binary
  // prefix, padding, a request over the length bound, a control character, invalid UTF-8 and an
  // empty request.
  const Case cases[] = {
      {"one MiB without a line end", QByteArray(1 << 20, 'x')},
      {"one MiB of lines", QByteArray(1 << 20, '\n')},
      {"wake without line end", QByteArray("wake")},
      {"wrong case", QByteArray("WAKE\n")},
      {"binary", QByteArray("\0\xff\x01wake\n", 8)},
      {"long line that ends in wake", QByteArray(100, ' ') + "wake\n"},
      {"request without line end", QByteArray("request virtual plug keyboard")},
      {"request over the bound", "request " + QByteArray(400, 'a') + "\n"},
      {"request with a control character", QByteArray("request a\x01b\n")},
      {"request that is not UTF-8", QByteArray("request \xff\xfe\n")},
      {"empty request", QByteArray("request \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLocalSocket client;
    client.connectToServer(first.socketPath());
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write(c.bytes);
    client.flush();
    // Short payloads are closed by the client. Long ones stay open, so only the server hanging up
    // can end the wait below.
    if (c.bytes.size() < 100) client.disconnectFromServer();
    // The server hangs up well before its idle timeout: it never reads past its bound.
    EXPECT_TRUE(pumpUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 800));
    // Resets the socket even when the wait above failed.
    client.abort();
  }
  // Delivers queued signals before the counts are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(woken.count(), 0);
  EXPECT_EQ(requests, 0);
  // After all the junk, a real request still gets an answer.
  EXPECT_EQ(requestFrom(dir_.path(), QStringLiteral("still there")).status, Status::Answered)
      << "junk must not break later requests";

  SingleInstance second(kKey, dir_.path());
  EXPECT_FALSE(second.acquire());
  EXPECT_TRUE(pumpUntil([&] { return woken.count() == 1; }, 1000)) << "junk must not break later wakes";
}

TEST_F(SingleInstanceTest, RequestsAreAnsweredByTheHandlerAndWakeNothing) {
  SingleInstance first(kKey, dir_.path());
  ASSERT_TRUE(first.acquire());
  QSignalSpy woken(&first, &SingleInstance::woken);

  struct Case {
    const char* name;
    SingleInstance::RequestHandler handler;
    QString request;
    bool ok;
    QString text;
  };
  // Without a handler a request gets a fixed refusal. Line ends in an answer become spaces, and
  // non-ASCII text passes both ways. An overlong answer is cut to (kMaxAnswerBytes − 4) / 2
  // characters, because each é takes two UTF-8 bytes. A throwing handler yields a generic failure
  // text.
  const Case cases[] = {
      {"no handler", nullptr, QStringLiteral("plug"), false, QStringLiteral("this instance takes no requests")},
      {"accepted", [](const QString& r) { return SingleInstance::Answer{true, QStringLiteral("did ") + r}; },
       QString::fromUtf8("plug 键盘"), true, QString::fromUtf8("did plug 键盘")},
      {"refused", [](const QString&) { return SingleInstance::Answer{false, QStringLiteral("no such device")}; },
       QStringLiteral("plug toaster"), false, QStringLiteral("no such device")},
      {"answer with line ends",
       [](const QString&) { return SingleInstance::Answer{false, QStringLiteral("two\nlines")}; },
       QStringLiteral("x"), false, QStringLiteral("two lines")},
      {"overlong answer", [](const QString&) { return SingleInstance::Answer{true, QString(2000, QChar(0x00E9))}; },
       QStringLiteral("x"), true, QString(int(SingleInstance::kMaxAnswerBytes - 4) / 2, QChar(0x00E9))},
      {"throwing handler", [](const QString&) -> SingleInstance::Answer { throw std::runtime_error("boom"); },
       QStringLiteral("x"), false, QStringLiteral("the request failed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler is replaced between cases on the same first instance, and a null handler clears
    // it.
    first.setRequestHandler(c.handler);
    const SingleInstance::RequestOutcome outcome = requestFrom(dir_.path(), c.request);
    // A refusal still counts as Answered; ok and text carry the refusal.
    ASSERT_EQ(outcome.status, Status::Answered);
    EXPECT_EQ(outcome.answer.ok, c.ok);
    EXPECT_EQ(outcome.answer.text, c.text);
  }
  // Every answer above came after its request was handled: a wake would have come first.
  EXPECT_EQ(woken.count(), 0);
}

TEST_F(SingleInstanceTest, RequestsFailPlainlyWithoutAFirstInstanceThatAnswers) {
  // Nobody there, or only the socket a killed instance left behind.
  EXPECT_EQ(requestFrom(dir_.path(), QStringLiteral("plug")).status, Status::NotRunning);
  {
    // After the kill only the stale socket is left, with nobody listening on it.
    Probe crashed(dir_.path(), 5000);
    ASSERT_TRUE(crashed.waitForLine("first", 2000));
    crashed.process().kill();
    ASSERT_TRUE(crashed.process().waitForFinished(1000));
  }
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(requestFrom(dir_.path(), QStringLiteral("plug")).status, Status::NotRunning);
  // A stale socket refuses at once, so the request does not sit through the answer timeout.
  EXPECT_LT(elapsed.elapsed(), 1000);

  // Texts that cannot make one request line are not sent at all.
  for (const QString& text :
       {QString(), QStringLiteral("a\nb"), QString(300, QChar('a')), QStringLiteral("tab\there")}) {
    SCOPED_TRACE(text.toStdString());
    // Empty, multi-line, overlong and tab-containing texts are refused before any connection is
    // made.
    EXPECT_EQ(requestFrom(dir_.path(), text).status, Status::NotSendable);
  }

  // Something listens but never answers, or answers nonsense: the wait is bounded.
  SingleInstance names(kKey, dir_.path());
  // No reply, a line that is not an answer, and 4096 bytes without a line end.
  for (const QByteArray& reply : {QByteArray(), QByteArray("hello\n"), QByteArray(4096, 'o')}) {
    SCOPED_TRACE(reply.left(16).toStdString());
    QLocalServer::removeServer(names.socketPath());
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(names.socketPath()));
    QObject::connect(&mute, &QLocalServer::newConnection, [&] {
      while (QLocalSocket* s = mute.nextPendingConnection()) s->write(reply);
    });
    elapsed.restart();
    // With a 300 ms answer limit each case must end as NoAnswer well under 2 s.
    EXPECT_EQ(requestFrom(dir_.path(), QStringLiteral("plug"), 300).status, Status::NoAnswer);
    EXPECT_LT(elapsed.elapsed(), 2000);
  }
}

}  // namespace
}  // namespace zarvix::platform
