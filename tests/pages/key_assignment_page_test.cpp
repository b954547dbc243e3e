// The key assignment page and the keyboard's system settings against the virtual keyboard,
// driven through the main window's routes with the notifications the controls send.

#include "controls/register_controls.h"
#include "core/debug_log.h"
#include "keyboard/keyboard_records.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "macro/macro_store.h"
#include "pages/device_profile.h"
#include "pages/key_assignment_page.h"
#include "pages/key_assignment_routes.h"
#include "pages/system_settings_page.h"
#include "profile/keyboard_profile_data.h"
#include "dialogs/message_window.h"
#include "routing/name_routing.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"
#include "ui/builder.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/window_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pages/keyboard_page_setup.h"
#include "support/device_writes.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvix::pages {
namespace {

using core::KeyCode;
using protocol::Command;
using keyboard::FunctionKind;

// Key positions on the test page, matching key_0, key_42 and key_64 in kPage.
constexpr int kEsc = 0;
constexpr int kTab = 42;
constexpr int kA = 64;
// The code Esc holds by default; the default button and Cancel both bring it back.
constexpr KeyCode kEscCode{0x20, 0x00, 0x29};

// The keyboard page with a few keys, the key panel as tab 1 of the key function switch
// and the system settings as tab 3 of the page switch, as the keyboard's page has them.
const char kPage[] =
    "<Window size=\"998,598\"><ZarvixKeyboardDevice><VerticalLayout>"
    "<TabLayout name=\"device_function_switch\"><VerticalLayout>"
    "<SelectPanel name=\"device_key_light\" width=\"300\" height=\"60\">"
    "<DeviceKeyButton name=\"key_0\" userdata=\"light_0\" pos=\"0,0,20,20\"/>"
    "<DeviceKeyButton name=\"key_42\" userdata=\"light_42\" pos=\"30,0,20,20\"/>"
    "<DeviceKeyButton name=\"key_64\" userdata=\"light_64\" pos=\"60,0,20,20\"/>"
    "</SelectPanel>"
    "<TabLayout name=\"device_key_function_switch\" selectedid=\"1\"><Control/>"
    "<Include source=\"XML/Pages/keyboard_keys.xml\"/></TabLayout>"
    "</VerticalLayout><Control/><Control/><Include source=\"XML/Pages/keyboard_system.xml\"/></TabLayout>"
    "</VerticalLayout></ZarvixKeyboardDevice></Window>";

// One request made to the message presenter: its text key and its argument.
struct Message {
  QString text;
  QString argument;
};

// The main window as far as the page talks to it: the private messages it gets.
class MainWindowMessages : public ui::WindowBase {
 public:
  // Each (msg, wParam) pair the window receives, in order of arrival. handled is set so the
  // message goes no further.
  std::vector<std::pair<uint, quintptr>> messages;
  qintptr handleMessage(uint msg, quintptr wParam, qintptr, bool& handled) override {
    messages.emplace_back(msg, wParam);
    handled = true;
    return 0;
  }
};

// Builds the keyboard page over a virtual keyboard. It uses a simulated firmware on a virtual
// cable, a private copy of the default keyboard profile, the program's controls, and a router that
// dispatches notifications as the main window does. Tests act only through send and its helpers,
// then read results from the profile file on disk and from the firmware's key table and request
// log.
class KeyAssignmentPageTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    oldDataHome = qgetenv("XDG_DATA_HOME");
    // Points the user's data home into the temporary folder, so anything written there stays
    // within this test.
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    firmware = std::make_shared<sim::KeyboardFirmware>();
    cable = sim::plugVirtualKeyboard(false, firmware);
    profilePath = folder.filePath(QStringLiteral("profile.Json"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/keyboard.Json"), profilePath));
    // QFile::copy keeps the source's permissions, so the copy is made owner-writable for the page
    // to store into it.
    QFile::setPermissions(profilePath, QFile::ReadOwner | QFile::WriteOwner);
    controls::registerProgramControls();
    keyboard::registerKeyboardDeviceClass();
    // Message boxes are replaced by a presenter that records each request and answers 1, so no
    // dialog blocks the test. TearDown restores the previous presenter.
    previousPresenter = dialogs::CMsgWnd::setPresenter([this](QWidget*, const dialogs::MessageRequest& request) {
      messages.push_back({request.text, request.argument});
      return 1;
    });

    manager = std::make_unique<ui::PaintManager>();
    ASSERT_NO_FATAL_FAILURE(testing::buildCabledKeyboardPage(
        *manager, QByteArray(kPage), QStringLiteral("key_page_test.xml"),
        QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/"), profilePath, device));

    router = std::make_unique<routing::NotificationRouter>(
        routing::NotificationRouter::withProgramTable([this] { return device != nullptr; }));
    ASSERT_TRUE(registerKeyAssignmentRoutes(*router, [this]() -> device::CZarvixUSBDevice* { return device; }));
    attachKeyboardPages(device);
    ASSERT_EQ(device->connect(), protocol::kCommandOk);
    page = CKeySetControlUI::of(device);
    ASSERT_NE(page, nullptr);
    // Connecting can send requests, so the log is cleared here and requestsOf counts only what a
    // test causes.
    firmware->clearRequests();
  }

  void TearDown() override {
    // The router and the paint manager are destroyed before the virtual bus is unplugged. The
    // presenter and environment are then restored, so one test's settings do not reach the next.
    router.reset();
    manager.reset();
    device = nullptr;
    dialogs::CMsgWnd::setPresenter(previousPresenter);
    transport::VirtualBus::instance().unplugAll();
    qputenv("XDG_DATA_HOME", oldDataHome);
  }

  // Builds the notification a control would send and routes it by type and control name. The
  // sender is found by name, so a missing control gives a null sender.
  routing::NotificationRouter::Outcome send(const QString& type, const QString& name, quintptr wParam = 0) {
    ui::Notification n;
    n.type = type;
    n.sender = control(name);
    n.wParam = wParam;
    return router->route(type, name, n);
  }
  void clickKey(int position) { send(QStringLiteral("click"), QStringLiteral("key_%1").arg(position)); }
  void click(const char* button) { send(QStringLiteral("click"), QString::fromLatin1(button)); }
  // Selecting an item from code raises no notification (see
  // SelectionsMadeByTheProgramStoreAndSendNothing). The item is therefore selected first, and
  // itemselect is then sent with the index as wParam.
  void pickItem(const char* combo, int index) {
    ASSERT_TRUE(control<ui::Combo>(combo)->selectItem(index)) << combo << " " << index;
    send(QStringLiteral("itemselect"), QString::fromLatin1(combo), quintptr(index));
  }
  // The function item is found by its user data, not by its position, so the test does not depend
  // on the combo's order. If no item matches, the test fails.
  void pickFunction(FunctionKind kind) {
    auto* combo = control<ui::Combo>("keyset_function_combo");
    for (int i = 0; i < combo->count(); ++i) {
      if (combo->itemAt(i)->userData().toInt() == static_cast<int>(kind)) return pickItem("keyset_function_combo", i);
    }
    FAIL() << "no function item of kind " << static_cast<int>(kind);
  }
  // Edits commit on killfocus, so the text is set first and the notification sent afterwards.
  void typeInto(const char* edit, const char* text) {
    control<ui::Edit>(edit)->setText(QString::fromLatin1(text));
    send(QStringLiteral("killfocus"), QString::fromLatin1(edit));
  }
  void pickOption(const QString& option, bool on = true) {
    control<ui::Option>(option)->setSelected(on);
    send(QStringLiteral("selectchanged"), option);
  }
  template <typename T = ui::Control>
  T* control(const QString& name) const {
    return device->findChild<T*>(name);
  }
  template <typename T = ui::Control>
  T* control(const char* name) const {
    return control<T>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const {
    const ui::Control* c = control(name);
    return c && c->isShownInLayout();
  }

  // What the profile file holds for a key, read back from disk.
  KeyCode codeInProfile(int position) const {
    profile::CKeyboardProfiledata reread;
    reread.LoadSection(profilePath.toStdString());
    return reread.ReadKeyList().at(std::size_t(position)).current;
  }
  std::vector<profile::KeyListEntry> keysInProfile() const {
    profile::CKeyboardProfiledata reread;
    reread.LoadSection(profilePath.toStdString());
    return reread.ReadKeyList();
  }
  KeyCode codeInKeyboard(int position) const {
    // keySlotMap turns a key position into a firmware slot, and the key table holds three bytes
    // per slot. For example, slot 5 reads bytes 15, 16 and 17.
    const std::size_t slot = device->keySlotMap().at(std::size_t(position));
    const std::vector<std::uint8_t> table = firmware->keyTable();
    return {table.at(3 * slot), table.at(3 * slot + 1), table.at(3 * slot + 2)};
  }
  std::size_t requestsOf(Command code) const {
    std::size_t n = 0;
    // Counts the logged requests whose command byte equals code.
    for (const auto& r : firmware->requests()) n += r.code == static_cast<std::uint8_t>(code) ? 1 : 0;
    return n;
  }
  // A macro with `events` key presses, in the keyboard's macro folder.
  int addMacro(int events) {
    // Appends a macro at the end of the store, fills it with `events` events and returns its
    // index, which is Count() - 1.
    macro::MacroStore store(device->macroFolder().toStdString());
    store.LoadMacroList();
    store.NewMacro();
    const int index = store.Count() - 1;
    std::vector<macro::MacroEvent> list;
    for (int i = 0; i < events; ++i) list.push_back({10, 0x04 + i % 20, i % 2 == 0, std::uint16_t(10 + i)});
    EXPECT_TRUE(store.SaveMacroEvents(index, list));
    return index;
  }
  bool saveEnabled() const { return control("key_butt_prosave")->isEnabled(); }
  // What a profile selection writes after its settings block: the macros in use, then the
  // device's own key list; waits for the answer.
  device::CZarvixUSBDevice::MacrosAndKeys writeProfileKeys() {
    // Pumps events for up to 3000 ms. On a timeout it records a failure and returns a
    // default-constructed result.
    std::optional<device::CZarvixUSBDevice::MacrosAndKeys> answer;
    device->writeMacrosAndOwnKeyList(0, [&answer](const auto& written) { answer = written; });
    const bool answered = platform::pumpUntil([&] { return answer.has_value(); }, 3000);
    EXPECT_TRUE(answered) << "the writes did not answer";
    return answer.value_or(device::CZarvixUSBDevice::MacrosAndKeys{});
  }
  // "Save to keyboard", waiting for the background upload to end.
  void save() {
    click("key_butt_prosave");
    QElapsedTimer waited;
    waited.start();
    // Polls for up to 3 s, processing events in 5 ms slices so the end of the upload can reach the
    // page on this thread.
    while (page->isSaving() && waited.elapsed() < 3000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    ASSERT_FALSE(page->isSaving()) << "the upload did not end";
  }

  QTemporaryDir folder;
  QByteArray oldDataHome;
  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable;
  QString profilePath;
  std::unique_ptr<ui::PaintManager> manager;
  // Set through buildCabledKeyboardPage in SetUp and cleared in TearDown after the manager is
  // gone.
  keyboard::CZarvixKeyboardDevice* device = nullptr;
  CKeySetControlUI* page = nullptr;
  std::unique_ptr<routing::NotificationRouter> router;
  std::vector<Message> messages;
  dialogs::CMsgWnd::Presenter previousPresenter;
};

// --- reassigning and saving -------------------------------------------------------------------

struct Reassignment {
  // One way to reassign a key: the function kind to pick, the steps that fill its controls, and
  // the three-byte code the profile and then the keyboard should hold.
  const char* what;
  FunctionKind kind;
  std::function<void(KeyAssignmentPageTest&)> choose;
  KeyCode expected;
};

// For every case the new code is in the profile file at once, while the keyboard's table changes
// only on save. Save then disables the save button and marks the page saved.
TEST_F(KeyAssignmentPageTest, AChoiceIsStoredAtOnceAndReachesTheKeyboardOnlyOnSave) {
  const std::vector<Reassignment> cases = {
      {"volume up", FunctionKind::Multimedia, [](auto& t) { t.pickItem("keyset_media_combo", 6); }, {0x30, 0xE9, 0x00}},
      {"right button", FunctionKind::MouseButton, [](auto& t) { t.pickItem("keyset_mousekey_combo", 2); }, {0x10, 0x02, 0}},
      {"sleep", FunctionKind::System, [](auto& t) { t.pickItem("keyset_system_combo", 1); }, {0x40, 0x02, 0}},
      {"Ctrl+C", FunctionKind::Combination, [](auto& t) { t.pickItem("keyset_combokey_combo", 4); }, {0x20, 0x10, 0x06}},
      {"movement 1/5/2/3",
       FunctionKind::MouseMove,
       [](auto& t) {
         t.pickItem("keyset_mouseswing_combo", 1);
         t.typeInto("keyset_mouseswing_num_edit", "5");
         t.typeInto("keyset_mouseswing_delay_edit", "2");
         t.typeInto("keyset_mouseswing_speed_edit", "3");
       },
       {0x11, 0x23, 0x85}},
      {"wheel down 5",
       FunctionKind::MouseWheel,
       [](auto& t) {
         t.pickItem("keyset_mousewheel_combo", 1);
         t.typeInto("keyset_mousewheel_num_edit", "5");
       },
       {0x12, 0x00, 0xFB}},
  };
  // Read once: each case restores A's default and saves it, so the keyboard holds this value again
  // at the start of the next case.
  const KeyCode before = codeInKeyboard(kA);
  for (const Reassignment& c : cases) {
    SCOPED_TRACE(c.what);
    firmware->clearRequests();
    clickKey(kA);
    ASSERT_TRUE(shown("keyset_layout"));
    pickFunction(c.kind);
    c.choose(*this);
    EXPECT_EQ(codeInProfile(kA), c.expected);
    EXPECT_EQ(requestsOf(Command::WriteKeyTable), 0u) << "nothing is sent before save";
    EXPECT_EQ(codeInKeyboard(kA), before);
    EXPECT_TRUE(saveEnabled());
    EXPECT_FALSE(page->isSaved());

    save();
    EXPECT_EQ(codeInKeyboard(kA), c.expected);
    EXPECT_FALSE(saveEnabled());
    EXPECT_TRUE(page->isSaved());
    EXPECT_TRUE(messages.empty());
    // Back to the key's own function for the next case.
    click("key_butt_keydefalut");
    // The restored default is saved too, so the next case starts with keyboard and profile equal.
    save();
  }
}

TEST_F(KeyAssignmentPageTest, TheSelectedKeyShowsWhatItIsAndDoes) {
  // Before any click, only the no-key layout is shown, and the Esc button shows its name with its
  // overlay hidden.
  EXPECT_FALSE(shown("keyset_layout")) << "no key selected yet";
  EXPECT_TRUE(shown("keyset_no_key_layout"));
  auto* esc = device->keyButton(kEsc);
  EXPECT_EQ(esc->text(), QStringLiteral("Esc"));
  EXPECT_TRUE(esc->isOverlayHidden());

  clickKey(kEsc);
  EXPECT_TRUE(esc->isSelected());
  EXPECT_EQ(control("keyset_selected_key_label")->text(), QStringLiteral("Esc"));
  EXPECT_EQ(control("keyset_current_function_label")->text(), QStringLiteral("Does now: Esc"));
  EXPECT_FALSE(shown("keyset_no_key_layout"));

  pickFunction(FunctionKind::Multimedia);
  pickItem("keyset_media_combo", 6);
  EXPECT_EQ(control("keyset_current_function_label")->text(), QStringLiteral("Does now: Volume up"));
  EXPECT_FALSE(esc->isOverlayHidden()) << "a changed key is marked on the picture";
  EXPECT_EQ(esc->toolTip(), QStringLiteral("Esc now does: Volume up"));

  clickKey(kTab);
  EXPECT_FALSE(esc->isSelected());
  EXPECT_TRUE(device->keyButton(kTab)->isSelected());

  // Back on Esc, the default button stores kEscCode in the profile, hides the overlay again and
  // returns the function combo to item 0.
  clickKey(kEsc);
  click("key_butt_keydefalut");
  EXPECT_EQ(codeInProfile(kEsc), kEscCode) << "a restored default is stored, not only shown";
  EXPECT_TRUE(esc->isOverlayHidden());
  EXPECT_EQ(control<ui::Combo>("keyset_function_combo")->currentIndex(), 0);
}

TEST_F(KeyAssignmentPageTest, KeysAreNotPickedWhileTheLightingViewIsShown) {
  // Key picking works only in the key assignment view. Item 0 is another view, and position 126
  // lies past the key list, so neither click selects a key.
  control<ui::TabLayout>("device_key_function_switch")->selectItem(0);
  clickKey(kEsc);
  EXPECT_EQ(page->currentKey(), -1);
  EXPECT_FALSE(shown("keyset_layout"));
  control<ui::TabLayout>("device_key_function_switch")->selectItem(kKeyAssignmentView);
  clickKey(126);  // past the key list
  EXPECT_EQ(page->currentKey(), -1);
}

TEST_F(KeyAssignmentPageTest, SelectionsMadeByTheProgramStoreAndSendNothing) {
  clickKey(kA);
  // The raw profile bytes are taken after the first click, to compare byte for byte once the
  // program has made its own selections.
  const QByteArray before = [&] {
    QFile f(profilePath);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // Showing other keys and selecting items from code raise no notification.
  clickKey(kEsc);
  clickKey(kTab);
  control<ui::Combo>("keyset_function_combo")->selectItem(5);
  control<ui::Combo>("keyset_media_combo")->selectItem(3);
  control<ui::Option>("key_ComBox_check_2")->setSelected(true);
  QFile after(profilePath);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  EXPECT_TRUE(firmware->requests().empty());
  EXPECT_TRUE(page->isSaved());
}

// Cancel brings the profile's key list back to the last save. The second media pick on A and the
// System pick on Esc are undone, and save is disabled again.
TEST_F(KeyAssignmentPageTest, CancelReturnsToWhatTheKeyboardLastGot) {
  clickKey(kA);
  pickFunction(FunctionKind::Multimedia);
  pickItem("keyset_media_combo", 1);
  save();
  const std::vector<profile::KeyListEntry> saved = keysInProfile();

  pickItem("keyset_media_combo", 2);
  clickKey(kEsc);
  pickFunction(FunctionKind::System);
  pickItem("keyset_system_combo", 0);
  ASSERT_NE(keysInProfile(), saved);
  EXPECT_TRUE(saveEnabled());

  click("key_butt_keycancel");
  EXPECT_EQ(keysInProfile(), saved);
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x30, 0xCD, 0x00}));
  EXPECT_EQ(codeInProfile(kEsc), kEscCode);
  EXPECT_FALSE(saveEnabled());
  EXPECT_EQ(control<ui::Combo>("keyset_function_combo")->currentIndex(), 0) << "Esc shows its own function again";
}

TEST_F(KeyAssignmentPageTest, KeyboardKeyKindStartsDisabledUntilAKeyIsCaptured) {
  clickKey(kA);
  // Picking KeyboardKey stores the kind's code with zero second and third bytes, and the capture
  // field and all five options start empty.
  pickFunction(FunctionKind::KeyboardKey);
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x20, 0, 0}));
  EXPECT_TRUE(control<ui::Edit>("keyset_keyboard_text_edit")->text().isEmpty());
  for (int m = 0; m < 5; ++m) EXPECT_FALSE(control<ui::Option>(QStringLiteral("key_ComBox_check_%1").arg(m))->isSelected());
}

