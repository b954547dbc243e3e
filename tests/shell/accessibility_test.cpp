// The main window as screen readers and UI automation see it: walking the accessibility
// tree from the window finds the controls by name, with the virtual keyboard plugged in.

#include "shell/main_window.h"

#include "controls/device_key_button.h"
#include "controls/register_controls.h"
#include "controls/device_option.h"
#include "core/program_folder.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "platform/ipc_bus.h"
#include "shell/device_manager.h"
#include "platform/settings_store.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"
#include "ui/resource_manager.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zarvix::shell {
namespace {

// One interface as reached from outside: its object, role and accessible name.
struct Node {
  QObject* object = nullptr;
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
};

// Every interface below `root`, as an assistive tool reaches them.
std::vector<Node> walk(QAccessibleInterface* root) {
  std::vector<Node> nodes;
  // Depth-first with an explicit stack, skipping null children. The order of nodes does not
  // matter, since the test only counts and searches them.
  std::vector<QAccessibleInterface*> pending{root};
  while (!pending.empty()) {
    QAccessibleInterface* iface = pending.back();
    pending.pop_back();
    nodes.push_back({iface->object(), iface->role(), iface->text(QAccessible::Name)});
    for (int i = 0; i < iface->childCount(); ++i)
      if (QAccessibleInterface* child = iface->child(i)) pending.push_back(child);
  }
  return nodes;
}

class MainWindowAccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // As the program's start does: the keyboard picture is made of these.
    controls::registerProgramControls();
    // Locates the program folder in the source tree; an empty root means it was not found.
    folder = core::programFolderAt(ZARVIX_SOURCE_DIR);
    ASSERT_FALSE(folder.root.empty());
    auto& resources = ui::ResourceManager::instance();
    // The resource manager is a shared instance, so its paths and index are set before any window
    // is built.
    resources.setInstancePath(QString::fromStdString(folder.root));
    resources.setResourcePath(QString::fromStdString(folder.skinDir));
    ASSERT_TRUE(resources.loadResourceIndex());
    // Settings live in the temporary folder, so each run starts from a fresh file.
    settings = std::make_unique<platform::SettingsStore>(QString::fromLatin1(kProgramKey), dir.filePath("settings.ini"));
    messages = *registerInstanceMessage(bus);
    registerGuidMessages(bus, messages);
  }

  void TearDown() override {
    // The window goes before the virtual devices are unplugged.
    window.reset();
    transport::VirtualBus::instance().unplugAll();
  }

  keyboard::CZarvixKeyboardDevice* keyboardObject() const {
    const auto list = window->deviceManager().devices(device::DeviceKind::Keyboard);
    // The manager's first keyboard device, or null when there is none or it is not of the keyboard
    // class.
    return list.empty() ? nullptr : qobject_cast<keyboard::CZarvixKeyboardDevice*>(list.front());
  }

  QTemporaryDir dir;
  core::ProgramFolder folder;
  platform::IpcBus bus;
  std::unique_ptr<platform::SettingsStore> settings;
  RegisteredMessages messages;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowAccessibilityTest, SaveButtonDeviceEntryAndEveryKeyAreFoundByName) {
  // Language ID 2052 is stored before the window exists, so the window comes up in that language.
  ASSERT_TRUE(settings->writeLanguage(2052));
  window = std::make_unique<MainWindow>(folder, bus, *settings, messages);
  ASSERT_TRUE(window->create(nullptr, QString::fromLatin1(kProgramKey), 800, 572)) << qPrintable(window->lastError());
  sim::plugVirtualKeyboard(false);
  // Waits up to 3000 ms until the keyboard exists, has read its tables and is the selected device.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] {
        auto* kb = keyboardObject();
        return kb && kb->tablesRead() && window->deviceManager().selectedDevice() == kb;
      },
      3000))
      << "the keyboard did not connect";
  keyboard::CZarvixKeyboardDevice* kb = keyboardObject();

  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Window);
  std::vector<Node> nodes = walk(root);
  auto named = [&](const QString& name, QAccessible::Role role) {
    return std::count_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.name == name && n.role == role; });
  };

  EXPECT_GE(named(QStringLiteral("保存"), QAccessible::PushButton), 1);
  EXPECT_GE(named(QStringLiteral("关闭"), QAccessible::PushButton), 1);  // the title bar's close button

  // The device entry and the option that selects it carry the device's name.
  auto* entry = window->deviceManager().entry(window->deviceManager().entryIndexOf(kb));
  ASSERT_TRUE(entry);
  const QString deviceName = entry->nameLabel()->text();
  ASSERT_FALSE(deviceName.isEmpty());
  auto entryNode = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.object == entry; });
  ASSERT_NE(entryNode, nodes.end());
  EXPECT_EQ(entryNode->name, deviceName);
  // Exactly one radio button carries the device name.
  EXPECT_EQ(named(deviceName, QAccessible::RadioButton), 1);

  // Every key of the keyboard picture, each named.
  std::size_t boundKeys = 0;
  // Counts the key slots that have a button; the picture must bind more than 100.
  for (int i = 0; i < kb->keyCount(); ++i) boundKeys += kb->keyButton(i) != nullptr;
  ASSERT_GT(boundKeys, 100u);
  std::size_t keysReached = 0;
  for (const Node& n : nodes) {
    auto* key = qobject_cast<controls::CDeviceKeyButtonUI*>(n.object);
    // Only key buttons inside this keyboard with names starting "key_" count. Each must be a named
    // push button, and their number must equal the bound keys.
    if (!key || !kb->isAncestorOf(key) || !key->name().startsWith(u"key_")) continue;
    ++keysReached;
    EXPECT_EQ(n.role, QAccessible::PushButton);
    EXPECT_FALSE(n.name.isEmpty()) << key->name().toStdString();
  }
  EXPECT_EQ(keysReached, boundKeys);
  const auto esc = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.object == kb->keyButton(0); });
  ASSERT_NE(esc, nodes.end());
  EXPECT_EQ(esc->name, "Esc");

  // After the language change message with wParam 1, the tree is walked again from the same root.
  // The save and close buttons then carry English names, and none keeps the earlier save name.
  window->sendMessage(kLanguageChangeMessage, 1, 0);
  nodes = walk(root);
  EXPECT_EQ(named(QStringLiteral("保存"), QAccessible::PushButton), 0);
  EXPECT_GE(named(QStringLiteral("Save"), QAccessible::PushButton), 1);
  EXPECT_GE(named(QStringLiteral("Close"), QAccessible::PushButton), 1);
}

}  // namespace
}  // namespace zarvix::shell
