// What the lighting page shows: the groups each mode offers, hidden mode entries, the
// direction captions, the music settings and a skin without music controls.

#include "pages/lighting_page_fixture.h"

#include "protocol/command_report.h"

#include <QComboBox>
#include <QFile>
#include <QListView>

namespace zarvix::pages::testing {
namespace {

using protocol::Command;

// Object name of the mode list; indexes into it are mode numbers.
const QString kModes = QStringLiteral("light_combo_modeSelect");

// The expected look of the page for one mode: which groups are shown or enabled, which colour tab
// is current, and the caption of the first direction option.
struct ModeView {
  int mode;
  bool speedShown, subModes, customGroups, musicStyles, colourArea, direction;
  int colourTab;
  const char* firstCaption;
};

// Picks each listed mode in turn on the same page, so a group left shown or hidden by the previous
// mode would fail the next row.
TEST_F(LightingPageTest, EachModeShowsTheGroupsItOffers) {
  open();
  for (const ModeView& m : {
           ModeView{1, true, false, false, false, true, true, 0, "Right to left"},
           ModeView{3, true, false, false, false, true, true, 0, "Clockwise"},
           ModeView{4, true, false, false, false, false, false, 0, "Right to left"},
           ModeView{17, false, true, false, false, false, false, 0, "Right to left"},
           ModeView{18, true, false, false, false, false, true, 0, "Outside in"},
           ModeView{20, false, false, true, false, true, false, 0, "Right to left"},
           ModeView{21, true, false, false, false, true, true, 0, "Top to bottom"},
           ModeView{29, false, false, false, true, true, true, 1, "Right to left"},
           ModeView{30, true, false, false, false, false, false, 0, "Right to left"},
       }) {
    SCOPED_TRACE(m.mode);
    pickItem(kModes, m.mode);
    EXPECT_EQ(shown(QStringLiteral("deng_speed_layout")), m.speedShown);
    EXPECT_EQ(shown(QStringLiteral("light_combo_ZZCCmodeSelectLayout")), m.subModes);
    EXPECT_EQ(shown(QStringLiteral("lightcustom_layout")), m.customGroups);
    EXPECT_EQ(shown(QStringLiteral("light_combo_AudiomodeSelectLayout")), m.musicStyles);
    EXPECT_EQ(enabled(QStringLiteral("light_color_layout")), m.colourArea);
    EXPECT_EQ(enabled(QStringLiteral("deng_fx_layout")), m.direction);
    // The effect area stays enabled in every listed mode.
    EXPECT_TRUE(enabled(QStringLiteral("lighteffect_layout")));
    EXPECT_EQ(control<ui::TabLayout>(QStringLiteral("light_color_tablayout"))->currentIndex(), m.colourTab);
    // The direction captions follow the mode: mode 3 reads Clockwise, 18 reads Outside in, and 21
    // reads Top to bottom.
    EXPECT_EQ(control(QStringLiteral("deng_FXL_check"))->text(), QString::fromUtf8(m.firstCaption));
  }
}

// The button needs both the page's permission and a mode with a sync effect; mode 7 hides it again
// even with the permission.
TEST_F(LightingPageTest, SameModeSwitchNeedsThePermissionAndAModeThatHasIt) {
  open();
  LightingPage* page = lightingPageOf(device);
  pickItem(kModes, 5);
  EXPECT_FALSE(shown(QStringLiteral("deng_same_mode"))) << "one device: nothing to share with";
  page->setSameModeAllowed(true);
  EXPECT_TRUE(shown(QStringLiteral("deng_same_mode")));
  pickItem(kModes, 7);
  EXPECT_FALSE(shown(QStringLiteral("deng_same_mode")));
}

TEST_F(LightingPageTest, HiddenModesKeepTheirPlaceInTheList) {
  open();
  auto* combo = control<ui::Combo>(kModes);
  // 31 entries for modes 0 to 30; hidden rows still count, so indexes stay equal to mode numbers.
  ASSERT_EQ(combo->count(), 31);
  auto* view = qobject_cast<QListView*>(combo->comboBox()->view());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isRowHidden(19));
  EXPECT_FALSE(view->isRowHidden(18));
  EXPECT_EQ(combo->itemAt(18)->text(), QStringLiteral("Rings")) << "mode names come from the language";

