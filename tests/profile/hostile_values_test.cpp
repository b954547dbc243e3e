// Every reader of profile documents and of default_light.json faced with numbers out of
// range and values of the wrong type: no exception, the field's clamped value or its
// default, and a debug line that names the member.

#include "core/debug_log.h"
#include "profile/data_folders_default_light.h"
#include "profile/headset_profile_data.h"
#include "profile/json_fields.h"
#include "profile/keyboard_profile_data.h"
#include "profile/mouse_profile_data.h"
#include "profile_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::writeFile;

// What each kind of field makes of one hostile value.
struct Hostile {
  // The literal that replaces every '$' in a test section.
  const char* json;
  int64_t byte;     // 0..255
  int64_t word;     // 0..65535
  int64_t flag;     // 0..1
  int64_t option;   // 0..kKeyboardOptionCount-1
  int64_t int32;    // the whole int32 range
  int64_t keyCode;  // 0..0xFFFFFF
  // Numbers and true read as true; strings, arrays, objects and null read as false.
  bool boolean;
};

// 1e19 and the largest uint64 saturate at the top of every range, while -1e19 and -5 become 0 in
// unsigned ranges; -5 is kept in int32. 3.7 truncates to 3, true reads as 1, and any non-numeric
// value reads as 0.
const Hostile kHostile[] = {
    {"1e19", 255, 65535, 1, 3, INT32_MAX, 0xFFFFFF, true},
    {"-1e19", 0, 0, 0, 0, INT32_MIN, 0, true},
    {"18446744073709551615", 255, 65535, 1, 3, INT32_MAX, 0xFFFFFF, true},
    {"-5", 0, 0, 0, 0, -5, 0, true},
    {"3.7", 3, 3, 1, 3, 3, 3, true},
    {"true", 1, 1, 1, 1, 1, 1, true},
    {"\"text\"", 0, 0, 0, 0, 0, 0, false},
    {"[]", 0, 0, 0, 0, 0, 0, false},
    {"{}", 0, 0, 0, 0, 0, 0, false},
    {"null", 0, 0, 0, 0, 0, 0, false},
};

// What a text field reads: the text of a string, nothing for any other value.
std::string textOf(const Hostile& h) { return std::string(h.json) == "\"text\"" ? "text" : ""; }

// `pattern` with every '$' replaced by `value`.
std::string with(const std::string& pattern, const std::string& value) {
  std::string out;
  // Every '$' is replaced, inside nested objects and arrays too, so one literal fills every field
  // of a section at once.
  for (char c : pattern) out += c == '$' ? value : std::string(1, c);
  return out;
}

class HostileValuesTest : public ::testing::Test {
 protected:
  // Capture is switched on for each test so logged can search the lines, and off again afterwards
  // so later suites do not keep collecting them.
  void SetUp() override { core::setDebugLogCapture(true); }
  void TearDown() override { core::setDebugLogCapture(false); }

  // A profile whose only section is `section` with the hostile value in place of '$'.
  std::string profile(const std::string& section, const Hostile& h) {
    writeFile(path, R"({"Device":[)" + with(section, h.json) + "]}");
    // Cleared after the file is written, so only lines from the following load and reads are
    // searched.
    core::clearDebugLog();
    return path;
  }

  static bool logged(const std::string& member) {
    const std::vector<std::string> lines = core::debugLogLines();
    // Quotes around the member keep "Light" from matching inside "LightInfo".
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find('"' + member + '"') != std::string::npos; });
  }

  TempFolder folder;
  std::string path = folder.file("p.Json");
};

TEST_F(HostileValuesTest, KeyboardSectionIsClampedFieldByField) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.json);
    CKeyboardProfiledata data;
    // Green, Blue and Alpha are fixed, so only Red shows the clamp.
    data.LoadSection(profile(R"({
        "SystemStages":{"Repeat":$,"RepeatDelay":$,"Key6Flag":$,"PollingRate":$,"WFlag":$,"WinFlag":$},
        "CustomLightMode":{"CustomLightModeGroupIndex":$,"LightColorInfo":[[{"Red":$,"Green":1,"Blue":2,"Alpha":3}]]},
        "LightInfo":{"Light":$,"MultiColor":$},
        "KeyList":[{"Assignment":$,"DefaultAssignment":$}]})",
                             h));
    const KeyboardSystemStages stages = data.ReadKeyboardSystemStages();
    EXPECT_EQ(stages.repeat, h.word);
    EXPECT_EQ(stages.repeatDelay, h.option);
    EXPECT_EQ(stages.key6Flag, h.flag);
    EXPECT_EQ(stages.pollingRate, h.option);
    EXPECT_EQ(stages.wFlag, h.flag);
    EXPECT_EQ(stages.winFlag, h.flag);
    EXPECT_EQ(data.ReadCustomLightGroup(), h.byte) << "a group index is a byte";
    EXPECT_EQ(data.ReadCustomLightColors(0, 1).at(0), (CustomLightColor{static_cast<uint8_t>(h.byte), 1, 2, 3}));
    const LightInfo light = data.ReadLightInfo();
    EXPECT_EQ(light.light, h.byte);
    // The boolean form is read back as 0 or 1.
    EXPECT_EQ(light.multiColor, h.boolean ? 1 : 0);
    const std::vector<KeyListEntry> keys = data.ReadKeyList();
    ASSERT_EQ(keys.size(), 1u);
    // The expected codes come through keyCodeFromAssignment of the clamped 24-bit value, so
    // Assignment and DefaultAssignment are compared as key codes.
    const KeyCode code = keyCodeFromAssignment(h.keyCode);
    EXPECT_EQ(keys[0].current, code);
    EXPECT_EQ(keys[0].defaultCode, code);
  }
}