// --- key capture -------------------------------------------------------------------------------

struct CapturedKey {
  const char* what;
  int qtKey;
  quint32 keysym;
  KeyCode expected;
};

TEST_F(KeyAssignmentPageTest, TheCaptureFieldTakesEveryKeyWhileItHasTheFocus) {
  const QString field = QString::fromLatin1(kKeyCaptureFieldName);
  QLineEdit* edit = control<ui::Edit>(field)->lineEdit();
  // Sends a synthetic key press straight to the line edit and returns whether the edit accepted
  // it.
  const auto press = [&](int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, 0, keysym, 0);
    QCoreApplication::sendEvent(edit, &event);
    return event.isAccepted();
  };
  const auto focus = [&](bool in) {
    QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &event);
  };
  // The page tells the main window when a capture starts and ends, as kKeyCaptureMessage with
  // wParam 1 and then 0.
  MainWindowMessages window;
  device->setMainWindow(&window);
  clickKey(kA);
  pickFunction(FunctionKind::KeyboardKey);
  // Option 1 is selected before any key, which is why the expected codes below carry 0x01 in their
  // second byte except while Super is held.
  pickOption(QStringLiteral("key_ComBox_check_1"));
  press(Qt::Key_B, 0x62);
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x20, 0x01, 0x00})) << "not capturing before the field has the focus";

  focus(true);
  EXPECT_TRUE(page->isCapturing());
  send(QStringLiteral("setfocus"), field);  // the routed notification changes nothing more
  EXPECT_EQ(window.messages, (std::vector<std::pair<uint, quintptr>>{{kKeyCaptureMessage, 1}}));
  const std::vector<CapturedKey> cases = {
      {"Tab", Qt::Key_Tab, 0xff09, {0x20, 0x01, 0x2B}},
      {"Print", Qt::Key_Print, 0xff61, {0x20, 0x01, 0x46}},
      {"B", Qt::Key_B, 0x62, {0x20, 0x01, 0x05}},
      // A modifier selects its option and clears the key; left and right alike.
      {"Super", Qt::Key_Super_L, 0xffeb, {0x20, 0x08, 0x00}},
      {"Right Ctrl", Qt::Key_Control, 0xffe4, {0x20, 0x01, 0x00}},
  };
  for (const CapturedKey& c : cases) {
    SCOPED_TRACE(c.what);
    press(c.qtKey, c.keysym);
    EXPECT_EQ(codeInProfile(kA), c.expected);
  }
  EXPECT_TRUE(control<ui::Option>("key_ComBox_check_1")->isSelected());
  // After the modifier cases Tab is captured again, and the field shows the key's name.
  press(Qt::Key_Tab, 0xff09);
  EXPECT_EQ(control<ui::Edit>(field)->text(), QStringLiteral("Tab"));

  // An unknown key changes nothing; losing the focus ends the capture.
  press(Qt::Key_F35, 0);
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x20, 0x01, 0x2B}));
  focus(false);
  EXPECT_FALSE(page->isCapturing());
  EXPECT_EQ(window.messages.back(), (std::pair<uint, quintptr>{kKeyCaptureMessage, 0}));
  // Once the focus is gone, a key press no longer changes the stored code.
  press(Qt::Key_Print, 0xff61);
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x20, 0x01, 0x2B}));
}

