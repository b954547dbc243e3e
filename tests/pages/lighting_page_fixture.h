#pragma once

// A keyboard device page with the real lighting panel, attached to the virtual keyboard,
// with the lighting routes registered on a router the way the main window does. Events
// are sent as the controls send them, through the router.

#include "controls/register_controls.h"
#include "core/debug_log.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "profile/keyboard_profile_data.h"
#include "profile/json_file_store.h"
#include "transport/virtual_bus.h"
#include "pages/lighting_routes.h"
#include "routing/name_routing.h"
#include "sim/keyboard_firmware.h"
#include "ui/builder.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "pages/keyboard_page_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarvix::pages::testing {

inline constexpr char kLightingPanel[] = "XML/Pages/keyboard_lighting.xml";

class LightingPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The page around `panel` (a file under the skin folder, or XML text when it starts
  // with '<'); connects to the virtual keyboard unless `connect` is false.
  void open(const QString& panel = QString::fromLatin1(kLightingPanel), bool connect = true);
  // A whole device page given as XML text.
  void openPage(const QString& xml, bool connect = true);

  // Sends what a control sends and routes it as the main window does.
  routing::NotificationRouter::Outcome send(const QString& type, const QString& name, quintptr wParam = 0);
  void pickItem(const QString& combo, int index);
  void moveSlider(const QString& slider, int value);
  void typeInto(const QString& edit, const QString& text);
  // Selects an option of a group; a check box is set to `on`.
  void pickOption(const QString& option, bool on = true);
  void click(const QString& button);
  void pickColour(const QString& palette, const QColor& colour);

  template <typename T = ui::Control>
  T* control(const QString& name) const {
    return device ? device->findChild<T*>(name) : nullptr;
  }
  bool shown(const QString& name) const;
  bool enabled(const QString& name) const;

  // Waits until what the page handed to the keyboard's sender thread so far has reached
  // the keyboard (the uploads run there, in order), and for the results to come back.
  void waitForKeyboard() const;
  // What the keyboard holds once the uploads are through: its settings block of profile
  // 0, a custom colour group's table, the requests it saw.
  keyboard::KeyboardSettingsBlock block() const {
    waitForKeyboard();
    return firmware->settingsBlock(0);
  }
  std::vector<std::uint8_t> colourTable(std::uint8_t group) const {
    waitForKeyboard();
    return firmware->customColours(group);
  }
  std::size_t requestsOf(protocol::Command code) const;
  profile::LightInfo savedLightInfo() const;
  profile::AudioLightInfo savedAudio() const;
  // A data folder whose mode list gives mode m the code m + 100 (29 and 30 keep theirs).
  void useShiftedModeCodes();

  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable;
  QTemporaryDir folder;
  QString profilePath;
  QString dataFolder;
  std::unique_ptr<ui::PaintManager> manager;
  keyboard::CZarvixKeyboardDevice* device = nullptr;
  std::unique_ptr<routing::NotificationRouter> router;
  std::vector<std::pair<device::CZarvixUSBDevice*, SyncEffect>> syncStarts;
  std::vector<int> keyPageClicks;
};


