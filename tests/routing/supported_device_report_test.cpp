/*
 * Tests the supported device report. supportedDeviceBlock builds a fixed 1024-byte block of
 * little-endian 32-bit values, and SupportedDeviceReport sends it as copy data to whichever
 * connection holds a given window title on the IPC bus. The peer, on its own named connection,
 * claims the title and records what arrives.
 */
#include "routing/supported_device_report.h"

#include "platform/ipc_bus.h"
#include "platform/pump_until.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zarvix::shell {
namespace {

std::int32_t valueAt(const QByteArray& block, int index) {
  // Reads the 32-bit value at a word index: index 5 starts at byte 20, just after the header the
  // test compares raw.
  return qFromLittleEndian<std::int32_t>(block.constData() + 4 * index);
}

TEST(SupportedDeviceBlockTest, ListsVersionCountAndTheFourProductsInLittleEndian) {
  const QByteArray block = routing::supportedDeviceBlock();
  ASSERT_EQ(block.size(), 1024);
  EXPECT_EQ(block.left(20), QByteArray::fromHex("0200000003000000000000000200000004000000"));
  // Mouse, keyboard, mouse pad, headset: vendor, product, type code.
  const std::vector<std::int32_t> rows = {0x320F, 0x221C, 2, 0x320F, 0x505B, 1, 0x320F, 0x1004, 3, 0x0C76, 0x1630, 7};
  // Twelve values at words 5 to 16 fill bytes 20 to 67, and from byte 68 the remaining 956 bytes
  // must be zero.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(valueAt(block, 5 + int(i)), rows[i]) << i;
  EXPECT_EQ(block.mid(68), QByteArray(1024 - 68, '\0'));
}

// "ZoreZezi" stands on its own connection, as another program would.
class SupportedDeviceReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run under dbus-run-session";
    peerConnection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("routing-zorezezi")));
    peer = std::make_unique<platform::IpcBus>(*peerConnection);
    ours = std::make_unique<platform::IpcBus>();
  }
  void TearDown() override {
    ours.reset();
    peer.reset();
    peerConnection.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("routing-zorezezi"));
  }
  // Test processes share the bus: each uses a title of its own.
  const QString title = QStringLiteral("ZoreZezi #%1").arg(QCoreApplication::applicationPid());
  std::unique_ptr<QDBusConnection> peerConnection;
  std::unique_ptr<platform::IpcBus> peer, ours;
};

TEST_F(SupportedDeviceReportTest, NothingGoesOutWhileNoProgramHoldsTheTitle) {
  routing::SupportedDeviceReport report(*ours, title);
  QElapsedTimer clock;
  clock.start();
  // With no holder of the title, send returns false, and does so within a second.
  EXPECT_FALSE(report.send());
  EXPECT_LT(clock.elapsed(), 1000) << "a missing window answers at once";
}

TEST_F(SupportedDeviceReportTest, TheWindowReceivesTheBlockIntact) {
  ASSERT_TRUE(peer->claimWindowTitle(title));
  std::vector<std::pair<quint32, QByteArray>> received;
  QObject::connect(peer.get(), &platform::IpcBus::copyDataReceived,
                   [&](quint32 type, const QByteArray& bytes) { received.emplace_back(type, bytes); });
  routing::SupportedDeviceReport report(*ours, title);
  EXPECT_TRUE(report.send());
  // Waits up to 1000 ms; exactly one delivery is expected, with type 5 and the block unchanged.
  platform::pumpUntil([&] { return !received.empty(); }, 1000);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, 5u);
  EXPECT_EQ(received[0].second, routing::supportedDeviceBlock());
}

}  // namespace
}  // namespace zarvix::shell