// --- macros ------------------------------------------------------------------------------------

TEST_F(KeyAssignmentPageTest, AMacroAKeyPlaysGoesToTheKeyboardsMacroMemory) {
  // The key plays the second of two macros, index 1 in the store. Only macros in use are uploaded,
  // so the keyboard receives it as its macro 0.
  addMacro(2);
  const int played = addMacro(3);
  clickKey(kA);  // refills the macro list
  pickFunction(FunctionKind::Macro);
  ASSERT_EQ(control<ui::Combo>("keyset_macro_combo")->count(), 2);
  pickItem("keyset_macro_combo", played);
  pickItem("keyset_macro_over_combo", 0);
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x70, std::uint8_t(played), 0}));
  EXPECT_EQ(page->assignmentText(kA), QStringLiteral("macro_2"));

  save();
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(page->isSaved());
  // The keyboard holds only the macro in use, as its macro 0.
  EXPECT_EQ(codeInKeyboard(kA), (KeyCode{0x70, 0, 0}));
  // Bytes 2-3 and 4-5 are little-endian values: the byte size 16 + 6 + 4 per event (34 for three
  // events) and the macro count 1. Bytes 16-17 give the offset of the first record, whose first
  // two bytes hold its event count.
  const std::vector<std::uint8_t> memory = firmware->macroMemory();
  ASSERT_GE(memory.size(), 16u + 6u + 12u);
  EXPECT_EQ(memory[0], 0xAA);
  EXPECT_EQ(memory[1], 0x55);
  EXPECT_EQ(memory[2] | memory[3] << 8, 16 + 6 + 4 * 3);
  EXPECT_EQ(memory[4] | memory[5] << 8, 1);
  const std::size_t record = memory[16] | memory[17] << 8;
  EXPECT_EQ(memory[record] | memory[record + 1] << 8, 3) << "the events of the played macro";
}

