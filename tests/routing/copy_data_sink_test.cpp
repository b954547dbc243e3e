/*
 * Checks how the copy-data sink handles typed byte blocks. Type 1 fills a 500-value sound-level
 * buffer and type 2 fills a 6-value colour buffer, both 32-bit little-endian. A taken block calls
 * the matching hook, an oversized block is refused, and an empty block or unknown type is ignored.
 * The last test sends real blocks from a second session-bus connection through IpcBus to a window
 * title claimed here.
 */
#include "routing/copy_data_sink.h"

#include "core/debug_log.h"
#include "platform/ipc_bus.h"
#include "platform/pump_until.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace zarvix::shell {
namespace {

using Result = routing::CopyDataSink::Result;

// Packs count consecutive 32-bit little-endian values starting at first, so values(2, 40) holds 40
// and 41.
QByteArray values(int count, std::int32_t first) {
  QByteArray bytes(count * 4, '\0');
  for (int i = 0; i < count; ++i) qToLittleEndian<std::int32_t>(first + i, bytes.data() + 4 * i);
  return bytes;
}

class CopyDataSinkTest : public ::testing::Test {
 protected:
  // Each hook appends what the sink hands it, so the vector sizes count the taken blocks.
  routing::CopyDataSink sink{routing::CopyDataSink::Hooks{[this](const routing::CopyDataSink::SoundLevels& l) { levels.push_back(l); },
                                        [this](const routing::CopyDataSink::ExternalColour& c) { colours.push_back(c); }}};
  std::vector<routing::CopyDataSink::SoundLevels> levels;
  std::vector<routing::CopyDataSink::ExternalColour> colours;
};

TEST_F(CopyDataSinkTest, TakesWhatFitsItsBufferAndRefusesLongerData) {
  struct Case {
    quint32 type;
    QByteArray bytes;
    Result result;
    std::size_t levels, colours;
  };
  // 500 values (2000 bytes) and 6 values (24 bytes) are the largest blocks taken; one byte more is
  // refused and no hook runs.
  const Case cases[] = {
      {1, values(500, 1000), Result::Taken, 1, 0}, {1, values(500, 1000) + 'x', Result::Refused, 1, 0},
      {2, values(6, -3), Result::Taken, 1, 1},     {2, values(7, 9), Result::Refused, 1, 1},
      {1, QByteArray(), Result::Ignored, 1, 1},    {2, QByteArray(), Result::Ignored, 1, 1},
      {5, values(1, 1), Result::Ignored, 1, 1},    {0, values(1, 1), Result::Ignored, 1, 1},
  };
  // The counts are cumulative across the cases because the fixture's vectors are not cleared
  // between them.
  for (const Case& c : cases) {
    EXPECT_EQ(sink.take(c.type, c.bytes), c.result) << c.type << "/" << c.bytes.size();
    EXPECT_EQ(levels.size(), c.levels) << c.type << "/" << c.bytes.size();
    EXPECT_EQ(colours.size(), c.colours) << c.type << "/" << c.bytes.size();
  }
  // The refused blocks left the buffers as the taken ones filled them.
  EXPECT_EQ(sink.soundBuffer()[0], 1000);
  EXPECT_EQ(sink.soundBuffer()[499], 1499);
  EXPECT_EQ(sink.colourBuffer(), (routing::CopyDataSink::ExternalColour{-3, -2, -1, 0, 1, 2}));
}

TEST_F(CopyDataSinkTest, AShortBlockClearsTheRestOfTheBuffer) {
  sink.take(1, values(500, 7));
  // Two whole values plus the bytes 05 01 leave a two-byte fragment in the third slot.
  sink.take(1, values(2, 40) + QByteArray::fromHex("0501"));
  const auto& sound = sink.soundBuffer();
  EXPECT_EQ(sound[0], 40);
  EXPECT_EQ(sound[1], 41);
  EXPECT_EQ(sound[2], 0x0105) << "a partial value keeps its low bytes";
  // Everything after the short block's data is zeroed rather than kept from the earlier 500-value
  // block.
  EXPECT_TRUE(std::all_of(sound.begin() + 3, sound.end(), [](std::int32_t v) { return v == 0; }));
}

TEST_F(CopyDataSinkTest, RefusalIsLoggedAndAThrowingHookStaysInside) {
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  // The sound hook throws and the colour hook is empty; neither may escape take or change its
  // result.
  sink.setHooks({[](const routing::CopyDataSink::SoundLevels&) { throw std::runtime_error("no music page"); }, {}});
  EXPECT_EQ(sink.take(1, values(501, 0)), Result::Refused);
  EXPECT_EQ(sink.take(1, values(1, 0)), Result::Taken);
  EXPECT_EQ(sink.take(2, values(6, 0)), Result::Taken) << "an empty hook is fine";
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  auto has = [&](const char* text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // 501 values are 2004 bytes, and the refusal line names both the size and the type.
  EXPECT_TRUE(has("refused 2004 bytes of type 1"));
  EXPECT_TRUE(has("no music page"));
}

TEST_F(CopyDataSinkTest, BlocksFromAnotherProgramArriveThroughTheBus) {
  // Runs only where a session bus exists, and opens its own named connection to play the other
  // program.
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run under dbus-run-session";
  auto senderConnection = std::make_unique<QDBusConnection>(
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("routing-copy-sender")));
  {
    platform::IpcBus sender(*senderConnection);
    platform::IpcBus ours;
    const QString title = QStringLiteral("copy sink #%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(ours.claimWindowTitle(title));
    QObject::connect(&ours, &platform::IpcBus::copyDataReceived,
                     [this](quint32 type, const QByteArray& bytes) { sink.take(type, bytes); });
    EXPECT_TRUE(sender.copyDataToWindow(title, 1, values(500, 3)));
    // Delivery over the bus succeeds even for the oversized block, because refusal happens only
    // when the sink takes it.
    EXPECT_TRUE(sender.copyDataToWindow(title, 1, values(501, 3))) << "the bus carries it; the sink refuses it";
    EXPECT_TRUE(sender.copyDataToWindow(title, 2, values(6, 8)));
    // Messages from one connection arrive in order, so the colour block coming last means the
    // sound blocks were handled before it.
    platform::pumpUntil([&] { return colours.size() == 1; }, 1000);
  }
  // The buses go out of scope in the inner block before the connection the sender was built on is
  // dropped and disconnected.
  senderConnection.reset();
  QDBusConnection::disconnectFromBus(QStringLiteral("routing-copy-sender"));
  ASSERT_EQ(levels.size(), 1u);
  // Only the 500-value block was taken, and its last value is 3 + 499.
  EXPECT_EQ(levels[0][499], 502);
  ASSERT_EQ(colours.size(), 1u);
  // The colour block starts at 8, so its sixth value is 13.
  EXPECT_EQ(colours[0][5], 13);
}

}  // namespace
}  // namespace zarvix::shell
