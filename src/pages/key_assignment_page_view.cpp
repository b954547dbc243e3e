// What the key assignment page shows: the page state in its controls and back, the
// selected key's own name and function, and the labels of the keys on the picture.

#include "pages/key_assignment_page.h"

#include "keyboard/key_assignment_codec.h"
#include "keyboard/key_assignment_names.h"
#include "keyboard/zarvix_keyboard_device.h"
#include "macro/macro_store.h"
#include "pages/key_assignment_page_controls.h"
#include "profile/keyboard_profile_data.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/label.h"
#include "ui/list.h"
#include "ui/resource_manager.h"

namespace zarvix::pages {

using namespace key_page;
using keyboard::AssignmentNaming;
using keyboard::FunctionKind;

namespace {

QString languageText(const std::string& key) {
  return key.empty() ? QString() : ui::ResourceManager::instance().text(QString::fromStdString(key));
}

QString languageText(const char* key) { return ui::ResourceManager::instance().text(QString::fromLatin1(key)); }

// The function list item that carries `kind` as its user data; -1 when there is none.
int functionItemOf(const ui::Combo* combo, FunctionKind kind) {
  // Matches on user data, not on position, because removed items shift the later ones. For
  // example, if the items carry 0, 1 and 2 and the item with 1 is removed, kind 2 is found at
  // index 1.
  if (!combo) return -1;
  for (int i = 0; i < combo->count(); ++i) {
    bool ok = false;
    const int data = combo->itemAt(i)->userData().toInt(&ok);
    if (ok && data == static_cast<int>(kind)) return i;
  }
  return -1;
}

// Only these kinds have a list of their own. Any other kind gives null, so a ListItem name falls
// back to the function combo's text for the kind.
const char* listOfKind(FunctionKind kind) {
  switch (kind) {
    case FunctionKind::MouseButton: return kMouseKeyCombo;
    case FunctionKind::Dpi: return kDpiCombo;
    case FunctionKind::Multimedia: return kMediaCombo;
    case FunctionKind::System: return kSystemCombo;
    case FunctionKind::GunKey: return kGunKeyCombo;
    case FunctionKind::Combination: return kCombinationCombo;
    default: return nullptr;
  }
}

// When the combo rejects the index, the selection is cleared with -1. This keeps the previous
// key's item from staying selected.
void selectItem(ui::Combo* combo, int index) {
  if (!combo) return;
  if (!combo->selectItem(index)) combo->selectItem(-1);
}

// A combo that the skin lacks keeps the state's current value instead of resetting it.
int selectedItem(const ui::Combo* combo, int fallback) { return combo ? combo->currentIndex() : fallback; }

}  // namespace

// Runs on the shared skin, so the kinds are removed from the live combo and every later index
// lookup sees the shortened list.
void CKeySetControlUI::hideKeyboardOnlyKinds() {
  // A keyboard offers neither DPI functions nor gun keys.
  auto* combo = find<ui::Combo>(kFunctionCombo);
  if (!combo) return;
  for (FunctionKind kind : {FunctionKind::Dpi, FunctionKind::GunKey}) {
    // Searches again after each removal, because indices shift and the same kind may appear on
    // more than one item.
    for (int item = functionItemOf(combo, kind); item >= 0; item = functionItemOf(combo, kind)) combo->removeAt(item);
  }
}

// Rebuilds the list from the macro folder. The old selection is restored by index, not by name, so
// a changed macro list may leave a different macro selected. With no folder the list stays empty.
void CKeySetControlUI::fillMacroList() {
  auto* combo = find<ui::Combo>(kMacroCombo);
  if (!combo) return;
  const int selected = combo->currentIndex();
  combo->removeAll();
  const QString folder = macroFolder();
  if (!folder.isEmpty()) {
    macro::MacroStore store(folder.toStdString());
    store.LoadMacroList();
    for (const std::string& name : store.GetMacroNames()) {
      const int item = combo->addItem(QString::fromStdString(name));
      if (auto* element = combo->itemAt(item)) element->setSkinHeight(kMacroItemHeight);
    }
  }
  // When no key is selected, nothing stays selected.
  selectItem(combo, hasKey() ? selected : -1);
}

void CKeySetControlUI::showEntry(const profile::KeyListEntry& entry) {
  // state_ is replaced as a whole from the entry, then pushed into the controls.
  state_ = keyboard::ShowAssignment(entry, macroCount(), true);
  showState();
}

void CKeySetControlUI::showState() {
  auto* functions = find<ui::Combo>(kFunctionCombo);
  // A kind with no item in the function combo (a removed Dpi or GunKey, for example) gives -1 and
  // hides the assignment area.
  const int functionItem = state_.kind ? functionItemOf(functions, *state_.kind) : -1;
  const bool shown = hasKey() && functionItem >= 0;
  if (auto* layout = find<ui::Control>(kKeySetLayoutName)) layout->setVisible(shown);
  // The hint follows hasKey() alone, so a selected key whose kind is not offered shows neither the
  // area nor the hint.
  if (auto* hint = find<ui::Control>(kNoKeyHint)) hint->setVisible(!hasKey());
  // Called before the early return, so the key labels update even when the area stays hidden.
  showSelectedKeyInfo();
  if (!shown) return;

  selectItem(functions, functionItem);
  if (auto* pages = find<ui::TabLayout>(kFunctionSwitch)) pages->selectItem(static_cast<int>(*state_.kind));

  const auto setField = [this](const char* name, const std::string& text) {
    if (auto* edit = find<ui::Edit>(name)) edit->setText(QString::fromStdString(text));
  };
  selectItem(find<ui::Combo>(kMouseKeyCombo), state_.mouseButton);
  selectItem(find<ui::Combo>(kMoveCombo), state_.moveDirection);
  setField(kMoveAmount, state_.moveAmount);
  setField(kMoveFirst, state_.moveFirst);
  setField(kMoveSecond, state_.moveSecond);
  selectItem(find<ui::Combo>(kWheelCombo), state_.wheelDirection);
  setField(kWheelAmount, state_.wheelAmount);
  setField(kWheelFirst, state_.wheelFirst);
  setField(kWheelSecond, state_.wheelSecond);
  selectItem(find<ui::Combo>(kDpiCombo), state_.dpiFunction);
  setField(kFireInterval, state_.fireInterval);
  setField(kFireCount, state_.fireCount);
  // An empty keyName yields an empty field rather than a language lookup.
  if (auto* edit = find<ui::Edit>(kKeyCaptureFieldName)) edit->setText(languageText(state_.keyName));
  // Exactly the option whose number equals modifierOption is selected. kNoItem or any out-of-range
  // value leaves all of them unselected.
  for (int m = 0; m < kModifierOptions; ++m) {
    if (auto* option = find<ui::Option>((std::string(kModifierOption) + std::to_string(m)).c_str()))
      option->setSelected(m == state_.modifierOption);
  }
  selectItem(find<ui::Combo>(kMediaCombo), state_.multimedia);
  selectItem(find<ui::Combo>(kSystemCombo), state_.system);
  selectItem(find<ui::Combo>(kMacroCombo), state_.macro);
  selectItem(find<ui::Combo>(kMacroModeCombo), state_.macroMode);
  setField(kMacroRepeatEdit, state_.macroRepeat);
  if (auto* layout = find<ui::Control>(kMacroRepeatLayout)) layout->setVisible(state_.macroRepeatShown);
  selectItem(find<ui::Combo>(kGunKeyCombo), state_.gunKey);
  selectItem(find<ui::Combo>(kCombinationCombo), state_.combination);
}

void CKeySetControlUI::readControls() {
  // The kind changes only for valid user data within [0, kFunctionKindCount). Otherwise the
  // previous kind is kept.
  if (const auto* functions = find<ui::Combo>(kFunctionCombo); functions && functions->currentIndex() >= 0) {
    bool ok = false;
    const int kind = functions->itemAt(functions->currentIndex())->userData().toInt(&ok);
    if (ok && kind >= 0 && kind < keyboard::kFunctionKindCount) state_.kind = static_cast<FunctionKind>(kind);
  }
  const auto field = [this](const char* name, std::string& out) {
    if (const auto* edit = find<ui::Edit>(name)) out = edit->text().toStdString();
  };
  state_.mouseButton = selectedItem(find<ui::Combo>(kMouseKeyCombo), state_.mouseButton);
  state_.moveDirection = selectedItem(find<ui::Combo>(kMoveCombo), state_.moveDirection);
  field(kMoveAmount, state_.moveAmount);
  field(kMoveFirst, state_.moveFirst);
  field(kMoveSecond, state_.moveSecond);
  state_.wheelDirection = selectedItem(find<ui::Combo>(kWheelCombo), state_.wheelDirection);
  field(kWheelAmount, state_.wheelAmount);
  field(kWheelFirst, state_.wheelFirst);
  field(kWheelSecond, state_.wheelSecond);
  state_.dpiFunction = selectedItem(find<ui::Combo>(kDpiCombo), state_.dpiFunction);
  field(kFireInterval, state_.fireInterval);
  field(kFireCount, state_.fireCount);
  // The first selected option wins. Unlike the combos, no selected option, or no options in the
  // skin, resets modifierOption to kNoItem rather than keeping its old value.
  int modifier = keyboard::kNoItem;
  for (int m = 0; m < kModifierOptions && modifier == keyboard::kNoItem; ++m) {
    const auto* option = find<ui::Option>((std::string(kModifierOption) + std::to_string(m)).c_str());
    if (option && option->isSelected()) modifier = m;
  }
  state_.modifierOption = modifier;
  state_.multimedia = selectedItem(find<ui::Combo>(kMediaCombo), state_.multimedia);
  state_.system = selectedItem(find<ui::Combo>(kSystemCombo), state_.system);
  state_.macro = selectedItem(find<ui::Combo>(kMacroCombo), state_.macro);
  state_.macroMode = selectedItem(find<ui::Combo>(kMacroModeCombo), state_.macroMode);
  field(kMacroRepeatEdit, state_.macroRepeat);
  state_.gunKey = selectedItem(find<ui::Combo>(kGunKeyCombo), state_.gunKey);
  state_.combination = selectedItem(find<ui::Combo>(kCombinationCombo), state_.combination);
}

// Uses defaultCode, so this is the key's own name whatever it is assigned to. A position outside
// the key list gives an empty string.
QString CKeySetControlUI::ownNameText(int position) {
  const std::vector<profile::KeyListEntry> keys = keyList();
  if (position < 0 || std::size_t(position) >= keys.size()) return {};
  return languageText(keyboard::ownNameKey(keys[std::size_t(position)].defaultCode));
}

// With an empty folder, LoadMacroList() is not called.
macro::MacroStore CKeySetControlUI::loadMacros() const {
  const QString folder = macroFolder();
  macro::MacroStore store(folder.toStdString());
  if (!folder.isEmpty()) store.LoadMacroList();
  return store;
}

// Loads the macro list on every call. refreshKeyButtons() loads it once and calls
// assignmentTextOf() for each key instead.
QString CKeySetControlUI::assignmentText(int position) {
  const std::vector<profile::KeyListEntry> keys = keyList();
  if (position < 0 || std::size_t(position) >= keys.size()) return {};
  return assignmentTextOf(keys[std::size_t(position)], loadMacros());
}

QString CKeySetControlUI::assignmentTextOf(const profile::KeyListEntry& entry, const macro::MacroStore& macros) const {
  const keyboard::AssignmentName name = keyboard::nameAssignment(entry, macros.Count());
  switch (name.naming) {
    case AssignmentNaming::OwnName: return languageText(keyboard::ownNameKey(entry.defaultCode));
    case AssignmentNaming::Keys: {
      QStringList parts;
      for (const std::string& key : name.languageKeys) parts << languageText(key);
      return parts.join(QLatin1Char('+'));
    }
    case AssignmentNaming::ListItem: {
      // The row's text comes from the kind's own list. When the row is negative, the kind has no
      // list, or the item is missing, the text falls back to the function combo's item for the
      // kind, and to an empty string if the kind is not offered.
      const char* list = name.row >= 0 ? listOfKind(name.kind) : nullptr;
      const auto* combo = list ? find<ui::Combo>(list) : nullptr;
      if (combo && combo->itemAt(name.row)) return combo->itemAt(name.row)->text();
      const auto* functions = find<ui::Combo>(kFunctionCombo);
      const int item = functionItemOf(functions, name.kind);
      return item >= 0 ? functions->itemAt(item)->text() : QString();
    }
    // A macro number outside the loaded list falls through to the "no function" text, as Unnamed
    // does.
    case AssignmentNaming::Macro:
      if (name.macro >= 0 && name.macro < macros.Count())
        return QString::fromStdString(macros.Entries()[std::size_t(name.macro)].name);
      break;
    case AssignmentNaming::Unnamed: break;
  }
  return languageText("keyset_no_function_text");
}

// Both labels are cleared while no key is selected.
void CKeySetControlUI::showSelectedKeyInfo() {
  const bool key = hasKey();
  if (auto* label = find<ui::Control>(kSelectedKeyLabel)) label->setText(key ? ownNameText(currentKey_) : QString());
  if (auto* label = find<ui::Control>(kCurrentFunctionLabel)) {
    label->setText(key ? languageText("keyset_current_function_text").arg(assignmentText(currentKey_)) : QString());
  }
}

void CKeySetControlUI::refreshKeyButtons() {
  if (!device_) return;
  const std::vector<profile::KeyListEntry> keys = keyList();
  const macro::MacroStore macros = loadMacros();
  // Fetched once for all keys. It joins each tooltip as "own Key_Set now".
  const QString setText = languageText("Key_Set");
  for (std::size_t position = 0; position < keys.size(); ++position) {
    auto* button = device_->keyButton(int(position));
    if (!button) continue;
    const QString own = languageText(keyboard::ownNameKey(keys[position].defaultCode));
    const QString now = assignmentTextOf(keys[position], macros);
    // The button always shows the key's own name. What the key does now appears only in the
    // tooltip and through the overlay.
    button->setText(own);
    button->setToolTipText(own + QLatin1Char(' ') + setText + QLatin1Char(' ') + now);
    // The overlay marks changed keys. For example, own "A" and now "Ctrl+A" show the overlay,
    // while a key still named by its own name hides it.
    button->setOverlayHidden(now == own);
  }
  showSelectedKeyInfo();
}

}  // namespace zarvix::pages