TEST_F(KeyAssignmentPageTest, AProfileWrittenDuringASaveNeverLandsBetweenItsMacrosAndKeyTable) {
  addMacro(2);
  const int later = addMacro(3);
  clickKey(kA);
  pickFunction(FunctionKind::Macro);
  pickItem("keyset_macro_combo", 0);
  // The keyboard is busy: the save and then a profile's writes wait in its queue.
  std::promise<void> release;
  // Blocks the device's write queue until release is set, so the save and the profile's writes
  // wait behind it in order.
  device->queueWrite([busy = release.get_future().share()] {
    busy.wait();
    return int(protocol::kCommandOk);
  });
  click("key_butt_prosave");
  // The profile written next plays the other macro on Tab and leaves A alone.
  std::vector<profile::KeyListEntry> keys = device->keyboardProfile()->GetKeyList();
  keys[std::size_t(kA)].current = keys[std::size_t(kA)].defaultCode;
  keys[std::size_t(kTab)].current = {0x70, std::uint8_t(later), 0};
  device->keyboardProfile()->WriteKeyList(keys);
  device->updateOwnKeyList();
  std::optional<device::CZarvixUSBDevice::MacrosAndKeys> profileWritten;
  device->writeMacrosAndOwnKeyList(0, [&](const auto& written) { profileWritten = written; });
  release.set_value();

  // Waits until the save has ended and the profile's writes have answered, or 3 s pass.
  ASSERT_TRUE(platform::pumpUntil([&] { return !page->isSaving() && profileWritten; }, 3000));
  EXPECT_EQ(profileWritten->macros, 0);
  // The keyboard ends with the profile's macro and the key table that names it.
  EXPECT_EQ(codeInKeyboard(kTab), (KeyCode{0x70, 0, 0}));
  // A's default code, the one the profile restored. The keyboard's macro 0 is the profile's
  // three-event macro, not the one the save chose.
  EXPECT_EQ(codeInKeyboard(kA), (KeyCode{0x20, 0, 0x04}));
  const std::vector<std::uint8_t> memory = firmware->macroMemory();
  const std::size_t record = memory[16] | memory[17] << 8;
  EXPECT_EQ(memory[record] | memory[record + 1] << 8, 3) << "the events of the profile's macro";
}

