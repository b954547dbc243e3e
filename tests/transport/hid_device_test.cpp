/*
 * Tests HidDevice on two backends. HidrawDeviceTest points the hid roots at a sysfs fixture whose
 * device nodes are FIFOs, so open, read, write, time-outs and cancellation run on real file
 * descriptors, and TearDown restores the roots it saved. VirtualDeviceIoTest plugs a simulated
 * keyboard on the virtual bus and checks per-collection delivery, devices that vanish, and output
 * reports. Every path names a node or virtual device, followed after '#' by vendor, product,
 * interface and an optional collection.
 */
#include "transport/hid_device.h"

#include "sim/virtual_catalogue.h"
#include "sim/virtual_descriptors.h"
#include "transport/recording_model.h"
#include "transport/sysfs_fixture.h"
#include "transport/virtual_bus.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace zarvix::transport {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long elapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - since).count();
}

// A vendor collection without report IDs: 8 bytes in, 8 bytes out.
constexpr uint8_t kUnnumberedDescriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                                             0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x09, 0x01,
                                             0x81, 0x02, 0x09, 0x02, 0x91, 0x02, 0xC0};

// The hidraw path on real file descriptors: sysfs fixture plus a FIFO as the node.
class HidrawDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The roots in force before the test are kept so TearDown can restore them; otherwise later
    // tests would still look in the fixture's tree.
    saved_ = hidRoots();
    setHidRoots(fixture.roots());
    fixture.addNode("hidraw0", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
    fixture.addNode("hidraw1", 3, 0x320F, 0x1234, 0, kUnnumberedDescriptor);
  }
  void TearDown() override { setHidRoots(saved_); }

  // Collection 4 of hidraw0, the same suffix the virtual keyboard's command path uses.
  std::string commandPath() const { return fixture.devNode("hidraw0") + "#vid_320f&pid_505b&mi_01&col04"; }

  // Plays the kernel's side: writes a report into the node.
  void inject(const std::string& node, const std::vector<uint8_t>& report) {
    // On a FIFO, a non-blocking write-only open fails when no reader has it open, so the device
    // under test must already be open when this runs.
    int fd = ::open(fixture.devNode(node).c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, report.data(), report.size()), static_cast<ssize_t>(report.size()));
    ::close(fd);
  }

  testing::SysfsFixture fixture;
  HidRoots saved_;
};

// Collection 4 of the keyboard descriptor must show usage page 0xFF1C, usage 0x92 and 64-byte
// input reports. close() drops the caps, and reopen() opens the same path again without being
// given it.
TEST_F(HidrawDeviceTest, OpensTheCollectionNamedByThePath) {
  HidDevice device;
  ASSERT_TRUE(device.open(commandPath(), true, true, true, false));
  EXPECT_EQ(device.vendorId(), 0x320F);
  EXPECT_EQ(device.productId(), 0x505B);
  EXPECT_EQ(device.interfaceNumber(), 1);
  EXPECT_EQ(device.collectionNumber(), 4);
  auto caps = device.caps();
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps->usagePage, 0xFF1C);
  EXPECT_EQ(caps->usage, 0x92);
  EXPECT_EQ(caps->reportLength[static_cast<int>(ReportType::Input)], 64);
  device.close();
  EXPECT_FALSE(device.isOpen());
  EXPECT_EQ(device.caps(), nullptr);
  ASSERT_TRUE(device.reopen());
  EXPECT_TRUE(device.isOpen());
}

// In every failure case the device stays closed, and a read fails at once with got reset from 99
// to 0.
TEST_F(HidrawDeviceTest, RefusesWhatItCannotOpen) {
  const uint8_t malformed[] = {0xA1, 0x01, 0x81};
  fixture.addNode("hidraw2", 3, 0x320F, 0x505B, 1, malformed);
  const std::string dev = fixture.root() + "/dev/";
  const std::string cases[] = {
      dev + "hidraw9#vid_320f&pid_505b&mi_01&col04",  // no such node
      dev + "hidraw0#vid_320f&pid_505b&mi_01&col05",  // the interface has four collections
      dev + "hidraw2#vid_320f&pid_505b&mi_01",        // descriptor refused
      dev + "hidraw0#vid_320f&pid_505b&mi_01&col04" + std::string(300, 'x'),  // path too long
  };
  for (const auto& path : cases) {
    HidDevice device;
    EXPECT_FALSE(device.open(path, true, true, true, false)) << path;
    EXPECT_FALSE(device.isOpen());
    uint8_t buffer[64];
    std::size_t got = 99;
    EXPECT_FALSE(device.read(buffer, sizeof buffer, &got, 0));
    EXPECT_EQ(got, 0u);
  }
}