  // A profile naming the hidden mode still shows it with its parameters.
  profile::CKeyboardProfiledata data;
  // The profile is edited on disk, the device rereads the file, and refresh makes the page show
  // the stored mode with its groups.
  data.LoadSection(profilePath.toStdString());
  data.SetProfilePath(profilePath.toStdString());
  profile::LightInfo info = data.ReadLightInfo();
  info.selectItem = 17;
  data.WriteLightInfo(info);
  ASSERT_TRUE(data.Save());
  device->reloadProfileFile();
  lightingPageOf(device)->refresh();
  EXPECT_EQ(combo->currentIndex(), 17);
  EXPECT_TRUE(shown(QStringLiteral("light_combo_ZZCCmodeSelectLayout")));
}

// Mode 29 keeps its music settings in the profile and on the page only. The request list is
// cleared after the keyboard settles so that any write would be counted.
TEST_F(LightingPageTest, MusicSettingsAreStoredAndShownButNotSent) {
  open();
  pickItem(kModes, 29);
  waitForKeyboard();
  firmware->clearRequests();

  pickItem(QStringLiteral("light_combo_audiomodeSelect"), 3);
  EXPECT_EQ(savedAudio().audioMode, 3);
  // Style 3 disables both the colour edits and the palette; style 1 enables them again.
  EXPECT_FALSE(enabled(QStringLiteral("light_audiocolor_layout"))) << "style 3 draws the wheel only";
  EXPECT_FALSE(enabled(QStringLiteral("audiocolorpallet_layout")));
  pickItem(QStringLiteral("light_combo_audiomodeSelect"), 1);
  EXPECT_TRUE(enabled(QStringLiteral("light_audiocolor_layout")));

  // The foreground: its wheel flag goes when a colour is typed.
  pickOption(QStringLiteral("audio_FgColor_check"));
  pickOption(QStringLiteral("deng_7audiocolor_check"), true);
  // With the foreground picked and its wheel option on, both flags read 1.
  EXPECT_EQ(savedAudio().colorTypeFlags, 1);
  EXPECT_EQ(savedAudio().sevenColorFlags, 1);
  // 999 is clamped to 255 and the empty edit is stored as 0. Typing a colour also clears the
  // seven-colour flag and unchecks its box.
  typeInto(QStringLiteral("deng_audioedit_R"), QStringLiteral("999"));
  typeInto(QStringLiteral("deng_audioedit_G"), QString());
  profile::AudioLightInfo audio = savedAudio();
  EXPECT_EQ(audio.fgColorR, 255);
  EXPECT_EQ(audio.fgColorG, 0);
  EXPECT_EQ(audio.sevenColorFlags, 0);
  EXPECT_FALSE(control<ui::CheckBox>(QStringLiteral("deng_7audiocolor_check"))->isChecked());

  // The background keeps its own colour.
  pickOption(QStringLiteral("audio_BkColor_check"));
  click(QStringLiteral("audiocolor_option_5"));  // blue in the skin
  audio = savedAudio();
  EXPECT_EQ((std::array<int, 3>{audio.bkColorR, audio.bkColorG, audio.bkColorB}), (std::array<int, 3>{0, 0, 255}));
  // The blue preset sets only the background: the foreground red stays 255, and the B edit now
  // shows the background's blue.
  EXPECT_EQ(audio.fgColorR, 255);
  EXPECT_EQ(control(QStringLiteral("deng_audioedit_B"))->text(), QStringLiteral("255"));

  EXPECT_EQ(requestsOf(Command::WriteSettings), 0u) << "mode 29 is streamed; nothing is written";
}

// Loads the lighting panel without two music controls. Opening reports the show error, later music
// events report their read errors, and other modes still work.
TEST_F(LightingPageTest, ASkinWithoutMusicControlsIsReportedAndThePageGoesOn) {
  QFile panel(QStringLiteral(ZARVIX_SOURCE_DIR "/skin/") + QString::fromLatin1(kLightingPanel));
  ASSERT_TRUE(panel.open(QIODevice::ReadOnly));
  QString xml = QString::fromUtf8(panel.readAll());
  // The panel's content without its music style list and music colour edits.
  xml.remove(0, xml.indexOf(QStringLiteral("<Window")));
  xml.remove(0, xml.indexOf(u'>') + 1);
  xml.truncate(xml.lastIndexOf(QStringLiteral("</Window>")));
  // Renaming the two controls means they can no longer be found by their names.
  xml.replace(QStringLiteral("name=\"light_combo_audiomodeSelect\""), QStringLiteral("name=\"gone_1\""));
  xml.replace(QStringLiteral("name=\"deng_audioedit_R\""), QStringLiteral("name=\"gone_2\""));
  // Debug log capture is turned on so the logged read error can be looked up below.
  core::setDebugLogCapture(true);
  open(xml.trimmed());
  LightingPage* page = lightingPageOf(device);
  EXPECT_EQ(page->lastError(), kShowAudioError);

  // The G edit is still present, but the colour read fails without the R edit.
  send(QStringLiteral("killfocus"), QStringLiteral("deng_audioedit_G"));
  EXPECT_EQ(page->lastError(), kReadAudioColourError);
  // A change of colour target reads the music settings, which fails without the style list.
  send(QStringLiteral("selectchanged"), QStringLiteral("audio_FgColor_check"));
  EXPECT_EQ(page->lastError(), kReadAudioError);
  const auto lines = core::debugLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(kReadAudioError)), lines.end());

  pickItem(kModes, 9);
  EXPECT_EQ(block()[1], 9) << "the rest of the page still works";
}

}  // namespace
}  // namespace zarvix::pages::testing
