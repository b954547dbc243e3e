// Whole-process CPU use of a keyboard with its lighting page, measured over a long
// window (30 s unless ZARVIX_CPU_SECONDS says otherwise): the real keyboard picture and
// lighting panel, the virtual keyboard, the light thread, the frame sender and the frame
// timer of the device list entry (at the device's frameTimerPeriodMs()), the window never
// shown. Disabled by default:
//   lighting_page_tests --gtest_also_run_disabled_tests --gtest_filter='*CpuUse*'

#include "pages/lighting_page_fixture.h"

#include "protocol/command_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace zarvix::pages::testing {
namespace {

// utime + stime of this process from /proc/self/stat, in seconds.
double processCpuSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct ThreadUse {
  long tid = 0;
  double cpuSeconds = 0;
  long wakeups = 0;  // voluntary context switches
};

std::vector<ThreadUse> threadUse() {
  std::vector<ThreadUse> out;
  QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    ThreadUse t;
    t.tid = tid.toLong();
    std::ifstream stat("/proc/self/task/" + tid.toStdString() + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    t.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/self/task/" + tid.toStdString() + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakeups = std::stol(line.substr(24));
    out.push_back(t);
  }
  return out;
}

// Per thread: share of one core and wake-ups per second over the window.
void printThreadUse(const std::vector<ThreadUse>& before, const std::vector<ThreadUse>& after, double wall) {
  for (const ThreadUse& a : after) {
    ThreadUse b;
    for (const ThreadUse& x : before)
      if (x.tid == a.tid) b = x;
    std::printf("  thread %ld%s: %.2f %% of one core, %.0f wake-ups/s\n", a.tid,
                a.tid == long(getpid()) ? " (UI)" : "", 100.0 * (a.cpuSeconds - b.cpuSeconds) / wall,
                double(a.wakeups - b.wakeups) / wall);
  }
}

int measureSeconds() {
  const int s = qEnvironmentVariableIntValue("ZARVIX_CPU_SECONDS");
  return s > 0 ? s : 30;
}

// The keyboard page of the skin with the panels other engineers own left out when they
// are not there yet.
QString keyboardPage() {
  const QString skin = QStringLiteral(ZARVIX_SOURCE_DIR "/skin/");
  QFile file(skin + QStringLiteral("XML/DeviceXml/keyboarddevice.xml"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString xml = QString::fromUtf8(file.readAll());
  for (const char* other : {"XML/Pages/keyboard_keys.xml", "XML/Pages/keyboard_system.xml"}) {
    if (!QFile::exists(skin + QLatin1String(other)))
      xml.replace(QStringLiteral("<Include source=\"%1\"/>").arg(QLatin1String(other)), QStringLiteral("<Control/>"));
  }
  return xml;
}

class LightingCpuTest : public LightingPageTest {
 protected:
  struct Figure {
    double cpuPercent = 0;
    std::size_t frames = 0;
  };
  // Runs the event loop for the window with the frame timer and `each16ms` (the
  // colour source of mode 30), then the share of one core the process used.
  Figure run(const std::function<void()>& each16ms, bool frameTimerOn = true) {
    // As the device list entry does: one frame operation per tick, the next tick after
    // the device's frameTimerPeriodMs() (16 ms with the window active; none while nobody
    // sees the previews).
    QTimer frameTimer;
    frameTimer.setSingleShot(true);
    frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer, &QTimer::timeout, [this, &frameTimer] {
      device->sendLightFrame();
      if (const int periodMs = device->frameTimerPeriodMs(); periodMs > 0) frameTimer.start(periodMs);
    });
    QTimer source;
    if (each16ms) QObject::connect(&source, &QTimer::timeout, each16ms);
    if (frameTimerOn) frameTimer.start(5);
    if (each16ms) source.start(16);
    const std::uint64_t framesBefore = device->frameSender().stats().framesSent;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = processCpuSeconds();
    const std::vector<ThreadUse> threadsBegin = threadUse();
    QTimer::singleShot(measureSeconds() * 1000, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    const double cpu = processCpuSeconds() - cpuBegin;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    printThreadUse(threadsBegin, threadUse(), wall);
    Figure f;
    f.cpuPercent = 100.0 * cpu / wall;
    f.frames = std::size_t(device->frameSender().stats().framesSent - framesBefore);
    return f;
  }
};

TEST_F(LightingCpuTest, DISABLED_CpuUseStreamingModeThirty) {
  openPage(keyboardPage());
  ASSERT_NE(device, nullptr);
  LightingPage* page = lightingPageOf(device);
  page->selectMode(keyboard::kExternalColourMode);
  ASSERT_TRUE(device->frameSender().streaming());
  // The colour source stands in for the capture companion: a new colour every 16 ms.
  std::int64_t step = 0;
  const auto newColour = [&] {
    ++step;
    page->engine().setExternalColour({step % 256, (step * 3) % 256, (step * 7) % 256, 0, 0, 0});
  };
  for (const int windowActive : {1, 0}) {
    device->setWindowActive(windowActive);
    const Figure f = run(newColour);
    std::printf("mode 30 streaming, window %s: %.2f %% of one core over %d s, %zu frames (%.1f/s)\n",
                windowActive ? "shown" : "hidden", f.cpuPercent, measureSeconds(), f.frames,
                double(f.frames) / measureSeconds());
    EXPECT_GT(f.frames, std::size_t(measureSeconds()) * 50) << "frames must really stream";
    EXPECT_LT(f.cpuPercent, 1.0);
  }
}

TEST_F(LightingCpuTest, DISABLED_CpuUseOnDeviceModeWithThePreviewOnly) {
  openPage(keyboardPage());
  ASSERT_NE(device, nullptr);
  lightingPageOf(device)->selectMode(1);  // a wave: the picture changes on every tick
  device->setWindowActive(0);
  ASSERT_FALSE(device->frameSender().streaming());
  const Figure f = run({});
  std::printf("mode 1 preview only, window hidden: %.2f %% of one core over %d s, %zu frames\n", f.cpuPercent,
              measureSeconds(), f.frames);
  EXPECT_EQ(f.frames, 0u);
  EXPECT_LT(f.cpuPercent, 0.3);
}

}  // namespace
}  // namespace zarvix::pages::testing

namespace zarvix::pages::testing {
namespace {

// The floor of the preview-only case: what remains when neither the frame timer
// nor the frame sender wakes while nothing is streamed and the window is hidden.
TEST_F(LightingCpuTest, DISABLED_CpuUseOnDeviceModeLightThreadOnly) {
  openPage(keyboardPage());
  ASSERT_NE(device, nullptr);
  lightingPageOf(device)->selectMode(1);
  device->setWindowActive(0);
  device->frameSender().stop();
  const Figure f = run({}, false);
  std::printf("mode 1, light thread only: %.2f %% of one core over %d s\n", f.cpuPercent, measureSeconds());
  EXPECT_LT(f.cpuPercent, 0.3);
}

}  // namespace
}  // namespace zarvix::pages::testing
