/*
 * Exercises IpcBus, which carries registered message numbers and byte blocks between programs over
 * the D-Bus session bus. Broadcasts go out as signals; window-directed calls go as method calls to
 * a bus name derived from a claimed title. Each test pairs a bus on the process's session
 * connection with one on a separately named connection, so every exchange really crosses the bus.
 * The tests check delivery, case-blind matching of names and titles, refusal of unregistered
 * numbers, malformed or oversized input and unknown titles, and exclusive titles. The
 * MessageRegistry tests at the end exercise the numbering on its own.
 */
#include "platform/ipc_bus.h"

#include "core/debug_log.h"
#include "platform/pump_until.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zarvix::platform {
namespace {

// ctest runs several test processes on one bus at once: names carry the pid so they stay apart.
QString unique(const QString& name) { return name + QStringLiteral(" #%1").arg(QCoreApplication::applicationPid()); }

const QString kTitle = unique(QStringLiteral("TALMO RT510X keyboard"));
const QString kMessage = unique(QStringLiteral("TALMO RT510X keyboard"));
const QString kOtherMessage = unique(QStringLiteral("{4695579F-999A-41d4-9FAF-EFFCE93EBF16}"));
const QString kRenamed = unique(QStringLiteral("Renamed"));


// `local` sits on the process's session connection; `peer` on a connection of
// its own, so everything between them crosses the bus as between two programs.
class IpcBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails rather than skips when no session bus is present.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run under dbus-run-session";
    peerConnection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("platform-test-peer")));
    ASSERT_TRUE(peerConnection_->isConnected());
    local_ = std::make_unique<IpcBus>();
    peer_ = std::make_unique<IpcBus>(*peerConnection_);
    ASSERT_TRUE(local_->available());
    ASSERT_TRUE(peer_->available());
  }
  void TearDown() override {
    // The buses are destroyed before the connection the peer was built on, and the named
    // connection is then disconnected so the next test connects afresh under the same name.
    local_.reset();
    peer_.reset();
    peerConnection_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("platform-test-peer"));
  }

  // Raw calls from the peer's connection, for what IpcBus itself would never send.
  QDBusMessage rawCall(const QString& title, const QString& member, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(IpcBus::busNameForTitle(title), IpcBus::objectPathForTitle(title),
                                                       QLatin1String(IpcBus::kWindowInterface), member);
    call.setArguments(args);
    // The call times out after 1500 ms while the pump waits up to 1800 ms, so the D-Bus timeout
    // fires first and `reply()` is always a finished answer or error, never a pending one.
    QDBusPendingCall pending = peerConnection_->asyncCall(call, 1500);
    pumpUntil([&] { return pending.isFinished(); }, 1800);
    return pending.reply();
  }

  std::unique_ptr<QDBusConnection> peerConnection_;
  std::unique_ptr<IpcBus> local_;
  std::unique_ptr<IpcBus> peer_;
};

TEST_F(IpcBusTest, BroadcastReachesEveryBusThatRegisteredTheNameTheSenderToo) {
  const uint number = local_->registerMessage(kMessage);
  // Registering on the peer in lower case must give back the sender's number.
  ASSERT_EQ(peer_->registerMessage(kMessage.toLower()), number) << "names compare without case";
  QSignalSpy atPeer(peer_.get(), &IpcBus::messageReceived);
  QSignalSpy atSender(local_.get(), &IpcBus::messageReceived);

  // All bits set in wParam and a negative lParam show that both values cross at full width and
  // keep their sign.
  const quintptr wParam = ~quintptr(0);
  const qintptr lParam = -2;
  ASSERT_TRUE(local_->broadcast(number, wParam, lParam));

  ASSERT_TRUE(pumpUntil([&] { return atPeer.count() == 1 && atSender.count() == 1; }, 1000));
  for (const QSignalSpy* spy : {&atPeer, &atSender}) {
    const QList<QVariant> args = spy->first();
    EXPECT_EQ(args[0].toUInt(), number);
    EXPECT_EQ(args[1].value<quintptr>(), wParam);
    EXPECT_EQ(args[2].value<qintptr>(), lParam);
  }
}

