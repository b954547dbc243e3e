// What the lighting page sends behind the user's back: a slider drag goes to the keyboard
// off the UI thread with its last value, and the user's own light effects (the light
// configuration) join the mode list and play on screen.

#include "pages/lighting_page_fixture.h"
#include "platform/pump_until.h"

#include "profile/json_file_store.h"
#include "protocol/command_report.h"
#include "support/event_timing.h"

#include <QEventLoop>
#include <QListView>
#include <QComboBox>
#include <QTimer>

#include <chrono>
#include <thread>

namespace zarvix::pages::testing {
namespace {

using namespace std::chrono_literals;
using protocol::Command;

const QString kModes = QStringLiteral("light_combo_modeSelect");
const QString kBrightness = QStringLiteral("deng_light_slider");
constexpr char kReceiverCommand[] = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";

using platform::pumpUntil;

enum class Via { Cable, StalledReceiver };

class BrightnessDragTest : public LightingPageTest, public ::testing::WithParamInterface<Via> {
 protected:
  // Each step saves the profile on the UI thread, and a save waits for the disk to flush
  // it (up to about 10 ms on a busy shared disk; "Profile load and save" in
  // docs/performance.md). In a RAM-backed folder what is left is the page's own work and
  // whatever the keyboard costs the UI thread.
  void SetUp() override {
    LightingPageTest::SetUp();
    ASSERT_TRUE(ramFolder.isValid());
    const QString inRam = ramFolder.filePath(QStringLiteral("profile.Json"));
    ASSERT_TRUE(QFile::copy(profilePath, inRam));
    profilePath = inRam;
  }

  // Moves the slider through `values`, one step per turn of the UI loop as a drag does,
  // lets the loop run a little longer, and returns the longest time the UI thread spent
  // on one event meanwhile: the longest the window froze.
  std::chrono::steady_clock::duration drag(const std::vector<int>& values) {
    QEventLoop loop;
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    step.setInterval(1);
    std::size_t next = 0;
    int after = 0;
    QObject::connect(&step, &QTimer::timeout, [&] {
      if (next < values.size()) moveSlider(kBrightness, values[next++]);
      else if (++after == 50) loop.quit();
    });
    zarvix::testing::resetEventHandling();
    step.start();
    loop.exec();
    return zarvix::testing::longestEventHandling();
  }

  QTemporaryDir ramFolder{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zarvix-drag-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/zarvix-drag-XXXXXX")};
};

TEST_P(BrightnessDragTest, NeverHoldsTheWindowAndTheKeyboardEndsWithTheLastValue) {
  std::shared_ptr<transport::VirtualDevice> receiver;
  if (GetParam() == Via::Cable) {
    open();
  } else {
    receiver = sim::plugVirtualKeyboard(true, firmware);
    open(QString::fromLatin1(kLightingPanel), false);
    device::InterfaceSlot slot;
    slot.typeCode = device::kKeyboardReceiver;
    slot.role = device::kRoleCommand;
    slot.path = kReceiverCommand;
    ASSERT_TRUE(device->attachCommandInterface(slot));
    ASSERT_EQ(device->connect(), protocol::kCommandOk);
    waitForKeyboard();
    firmware->clearRequests();
    // Every report the receiver is given now waits out its 5 s time-out.
    receiver->setFault(transport::VirtualFault::Stall);
  }

  std::vector<int> values;
  for (int round = 0; round < 5; ++round)
    for (int level : {0, 1, 2, 3, 4, 3, 2, 1}) values.push_back(level);
  values.push_back(3);
  const auto longest = drag(values);
  RecordProperty("longest_ui_event_us",
                 int(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
  EXPECT_LT(longest, 10ms);
  EXPECT_EQ(savedLightInfo().light, 3) << "every step is stored before it is sent";

  if (receiver) receiver->setFault(transport::VirtualFault::None);
  EXPECT_EQ(block()[2], 3) << "the keyboard ends with the last value";
  if (receiver) {
    // The block stuck in the stall, then only the newest: the steps in between never queued.
    std::size_t blocks = 0;
    for (const auto& r : firmware->requests())
      blocks += r.code == std::uint8_t(Command::WriteSettings) && r.offset == 0 ? 1 : 0;
    EXPECT_LE(blocks, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Connections, BrightnessDragTest, ::testing::Values(Via::Cable, Via::StalledReceiver),
                         [](const ::testing::TestParamInfo<Via>& info) {
                           return info.param == Via::Cable ? "Cable" : "StalledReceiver";
                         });

class UserEffectsTest : public LightingPageTest {
 protected:
  // The light configuration beside the profile, with its effect files.
  void writeLightConfiguration(const std::vector<std::string>& names) {
    Json::Value config;
    for (std::size_t i = 0; i < names.size(); ++i) {
      Json::Value effect;
      effect["Guid"] = "effect" + std::to_string(i);
      effect["LightName"] = names[i];
      config["LightInfo"][0].append(effect);
      // One static step in blue, brighter by effect.
      Json::Value step;
      step["LEDREGMode"] = 1;
      step["LEDBrightness"] = 4;
      step["LEDSpeed"] = 4;
      step["blue"] = int(100 + 50 * i);
      step["Time"] = 60000;
      Json::Value document;
      document["LEDEffectList"].append(step);
      ASSERT_TRUE(store.Store(folder.filePath(QString::fromStdString(effect["Guid"].asString() + ".light")).toStdString(),
                              document));
    }
    ASSERT_TRUE(store.Store(folder.filePath(QStringLiteral("torvi_light.config")).toStdString(), config));
  }

  profile::JsonFileStore store;
};

TEST_F(UserEffectsTest, JoinTheModeListAfterTheBuiltInModesAndPlayOnScreen) {
  writeLightConfiguration({"Rain", "Sunset"});
  open();
  auto* combo = control<ui::Combo>(kModes);
  ASSERT_EQ(combo->count(), 33);
  EXPECT_EQ(combo->itemAt(31)->text(), QStringLiteral("Rain")) << "the user's own text, not a language key";
  EXPECT_EQ(combo->itemAt(32)->text(), QStringLiteral("Sunset"));
  auto* view = qobject_cast<QListView*>(combo->comboBox()->view());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->isRowHidden(32));

  pickItem(kModes, 32);
  EXPECT_EQ(savedLightInfo().selectItem, 32);
  EXPECT_EQ(block()[1], 32) << "a user effect has no code of its own";
  EXPECT_FALSE(enabled(QStringLiteral("deng_light_layout"))) << "the effect brings its own parameters";
  auto* key = device->previewButton(0);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(pumpUntil([&] {
    device->sendLightFrame();
    return key->lightColor().blue() == 150 && key->lightAlpha() == 255;
  })) << "the second effect's step: " << key->lightColor().name().toStdString();

  // Read back from the keyboard, the number still names the effect.
  ASSERT_EQ(device->readSettingsBlock(), protocol::kCommandOk);
  EXPECT_EQ(device->lightState().record().selectItem, 32);

  // The next profile load reads the configuration again.
  writeLightConfiguration({"Rain", "Sunset", "Aurora"});
  device->reloadProfileFile();
  device->loadProfile();
  device->refreshPage();
  ASSERT_EQ(combo->count(), 34);
  EXPECT_EQ(combo->itemAt(33)->text(), QStringLiteral("Aurora"));
  EXPECT_EQ(combo->currentIndex(), 32);
}

}  // namespace
}  // namespace zarvix::pages::testing