TEST_F(KeyAssignmentPageTest, MacrosTooLargeForTheKeyboardAreReportedAndNothingIsSent) {
  firmware->setMacroUnits(1);  // 128 bytes
  addMacro(40);                // 16 + 6 + 160 bytes
  clickKey(kA);
  pickFunction(FunctionKind::Macro);
  pickItem("keyset_macro_combo", 0);
  pickItem("keyset_macro_over_combo", 4);
  // Over-combo item 4 shows the cycle field, and the 3 typed there lands in the code's third byte.
  EXPECT_TRUE(shown("keyset_macro_cycle_layout"));
  typeInto("keyset_macro_cycle_edit", "3");
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x71, 0, 3}));
  firmware->clearRequests();

  save();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QStringLiteral("message_text_16"));
  EXPECT_EQ(messages[0].argument, QStringLiteral("14"));  // (182 - 128) / 4 + 1 events too many
  EXPECT_EQ(requestsOf(Command::WriteMacros), 0u);
  EXPECT_EQ(requestsOf(Command::WriteKeyTable), 0u);
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x20, 0, 0x04})) << "the key gives up the macro";
  // The profile is back to what the keyboard holds.
  EXPECT_TRUE(page->isSaved());
}

// A forced status of 0xFF makes the firmware refuse the upload. The page reports
// kUploadFailedTextKey and keeps save enabled, then succeeds once the status is cleared.
TEST_F(KeyAssignmentPageTest, AFailedUploadIsReportedAndThePageStaysUnsaved) {
  clickKey(kA);
  pickFunction(FunctionKind::Multimedia);
  pickItem("keyset_media_combo", 6);
  firmware->setForcedStatus(0xFF);
  save();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QString::fromLatin1(kUploadFailedTextKey));
  EXPECT_FALSE(page->isSaved());
  EXPECT_TRUE(saveEnabled());

  firmware->setForcedStatus(0);
  save();
  EXPECT_EQ(codeInKeyboard(kA), (KeyCode{0x30, 0xE9, 0x00}));
  EXPECT_TRUE(page->isSaved());
}