TEST_F(IpcBusTest, BroadcastOfANameTheReceiverDidNotRegisterIsNotDelivered) {
  const uint unknownThere = local_->registerMessage(kOtherMessage);
  const uint known = local_->registerMessage(kMessage);
  peer_->registerMessage(kMessage);
  QSignalSpy atPeer(peer_.get(), &IpcBus::messageReceived);

  ASSERT_TRUE(local_->broadcast(unknownThere, 1, 1));
  ASSERT_TRUE(local_->broadcast(known, 2, 2));
  // The bus keeps one sender's order, so the first one has been seen once the second is in.
  ASSERT_TRUE(pumpUntil([&] { return atPeer.count() >= 1; }, 1000));
  // Gives any second delivery the chance to arrive before the count is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(atPeer.count(), 1);
  EXPECT_EQ(atPeer.first()[0].toUInt(), known);
}

TEST_F(IpcBusTest, UnregisteredNumbersAreNotSent) {
  // None of these numbers was handed out by this bus, so both sending paths must refuse them.
  for (uint number : {0u, 0x0010u, 0xBFFFu, 0xFFFFu, 0x10000u}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(local_->broadcast(number, 0, 0));
    EXPECT_FALSE(local_->sendToWindow(kTitle, number, 0, 0));
  }
}

TEST_F(IpcBusTest, MalformedBroadcastsAreIgnored) {
  const uint number = peer_->registerMessage(kMessage);
  QSignalSpy atPeer(peer_.get(), &IpcBus::messageReceived);

  const QVariant w = QVariant::fromValue(quint64(1));
  const QVariant l = QVariant::fromValue(qint64(1));
  // Wrong argument counts, a 32-bit value where 64 bits are expected, an empty or overlong name,
  // and a name sent as bytes instead of text; the receiver must drop each one.
  const QList<QVariantList> junk = {
      {},
      {kMessage},
      {kMessage, kMessage, kMessage},
      {kMessage, QVariant::fromValue(1u), l},
      {kMessage, w, l, l},
      {QString(), w, l},
      {QString(300, QChar('m')), w, l},
      {QByteArray("TALMO RT510X keyboard"), w, l},
  };
  auto emitFromPeer = [&](const QVariantList& args) {
    // The path is not one IpcBus uses, so the receiver is shown to match on interface and member
    // regardless of path.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/somewhere/else"),
                                                     QLatin1String(IpcBus::kMessagesInterface), QStringLiteral("Broadcast"));
    signal.setArguments(args);
    return peerConnection_->send(signal);
  };
  for (const QVariantList& args : junk) ASSERT_TRUE(emitFromPeer(args));
  // The one well-formed signal sent after the junk; its name maps to the peer's own number.
  ASSERT_TRUE(emitFromPeer({kMessage, QVariant::fromValue(quint64(9)), QVariant::fromValue(qint64(-9))}));

  ASSERT_TRUE(pumpUntil([&] { return atPeer.count() >= 1; }, 1000));
  QCoreApplication::processEvents();
  ASSERT_EQ(atPeer.count(), 1);
  EXPECT_EQ(atPeer.first()[0].toUInt(), number);
  EXPECT_EQ(atPeer.first()[1].value<quintptr>(), 9u);
  EXPECT_EQ(atPeer.first()[2].value<qintptr>(), -9);
}

