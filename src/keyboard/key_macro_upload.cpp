/*
 * Prepares what a key table upload sends to the device: the macros that keys use, renumbered into
 * a compact list, along with the packed key assignments and each listed macro's events.
 * prepareDeviceUpload drives the process. It refuses when a slotted key plays a macro while the
 * macro list is unusable. Otherwise CollectMacroList gathers the distinct macro indexes in key
 * order, and RenumberForDevice rewrites each macro key's data1 to its position in that list.
 * keySlots runs parallel to the keys, and only keys with a slot take part in the macro handling.
 */
#include "keyboard/key_macro_upload.h"

#include "macro/macro_references.h"

#include <algorithm>

namespace zarvix::keyboard {

namespace {

bool hasSlot(std::span<const uint8_t> keySlots, std::size_t position) {
  // A position past the end of keySlots counts as having no slot.
  return position < keySlots.size() && keySlots[position] != kNoSlot;
}

// Returns the macro's position in the list, appending the macro when it is absent, so existing
// positions never shift.
int placeOf(std::vector<int>& list, int macro) {
  auto found = std::find(list.begin(), list.end(), macro);
  if (found == list.end()) {
    list.push_back(macro);
    return static_cast<int>(list.size()) - 1;
  }
  return static_cast<int>(found - list.begin());
}

}  // namespace

// Lists each in-range macro once, in the order keys first use it. Example: slotted keys playing
// macros 5, 2 and 5 give [5, 2]. Indexes at or past macroCount are left out.
std::vector<int> CollectMacroList(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                                  int macroCount) {
  std::vector<int> list;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const core::KeyCode& code = keys[i].current;
    if (!hasSlot(keySlots, i) || !macro::isMacroAssignment(code) || code.data1 >= macroCount) continue;
    if (std::find(list.begin(), list.end(), code.data1) == list.end()) list.push_back(code.data1);
  }
  return list;
}

// Run after CollectMacroList with the same slots and count, placeOf finds every macro already
// present. With [5, 2], a key playing 5 gets data1 0 and one playing 2 gets 1. A key naming a
// macro past macroCount returns to its default code.
void RenumberForDevice(std::vector<KeyListEntry>& keys, std::vector<int>& macroList,
                       std::span<const uint8_t> keySlots, int macroCount) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    core::KeyCode& code = keys[i].current;
    if (!hasSlot(keySlots, i) || !macro::isMacroAssignment(code)) continue;
    if (code.data1 < macroCount)
      code.data1 = static_cast<uint8_t>(placeOf(macroList, code.data1));
    else
      code = keys[i].defaultCode;
  }
}

// Unlike the functions above, this ignores slots: it resets any key that names a missing macro and
// reports whether any key changed.
bool RevertMissingMacros(std::vector<KeyListEntry>& keys, int macroCount) {
  bool changed = false;
  for (KeyListEntry& key : keys) {
    if (macro::isMacroAssignment(key.current) && key.current.data1 >= macroCount) {
      key.current = key.defaultCode;
      changed = true;
    }
  }
  return changed;
}

bool macroKeysHeldBack(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                       const macro::MacroStore& macros) {
  // While the list is usable, nothing is ever held back.
  if (macros.ListUsable()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (hasSlot(keySlots, i) && macro::isMacroAssignment(keys[i].current)) return true;
  return false;
}

KeyUpload prepareKeyUpload(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots, int macroCount) {
  KeyUpload upload;
  upload.macroList = CollectMacroList(keys, keySlots, macroCount);
  // Renumbering works on this copy, so the caller's keys keep their indexes into the full macro
  // list.
  upload.keys.assign(keys.begin(), keys.end());
  RenumberForDevice(upload.keys, upload.macroList, keySlots, macroCount);
  return upload;
}

std::vector<uint32_t> packedAssignments(std::span<const KeyListEntry> keys) {
  std::vector<uint32_t> packed;
  packed.reserve(keys.size());
  // Packs one value per key, in key order.
  for (const KeyListEntry& key : keys) packed.push_back(static_cast<uint32_t>(profile::assignmentValue(key.current)));
  return packed;
}

std::vector<protocol::MacroEvents> macroEventsForUpload(const macro::MacroStore& store, std::span<const int> macroList) {
  std::vector<protocol::MacroEvents> macros;
  macros.reserve(macroList.size());
  for (int index : macroList) {
    protocol::MacroEvents events;
    for (const macro::MacroEvent& event : store.LoadMacroEvents(index).events) {
      const macro::MacroEventRecord record = macro::MacroEventToRecord(event);
      // Splits the record's code byte into its low 7 bits and its top bit as a flag. Example: 0x89
      // gives code 0x09 with the flag set.
      events.push_back({record.delay(), static_cast<uint8_t>(record.code() & 0x7F), (record.code() & 0x80) != 0,
                        record.button()});
    }
    macros.push_back(std::move(events));
  }
  return macros;
}

DeviceKeyUpload prepareDeviceUpload(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                                    const macro::MacroStore& macros) {
  DeviceKeyUpload device;
  device.listState = macros.State();
  device.listPath = macros.ListPath();
  // Without the list neither the macro memory can be written nor the keys renumbered into
  // it. A key table alone would have to give macro keys their defaults (the keyboard would
  // lose them) or name places in a memory whose content is unknown; keeping the keyboard's
  // table and memory as they are keeps them matching each other until the list is back.
  if (macroKeysHeldBack(keys, keySlots, macros)) {
    device.refused = true;
    return device;
  }
  // An unusable list here means no key plays a macro, so its count does not matter.
  const KeyUpload upload = prepareKeyUpload(keys, keySlots, macros.Count());
  device.macroList = upload.macroList;
  device.macros = macroEventsForUpload(macros, upload.macroList);
  device.assignments = packedAssignments(upload.keys);
  return device;
}

DeviceKeyUpload prepareDeviceUpload(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                                    const std::string& macroFolder) {
  macro::MacroStore store(macroFolder);
  // The list is loaded before the call, because prepareDeviceUpload reads its state, path and
  // count from the store.
  store.LoadMacroList();
  return prepareDeviceUpload(keys, keySlots, store);
}

}  // namespace zarvix::keyboard