TEST_F(KeyAssignmentPageTest, AProfileFileThatTakesNoSaveLeavesThePageUnsavedAndIsNamed) {
  // The page's profile bar shows what the profile reports.
  auto* bar = new CDeviceProfileUI;
  device->add(bar);
  bar->setDevice(device);
  // Replacing the profile file with a folder makes it unreadable and unwritable. The keyboard
  // still takes the upload, but the page stays unsaved and names the path in
  // profile_unreadable_text.
  QFile::remove(profilePath);
  ASSERT_TRUE(QDir().mkpath(profilePath)) << "a folder where the profile was: it cannot be read";

  clickKey(kA);
  pickFunction(FunctionKind::Multimedia);
  pickItem("keyset_media_combo", 6);
  EXPECT_FALSE(page->isSaved());
  save();
  EXPECT_EQ(codeInKeyboard(kA), (KeyCode{0x30, 0xE9, 0x00})) << "the keyboard took it";
  EXPECT_FALSE(page->isSaved()) << "the profile file did not";
  EXPECT_TRUE(saveEnabled());
  // Lets queued events run before the messages are checked.
  QCoreApplication::processEvents();
  ASSERT_FALSE(messages.empty());
  for (const Message& m : messages) {
    EXPECT_EQ(m.text, QStringLiteral("profile_unreadable_text"));
    EXPECT_EQ(m.argument, profilePath);
  }
  EXPECT_TRUE(QFileInfo(profilePath).isDir()) << "never written over";

  // With the folder gone, a second save writes the profile file anew and the page becomes saved.
  ASSERT_TRUE(QDir(profilePath).removeRecursively());
  save();
  EXPECT_TRUE(page->isSaved());
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x30, 0xE9, 0x00}));
}

