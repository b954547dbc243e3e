// The lighting page end to end: events sent as the page's controls send them, routed as
// the main window routes them, reach the profile, the effects engine, the virtual
// keyboard and the on-screen keyboard.

#include "pages/lighting_page_fixture.h"
#include "platform/pump_until.h"

#include "protocol/command_report.h"

#include <QCoreApplication>
#include <QListView>
#include <QComboBox>

#include <chrono>
#include <thread>

namespace zarvix::pages::testing {
namespace {

using namespace std::chrono_literals;
using protocol::Command;

// Object name of the mode list; each pick below passes the mode number as the list index, and the
// saved selectItem comes back as that same number.
const QString kModes = QStringLiteral("light_combo_modeSelect");

using platform::pumpUntil;

// Each case picks one mode and checks four things together: the code at byte 1 of the settings
// block, a single settings write, the mode saved in the profile, and whether the frame sender is
// streaming. With the shifted codes, mode 5 goes out as 105 and mode 20 as 120. The streamed modes
// 29 and 30 both go out as 0xFE.
TEST_F(LightingPageTest, APickedModeIsSavedAndSentWithItsCode) {
  useShiftedModeCodes();
  open();
  struct Case {
    int mode;
    std::uint8_t code;
    bool streamed;
  };
  // 29 and 30 are drawn by the program: the keyboard is told to leave them to the stream.
  for (const Case c : {Case{5, 105, false}, Case{29, 0xFE, true}, Case{1, 101, false}, Case{30, 0xFE, true},
                       Case{20, 120, false}}) {
    SCOPED_TRACE(c.mode);
    // Cleared for each case so the write count covers only this pick and not the one before it.
    firmware->clearRequests();
    pickItem(kModes, c.mode);
    EXPECT_EQ(block()[1], c.code);
    EXPECT_EQ(requestsOf(Command::WriteSettings), 1u);
    EXPECT_EQ(savedLightInfo().selectItem, c.mode);
    EXPECT_EQ(device->frameSender().streaming(), c.streamed);
    // Only a streamed case constrains the engine: for the other cases the OR is true whatever the
    // engine does.
    EXPECT_EQ(lightingPageOf(device)->engine().streamsFrames() || !c.streamed, true);
  }
}

// Each control feeds both the block sent to the keyboard and the light record in the profile, and
// both are checked against the same values.
TEST_F(LightingPageTest, BrightnessSpeedDirectionAndColourReachTheKeyboard) {
  open();
  pickItem(kModes, 1);
  moveSlider(QStringLiteral("deng_light_slider"), 2);
  moveSlider(QStringLiteral("deng_speed_slider"), 3);
  pickOption(QStringLiteral("deng_FXL_check"));
  typeInto(QStringLiteral("deng_edit_R"), QStringLiteral("300"));  // clamps, never wraps to 44
  typeInto(QStringLiteral("deng_edit_G"), QStringLiteral("abc"));  // not a number: 0
  typeInto(QStringLiteral("deng_edit_B"), QStringLiteral("17"));

  // decodeSettings splits the last settings block into named fields, so the checks need no byte
  // positions.
  const keyboard::DecodedSettings sent = keyboard::decodeSettings(block());
  EXPECT_EQ(sent.brightness, 2);
  EXPECT_EQ(sent.speed, 3);
  // The left direction option goes out as direction 1; the right one, picked further down, goes
  // out as 0.
  EXPECT_EQ(sent.direction, 1);
  EXPECT_EQ(sent.red, 255);
  EXPECT_EQ(sent.green, 0);
  EXPECT_EQ(sent.blue, 17);
  // Once 300 is clamped, the edit is rewritten with 255; the letters in the G edit become 0.
  EXPECT_EQ(control(QStringLiteral("deng_edit_R"))->text(), QStringLiteral("255")) << "the edit shows the value kept";
  EXPECT_EQ(control(QStringLiteral("deng_edit_G"))->text(), QStringLiteral("0"));
  const profile::LightInfo saved = savedLightInfo();
  // The profile keeps the brightness level itself, 2 here, not an intensity.
  EXPECT_EQ(saved.light, 2);
  EXPECT_EQ(saved.speed, 3);
  EXPECT_EQ(saved.fx, 1);
  EXPECT_EQ(saved.red, 255);

  pickOption(QStringLiteral("deng_FXR_check"));
  EXPECT_EQ(keyboard::decodeSettings(block()).direction, 0);

  // The colour sliders change one component and show it in their labels.
  moveSlider(QStringLiteral("G_light_slider"), 77);
  EXPECT_EQ(keyboard::decodeSettings(block()).green, 77);
  EXPECT_EQ(control(QStringLiteral("G_light_label"))->text(), QStringLiteral("G 77"));
  // The R label already shows the 255 typed into the edit, so typing updates the label and the
  // slider as well as the block.
  EXPECT_EQ(control(QStringLiteral("R_light_label"))->text(), QStringLiteral("R 255"));
  EXPECT_EQ(control<ui::Slider>(QStringLiteral("R_light_slider"))->value(), 255) << "typed values move the slider";
}

// Picking a fixed colour, from a preset button or from the palette, clears the multi-colour flag
// in the block and unchecks the wheel option.
TEST_F(LightingPageTest, PaletteAndPresetColoursTurnTheColourWheelOff) {
  open();
  pickItem(kModes, 5);
  pickOption(QStringLiteral("deng_7color_check"));
  EXPECT_EQ(keyboard::decodeSettings(block()).multiColour, 1);

  click(QStringLiteral("color_option_3"));  // green in the skin
  keyboard::DecodedSettings sent = keyboard::decodeSettings(block());
  // The preset also moves the colour display button to the same green, which is checked below.
  EXPECT_EQ(sent.multiColour, 0);
  EXPECT_EQ((std::array<int, 3>{sent.red, sent.green, sent.blue}), (std::array<int, 3>{0, 255, 0}));
  EXPECT_FALSE(control<ui::CheckBox>(QStringLiteral("deng_7color_check"))->isChecked());
  EXPECT_EQ(control(QStringLiteral("deng_colordp_btn"))->bkColor(), QColor(0, 255, 0));

  // The wheel is turned on again so the palette pick has a flag to clear.
  pickOption(QStringLiteral("deng_7color_check"), true);
  pickColour(QStringLiteral("deng_Color_Pallet"), QColor(10, 20, 30));
  sent = keyboard::decodeSettings(block());
  EXPECT_EQ(sent.multiColour, 0);
  EXPECT_EQ((std::array<int, 3>{sent.red, sent.green, sent.blue}), (std::array<int, 3>{10, 20, 30}));
  // The picked colour is written back into the edits, so blue 30 appears in the B edit.
  EXPECT_EQ(control(QStringLiteral("deng_edit_B"))->text(), QStringLiteral("30"));
}

// Each key's colour in a group's table on the keyboard, by the key's LED slot.
std::array<int, 3> keyColourIn(const std::vector<std::uint8_t>& table, std::uint8_t ledSlot) {
  // Three bytes per LED slot, in red, green, blue order: slot 5 reads bytes 15 to 17.
  const std::size_t at = std::size_t(ledSlot) * 3;
  // A slot whose last byte lies past the table yields -1s. These match no expected colour, so a
  // short table fails the comparison instead of being read out of range.
  if (at + 2 >= table.size()) return {-1, -1, -1};
  return {table[at], table[at + 1], table[at + 2]};
}

// Mode 20 with custom group 2: the block names the mode and the group, and the group's colour
// table is uploaded with each key's colour scaled to the current brightness.
TEST_F(LightingPageTest, CustomGroupsReachTheKeyboardsColourTableAtTheBrightnessShown) {
  open();
  // Indexed by key position; keys without an LED hold kNoSlot and are skipped below.
  const std::vector<std::uint8_t>& ledSlots = device->ledSlotMap();
  pickItem(kModes, 20);
  pickItem(QStringLiteral("light_combo_custommodeSelect"), 2);
  EXPECT_EQ(block()[1], 20);
  // Byte 25 of the block carries the custom group number picked in the second list.
  EXPECT_EQ(block()[25], 2);
  ASSERT_GE(requestsOf(Command::WriteCustomColours), 1u);
  const std::vector<std::uint8_t> blank = colourTable(2);
  EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t b) { return b == 0; }))
      << "a group without colours goes out black";

  // The table carries the colours as the brightness shows them (level 2: intensity 160),
  // and every change in mode 20 sends it again at the brightness of the moment.
  moveSlider(QStringLiteral("deng_light_slider"), 2);
  typeInto(QStringLiteral("deng_edit_R"), QStringLiteral("200"));
  typeInto(QStringLiteral("deng_edit_G"), QStringLiteral("100"));
  typeInto(QStringLiteral("deng_edit_B"), QStringLiteral("50"));
  click(QStringLiteral("custom_bright_color_btn"));
  // The expected figures fit value × intensity / 256, truncated. At level 2 (intensity 160), 200
  // gives 125 and 50 gives 31; at level 1 (intensity 80), 200 gives 62 and 50 gives 15.
  const struct {
    int level;
    std::array<int, 3> sent;
  } levels[] = {{2, {125, 62, 31}}, {4, {199, 99, 49}}, {1, {62, 31, 15}}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.level);
    moveSlider(QStringLiteral("deng_light_slider"), l.level);
    const std::vector<std::uint8_t> table = colourTable(2);
    int lit = 0;
    // Bounded by both the slot map's length and the key count, whichever is shorter.
    for (std::size_t key = 0; key < ledSlots.size() && key < lighting::kKeyPositionCount; ++key) {
      if (ledSlots[key] == keyboard::kNoSlot) continue;
      ASSERT_EQ(keyColourIn(table, ledSlots[key]), l.sent) << "key " << key;
      ++lit;
    }
    // More than 80 lit keys must have been compared, so the check cannot pass on a nearly empty
    // map.
    EXPECT_GT(lit, 80);
  }
  // Group 0's table is read as well, to show that only the picked group was written.
  const std::vector<std::uint8_t> other = colourTable(0);
  EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](std::uint8_t b) { return b == 0; }))
      << "other groups stay as they were";

  // One key clicked in mode 20 takes the fixed colour; the table keeps the brightness.
  moveSlider(QStringLiteral("deng_light_slider"), 4);
  click(QStringLiteral("custom_off_color_btn"));
  typeInto(QStringLiteral("deng_edit_R"), QStringLiteral("9"));
  // With tab 0 of the key function switch shown, the click belongs to the lighting page, so the
  // key page records nothing.
  click(QStringLiteral("key_1"));
  EXPECT_TRUE(keyPageClicks.empty());
  control<ui::TabLayout>(QStringLiteral("device_key_function_switch"))->selectItem(1);
  click(QStringLiteral("key_0"));
  EXPECT_EQ(keyPageClicks, std::vector<int>{0}) << "with the key panel shown the click is the key page's";
  control<ui::TabLayout>(QStringLiteral("device_key_function_switch"))->selectItem(0);
  keyPageClicks.clear();
  const std::vector<std::uint8_t> table = colourTable(2);
  // Key 1 holds the R 9 typed last, with the G 100 and B 50 typed earlier. At level 4 these arrive
  // as 8, 99, 49, since 9 × 255 / 256 truncates to 8.
  EXPECT_EQ(keyColourIn(table, ledSlots[1]), (std::array<int, 3>{8, 99, 49}));
  // Key 0's click went to the key page, so its slot took no colour here.
  EXPECT_EQ(keyColourIn(table, ledSlots[0]), (std::array<int, 3>{0, 0, 0}));

  // The colours live in the profile, unscaled, under the group picked on the page.
  profile::CKeyboardProfiledata reread;
  reread.LoadSection(profilePath.toStdString());
  EXPECT_EQ(reread.ReadCustomLightGroup(), 2);
  // The profile keeps 9, 100, 50 as typed; only the uploaded table is scaled.
  EXPECT_EQ(reread.ReadCustomLightColors(2, 170)[1], (profile::CustomLightColor{9, 100, 50, 0}));

  pickItem(kModes, 5);
  click(QStringLiteral("key_1"));
  EXPECT_EQ(keyPageClicks, std::vector<int>{1}) << "outside mode 20 a key click is the key page's";
  EXPECT_EQ(reread.ReadCustomLightColors(2, 170)[1].red, 9);
}