// The first half plays the kernel writing a reply into the node. The second opens a reader on the
// node and checks that the 64 bytes HidDevice writes come out unchanged.
TEST_F(HidrawDeviceTest, ReadsAndWritesThroughTheNode) {
  HidDevice device;
  ASSERT_TRUE(device.open(commandPath(), true, true, true, false));
  auto reply = testing::commandFrame(0x05, 0x42);
  inject("hidraw0", reply);
  uint8_t buffer[64] = {};
  std::size_t got = 0;
  ASSERT_TRUE(device.read(buffer, sizeof buffer, &got, 1000));
  EXPECT_EQ(got, 64u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 64), reply);

  // What the device writes comes out of the node.
  int reader = ::open(fixture.devNode("hidraw0").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto command = testing::commandFrame(0x06, 0x17);
  std::size_t written = 0;
  ASSERT_TRUE(device.write(command.data(), command.size(), &written, 1000));
  EXPECT_EQ(written, 64u);
  std::vector<uint8_t> out(64);
  EXPECT_EQ(::read(reader, out.data(), out.size()), 64);
  EXPECT_EQ(out, command);
  ::close(reader);
}

// hidraw1's descriptor has no report IDs, so the 8 injected bytes are read back with a 0 in front,
// 9 bytes in all.
TEST_F(HidrawDeviceTest, PutsReportIdZeroBeforeUnnumberedReports) {
  HidDevice device;
  ASSERT_TRUE(device.open(fixture.devNode("hidraw1") + "#vid_320f&pid_1234&mi_00", true, true, true, false));
  inject("hidraw1", {1, 2, 3, 4, 5, 6, 7, 8});
  uint8_t buffer[16] = {};
  std::size_t got = 0;
  ASSERT_TRUE(device.read(buffer, sizeof buffer, &got, 1000));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + got), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Includes a 0 ms time-out. Each read must fail no sooner than its time-out and no more than 150
// ms after it.
TEST_F(HidrawDeviceTest, ReadGivesUpAtItsTimeOut) {
  HidDevice device;
  ASSERT_TRUE(device.open(commandPath(), true, true, true, false));
  for (int timeout : {0, 30, 120}) {
    uint8_t buffer[64];
    auto start = Clock::now();
    EXPECT_FALSE(device.read(buffer, sizeof buffer, nullptr, timeout));
    EXPECT_GE(elapsedMs(start), timeout);
    EXPECT_LT(elapsedMs(start), timeout + 150);
  }
}

// Runs once with close and once with cancelPendingIo, each called from this thread, and both must
// end a read waiting with kWaitForever within 50 ms. The promise only shows that the thread has
// started; the sleep is what lets it reach the blocking wait.
TEST_F(HidrawDeviceTest, CloseOrCancelFromAnotherThreadEndsAWaitingRead) {
  for (bool closeIt : {true, false}) {
    SCOPED_TRACE(closeIt ? "close" : "cancel");
    HidDevice device;
    ASSERT_TRUE(device.open(commandPath(), true, true, true, false));
    std::promise<void> started;
    Clock::time_point ended;
    auto reader = std::async(std::launch::async, [&] {
      uint8_t buffer[64];
      started.set_value();
      bool ok = device.read(buffer, sizeof buffer, nullptr, kWaitForever);
      ended = Clock::now();
      return ok;
    });
    started.get_future().wait();
    std::this_thread::sleep_for(milliseconds(20));  // let it block in poll()
    auto start = Clock::now();
    if (closeIt)
      device.close();
    else
      device.cancelPendingIo();
    // reader.get() waits for the thread to finish, so ended is already set when it is read below.
    ASSERT_EQ(reader.wait_for(milliseconds(2000)), std::future_status::ready);
    EXPECT_FALSE(reader.get());
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(ended - start).count(), 50);

    // A cancel does not stick: the next read works normally.
    if (!closeIt) {
      // After a cancel, a newly injected frame must be read normally, so the cancel affects only
      // the read that was waiting.
      inject("hidraw0", testing::commandFrame(0x01));
      uint8_t buffer[64];
      EXPECT_TRUE(device.read(buffer, sizeof buffer, nullptr, 1000));
    }
  }
}