inline void LightingPageTest::SetUp() {
  firmware = std::make_shared<sim::KeyboardFirmware>();
  cable = sim::plugVirtualKeyboard(false, firmware);
  ASSERT_TRUE(folder.isValid());
  profilePath = folder.filePath(QStringLiteral("profile.Json"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/keyboard.Json"), profilePath));
  QFile::setPermissions(profilePath, QFile::ReadOwner | QFile::WriteOwner);
  dataFolder = QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/");
  controls::registerProgramControls();
  keyboard::registerKeyboardDeviceClass();
}

inline void LightingPageTest::TearDown() {
  router.reset();
  manager.reset();
  device = nullptr;
  core::setDebugLogCapture(false);
  transport::VirtualBus::instance().unplugAll();
}

inline void LightingPageTest::open(const QString& panel, bool connect) {
  // A few keys of the picture are enough to see the effect on screen.
  const QString include = panel.startsWith(u'<') ? panel : QStringLiteral("<Include source=\"%1\"/>").arg(panel);
  const QString xml = QStringLiteral(
      "<Window size=\"998,598\"><ZarvixKeyboardDevice><VerticalLayout>"
      "<TabLayout name=\"device_function_switch\"><VerticalLayout>"
      "<SelectPanel name=\"device_key_light\" width=\"300\" height=\"60\">"
      "<DeviceKeyButton name=\"key_0\" userdata=\"light_0\" pos=\"0,0,20,20\"/>"
      "<DeviceKeyButton name=\"key_1\" userdata=\"light_1\" pos=\"30,0,20,20\"/>"
      "<DeviceKeyButton name=\"key_60\" userdata=\"light_60\" pos=\"60,0,20,20\"/>"
      "</SelectPanel>"
      "<TabLayout name=\"device_key_function_switch\">%1<Control/></TabLayout>"
      "</VerticalLayout></TabLayout></VerticalLayout></ZarvixKeyboardDevice></Window>")
                          .arg(include);
  openPage(xml, connect);
}

inline void LightingPageTest::openPage(const QString& xml, bool connect) {
  manager = std::make_unique<ui::PaintManager>();
  ASSERT_NO_FATAL_FAILURE(buildCabledKeyboardPage(*manager, xml.toUtf8(), QStringLiteral("lighting_test.xml"),
                                                  dataFolder, profilePath, device));

  router = std::make_unique<routing::NotificationRouter>(
      routing::NotificationRouter::withProgramTable([this] { return device != nullptr; }));
  // The key assignment page's handler, registered first as the main window does.
  router->setHandler(QStringLiteral("click"), QStringLiteral("key_"),
                     [this](int index, ui::Notification&) { keyPageClicks.push_back(index); });
  registerLightingRoutes(*router, [this]() -> device::CZarvixUSBDevice* { return device; },
                         [this](device::CZarvixUSBDevice* d, SyncEffect e) { syncStarts.emplace_back(d, e); });
  ASSERT_NE(lightingPageOf(device), nullptr);
  if (connect) device->connect();
  waitForKeyboard();
  firmware->clearRequests();
}

inline routing::NotificationRouter::Outcome LightingPageTest::send(const QString& type, const QString& name,
                                                                 quintptr wParam) {
  ui::Notification n;
  n.type = type;
  n.sender = control(name);
  n.wParam = wParam;
  return router->route(type, name, n);
}

inline void LightingPageTest::pickItem(const QString& combo, int index) {
  if (auto* c = control<ui::Combo>(combo)) c->selectItem(index);
  send(QStringLiteral("itemselect"), combo, quintptr(index));
}

inline void LightingPageTest::moveSlider(const QString& slider, int value) {
  if (auto* s = control<ui::Slider>(slider)) s->setValue(value);
  send(QStringLiteral("valuechanged"), slider, quintptr(value));
}

inline void LightingPageTest::typeInto(const QString& edit, const QString& text) {
  if (auto* e = control<ui::Edit>(edit)) e->setText(text);
  send(QStringLiteral("killfocus"), edit);
}

inline void LightingPageTest::pickOption(const QString& option, bool on) {
  if (auto* o = control<ui::Option>(option)) o->setSelected(on);
  send(QStringLiteral("selectchanged"), option);
}

inline void LightingPageTest::click(const QString& button) { send(QStringLiteral("click"), button); }

inline void LightingPageTest::pickColour(const QString& palette, const QColor& colour) {
  if (auto* p = control<ui::ColorPalette>(palette)) p->setColor(colour);
  send(QStringLiteral("colorchanged"), palette);
}

inline bool LightingPageTest::shown(const QString& name) const {
  ui::Control* c = control(name);
  return c && c->isShownInLayout();
}

inline bool LightingPageTest::enabled(const QString& name) const {
  ui::Control* c = control(name);
  return c && c->isEnabled();
}

inline void LightingPageTest::waitForKeyboard() const {
  auto reached = std::make_shared<std::atomic<bool>>(false);
  if (!device || !device->frameSender().post([reached] { reached->store(true); })) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!reached->load() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(reached->load()) << "the keyboard's sender thread did not get through its writes";
  QCoreApplication::processEvents();
}

inline std::size_t LightingPageTest::requestsOf(protocol::Command code) const {
  waitForKeyboard();
  std::size_t n = 0;
  for (const auto& r : firmware->requests()) n += r.code == static_cast<std::uint8_t>(code) ? 1 : 0;
  return n;
}

inline profile::LightInfo LightingPageTest::savedLightInfo() const {
  profile::CKeyboardProfiledata reread;
  reread.LoadSection(profilePath.toStdString());
  return reread.ReadLightInfo();
}

inline profile::AudioLightInfo LightingPageTest::savedAudio() const {
  profile::CKeyboardProfiledata reread;
  reread.LoadSection(profilePath.toStdString());
  return reread.ReadAudioLightInfo();
}

inline void LightingPageTest::useShiftedModeCodes() {
  const QString shifted = folder.filePath(QStringLiteral("data/"));
  ASSERT_TRUE(QDir().mkpath(shifted));
  profile::JsonFileStore store;
  Json::Value document = store.Load(dataFolder.toStdString() + "default_light.json");
  Json::Value& modes = document["DefaultLightName"][0];
  for (Json::ArrayIndex i = 0; i < modes.size(); ++i)
    if (i < 29) modes[i]["value"] = int(i) + 100;
  ASSERT_TRUE(store.Store(shifted.toStdString() + "default_light.json", document));
  dataFolder = shifted;
}

}  // namespace zarvix::pages::testing
