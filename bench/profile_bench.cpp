// What a profile switch costs the UI thread on a keyboard: load the document, run every
// reader (the light effect file included), change the lighting and save.

#include "profile/json_file_store.h"
#include "profile/keyboard_profile_data.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using namespace zarvix::profile;
namespace fs = std::filesystem;

// The sizes the fixture writes; loadAndReadAll checks that the list readers return exactly these
// counts.
constexpr int kKeys = 126;
constexpr int kKeyLights = 170;

// One colour object with the four channel fields, used for the custom colour groups.
Json::Value colour(int r, int g, int b, int a) {
  Json::Value c;
  c["Red"] = r;
  c["Green"] = g;
  c["Blue"] = b;
  c["Alpha"] = a;
  return c;
}

// Every section filled: all keys, a per-key effect on every key light and `groups` custom
// colour groups of 170 colours (each group the user has opened once is stored whole).
Json::Value fullKeyboardProfile(int groups) {
  Json::Value section;
  Json::Value& light = section["LightInfo"];
  // Every light field starts at 1; SelectItem alone is then set to 0.
  for (const char* key : {"SelectItem", "Light", "Speed", "Fx", "MultiColor", "Red", "Green", "Blue", "ZZCCLedMode",
                          "CustomGroup", "OldLedmode"})
    light[key] = 1;
  light["SelectItem"] = 0;  // the first user light effect
  Json::Value& audio = section["AudioLightInfo"];
  for (const char* key : {"AudioMode", "BkColorR", "BkColorG", "BkColorB", "FgColorR", "FgColorG", "FgColorB",
                          "7ColorFlags", "ColorTypeFlags"})
    audio[key] = 1;
  // Fields cycle with the index modulo 4, so entry 5 has every field 1 and entry 7 every field 3.
  for (int i = 0; i < kKeyLights; ++i) {
    Json::Value effect;
    for (const char* key : {"LEDREGMode", "LEDBrightness", "LEDSpeed", "LEDDirection", "LEDMultiColor", "red", "green",
                            "blue"})
      effect[key] = i % 4;
    section["LightList"].append(effect);
  }
  // Assignments run from 0x200004 for key 0 up to 0x200081 for key 125.
  for (int i = 0; i < kKeys; ++i) {
    Json::Value key;
    key["Assignment"] = 0x200004 + i;
    key["DefaultAssignment"] = 0x200004 + i;
    section["KeyList"].append(key);
  }
  for (const char* key : {"Repeat", "RepeatDelay", "Key6Flag", "PollingRate", "WFlag", "WinFlag"})
    section["SystemStages"][key] = 1;
  // The stored index is the last group, for example 7 with eight groups; loadAndReadAll reads it
  // back and fetches that group's colours.
  section["CustomLightMode"]["CustomLightModeGroupIndex"] = groups - 1;
  // Group g holds colours (j, g, 255-j, 255) for j up to 169; eight groups make 1360 colour
  // objects, which is what makes Arg 8 heavier.
  for (int g = 0; g < groups; ++g)
    for (int j = 0; j < kKeyLights; ++j)
      section["CustomLightMode"]["LightColorInfo"][g].append(colour(j, g, 255 - j, 255));

  Json::Value document;
  document["profilename"] = "profile1";
  document["profileUUID"] = "2026_01_01_00_00_00_000";
  document["Device"].append(section);
  return document;
}

// Writes the profile, the light config and effect.light into a temporary folder named after the
// process id and deletes it on destruction.
class ProfileFolder {
 public:
  explicit ProfileFolder(int groups)
      : path_(fs::temp_directory_path() / ("zarvix-profile-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
    const JsonFileStore files;
    files.Store(profile(), fullKeyboardProfile(groups));
    Json::Value config;
    // The first entry's Guid is "effect", the stem of the effect.light file written below.
    config["LightInfo"][0][0]["Guid"] = "effect";
    config["LightInfo"][0][0]["LightName"] = "mine";
    files.Store(lightConfig(), config);
    Json::Value effect;
    // Twenty steps, the count loadAndReadAll expects from ReadLightEffect.
    for (int i = 0; i < 20; ++i) {
      Json::Value step;
      for (const char* key : {"LEDREGMode", "LEDBrightness", "LEDSpeed", "LEDDirection", "LEDMultiColor", "red",
                              "green", "blue", "Time", "Cyle"})
        step[key] = i;
      effect["LEDEffectList"].append(step);
    }
    files.Store((path_ / "effect.light").string(), effect);
  }
  ~ProfileFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  std::string profile() const { return (path_ / "profile.Json").string(); }
  std::string lightConfig() const { return (path_ / "torvi_light.config").string(); }

 private:
  fs::path path_;
};

// Returns false when a reader came back short (a broken fixture, not a slow one).
bool loadAndReadAll(CKeyboardProfiledata& data, const ProfileFolder& folder) {
  // Both paths are set before the section is loaded; the light config is loaded only after the
  // section readers, from the path read back through GetLightConfigPath.
  data.SetProfilePath(folder.profile());
  data.SetLightConfigPath(folder.lightConfig());
  data.LoadSection(folder.profile());
  benchmark::DoNotOptimize(data.ReadLightInfo());
  benchmark::DoNotOptimize(data.ReadAudioLightInfo());
  const bool lightList = data.ReadLightList().size() == kKeyLights;
  const bool keys = data.ReadKeyList().size() == kKeys;
  benchmark::DoNotOptimize(data.ReadKeyboardSystemStages());
  // The group returned here picks which stored colour group is read next.
  const int group = data.ReadCustomLightGroup();
  const bool colours = data.ReadCustomLightColors(group, kKeyLights).size() == kKeyLights;
  data.LoadLightConfig(data.GetLightConfigPath());
  const bool effect = data.ReadLightEffect().size() == 20;
  return lightList && keys && colours && effect;
}

void BM_ProfileKeyboardLoadReadSave(benchmark::State& state) {
  ProfileFolder folder(static_cast<int>(state.range(0)));
  CKeyboardProfiledata data;
  int brightness = 0;
  for (auto _ : state) {
    if (!loadAndReadAll(data, folder)) {
      state.SkipWithError("profile fixture incomplete");
      break;
    }
    // Brightness cycles 0 to 4 through modulo 5, so consecutive saves write different values.
    LightInfo info = data.GetLightInfo();
    info.light = static_cast<uint8_t>(brightness++ % 5);
    data.WriteLightInfo(info);
    if (!data.Save()) {
      state.SkipWithError("save failed");
      break;
    }
  }
}
// The argument is the number of custom colour groups in the fixture.
BENCHMARK(BM_ProfileKeyboardLoadReadSave)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// The same without the save: the share of parsing and the readers.
void BM_ProfileKeyboardLoadRead(benchmark::State& state) {
  // Nothing is written here, so every iteration parses the file exactly as the fixture built it.
  ProfileFolder folder(static_cast<int>(state.range(0)));
  CKeyboardProfiledata data;
  for (auto _ : state) {
    if (!loadAndReadAll(data, folder)) {
      state.SkipWithError("profile fixture incomplete");
      break;
    }
  }
}
BENCHMARK(BM_ProfileKeyboardLoadRead)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