TEST_F(KeyAssignmentPageTest, AKeyboardThatDoesNotAnswerDoesNotFreezeTheWindow) {
  clickKey(kA);
  pickFunction(FunctionKind::System);
  pickItem("keyset_system_combo", 0);
  // With the cable never answering, the click must return within 200 ms while the page keeps
  // saving. A second onSaveToDevice is refused meanwhile.
  cable->setFault(transport::VirtualFault::NoAnswer);
  QElapsedTimer clicked;
  clicked.start();
  click("key_butt_prosave");
  EXPECT_LT(clicked.elapsed(), 200) << "the upload waits on the sender thread";
  EXPECT_TRUE(page->isSaving());
  EXPECT_FALSE(saveEnabled()) << "one save at a time";
  EXPECT_FALSE(page->onSaveToDevice());
}

TEST_F(KeyAssignmentPageTest, ASaveCutShortByALostKeyboardEndsWithItsFailure) {
  clickKey(kA);
  pickFunction(FunctionKind::System);
  pickItem("keyset_system_combo", 0);
  cable->setFault(transport::VirtualFault::NoAnswer);
  const auto taken = cable->reportsTaken();
  // A system setting's block goes first and waits for the keyboard; the save waits behind it.
  pickOption(QStringLiteral("6flag_option"));
  click("key_butt_prosave");
  // Waits until the cable has taken the settings report before cutting the connections, so the
  // failure hits a write in progress.
  ASSERT_TRUE(platform::pumpUntil([&] { return cable->reportsTaken() > taken; }, 2000));
  device->closeCommandConnections();
  // Closing the connections fails the settings write and then the save queued behind it, so their
  // two messages arrive in that order.
  ASSERT_TRUE(platform::pumpUntil([&] { return !page->isSaving(); }, 1000)) << "the page still waits";
  std::vector<QString> texts;
  for (const Message& m : messages) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<QString>{QString::fromLatin1(kSettingsFailedTextKey),
                                         QString::fromLatin1(kUploadFailedTextKey)}));
  EXPECT_FALSE(page->isSaved());
  EXPECT_TRUE(saveEnabled()) << "the user can try again";
}

TEST_F(KeyAssignmentPageTest, AProfileWrittenByTheDeviceUsesTheKeyboardsMacroNumbers) {
  addMacro(1);
  const int played = addMacro(2);
  clickKey(kA);
  pickFunction(FunctionKind::Macro);
  pickItem("keyset_macro_combo", played);
  pickItem("keyset_macro_over_combo", 2);

  // collectMacrosInUse gives store indices, yet the code written to the keyboard names the macro
  // by the keyboard's own number 0.
  EXPECT_EQ(device->collectMacrosInUse(), std::vector<int>{played});
  const auto written = writeProfileKeys();
  EXPECT_EQ(written.macros, 0);
  EXPECT_EQ(written.keys, std::optional<int>(protocol::kCommandOk));
  EXPECT_EQ(codeInKeyboard(kA), (KeyCode{0x70, 0, 2}));
  const std::vector<std::uint8_t> memory = firmware->macroMemory();
  EXPECT_EQ(memory[4] | memory[5] << 8, 1);

  // The macro list shrank elsewhere: the key falls back to its own function.
  macro::MacroStore store(device->macroFolder().toStdString());
  store.LoadMacroList();
  ASSERT_TRUE(store.RemoveMacro(played));
  // With the macro removed from the store, dropStaleMacroAssignments puts A back on its default
  // code. The next write then sends no macro at all.
  device->dropStaleMacroAssignments();
  EXPECT_EQ(codeInProfile(kA), (KeyCode{0x20, 0, 0x04}));
  firmware->clearRequests();
  const auto withoutMacros = writeProfileKeys();
  EXPECT_EQ(withoutMacros.macros, 0);
  EXPECT_EQ(requestsOf(Command::WriteMacros), 0u) << "no macro in use: nothing to write";
  EXPECT_EQ(codeInKeyboard(kA), (KeyCode{0x20, 0, 0x04}));
}