TEST_F(IpcBusTest, SendToWindowReachesTheClaimedTitle) {
  const uint number = local_->registerMessage(kMessage);
  peer_->registerMessage(kMessage);
  ASSERT_TRUE(peer_->claimWindowTitle(kTitle));
  QSignalSpy atPeer(peer_.get(), &IpcBus::messageReceived);

  EXPECT_TRUE(local_->sendToWindow(kTitle, number, 7, -7));
  // A method call is answered once delivered: no waiting needed.
  ASSERT_EQ(atPeer.count(), 1);
  EXPECT_EQ(atPeer.first()[0].toUInt(), number);
  EXPECT_EQ(atPeer.first()[1].value<quintptr>(), 7u);
  EXPECT_EQ(atPeer.first()[2].value<qintptr>(), -7);

  // The same number is accepted when the title is addressed in upper case.
  EXPECT_TRUE(local_->sendToWindow(kTitle.toUpper(), number, 1, 1)) << "titles compare without case";
}

TEST_F(IpcBusTest, SendToWindowOfThisVeryProcessConnection) {
  const uint number = local_->registerMessage(kMessage);
  ASSERT_TRUE(local_->claimWindowTitle(kTitle));
  QSignalSpy spy(local_.get(), &IpcBus::messageReceived);
  EXPECT_TRUE(local_->sendToWindow(kTitle, number, 3, 4));
  // The call to a title held on the caller's own connection still arrives once.
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(IpcBusTest, WindowThatDidNotRegisterTheMessageDoesNotTakeIt) {
  const uint number = local_->registerMessage(kOtherMessage);
  ASSERT_TRUE(peer_->claimWindowTitle(kTitle));
  QSignalSpy atPeer(peer_.get(), &IpcBus::messageReceived);
  // The title exists, but the receiver never registered this message name, so the call is refused
  // and no signal is raised.
  EXPECT_FALSE(local_->sendToWindow(kTitle, number, 0, 0));
  EXPECT_EQ(atPeer.count(), 0);
}

TEST_F(IpcBusTest, UnknownTitleIsRefusedAtOnce) {
  const uint number = local_->registerMessage(kMessage);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(local_->sendToWindow(unique(QStringLiteral("No such window")), number, 0, 0));
  EXPECT_FALSE(local_->copyDataToWindow(unique(QStringLiteral("No such window")), 1, "x"));
  EXPECT_FALSE(local_->sendToWindow(QString(), number, 0, 0));
  // Refusal has to come from the name not being on the bus, not from a call timing out.
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(IpcBusTest, CopyDataUpToTheLimitArrivesWhole) {
  ASSERT_TRUE(peer_->claimWindowTitle(kTitle));
  QSignalSpy atPeer(peer_.get(), &IpcBus::copyDataReceived);

  struct Case {
    qsizetype size;
    bool taken;
  };
  // The sizes are 0, 1, the limit, one past it, and 8 << 20 = 8388608 bytes. Only sizes up to the
  // limit are delivered.
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{IpcBus::kMaxCopyDataBytes, true},
                        Case{IpcBus::kMaxCopyDataBytes + 1, false}, Case{8 << 20, false}}) {
    SCOPED_TRACE(c.size);
    atPeer.clear();
    QByteArray bytes(c.size, Qt::Uninitialized);
    // A patterned fill so that truncated or reordered bytes would not compare equal.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131);
    EXPECT_EQ(local_->copyDataToWindow(kTitle, 0xDEADBEEF, bytes), c.taken);
    ASSERT_EQ(atPeer.count(), c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_EQ(atPeer.first()[0].toUInt(), 0xDEADBEEFu);
      EXPECT_EQ(atPeer.first()[1].toByteArray(), bytes);
    }
  }
}

