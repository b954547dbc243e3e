/*
 * Reaches the lighting controls by object name under a root control and writes records into them.
 * find() checks the root itself, then its descendants; the show and enable helpers skip any
 * control that is missing. The music functions instead check every control they need first and
 * return a PageError before changing anything. applyModeControls asks lightModeControls for the
 * groups of a type code and mode and maps each flag onto a named layout.
 */
#include "pages/lighting_page_view.h"

#include "keyboard/light_mode_controls.h"
#include "keyboard/light_model.h"
#include "ui/button.h"
#include "ui/color_palette.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/edit.h"
#include "ui/slider.h"

#include <QComboBox>
#include <QListView>


namespace zarvix::pages {

namespace {

// Wraps a language key for the skin: "mode_a" becomes "%[mode_a]".
QString keyText(const std::string& key) { return QStringLiteral("%[") + QString::fromStdString(key) + u']'; }

// Leaves an edit untouched when it already shows the number, so no needless text change happens.
void setNumber(ui::Control* edit, int value) {
  if (edit && edit->text() != QString::number(value)) edit->setText(QString::number(value));
}

// Indices out of range, -1 included, are ignored and the combo keeps its selection.
void select(ui::Combo* combo, int index) {
  if (combo && index >= 0 && index < combo->count()) combo->selectItem(index);
}

}  // namespace

int colourComponentFromText(const QString& text) {
  return keyboard::KeyboardLightingModel::colourFromText(text.toStdString());
}

LightingPageView::LightingPageView(ui::Control* root, int typeCode) : root_(root), typeCode_(typeCode) {}

// Null root gives null; the root itself may be the named control, otherwise the first matching
// descendant is returned.
ui::Control* LightingPageView::find(const QString& name) const {
  if (!root_) return nullptr;
  if (root_->objectName() == name) return root_;
  return root_->findChild<ui::Control*>(name);
}

void LightingPageView::setEnabled(const char* name, bool enabled) {
  if (ui::Control* c = find(QString::fromLatin1(name))) c->setEnabled(enabled);
}

void LightingPageView::setShown(const char* name, bool shown) {
  if (ui::Control* c = find(QString::fromLatin1(name))) c->setVisible(shown);
}

void LightingPageView::setModeItems(const std::vector<ModeItem>& modes, const std::vector<std::string>& groups) {
  if (auto* combo = findAs<ui::Combo>(QStringLiteral("light_combo_modeSelect"))) {
    // The previous selection is restored after the refill only when it is still in range.
    const int current = combo->currentIndex();
    combo->removeAll();
    for (const ModeItem& m : modes) combo->addItem(m.languageKey ? keyText(m.name) : QString::fromStdString(m.name));
    // Hidden entries keep their place so that an index stays a mode number.
    if (auto* view = qobject_cast<QListView*>(combo->comboBox()->view())) {
      // Rows are hidden in the popup's list view; if the popup view is no QListView every entry
      // stays visible.
      for (int i = 0; i < int(modes.size()); ++i) view->setRowHidden(i, !modes[std::size_t(i)].visible);
    }
    select(combo, current);
  }
  if (auto* combo = findAs<ui::Combo>(QStringLiteral("light_combo_custommodeSelect"))) {
    const int current = combo->currentIndex();
    combo->removeAll();
    // Group names are always shown as language keys.
    for (const std::string& g : groups) combo->addItem(keyText(g));
    select(combo, current);
  }
}

void LightingPageView::showColour(const QColor& colour) {
  setNumber(find(QStringLiteral("deng_edit_R")), colour.red());
  setNumber(find(QStringLiteral("deng_edit_G")), colour.green());
  setNumber(find(QStringLiteral("deng_edit_B")), colour.blue());
  const struct {
    const char* slider;
    const char* label;
    QChar channel;
    int value;
  } channels[] = {{"R_light_slider", "R_light_label", u'R', colour.red()},
                  {"G_light_slider", "G_light_label", u'G', colour.green()},
                  {"B_light_slider", "B_light_label", u'B', colour.blue()}};
  for (const auto& c : channels) {
    if (auto* slider = findAs<ui::Slider>(QString::fromLatin1(c.slider))) slider->setValue(c.value);
    if (ui::Control* label = find(QString::fromLatin1(c.label)))
      label->setText(QStringLiteral("%1 %2").arg(c.channel).arg(c.value));
  }
  // Alpha is forced to 255 so the palette and the colour button always show an opaque colour.
  const QColor opaque(colour.red(), colour.green(), colour.blue(), 255);
  if (auto* palette = findAs<ui::ColorPalette>(QStringLiteral("deng_Color_Pallet"))) palette->setColor(opaque);
  if (ui::Control* shown = find(QStringLiteral("deng_colordp_btn"))) shown->setBkColor(opaque);
}

void LightingPageView::showColourComponent(const QString& editName, int value) { setNumber(find(editName), value); }

// The mode combo first, then sliders, colour and options; the mode's control groups are applied
// last.
void LightingPageView::showLightInfo(const profile::LightInfo& info) {
  select(findAs<ui::Combo>(QStringLiteral("light_combo_modeSelect")), info.selectItem);
  if (auto* s = findAs<ui::Slider>(QStringLiteral("deng_light_slider"))) s->setValue(info.light);
  if (auto* s = findAs<ui::Slider>(QStringLiteral("deng_speed_slider"))) s->setValue(info.speed);
  showColour(QColor(info.red, info.green, info.blue));
  if (auto* c = findAs<ui::CheckBox>(QStringLiteral("deng_7color_check"))) c->setChecked(info.multiColor != 0);
  if (auto* o = findAs<ui::Option>(QStringLiteral("deng_FXL_check"))) o->setSelected(info.fx == 1);
  // fx 1 selects the first option, any other value the second, so exactly one of the pair is
  // selected.
  if (auto* o = findAs<ui::Option>(QStringLiteral("deng_FXR_check"))) o->setSelected(info.fx != 1);
  select(findAs<ui::Combo>(QStringLiteral("light_combo_ZZCCmodeSelect")), info.zzccLedMode);
  select(findAs<ui::Combo>(QStringLiteral("light_combo_custommodeSelect")), info.customGroup);
  applyModeControls(info.selectItem);
}

// "lighteffect_layout" is always enabled; the other groups follow the flags of the type code and
// mode.
void LightingPageView::applyModeControls(int mode) {
  const keyboard::LightModeControls c = keyboard::lightModeControls(typeCode_, mode);
  setEnabled("lighteffect_layout", true);
  setEnabled("deng_7color_check", c.colourSource);
  setEnabled("deng_color_layout", c.colour);
  setEnabled("colorpallet_layout", c.palette);
  setEnabled("deng_light_layout", c.brightness);
  setEnabled("deng_speed_layout", c.speed);
  setShown("deng_speed_layout", c.speedShown);
  setEnabled("deng_fx_layout", c.direction);
  setEnabled("light_color_layout", c.colourArea);
  setShown("lightcustom_layout", c.customGroupsShown);
  setShown("light_combo_ZZCCmodeSelectLayout", c.subModesShown);
  setShown("light_combo_AudiomodeSelectLayout", c.musicStylesShown);
  // Shown only when the mode offers it and the main window allows it.
  setShown("deng_same_mode", c.sameMode && sameModeAllowed_);
  if (auto* tabs = findAs<ui::TabLayout>(QStringLiteral("light_color_tablayout"))) tabs->selectItem(c.colourTabPage);
  // The direction labels change with the mode and are shown as language keys.
  if (ui::Control* first = find(QStringLiteral("deng_FXL_check"))) first->setText(keyText(c.firstDirection));
  if (ui::Control* second = find(QStringLiteral("deng_FXR_check"))) second->setText(keyText(c.secondDirection));
}

std::optional<PageError> LightingPageView::showMusic(const profile::AudioLightInfo& audio) {
  auto* style = findAs<ui::Combo>(QStringLiteral("light_combo_audiomodeSelect"));
  auto* background = findAs<ui::Option>(QStringLiteral("audio_BkColor_check"));
  auto* foreground = findAs<ui::Option>(QStringLiteral("audio_FgColor_check"));
  auto* wheel = findAs<ui::Option>(QStringLiteral("deng_7audiocolor_check"));
  ui::Control* r = find(QStringLiteral("deng_audioedit_R"));
  ui::Control* g = find(QStringLiteral("deng_audioedit_G"));
  ui::Control* b = find(QStringLiteral("deng_audioedit_B"));
  auto* palette = findAs<ui::ColorPalette>(QStringLiteral("deng_audioColor_Pallet"));
  ui::Control* shown = find(QStringLiteral("deng_audiocolordp_btn"));
  // All nine controls must exist; otherwise nothing is shown and the error comes back.
  if (!style || !background || !foreground || !wheel || !r || !g || !b || !palette || !shown)
    return PageError{kShowAudioError};

  select(style, audio.audioMode);
  // A non-zero colorTypeFlags selects foreground; the wheel option is selected only together with
  // foreground.
  const bool fg = audio.colorTypeFlags != 0;
  foreground->setSelected(fg);
  background->setSelected(!fg);
  wheel->setSelected(fg && audio.sevenColorFlags != 0);
  const QColor colour = fg ? QColor(audio.fgColorR, audio.fgColorG, audio.fgColorB)
                           : QColor(audio.bkColorR, audio.bkColorG, audio.bkColorB);
  setNumber(r, colour.red());
  setNumber(g, colour.green());
  setNumber(b, colour.blue());
  palette->setColor(colour);
  shown->setBkColor(colour);
  // Music style 3 disables both colour groups; every other style enables them.
  const bool colours = audio.audioMode != kMusicStyleWithoutColours;
  setEnabled("light_audiocolor_layout", colours);
  setEnabled("audiocolorpallet_layout", colours);
  return std::nullopt;
}

std::optional<PageError> LightingPageView::readMusicControls(MusicControls& out) const {
  auto* style = findAs<ui::Combo>(QStringLiteral("light_combo_audiomodeSelect"));
  auto* foreground = findAs<ui::Option>(QStringLiteral("audio_FgColor_check"));
  auto* wheel = findAs<ui::Option>(QStringLiteral("deng_7audiocolor_check"));
  if (!style || !foreground || !wheel) return PageError{kReadAudioError};
  // No selection (-1) reads as style 0; the background option is not needed here.
  out.style = std::max(style->currentIndex(), 0);
  out.foregroundEdited = foreground->isSelected();
  out.foregroundWheel = wheel->isSelected();
  return std::nullopt;
}

std::optional<PageError> LightingPageView::readMusicColour(QColor& out) const {
  ui::Control* r = find(QStringLiteral("deng_audioedit_R"));
  ui::Control* g = find(QStringLiteral("deng_audioedit_G"));
  ui::Control* b = find(QStringLiteral("deng_audioedit_B"));
  // With any edit missing, out stays unchanged and the error comes back.
  if (!r || !g || !b) return PageError{kReadAudioColourError};
  out = QColor(colourComponentFromText(r->text()), colourComponentFromText(g->text()),
               colourComponentFromText(b->text()));
  return std::nullopt;
}

std::optional<QColor> LightingPageView::buttonColour(const QString& name) const {
  ui::Control* button = find(name);
  if (!button) return std::nullopt;
  // A preset's colour is the button's background colour.
  return button->bkColor();
}

std::optional<QColor> LightingPageView::paletteColour(const QString& name) const {
  auto* palette = findAs<ui::ColorPalette>(name);
  if (!palette) return std::nullopt;
  return palette->color();
}

bool LightingPageView::isOptionSelected(const QString& name) const {
  auto* option = findAs<ui::Option>(name);
  // False when the control is missing or is no Option.
  return option && option->isSelected();
}

}  // namespace zarvix::pages
