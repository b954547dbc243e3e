// Feeds the input as a profile document, as a light configuration and as a light effect
// file to the profile data classes, and as default_light.json to its reader; runs every
// reader, and checks that the records stay within their bounds and that each writer's
// output reads back as it was written.

#include "profile/data_folders_default_light.h"
#include "profile/headset_profile_data.h"
#include "profile/json_fields.h"
#include "profile/json_file_store.h"
#include "profile/keyboard_profile_data.h"
#include "profile/mouse_profile_data.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace zarvix::profile;

namespace {

// Aborts the process on a failed check, which the fuzzer reports as a crash along with the input
// that caused it.
void require(bool condition) {
  if (!condition) std::abort();
}

// One scratch folder per process holds the inputs and a light configuration; it lives in a
// function-local static, so it is made on the first input and removed when the process exits.
struct Folder {
  Folder() {
    // The process ID in the name keeps fuzzers running side by side from sharing files.
    path = (std::filesystem::temp_directory_path() / ("zarvix-fuzz-profile-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(path);
    // The configuration selects the effect file that holds the input.
    Json::Value config;
    config["LightInfo"][0][0]["Guid"] = "effect";
    // Written once here; each input rewrites only profile.Json and effect.light, so this
    // configuration stays the same across runs.
    JsonFileStore().Store(path + "/torvi_light.config", config);
  }
  ~Folder() {
    // The error_code form keeps a failed removal from throwing during exit.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Truncating means a shorter input leaves none of the previous input's bytes behind; binary mode
// writes the bytes unchanged.
void writeInput(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Reads each light record, writes it back and requires the same value to read again, then loads
// the input and the folder's configuration as light configurations.
void checkLighting(CBasicProfiledata& profile, const std::string& folder) {
  const LightInfo info = profile.ReadLightInfo();
  // The three unused bytes read as zero whatever the document holds.
  require(info.unused == (std::array<uint8_t, 3>{}));
  profile.WriteLightInfo(info);
  require(profile.ReadLightInfo() == info);
  // After a write, the LightInfo array holds exactly 11 entries, however many the input had.
  require(field(profile.GetSection(), "LightInfo").size() == 11);

  const AudioLightInfo audio = profile.ReadAudioLightInfo();
  require(audio.sevenColorFlags <= 1 && audio.colorTypeFlags <= 1);
  profile.WriteAudioLightInfo(audio);
  require(profile.ReadAudioLightInfo() == audio);

  const std::vector<LightListEntry> list = profile.ReadLightList();
  require(list.size() <= kMaxLightPoints);
  // An entry is either marked present or wholly default.
  for (const LightListEntry& entry : list) require(entry.present == 1 || entry == LightListEntry{});

  // The input as a light configuration: whatever "Guid" it names stays inside the folder.
  profile.LoadLightConfig(folder + "/profile.Json");
  require(profile.ReadLightEffect().size() <= kMaxListEntries);
  // The input as the effect file of user effect 0.
  LightInfo first = info;
  first.selectItem = 0;
  profile.WriteLightInfo(first);
  profile.ReadLightInfo();
  profile.LoadLightConfig(folder + "/torvi_light.config");
  require(profile.ReadLightEffect().size() <= kMaxListEntries);
}

// Entry i has position i and default position i; for example, the third key has 2 in both.
void checkKeyPositions(const std::vector<KeyListEntry>& keys) {
  require(keys.size() <= kMaxListEntries);
  for (std::size_t i = 0; i < keys.size(); ++i) require(keys[i].position == i && keys[i].defaultPosition == i);
}

// Gives the array size at key, or at key's inner field when inner is given; used to bound how far
// a write can grow an array.
Json::ArrayIndex sizeAt(const Json::Value& section, const char* key, const char* inner = nullptr) {
  const Json::Value& value = field(section, key);
  return arraySize(inner != nullptr ? field(value, inner) : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const std::string document = folder.path + "/profile.Json";
  // The same bytes go to two files: profile.Json, loaded as each device's section and as a light
  // configuration, and effect.light, the effect that the folder's configuration names.
  writeInput(document, data, size);
  writeInput(folder.path + "/effect.light", data, size);

  // Whatever parses is written in a form that reads back as the same document.
  const JsonFileStore files;
  const Json::Value parsed = files.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  // A null result is skipped, so the round trip is checked only for documents that hold a value.
  if (!parsed.isNull()) require(files.Parse(styledText(parsed)) == parsed);
  // Run only to catch crashes; the names it returns are not checked.
  readDefaultLightNames(parsed);

  // No default document: a damaged input is left alone, so the loop never writes the folder.
  {
    CKeyboardProfiledata keyboard;
    keyboard.LoadSection(document);
    // Counted before any write, so the colour write's growth can be bounded afterwards.
    const Json::ArrayIndex groupsBefore = sizeAt(keyboard.GetSection(), "CustomLightMode", "LightColorInfo");
    checkLighting(keyboard, folder.path);
    std::vector<KeyListEntry> keys = keyboard.ReadKeyList();
    checkKeyPositions(keys);
    // Setting each key to its default gives the read-back check known values to compare.
    for (KeyListEntry& key : keys) key.current = key.defaultCode;
    keyboard.WriteKeyList(keys);
    const std::vector<KeyListEntry> back = keyboard.ReadKeyList();
    require(back.size() == keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) require(back[i].current == keys[i].defaultCode);

    const KeyboardSystemStages stages = keyboard.ReadKeyboardSystemStages();
    require(stages.pollingRate < kKeyboardOptionCount && stages.repeatDelay < kKeyboardOptionCount);
    require(stages.key6Flag <= 1 && stages.wFlag <= 1 && stages.winFlag <= 1);
    keyboard.WriteKeyboardSystemStages(stages);
    require(keyboard.ReadKeyboardSystemStages() == stages);

    // The group read always lies in 0..kMaxCustomGroups-1, and a read of 170 colours gives 170
    // whatever the section holds.
    const int32_t group = keyboard.ReadCustomLightGroup();
    require(group >= 0 && group < kMaxCustomGroups);
    const std::vector<CustomLightColor> colors = keyboard.ReadCustomLightColors(group, 170);
    require(colors.size() == 170);
    keyboard.WriteCustomLightColors(colors, group);
    require(keyboard.ReadCustomLightColors(group, 170) == colors);
    const Json::ArrayIndex groupsAfter = sizeAt(keyboard.GetSection(), "CustomLightMode", "LightColorInfo");
    // A write may add groups, but never past the larger of the input's count and kMaxCustomGroups.
    require(groupsAfter <= std::max<Json::ArrayIndex>(groupsBefore, kMaxCustomGroups));
  }
  {
    CMouseProfiledata mouse;
    mouse.LoadSection(document);
    checkKeyPositions(mouse.ReadKeyList());
    const std::vector<DpiStageEntry> stages = mouse.ReadDpiStages();
    require(stages.size() <= kMaxDpiStages);
    // Checked against kMaxDpiStages, not against the number of stages read.
    require(mouse.GetActiveDpiStage() >= 0 && mouse.GetActiveDpiStage() < static_cast<int32_t>(kMaxDpiStages));
    for (const DpiStageEntry& stage : stages) require(stage.active <= 1);
    mouse.WriteDpiStages(stages);
    mouse.WriteActiveDpiStage(mouse.GetActiveDpiStage());
    require(mouse.ReadDpiStages() == stages);
    const MouseSystemStages system = mouse.ReadMouseSystemStages();
    mouse.WriteMouseSystemStages(system);
    require(mouse.ReadMouseSystemStages() == system);
    require(mouse.ReadCorrectInfo().size() <= kMaxListEntries);
  }
  {
    CHq7120Profiledata headset;
    headset.LoadSection(document);
    // The row count before the writes, used for the bound on EQHzValueInfo growth at the end.
    const Json::ArrayIndex rowsBefore = sizeAt(headset.GetSection(), "EQHzValueInfo");
    const HeadsetSystemSetStages voice = headset.ReadSystemSetStages();
    require(voice.magicEnable == 0 || voice.magicEnable == 1);
    require(voice.customEqSelectIndex >= 0 && voice.customEqSelectIndex < kMaxCustomEqCurves);
    headset.WriteSystemSetStages(voice);
    require(headset.ReadSystemSetStages() == voice);
    // Fixed EQ types plus the document's own; each gives ten bands, except the custom type, which
    // gives none.
    for (int type : {0, 1, 12, 13, 14, voice.eqType}) {
      const std::vector<int32_t> bands = headset.ReadEqBands(type);
      require(bands.size() == (type == kCustomEqType ? 0u : 10u));
    }
    const std::vector<int32_t> custom = headset.ReadCustomEqBands(voice.customEqSelectIndex);
    require(custom.size() == 10);
    // The curve starts zeroed and takes the ten bands read, so writing it back must read as the
    // same ten.
    EqBands curve{};
    std::copy(custom.begin(), custom.end(), curve.begin());
    headset.WriteCustomEqBands(voice.customEqSelectIndex, curve);
    require(headset.ReadCustomEqBands(voice.customEqSelectIndex) == custom);
    const std::vector<std::string> names = headset.ReadCustomEqNames();
    headset.WriteCustomEqNames(names);
    require(headset.ReadCustomEqNames() == names);
    // Writing a curve may add EQ rows, up to 13, or up to the input's count if that is larger.
    require(sizeAt(headset.GetSection(), "EQHzValueInfo") <= std::max<Json::ArrayIndex>(rowsBefore, 13));
  }
  return 0;
}