// Virtual devices: message boundaries like hidraw, every handle gets every report.
class VirtualDeviceIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_shared<testing::RecordingModel>();
    keyboard = sim::plugVirtualDevice("keyboard", model);
  }
  void TearDown() override { VirtualBus::instance().unplugAll(); }

  std::shared_ptr<testing::RecordingModel> model;
  std::shared_ptr<VirtualDevice> keyboard;
};

// One virtual keyboard opened on col04 and on col03. The 3-byte event reaches only col03 and the
// command frame only col04, and a second 20 ms read on each handle finds nothing left.
TEST_F(VirtualDeviceIoTest, EachCollectionReadsOnlyItsOwnReports) {
  HidDevice command, events;
  ASSERT_TRUE(command.open("virtual:keyboard#vid_320f&pid_505b&mi_01&col04", true, true, true, false));
  ASSERT_TRUE(events.open("virtual:keyboard#vid_320f&pid_505b&mi_01&col03", true, true, true, false));

  const std::vector<uint8_t> event = {0x03, 0x01, 0x04};  // usage 0x401
  keyboard->sendInputReport(event);
  keyboard->reply(testing::commandFrame(0x1A, 0x99));

  uint8_t buffer[64];
  std::size_t got = 0;
  ASSERT_TRUE(command.read(buffer, sizeof buffer, &got, 200));
  EXPECT_EQ(buffer[0], 0x04);
  EXPECT_EQ(buffer[8], 0x99);
  EXPECT_FALSE(command.read(buffer, sizeof buffer, &got, 20));

  ASSERT_TRUE(events.read(buffer, sizeof buffer, &got, 200));
  EXPECT_EQ(got, 3u);
  ASSERT_TRUE(events.decodeInput(buffer, got));
  ASSERT_FALSE(events.inputData().empty());
  ASSERT_FALSE(events.inputData()[0].usages.empty());
  EXPECT_EQ(events.inputData()[0].usages[0], 0x401);
  EXPECT_FALSE(events.read(buffer, sizeof buffer, &got, 20));
}

// Unplugging ends a read that waits forever within 200 ms. Afterwards write and reopen both fail,
// so a vanished device cannot be opened again from the same handle.
TEST_F(VirtualDeviceIoTest, AReadEndsWhenTheDeviceVanishes) {
  HidDevice command;
  ASSERT_TRUE(command.open("virtual:keyboard#vid_320f&pid_505b&mi_01&col04", true, true, true, false));
  auto reader = std::async(std::launch::async, [&] {
    uint8_t buffer[64];
    return command.read(buffer, sizeof buffer, nullptr, kWaitForever);
  });
  std::this_thread::sleep_for(milliseconds(20));
  VirtualBus::instance().unplug("keyboard");
  ASSERT_EQ(reader.wait_for(milliseconds(200)), std::future_status::ready);
  EXPECT_FALSE(reader.get());
  uint8_t frame[64] = {4};
  EXPECT_FALSE(command.write(frame, sizeof frame, nullptr, 100));
  EXPECT_FALSE(command.reopen());
}

// sendOutputReport delivers the 17 bytes unchanged and flagged as an output report, with no
// padding to a command frame.
TEST_F(VirtualDeviceIoTest, OutputReportsGoAsSetReport) {
  auto headsetModel = std::make_shared<testing::RecordingModel>();
  sim::plugVirtualDevice("headset", headsetModel);
  HidDevice headset;
  ASSERT_TRUE(headset.open("virtual:headset#vid_0c76&pid_1630&mi_03", true, true, true, false));
  std::vector<uint8_t> light(17, 0);
  light[0] = 0xFF;
  light[1] = 0x22;
  ASSERT_TRUE(headset.sendOutputReport(light.data(), light.size()));
  auto received = headsetModel->received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].outputReport);
  EXPECT_EQ(received[0].bytes, light);
}

}  // namespace
}  // namespace zarvix::transport