// With the group list set to no entry, a key click in mode 20 changes neither the profile nor the
// keyboard's table, yet the on-screen key still shows the colour.
TEST_F(LightingPageTest, WithoutACustomGroupEntryAKeyClickOnlyShowsTheColour) {
  open();
  pickItem(kModes, 20);
  typeInto(QStringLiteral("deng_edit_B"), QStringLiteral("77"));
  const std::size_t before = requestsOf(Command::WriteCustomColours);
  // Index -1 leaves the group list with no entry selected.
  control<ui::Combo>(QStringLiteral("light_combo_custommodeSelect"))->selectItem(-1);

  click(QStringLiteral("key_1"));
  EXPECT_TRUE(keyPageClicks.empty()) << "still the lighting page's click";
  EXPECT_EQ(requestsOf(Command::WriteCustomColours), before);
  profile::CKeyboardProfiledata reread;
  reread.LoadSection(profilePath.toStdString());
  // Read from whatever group the profile names; key 1's blue stays 0 there rather than taking the
  // 77 typed.
  EXPECT_EQ(reread.ReadCustomLightColors(reread.ReadLightInfo().customGroup, 170)[1].blue, 0);
  auto* key = device->previewButton(1);
  ASSERT_NE(key, nullptr);
  // pumpUntil repeats the lambda, and each try pushes one more light frame before reading the
  // preview key.
  EXPECT_TRUE(pumpUntil([&] {
    device->sendLightFrame();
    return key->lightColor().blue() == 77;
  })) << "the on-screen key shows it";
}