TEST_F(KeyAssignmentPageTest, MacrosAProfileCannotPutIntoTheKeyboardLeaveItsKeyTableAlone) {
  struct Case {
    const char* what;
    int events;
    std::function<void(sim::KeyboardFirmware&)> fault;
    int macros;
  };
  // Each case makes the macro write fail: macros carries 14, the events over capacity, or -1 when
  // the keyboard refuses. No key table is written and A keeps its old code.
  const Case cases[] = {
      {"too large", 40, [](sim::KeyboardFirmware& f) { f.setMacroUnits(1); }, 14},  // (182 - 128) / 4 + 1
      {"refused", 2, [](sim::KeyboardFirmware& f) { f.setForcedStatus(0xFF); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int played = addMacro(c.events);
    clickKey(kA);
    pickFunction(FunctionKind::Macro);
    pickItem("keyset_macro_combo", played);
    const KeyCode before = codeInKeyboard(kA);
    c.fault(*firmware);
    firmware->clearRequests();
    const auto written = writeProfileKeys();
    // Faults are cleared right after the write, so the next case starts with a normal firmware.
    firmware->setForcedStatus(0);
    firmware->setMacroUnits(sim::kFirmwareMacroUnits);
    EXPECT_EQ(written.macros, c.macros);
    EXPECT_FALSE(written.keys.has_value());
    EXPECT_EQ(requestsOf(Command::WriteKeyTable), 0u);
    EXPECT_EQ(codeInKeyboard(kA), before);
  }
}

// --- system settings -----------------------------------------------------------------------------

TEST_F(KeyAssignmentPageTest, KeyFlagsAndReportRateReachTheSettingsBlock) {
  struct Flag {
    const char* option;
    std::size_t byte;
    std::uint8_t value;
  };
  // Each option lands in its byte of settings block 0: win lock in 21, wflag in 19, 6flag in 20,
  // and polling rate option 2 as the value 2 in 22.
  const Flag flags[] = {{"winlockflag_option", 21, 1}, {"wflag_option", 19, 1}, {"6flag_option", 20, 1},
                        {"polling_rate_option_2", 22, 2}};
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.option);
    pickOption(QString::fromLatin1(f.option));
    ASSERT_TRUE(test_support::writesAnswered(*device));
    EXPECT_EQ(firmware->settingsBlock(0)[f.byte], f.value);
  }
  pickOption(QStringLiteral("winlockflag_option"), false);
  ASSERT_TRUE(test_support::writesAnswered(*device));
  EXPECT_EQ(firmware->settingsBlock(0)[21], 0);
  // Polling rate options exclude each other, so picking option 2 leaves option 0 unselected.
  EXPECT_TRUE(control<ui::Option>("polling_rate_option_2")->isSelected());
  EXPECT_FALSE(control<ui::Option>("polling_rate_option_0")->isSelected());

  profile::CKeyboardProfiledata reread;
  reread.LoadSection(profilePath.toStdString());
  const profile::KeyboardSystemStages stages = reread.ReadKeyboardSystemStages();
  EXPECT_EQ(stages.winFlag, 0);
  EXPECT_EQ(stages.wFlag, 1);
  EXPECT_EQ(stages.key6Flag, 1);
  EXPECT_EQ(stages.pollingRate, 2);

  // A keyboard that does not take the block: the choices are kept and the user told once,
  // when the newest of them has answered.
  firmware->setForcedStatus(0xFF);
  pickOption(QStringLiteral("6flag_option"), false);
  pickOption(QStringLiteral("wflag_option"), false);
  EXPECT_TRUE(messages.empty()) << "the answer comes later";
  ASSERT_TRUE(test_support::writesAnswered(*device));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QString::fromLatin1(kSettingsFailedTextKey));
  EXPECT_EQ(CKeyboardSystemSettings::of(device)->lastUploadResult(), protocol::kCommandStatusFailed);
  reread.LoadSection(profilePath.toStdString());
  // Choices the keyboard refused are still kept in the profile.
  EXPECT_EQ(reread.ReadKeyboardSystemStages().key6Flag, 0);
  EXPECT_EQ(reread.ReadKeyboardSystemStages().wFlag, 0);
}

// Repeat rate and repeat delay are stored only in the profile; no settings block is sent for them.
TEST_F(KeyAssignmentPageTest, RepeatSettingsStayWithTheProfile) {
  control<ui::Slider>("repeat_rate_slider")->setValue(7);
  send(QStringLiteral("valuechanged"), QStringLiteral("repeat_rate_slider"));
  pickOption(QStringLiteral("repeat_delay_check_3"));
  // Delay option 3 shows 1000 ms in the label and unselects option 1.
  EXPECT_EQ(control("repeat_delay_time_label1")->text(), QStringLiteral("Delay before repeat: 1000 ms"));
  EXPECT_FALSE(control<ui::Option>("repeat_delay_check_1")->isSelected());
  EXPECT_EQ(requestsOf(Command::WriteSettings), 0u) << "the keyboard has no place for them";

  profile::CKeyboardProfiledata reread;
  reread.LoadSection(profilePath.toStdString());
  const profile::KeyboardSystemStages stages = reread.ReadKeyboardSystemStages();
  EXPECT_EQ(stages.repeat, 7);
  EXPECT_EQ(stages.repeatDelay, 3);

  control<ui::Edit>("repeat_input_richedit")->setText(QStringLiteral("aaaa"));
  // The reset button empties the repeat test field.
  click("reset_repeat_btn");
  EXPECT_TRUE(control<ui::Edit>("repeat_input_richedit")->text().isEmpty());
}

}  // namespace
}  // namespace zarvix::pages