TEST_F(HostileValuesTest, MouseSectionIsClampedFieldByField) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.json);
    CMouseProfiledata data;
    data.LoadSection(profile(R"({
        "DPIStages":{"StageActive":$,"StageDPIs":[{"StageActive":$,"StageDPIX":$,"StageDPIY":800,"StageColorR":$}]},
        "SystemStages":{"DoubleClickTime":$,"PointerPrecision":$},
        "CorrectInfo":[{"CorrectMinSq":$,"CorrectName":$}]})",
                             h));
    const std::vector<DpiStageEntry> stages = data.ReadDpiStages();
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].active, h.flag);
    EXPECT_EQ(stages[0].dpiX, h.word);
    // A fixed 800 beside the hostile fields shows that each field is clamped on its own.
    EXPECT_EQ(stages[0].dpiY, 800);
    EXPECT_EQ(stages[0].red, h.byte);
    // The outer StageActive is clamped as a byte, while the per-stage one is a flag.
    EXPECT_EQ(data.GetActiveDpiStage(), h.byte) << "the active stage indexes at most 256 stages";
    const MouseSystemStages system = data.ReadMouseSystemStages();
    EXPECT_EQ(system.doubleClickTime, h.word);
    EXPECT_EQ(system.pointerPrecision, h.flag);
    const std::vector<CorrectInfoEntry> correct = data.ReadCorrectInfo();
    ASSERT_EQ(correct.size(), 1u);
    EXPECT_EQ(correct[0].minSq, h.byte);
    // A non-string name reads as empty text.
    EXPECT_EQ(correct[0].name, textOf(h));
  }
}

TEST_F(HostileValuesTest, HeadsetSectionIsClampedFieldByField) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.json);
    CHq7120Profiledata data;
    data.LoadSection(profile(R"({
        "SystemSetStages":{"MagicEnable":$,"EqType":$,"CustomEqSeletIndex":$,"MicInValue":$},
        "EQHzValueInfo":[null,[{"value":$}]],
        "CustomEQNameInfo":[{"Name":$}]})",
                             h));
    const HeadsetSystemSetStages stages = data.ReadSystemSetStages();
    EXPECT_EQ(stages.magicEnable, h.flag);
    // eqType and micInValue keep the whole int32 range, so -5 stays -5.
    EXPECT_EQ(stages.eqType, h.int32);
    EXPECT_EQ(stages.customEqSelectIndex, h.byte) << "at most 256 custom curves";
    EXPECT_EQ(stages.micInValue, h.int32);
    EXPECT_EQ(data.ReadEqBands(1).at(0), h.int32);
    EXPECT_EQ(data.ReadCustomEqNames(), std::vector<std::string>{textOf(h)});
    // Whatever index the clamp produced, even one with no stored curve, reading it gives ten
    // bands.
    EXPECT_EQ(data.ReadCustomEqBands(stages.customEqSelectIndex).size(), 10u);
  }
}

TEST_F(HostileValuesTest, DefaultLightNamesAreClampedEntryByEntry) {
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.json);
    // The second element of DefaultLightName is the hostile literal itself rather than an array,
    // and it reads as an empty effect list.
    const Json::Value document = testing::parse(with(R"({
        "DefaultLightName":[[{"LightName":$,"visible":$,"value":$}], $],
        "AreaLightName":[[{"LightName":$}]]})",
                                                         h.json));
    const DefaultLightNames names = readDefaultLightNames(document);
    ASSERT_EQ(names.effects.size(), 2u);
    ASSERT_EQ(names.effects[0].size(), 1u);
    EXPECT_EQ(names.effects[0][0].name, textOf(h));
    EXPECT_EQ(names.effects[0][0].value, h.int32);
    EXPECT_TRUE(names.effects[0][0].visible) << "only an explicit false or 0 hides an effect";
    EXPECT_TRUE(names.effects[1].empty());
    ASSERT_EQ(names.areas.size(), 1u);
    EXPECT_EQ(names.areas[0], std::vector<std::string>{textOf(h)});
  }
}

TEST_F(HostileValuesTest, ClampedAndMistypedValuesLeaveADebugLineNamingTheMember) {
  const struct {
    const char* json;
    bool logged;
  } cases[] = {
      {"1e19", true}, {"-5", true}, {"3.7", true}, {"\"text\"", true}, {"[]", true},
      {"2", false},   {"null", false},  // in range, or simply absent: nothing to tell
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    CKeyboardProfiledata data;
    writeFile(path, with(R"({"Device":[{"SystemStages":{"PollingRate":$}}]})", c.json));
    data.LoadSection(path);
    // Cleared after the load so the check sees only what the read logs.
    core::clearDebugLog();
    data.ReadKeyboardSystemStages();
    EXPECT_EQ(logged("PollingRate"), c.logged);
  }
}

}  // namespace
}  // namespace zarvix::profile