TEST_F(IpcBusTest, ReceiverRefusesOversizedAndGarbledCalls) {
  local_->registerMessage(kMessage);
  ASSERT_TRUE(local_->claimWindowTitle(kTitle));
  QSignalSpy messages(local_.get(), &IpcBus::messageReceived);
  QSignalSpy copies(local_.get(), &IpcBus::copyDataReceived);

  struct Case {
    const char* name;
    const char* member;
    QVariantList args;
  };
  const QVariant w = QVariant::fromValue(quint64(1));
  const QVariant l = QVariant::fromValue(qint64(1));
  // These raw calls skip the sender-side checks, so each case tests the receiver on its own; every
  // one must come back as an error and raise no signal.
  const Case cases[] = {
      {"oversized copy data", "CopyData", {QVariant::fromValue(1u), QByteArray(IpcBus::kMaxCopyDataBytes + 1, 'x')}},
      {"copy data as text", "CopyData", {QVariant::fromValue(1u), QStringLiteral("text")}},
      {"copy data without bytes", "CopyData", {QVariant::fromValue(1u)}},
      {"message as texts", "SendMessage", {kMessage, kMessage, kMessage}},
      {"message without params", "SendMessage", {kMessage}},
      {"message with an overlong name", "SendMessage", {QString(1000, QChar('n')), w, l}},
      {"unknown method", "Explode", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QDBusMessage reply = rawCall(kTitle, QLatin1String(c.member), c.args);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
  }
  EXPECT_EQ(messages.count(), 0);
  EXPECT_EQ(copies.count(), 0);

  // Still answering afterwards.
  const QDBusMessage reply = rawCall(kTitle, QStringLiteral("SendMessage"), {kMessage, w, l});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  // After the rejected calls, the same handler still replies true to a well-formed message.
  EXPECT_EQ(reply.arguments().value(0).toBool(), true);
  EXPECT_EQ(messages.count(), 1);
}

TEST_F(IpcBusTest, TitleIsHeldByOneBusAtATime) {
  const uint number = local_->registerMessage(kMessage);
  peer_->registerMessage(kMessage);
  ASSERT_TRUE(peer_->claimWindowTitle(kTitle));
  EXPECT_FALSE(local_->claimWindowTitle(kTitle.toLower())) << "held by another program";
  IpcBus sameConnection;
  // Another IpcBus on the same connection counts as a different holder.
  EXPECT_FALSE(sameConnection.claimWindowTitle(kTitle)) << "held by another bus of this process";
  EXPECT_TRUE(local_->sendToWindow(kTitle, number, 0, 0)) << "the holder keeps answering";

  // Moving to another title lets the old one go.
  ASSERT_TRUE(peer_->claimWindowTitle(kRenamed));
  EXPECT_EQ(peer_->windowTitle(), kRenamed);
  EXPECT_FALSE(local_->sendToWindow(kTitle, number, 0, 0));
  EXPECT_TRUE(local_->sendToWindow(kRenamed, number, 0, 0));
  EXPECT_TRUE(local_->claimWindowTitle(kTitle));

  // A bus that goes away gives its title back.
  peer_.reset();
  EXPECT_FALSE(local_->sendToWindow(kRenamed, number, 0, 0));
  EXPECT_TRUE(sameConnection.claimWindowTitle(kRenamed));
}

TEST_F(IpcBusTest, AnyTitleMapsToAUsableBusName) {
  const uint number = local_->registerMessage(kMessage);
  peer_->registerMessage(kMessage);
  const QStringList titles = {
      kTitle,
      QStringLiteral("{4695579F-999A-41d4-9FAF-EFFCE93EBF16}"),
      QStringLiteral("1 starts with a digit"),
      QString::fromUtf8("键盘 设置"),
      QStringLiteral("a.b..c/d\\e"),
      QStringLiteral("a b"),
      QStringLiteral("a_b"),
      QString(500, QChar('t')),
  };
  QSet<QString> names;
  for (const QString& title : titles) {
    SCOPED_TRACE(title.toStdString());
    names.insert(IpcBus::busNameForTitle(title));
    // Each claim moves the peer to the new title, releasing the previous one.
    ASSERT_TRUE(peer_->claimWindowTitle(unique(title)));
    EXPECT_TRUE(local_->sendToWindow(unique(title), number, 0, 0));
  }
  // The set drops duplicates, so equal sizes mean every title got a distinct bus name.
  EXPECT_EQ(names.size(), titles.size()) << "two titles share a bus name";
  EXPECT_FALSE(peer_->claimWindowTitle(QString()));
}

TEST(IpcBusWithoutBus, RefusesEverythingAndSaysSoOnce) {
  // Stderr output is turned off so that only the capture sees the refusals.
  core::setDebugLogToStderr(false);
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  const QString name = QStringLiteral("platform-test-no-bus");
  {
    // The socket path does not exist, so this connection is never connected.
    IpcBus bus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zarvix-bus"), name));
    EXPECT_FALSE(bus.available());
    const uint number = bus.registerMessage(kMessage);
    EXPECT_GE(number, MessageRegistry::kFirst) << "numbers are handed out without a bus too";
    EXPECT_FALSE(bus.broadcast(number, 1, 1));
    EXPECT_FALSE(bus.claimWindowTitle(kTitle));
    EXPECT_FALSE(bus.sendToWindow(kTitle, number, 1, 1));
    EXPECT_FALSE(bus.copyDataToWindow(kTitle, 1, "x"));
  }
  QDBusConnection::disconnectFromBus(name);
  int lines = 0;
  for (const auto& line : core::debugLogLines())
    if (line.find("inter-process messages are off") != std::string::npos) ++lines;
  // Many calls were refused, but the notice must be logged exactly once.
  EXPECT_EQ(lines, 1);
  core::setDebugLogCapture(false);
}

TEST(MessageRegistry, NumbersAreStableAndInRange) {
  MessageRegistry registry;
  // Numbers are handed out in order from kFirst; a name registered again in any case gets its old
  // number.
  EXPECT_EQ(registry.registerName(kMessage), MessageRegistry::kFirst);
  EXPECT_EQ(registry.registerName(kOtherMessage), MessageRegistry::kFirst + 1);
  EXPECT_EQ(registry.registerName(kMessage.toUpper()), MessageRegistry::kFirst);
  EXPECT_EQ(registry.name(MessageRegistry::kFirst), kMessage) << "kept as first spelt";
  EXPECT_EQ(registry.find(kOtherMessage.toLower()), MessageRegistry::kFirst + 1);
  EXPECT_EQ(registry.find(QStringLiteral("never registered")), 0u);

  for (const QString& refused : {QString(), QString(MessageRegistry::kMaxNameLength + 1, QChar('x'))})
    EXPECT_EQ(registry.registerName(refused), 0u);
  EXPECT_NE(registry.registerName(QString(MessageRegistry::kMaxNameLength, QChar('x'))), 0u);

  // Only three names were accepted (two above plus the one of exactly kMaxNameLength, which got
  // kFirst + 2), so kFirst + 3 is the first number not handed out.
  for (uint outside : {0u, MessageRegistry::kFirst - 1, MessageRegistry::kFirst + 3, 0x10000u})
    EXPECT_FALSE(registry.name(outside).has_value()) << outside;
}

TEST(MessageRegistry, RunningOutOfNumbersRefusesNewNamesOnly) {
  MessageRegistry registry;
  const uint first = registry.registerName(QStringLiteral("n0"));
  uint last = first;
  // Registers names n1 to n(kLast - kFirst); together with n0 they fill every number from kFirst
  // to kLast.
  for (uint i = 1; i <= MessageRegistry::kLast - MessageRegistry::kFirst; ++i)
    last = registry.registerName(QStringLiteral("n%1").arg(i));
  EXPECT_EQ(last, MessageRegistry::kLast);
  EXPECT_EQ(registry.registerName(QStringLiteral("one too many")), 0u);
  // When the range is full, a name that is already registered still gets its number back.
  EXPECT_EQ(registry.registerName(QStringLiteral("n0")), first);
  EXPECT_EQ(registry.name(MessageRegistry::kLast), QStringLiteral("n%1").arg(MessageRegistry::kLast - MessageRegistry::kFirst));
}

}  // namespace
}  // namespace zarvix::platform
