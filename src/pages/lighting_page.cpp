/*
 * Turns the lighting page's events into lighting changes and shows the result. Each colour, mode
 * or slider handler maps a control name to a light parameter, changes the model, then calls
 * apply(), which clears the device's synchronised state, has the device apply its record and
 * queues a background upload. refresh() runs at construction and on the device's pageRefreshed and
 * lightSettingsApplied signals: it reloads the model from the profile, hands its settings to the
 * engine and shows them in the view. The music handlers edit a copy of the profile's audio record,
 * write and save it, feed the engine again and redisplay. A table per cable type maps modes to the
 * effect shared by all devices.
 */
#include "pages/lighting_page.h"

#include "core/debug_log.h"
#include "keyboard/light_mode_controls.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "ui/combo.h"
#include "ui/container.h"

#include <algorithm>

namespace zarvix::pages {

namespace {

// When this option of the direction pair is selected the direction is 1; the other option gives 0.
constexpr char kFirstDirection[] = "deng_FXL_check";
// The current index of this combo is the selected custom group.
constexpr char kCustomGroupList[] = "light_combo_custommodeSelect";
// Upper bound of the clamp in selectMusicStyle: style 9 becomes 6, style -1 becomes 0.
constexpr int kMaxMusicStyle = 6;

// Case-insensitive, so "DENG_EDIT_R" matches "deng_edit_R".
bool sameName(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// One row per cable type; modes is indexed by the SyncEffect value, so modes[1] is that type's
// Static mode.
struct SyncRow {
  int typeCode;
  int modes[5];  // by SyncEffect
};
// Example: on the keyboard, Breathing is mode 5 and ColourWheel (index 3) is mode 4; mouse pad and
// headset rows hold the same numbers.
constexpr SyncRow kSyncRows[] = {
    {keyboard::kTypeKeyboard, {5, 6, 23, 4, 28}},
    {keyboard::kTypeMouse, {2, 3, 4, 1, 9}},
    {keyboard::kTypeMousePad, {2, 3, 4, 1, 8}},
    {keyboard::kTypeHeadset, {2, 3, 4, 1, 8}},
};

// The type code is first reduced with cableTypeCode, so every type code with the same cable code
// shares a row; null when no row matches.
const SyncRow* syncRowOf(int typeCode) {
  const int cable = keyboard::cableTypeCode(typeCode);
  for (const SyncRow& row : kSyncRows)
    if (row.typeCode == cable) return &row;
  return nullptr;
}

}  // namespace

// Linear search with the first match winning. Example: mouse mode 9 sits at index 4, giving Off;
// keyboard mode 7 is in no column, giving nullopt.
std::optional<SyncEffect> syncEffectOfMode(int typeCode, int mode) {
  const SyncRow* row = syncRowOf(typeCode);
  if (!row) return std::nullopt;
  for (int e = 0; e < 5; ++e)
    if (row->modes[e] == mode) return SyncEffect(e);
  return std::nullopt;
}

// -1 for a type code without a row or an effect value outside 0..4.
int modeOfSyncEffect(int typeCode, SyncEffect effect) {
  const SyncRow* row = syncRowOf(typeCode);
  const int e = int(effect);
  return row && e >= 0 && e < 5 ? row->modes[e] : -1;
}

// The QObject parent is the device, so the device owns and deletes the page; the view uses the
// device itself as its root with the keyboard type code.
LightingPage::LightingPage(keyboard::CZarvixKeyboardDevice* device)
    : QObject(device),
      device_(device),
      view_(device, keyboard::kTypeKeyboard),
      model_(std::make_unique<keyboard::KeyboardLightingModel>(*device->keyboardProfile())),
      engine_(std::make_shared<keyboard::LightEngine>()) {
  device->setLightControl(view_.find(QStringLiteral("LightControlItem")));
  // Fills the mode combo before the first refresh, because the view's select() ignores an index
  // the combo does not yet hold.
  reloadModeList();
  // The engine outlives a renderer call even if the page goes first.
  device->setPictureRenderer(
      [engine = engine_](int ticks, lighting::KeyColourList& picture) { return engine->render(ticks, picture); });
  connect(device, &keyboard::CZarvixKeyboardDevice::pageRefreshed, this, &LightingPage::refresh);
  // Game events and synchronised lighting change the record without the page.
  connect(device, &keyboard::CZarvixKeyboardDevice::lightSettingsApplied, this, &LightingPage::refresh);
  // Shows the profile's current lighting right away instead of waiting for the first device
  // signal.
  refresh();
}

// The renderer keeps the engine alive; the page never reaches into a device that is
// being destroyed (its children go after its own members).
LightingPage::~LightingPage() = default;

int LightingPage::typeCode() const { return view_.typeCode(); }

// Resetting shownModes_ makes showModeList rebuild the combos even if the new list compares equal
// to the one shown.
void LightingPage::reloadModeList() {
  if (!device_) return;
  device_->collectNames();
  shownModes_.reset();
  showModeList();
}

// Skips the rebuild when nothing changed, since a rebuild empties and refills both combos.
void LightingPage::showModeList() {
  if (!device_) return;
  keyboard::LightModeList list = device_->lightModeList();
  if (shownModes_ == list) return;
  std::vector<LightingPageView::ModeItem> items;
  // User effects carry the user's own text; every other entry is a language key.
  for (const keyboard::LightModeEntry& m : list.modes()) items.push_back({m.name, m.visible, !m.userEffect});
  view_.setModeItems(items, list.customGroups());
  shownModes_ = std::move(list);
}

// The mode list comes first so that the mode index showLightInfo selects exists in the combo.
void LightingPage::refresh() {
  if (!device_) return;
  // A profile change reloads the light configuration, and with it the user effects.
  showModeList();
  model_->reloadFromProfile();
  engine_->applyLightSettings(model_->lightSettings());
  view_.showLightInfo(model_->lightInfo());
  showMusic();
  emit lightingShown();
}

// Every edit handler ends here after changing the model; once the device object is gone nothing
// happens.
void LightingPage::apply() {
  if (!device_) return;
  device_->setSynchronised(0);
  // ApplyLightSettings: the device object's record decides whether frames are streamed
  // (and in mode 20 sends the group's colours again); its signal brings the profile's
  // lighting into the engine and the page.
  device_->applyLightSettings();
  // A slider drag makes a change per step: the keyboard gets the newest, off this thread.
  device_->uploadSettingsInBackground(0, 0);
}

// nullopt when the combo is missing or has no selection (index -1).
std::optional<int> LightingPage::selectedCustomGroup() const {
  auto* groups = view_.findAs<ui::Combo>(QString::fromLatin1(kCustomGroupList));
  if (!groups || groups->currentIndex() < 0) return std::nullopt;
  return groups->currentIndex();
}

// Like the other parameter setters: one model change, then apply().
void LightingPage::selectMode(int mode) {
  model_->change(keyboard::LightParameter::Mode, mode);
  apply();
}

void LightingPage::setBrightness(int level) {
  model_->change(keyboard::LightParameter::Brightness, level);
  apply();
}

void LightingPage::setSpeed(int level) {
  model_->change(keyboard::LightParameter::Speed, level);
  apply();
}

void LightingPage::selectSubMode(int item) {
  model_->change(keyboard::LightParameter::SubMode, item);
  apply();
}

void LightingPage::selectCustomGroup(int group) {
  model_->selectCustomGroup(group);
  // In mode 20 the apply sends the group's colours after the block.
  apply();
}

// Only the three colour edits count; any other name returns without a change.
void LightingPage::colourEdited(const QString& editName) {
  keyboard::LightParameter parameter;
  if (sameName(editName, "deng_edit_R")) parameter = keyboard::LightParameter::Red;
  else if (sameName(editName, "deng_edit_G")) parameter = keyboard::LightParameter::Green;
  else if (sameName(editName, "deng_edit_B")) parameter = keyboard::LightParameter::Blue;
  else return;
  ui::Control* edit = view_.find(editName);
  // A missing edit is read as empty text.
  const int value = colourComponentFromText(edit ? edit->text() : QString());
  // Writes the normalised number back, so an edit holding "abc" then shows "0".
  view_.showColourComponent(editName, value);
  model_->change(parameter, value);
  apply();
}

void LightingPage::colourSliderMoved(const QString& sliderName, int value) {
  keyboard::LightParameter parameter;
  if (sameName(sliderName, "R_light_slider")) parameter = keyboard::LightParameter::Red;
  else if (sameName(sliderName, "G_light_slider")) parameter = keyboard::LightParameter::Green;
  else if (sameName(sliderName, "B_light_slider")) parameter = keyboard::LightParameter::Blue;
  else return;
  // The slider value goes to the model as it is, without the text normalisation of colourEdited.
  model_->change(parameter, value);
  apply();
}

void LightingPage::paletteColourChanged() {
  const std::optional<QColor> colour = view_.paletteColour(QStringLiteral("deng_Color_Pallet"));
  // Without the palette control nothing changes and nothing is applied.
  if (!colour) return;
  // Sets all three components in one model change.
  model_->changeColour(colour->red(), colour->green(), colour->blue());
  apply();
}

void LightingPage::presetColourClicked(const QString& buttonName) {
  const std::optional<QColor> colour = view_.buttonColour(buttonName);
  if (!colour) return;
  model_->changeColour(colour->red(), colour->green(), colour->blue());
  apply();
}

void LightingPage::colourWheelChanged() {
  model_->change(keyboard::LightParameter::MultiColour,
                 view_.isOptionSelected(QStringLiteral("deng_7color_check")) ? 1 : 0);
  apply();
}

void LightingPage::directionChanged(const QString& optionName) {
  // Both options of the pair notify; the one that was switched off says nothing new.
  if (!view_.isOptionSelected(optionName)) return;
  // The first option gives 1 and the other 0, the same rule showLightInfo reads back (fx == 1
  // selects the first).
  model_->change(keyboard::LightParameter::Direction, sameName(optionName, kFirstDirection) ? 1 : 0);
  apply();
}

// Does not go through apply(): the engine gets the colours the model returns and only the custom
// group is uploaded.
void LightingPage::resetCustomColours(bool on) {
  if (!device_) return;
  device_->setSynchronised(0);
  engine_->setCustomColours(model_->resetCustomColours(on, selectedCustomGroup()));
  device_->uploadCustomGroupInBackground();
}

// Guards in order: custom colour mode, both tab layouts on page 0 (a missing layout does not
// block), key inside the colour table; any false leaves the click to the caller.
bool LightingPage::keyClicked(int key) {
  if (!device_ || model_->lightInfo().selectItem != keyboard::kCustomColourMode) return false;
  // Only while the keyboard picture carries the lighting panel.
  auto* functions = view_.findAs<ui::TabLayout>(QString::fromLatin1(device::kFunctionSwitchName));
  auto* panels = view_.findAs<ui::TabLayout>(QString::fromLatin1(device::kKeyFunctionSwitchName));
  if ((functions && functions->currentIndex() != 0) || (panels && panels->currentIndex() != 0)) return false;
  if (key < 0 || key >= lighting::kKeyColourCount) return false;
  const profile::LightInfo& info = model_->lightInfo();
  device_->setSynchronised(0);
  // Without a group entry on the page there is no group to keep the colour in.
  const bool store = selectedCustomGroup().has_value();
  // The key takes the record's current fixed colour; the engine always gets the new colours so the
  // picture shows them, but the upload follows only when stored.
  engine_->setCustomColours(model_->setCustomColour(key, info.red, info.green, info.blue, store));
  if (store) device_->uploadCustomGroupInBackground();
  return true;
}

// An out-of-range mode leaves the combo as it is, yet the control groups still follow the given
// mode.
void LightingPage::showMode(int mode) {
  if (auto* modes = view_.findAs<ui::Combo>(QStringLiteral("light_combo_modeSelect"));
      modes && mode >= 0 && mode < modes->count())
    modes->selectItem(mode);
  view_.applyModeControls(mode);
}

void LightingPage::setSameModeAllowed(bool allowed) {
  view_.setSameModeAllowed(allowed);
  // Re-applies the current mode's groups so the visibility of "deng_same_mode" follows the new
  // permission at once.
  view_.applyModeControls(model_->lightInfo().selectItem);
}

// --- music settings ------------------------------------------------------------------

void LightingPage::report(const std::optional<PageError>& error) {
  // nullopt means success and leaves lastError_ untouched; the music handlers clear it first.
  if (!error) return;
  lastError_ = error->text;
  ZARVIX_DEBUG_LOG(error->text);
}

void LightingPage::showMusic() {
  if (device_) report(view_.showMusic(device_->keyboardProfile()->ReadAudioLightInfo()));
}

// Writes and saves before feeding the engine, so model_->lightSettings() reflects the new audio
// record.
void LightingPage::applyMusic(const profile::AudioLightInfo& audio) {
  if (!device_) return;
  profile::CKeyboardProfiledata* data = device_->keyboardProfile();
  data->WriteAudioLightInfo(audio);
  data->Save();
  // Mode 29 is drawn here and streamed: the keyboard is sent nothing.
  engine_->applyLightSettings(model_->lightSettings());
  showMusic();
}

void LightingPage::selectMusicStyle(int style) {
  // Cleared first so lastError() reflects only this event.
  lastError_.clear();
  if (!device_) return;
  profile::AudioLightInfo audio = device_->keyboardProfile()->ReadAudioLightInfo();
  audio.audioMode = std::uint8_t(std::clamp(style, 0, kMaxMusicStyle));
  applyMusic(audio);
}

void LightingPage::musicColourTypeChanged() {
  lastError_.clear();
  if (!device_) return;
  MusicControls controls;
  // With a music control missing the error is recorded and the profile stays as it was.
  if (const auto error = view_.readMusicControls(controls)) return report(error);
  profile::AudioLightInfo audio = device_->keyboardProfile()->ReadAudioLightInfo();
  // Flag 1 means the foreground colour is the one being edited.
  audio.colorTypeFlags = controls.foregroundEdited ? 1 : 0;
  applyMusic(audio);
}

void LightingPage::musicWheelChanged() {
  lastError_.clear();
  if (!device_) return;
  MusicControls controls;
  if (const auto error = view_.readMusicControls(controls)) return report(error);
  profile::AudioLightInfo audio = device_->keyboardProfile()->ReadAudioLightInfo();
  audio.sevenColorFlags = controls.foregroundWheel ? 1 : 0;
  applyMusic(audio);
}

namespace {

// The target follows colorTypeFlags: non-zero writes the foreground and clears the colour wheel
// flag so the fixed colour replaces it; zero writes the background.
void setEditedColour(profile::AudioLightInfo& audio, const QColor& colour) {
  if (audio.colorTypeFlags != 0) {
    audio.fgColorR = std::uint8_t(colour.red());
    audio.fgColorG = std::uint8_t(colour.green());
    audio.fgColorB = std::uint8_t(colour.blue());
    audio.sevenColorFlags = 0;
  } else {
    audio.bkColorR = std::uint8_t(colour.red());
    audio.bkColorG = std::uint8_t(colour.green());
    audio.bkColorB = std::uint8_t(colour.blue());
  }
}

}  // namespace

void LightingPage::musicColourEdited() {
  lastError_.clear();
  if (!device_) return;
  QColor colour;
  if (const auto error = view_.readMusicColour(colour)) return report(error);
  profile::AudioLightInfo audio = device_->keyboardProfile()->ReadAudioLightInfo();
  setEditedColour(audio, colour);
  applyMusic(audio);
}

void LightingPage::musicPaletteChanged() {
  lastError_.clear();
  if (!device_) return;
  const std::optional<QColor> colour = view_.paletteColour(QStringLiteral("deng_audioColor_Pallet"));
  // A missing palette is reported with the colour-read error text.
  if (!colour) return report(PageError{kReadAudioColourError});
  profile::AudioLightInfo audio = device_->keyboardProfile()->ReadAudioLightInfo();
  setEditedColour(audio, *colour);
  applyMusic(audio);
}

void LightingPage::musicPresetClicked(const QString& buttonName) {
  lastError_.clear();
  if (!device_) return;
  const std::optional<QColor> colour = view_.buttonColour(buttonName);
  // A missing preset button is skipped silently, with no error.
  if (!colour) return;
  profile::AudioLightInfo audio = device_->keyboardProfile()->ReadAudioLightInfo();
  setEditedColour(audio, *colour);
  applyMusic(audio);
}

// Other device kinds and null give null; the new page's parent is the device, so the next call
// finds it as a direct child.
LightingPage* lightingPageOf(device::CZarvixUSBDevice* device) {
  auto* keyboardDevice = qobject_cast<keyboard::CZarvixKeyboardDevice*>(device);
  if (!keyboardDevice) return nullptr;
  if (auto* page = keyboardDevice->findChild<LightingPage*>(QString(), Qt::FindDirectChildrenOnly)) return page;
  return new LightingPage(keyboardDevice);
}

}  // namespace zarvix::pages
