#pragma once

// The lighting page's controls inside a device view: shows a lighting record and the
// music settings, enables and shows the control groups the mode offers, and reads the
// music controls back. Every device kind uses it; the groups follow the kind's type code.
// A control the skin lacks is skipped, except the music controls: their absence is an
// error the caller reports (the page stays usable).

#include "profile/profile_records.h"
#include "ui/control.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace zarvix::pages {

inline constexpr char kShowAudioError[] = " SetAudioLightInfo control is NULL";
inline constexpr char kReadAudioError[] = "GetAudioLightInfo control is NULL";
inline constexpr char kReadAudioColourError[] = "GetLightAudioColor control is NULL";
inline constexpr int kMusicStyleWithoutColours = 3;

// A result that failed with one of the texts above.
struct PageError {
  std::string text;
};

// What the music controls say: the style and which colour is being edited.
struct MusicControls {
  int style = 0;
  bool foregroundEdited = false;
  bool foregroundWheel = false;
};

class LightingPageView {
 public:
  // `root`: the device view holding the page; `typeCode`: the device's type code.
  LightingPageView(ui::Control* root, int typeCode);

  void setRoot(ui::Control* root) { root_ = root; }
  ui::Control* root() const { return root_; }
  int typeCode() const { return typeCode_; }

  // The main window allows "deng_same_mode" while two or more devices are shown.
  void setSameModeAllowed(bool allowed) { sameModeAllowed_ = allowed; }
  bool sameModeAllowed() const { return sameModeAllowed_; }

  // Fills "light_combo_modeSelect" (hidden entries stay, hidden) and
  // "light_combo_custommodeSelect"; group names are language keys.
  struct ModeItem {
    std::string name;
    bool visible = true;
    bool languageKey = true;  // false: the user's own text (a user light effect)
  };
  void setModeItems(const std::vector<ModeItem>& modes, const std::vector<std::string>& groups);

  // Every control of the record, then the groups of its mode.
  void showLightInfo(const profile::LightInfo& info);
  void applyModeControls(int mode);

  // The fixed colour in the edits, the colour sliders and their labels ("R 12"), the
  // palette and "deng_colordp_btn".
  void showColour(const QColor& colour);
  // A colour edit's text after the value was normalised.
  void showColourComponent(const QString& editName, int value);

  std::optional<PageError> showMusic(const profile::AudioLightInfo& audio);
  // The style list and the colour-type checks.
  std::optional<PageError> readMusicControls(MusicControls& out) const;
  // The colour in "deng_audioedit_R/G/B" (texts that are no number read as 0).
  std::optional<PageError> readMusicColour(QColor& out) const;

  // Colours of the preset buttons and the palettes.
  std::optional<QColor> buttonColour(const QString& name) const;
  std::optional<QColor> paletteColour(const QString& name) const;
  bool isOptionSelected(const QString& name) const;

  ui::Control* find(const QString& name) const;
  template <typename T>
  T* findAs(const QString& name) const {
    return qobject_cast<T*>(find(name));
  }

 private:
  void setEnabled(const char* name, bool enabled);
  void setShown(const char* name, bool shown);

  QPointer<ui::Control> root_;
  int typeCode_ = 0;
  bool sameModeAllowed_ = false;
};

// The number a colour edit holds: 0..255, text that is no number is 0.
int colourComponentFromText(const QString& text);

}  // namespace zarvix::pages