// Mode 6 at level 4 lights the preview key fully red with alpha 255; dropping to level 1 keeps the
// colour and lowers alpha to 80.
TEST_F(LightingPageTest, TheOnScreenKeyboardShowsTheEffect) {
  open();
  pickItem(kModes, 6);  // static
  moveSlider(QStringLiteral("deng_light_slider"), 4);
  pickColour(QStringLiteral("deng_Color_Pallet"), QColor(255, 0, 0));
  auto* key = device->previewButton(0);
  ASSERT_NE(key, nullptr);
  const bool red = pumpUntil([&] {
    device->sendLightFrame();
    const QColor c = key->lightColor();
    return key->isLit() && c.red() == 255 && c.green() == 0 && c.blue() == 0 && key->lightAlpha() == 255;
  });
  EXPECT_TRUE(red) << key->lightColor().name().toStdString() << " alpha " << key->lightAlpha();

  moveSlider(QStringLiteral("deng_light_slider"), 1);
  EXPECT_TRUE(pumpUntil([&] {
    device->sendLightFrame();
    return key->lightAlpha() == 80;
  })) << "brightness level 1 is intensity 80, got " << key->lightAlpha();
}

// A mode set on the device rather than through the page's controls must still move the list,
// disable the colour area and make the engine stream frames.
TEST_F(LightingPageTest, AModeSetFromOutsideThePageReachesThePageAndTheEngine) {
  open();
  pickItem(kModes, 1);
  // What a game event or synchronised lighting does: set the record, save, apply.
  profile::LightInfo info = savedLightInfo();
  info.selectItem = 30;
  const auto bytes = info.bytes();
  std::array<std::uint32_t, 4> w{};
  // Packs the record's bytes four to a word, low byte first: byte 5 lands in bits 8 to 15 of word
  // 1. The record must fit in 16 bytes.
  for (std::size_t i = 0; i < bytes.size(); ++i) w[i / 4] |= std::uint32_t(bytes[i]) << (8 * (i % 4));
  device->setLightingRecord(w[0], w[1], w[2], w[3]);
  device->saveProfile();
  // The record is set, saved and then applied, in that order.
  device->applyLightSettings();

  LightingPage* page = lightingPageOf(device);
  EXPECT_EQ(control<ui::Combo>(kModes)->currentIndex(), 30);
  EXPECT_FALSE(enabled(QStringLiteral("light_color_layout")));
  EXPECT_TRUE(page->engine().streamsFrames());
  // A colour handed to the engine from outside reaches the preview: key 1 turns blue 200 with red
  // 0.
  page->engine().setExternalColour({0, 0, 200, 0, 0, 0});
  auto* key = device->previewButton(1);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(pumpUntil([&] {
    device->sendLightFrame();
    return key->lightColor().blue() == 200 && key->lightColor().red() == 0;
  }));
}

