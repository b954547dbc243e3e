#pragma once

// The keyboard's lighting page: turns the page's events into lighting changes (stored in
// the profile, saved, applied to the effects engine, then sent to the keyboard off the UI
// thread, newest value first), runs the engine as the keyboard's picture renderer so the
// on-screen keys show the effect, and shows the keyboard's lighting after every change
// and every refresh of the device.
//
// One page lives on each keyboard device object (a child QObject); lightingPageOf()
// finds or creates it.

#include "keyboard/light_engine.h"
#include "keyboard/light_mode_list.h"
#include "keyboard/light_model.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "pages/lighting_page_view.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zarvix::pages {

// The effect all devices share when the user picks "deng_same_mode".
enum class SyncEffect { Breathing = 0, Static = 1, Flashing = 2, ColourWheel = 3, Off = 4 };
// The common effect of a device's mode by its type code; none for a mode without one.
std::optional<SyncEffect> syncEffectOfMode(int typeCode, int mode);
// The mode a device of that type code uses for the common effect.
int modeOfSyncEffect(int typeCode, SyncEffect effect);

class LightingPage : public QObject {
  Q_OBJECT
 public:
  // Attaches to the keyboard; the page is the device's child and ends with it.
  explicit LightingPage(keyboard::CZarvixKeyboardDevice* device);
  ~LightingPage() override;

  keyboard::CZarvixKeyboardDevice* device() const { return device_; }
  LightingPageView& view() { return view_; }
  keyboard::KeyboardLightingModel& model() { return *model_; }
  keyboard::LightEngine& engine() { return *engine_; }

  // Has the device collect the mode names again ("default_light.json" of the program data
  // folder, the user effects of the light configuration) and shows them.
  void reloadModeList();
  // Takes the profile's (or the keyboard's) lighting into the engine and the page.
  void refresh();

  // --- page events ---------------------------------------------------------------------
  void selectMode(int mode);
  void setBrightness(int level);
  void setSpeed(int level);
  void selectSubMode(int item);
  void selectCustomGroup(int group);
  // "deng_edit_R"/"G"/"B": the text of the edit, read as a decimal number.
  void colourEdited(const QString& editName);
  // "R_light_slider"/"G_light_slider"/"B_light_slider".
  void colourSliderMoved(const QString& sliderName, int value);
  void paletteColourChanged();
  void presetColourClicked(const QString& buttonName);
  void colourWheelChanged();
  // "deng_FXL_check" / "deng_FXR_check": only the option that became selected counts.
  void directionChanged(const QString& optionName);
  void resetCustomColours(bool on);
  // "key_" n while the lighting view is shown: in mode 20 the key takes the fixed
  // colour, stored and sent only while a custom group entry is selected. False when the
  // key click is not the lighting page's.
  bool keyClicked(int key);
  // Game events and synchronised lighting show a mode set from outside.
  void showMode(int mode);
  // The main window allows "deng_same_mode" while two or more devices are listed.
  void setSameModeAllowed(bool allowed);

  // --- music settings (mode 29) -----------------------------------------------------------
  void selectMusicStyle(int style);
  void musicColourTypeChanged();
  void musicWheelChanged();
  void musicColourEdited();
  void musicPaletteChanged();
  void musicPresetClicked(const QString& buttonName);

  // The text of the last page error (a skin without a music control), empty when none.
  const std::string& lastError() const { return lastError_; }

 signals:
  void lightingShown();

 private:
  void apply();
  // The mode list of the device, when it differs from the one shown.
  void showModeList();
  std::optional<int> selectedCustomGroup() const;
  void applyMusic(const profile::AudioLightInfo& audio);
  void showMusic();
  void report(const std::optional<PageError>& error);
  int typeCode() const;

  QPointer<keyboard::CZarvixKeyboardDevice> device_;
  LightingPageView view_;
  std::unique_ptr<keyboard::KeyboardLightingModel> model_;
  std::shared_ptr<keyboard::LightEngine> engine_;
  std::optional<keyboard::LightModeList> shownModes_;
  std::string lastError_;
};

// The lighting page of a keyboard device object (created on first use); null for other
// device kinds and for null.
LightingPage* lightingPageOf(device::CZarvixUSBDevice* device);

}  // namespace zarvix::pages