// The same-mode button starts a sync only for modes with a matching effect: modes 5, 4 and 28
// start one, while 7 and 0 start nothing.
TEST_F(LightingPageTest, SameEffectOnAllDevicesOnlyForTheModesThatHaveOne) {
  open();
  struct Case {
    int mode;
    std::optional<SyncEffect> effect;
  };
  for (const Case c : {Case{7, std::nullopt}, Case{5, SyncEffect::Breathing}, Case{4, SyncEffect::ColourWheel},
                       Case{28, SyncEffect::Off}, Case{0, std::nullopt}}) {
    SCOPED_TRACE(c.mode);
    // Emptied for each case so each case sees only its own start.
    syncStarts.clear();
    pickItem(kModes, c.mode);
    click(QStringLiteral("deng_same_mode"));
    if (!c.effect) {
      EXPECT_TRUE(syncStarts.empty());
      continue;
    }
    ASSERT_EQ(syncStarts.size(), 1u);
    EXPECT_EQ(syncStarts[0].first, device);
    EXPECT_EQ(syncStarts[0].second, *c.effect);
  }
  // The reverse lookup from effect to mode depends on its first argument, so Off gives 28 for 9
  // but 8 for 3.
  EXPECT_EQ(modeOfSyncEffect(2, SyncEffect::Flashing), 4);
  EXPECT_EQ(modeOfSyncEffect(9, SyncEffect::Off), 28) << "the receiver counts as the keyboard";
  EXPECT_EQ(modeOfSyncEffect(3, SyncEffect::Off), 8);
}

TEST_F(LightingPageTest, AChangeTakesTheDeviceOutOfSynchronisedLighting) {
  open();
  // Any setting change clears the synchronised flag; here the change is a speed move.
  device->setSynchronised(1);
  moveSlider(QStringLiteral("deng_speed_slider"), 1);
  EXPECT_EQ(device->synchronised(), 0);
}

TEST_F(LightingPageTest, NoSelectedKeyboardMeansNothingHappens) {
  open();
  keyboard::CZarvixKeyboardDevice* kept = device;
  // The router's device check reads this field, so routing now finds no device. The field is
  // restored before waiting so the fixture still works.
  device = nullptr;
  ui::Notification n;
  n.type = QStringLiteral("itemselect");
  n.wParam = 7;
  EXPECT_EQ(router->route(n.type, kModes, n), routing::NotificationRouter::Outcome::NoDevice);
  device = kept;
  // Waits for the keyboard to settle so that a late request would still be seen.
  waitForKeyboard();
  EXPECT_TRUE(firmware->requests().empty());
}

}  // namespace
}  // namespace zarvix::pages::testing
