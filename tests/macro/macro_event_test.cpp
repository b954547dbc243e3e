/*
 * Tests the single-event layer. parseDelay turns a JSON value into an optional 16-bit delay.
 * eventFromJson reads an event object in Lenient or Strict mode, and Strict mode also fills a
 * problem text. eventToJson and eventText write an event back, and MacroEventToRecord packs a JSON
 * object into a four-byte record. Lenient reading clamps out-of-range numbers into the record's
 * fields, while Strict reading refuses them. The last test maps mouse buttons, moves and hook
 * messages to rows of the mouse event table.
 */
#include "macro/macro_event.h"
#include "macro/mouse_event_table.h"
#include "profile/json_file_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarvix::macro {
namespace {

// Parses through the same store the program uses, so each case sees the JSON values the program
// would see.
Json::Value parsed(const std::string& text) { return profile::JsonFileStore().Parse(text); }

// Digit strings may carry surrounding spaces, and anything past 65535, even beyond 64 bits,
// becomes 65535. JSON numbers are accepted too, and 12.0 gives 12. Empty text, a unit suffix, a
// minus sign, true and null give no delay.
TEST(MacroDelay, ReadsDigitTextAndNumbersAndClampsInsteadOfWrapping) {
  struct Case {
    const char* json;
    std::optional<uint16_t> delay;
  };
  const Case cases[] = {
      {R"("0")", 0},          {R"("50")", 50},        {R"(" 12 ")", 12},
      {R"("65534")", 65534},  {R"("65535")", 65535},  {R"("70000")", 65535},
      {R"("99999999999999999999999")", 65535},        {"70000", 65535},
      {"120", 120},           {"12.0", 12},           {R"("")", std::nullopt},
      {R"("12ms")", std::nullopt},                    {R"("-5")", std::nullopt},
      {"-5", std::nullopt},   {"true", std::nullopt}, {"null", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDelay(parsed(c.json)), c.delay) << c.json;
}

TEST(MacroEventObject, StrictReadingRefusesWhatLenientReadingForgives) {
  struct Case {
    const char* json;
    bool lenient;
    bool strict;
  };
  // Lenient reading needs only a numeric Type and Button, so a bad delay, an out-of-range Button
  // or Type, or a non-string Action still gives an event; Strict reading refuses each of these. A
  // missing Type, a string Button, an array and a bare string are no event in either mode.
  const Case cases[] = {
      {R"({"Action":"down","Button":4,"Type":10,"Delay":"30"})", true, true},
      {R"({"Action":"up","Button":4,"Type":10})", true, true},
      {R"({"Button":4,"Type":10,"Delay":"soon"})", true, false},
      {R"({"Button":300,"Type":10,"Delay":"0"})", true, false},
      {R"({"Button":4,"Type":200,"Delay":"0"})", true, false},
      {R"({"Action":1,"Button":4,"Type":10})", true, false},
      {R"({"Button":4,"Delay":"0"})", false, false},
      {R"({"Button":"4","Type":10})", false, false},
      {R"([1,2])", false, false},
      {R"("down")", false, false},
  };
  for (const Case& c : cases) {
    const Json::Value object = parsed(c.json);
    EXPECT_EQ(eventFromJson(object, EventReading::Lenient).has_value(), c.lenient) << c.json;
    // Every strict refusal must explain itself in problem, which is checked just below.
    std::string problem;
    EXPECT_EQ(eventFromJson(object, EventReading::Strict, &problem).has_value(), c.strict) << c.json;
    if (!c.strict) {
      EXPECT_FALSE(problem.empty()) << c.json;
    }
  }
}

TEST(MacroEventObject, OnlyDownIsAPress) {
  // The comparison is exact and case-sensitive, so "DOWN" and "pressed" both read as a release.
  for (const char* action : {"up", "DOWN", "pressed", ""}) {
    Json::Value object = parsed(R"({"Button":1,"Type":1,"Delay":"0"})");
    object["Action"] = action;
    EXPECT_FALSE(eventFromJson(object, EventReading::Lenient)->down) << action;
    // The packed record agrees with the event: bit 0x80 of its code stays clear for every action
    // but "down".
    EXPECT_EQ(MacroEventToRecord(object).code() & 0x80, 0) << action;
  }
}

TEST(MacroEventObject, WrittenFormReadsBackTheSameEvent) {
  // 65535 is the largest delay; it is checked through both the object and its text form.
  const MacroEvent event{kVerticalMoveEvent, 44, true, 65535};
  const Json::Value object = eventToJson(event);
  EXPECT_EQ(object["Delay"], Json::Value("65535"));  // a string, as the files keep it
  EXPECT_EQ(object["Action"], Json::Value("down"));
  EXPECT_EQ(eventFromJson(object, EventReading::Strict), event);
  EXPECT_EQ(eventFromJson(parsed(eventText(event)), EventReading::Strict), event);
}

// Lenient reading (the page and the download) of hostile "Type", "Button" and "Delay"
// values: numbers are clamped to the record's fields, anything else is no event.
TEST(MacroEventObject, HostileNumbersAreClampedAndOtherTypesAreNoEvent) {
  // The same text is used for Type and Button, then again for Delay.
  struct Case {
    const char* value;
    bool isEvent;                      // as "Type" and "Button"
    uint16_t delay;                    // as "Delay" of an event with valid "Type" and "Button"
    int type;                          // "Type" after clamping to 0..127
    int button;                        // "Button" after clamping to 0..255
  };
  // Huge and negative numbers never throw or wrap. 1e19 and 18446744073709551615 reach the top of
  // each field (127, 255 and 65535), negatives give 0, and 3.7 gives 3. Only non-numbers make no
  // event; as a delay they leave 0 and the event stands.
  const Case cases[] = {
      {"1e19", true, 65535, 127, 255},
      {"-1e19", true, 0, 0, 0},
      {"18446744073709551615", true, 65535, 127, 255},
      {"-5", true, 0, 0, 0},
      {"3.7", true, 3, 3, 3},
      {"200", true, 200, 127, 200},
      {"\"text\"", false, 0, 0, 0},
      {"[]", false, 0, 0, 0},
      {"{}", false, 0, 0, 0},
      {"null", false, 0, 0, 0},
      {"true", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string v = c.value;
    std::optional<MacroEvent> event;
    ASSERT_NO_THROW(event = eventFromJson(parsed(R"({"Action":"down","Type":)" + v + R"(,"Button":)" + v + "}"),
                                          EventReading::Lenient));
    ASSERT_EQ(event.has_value(), c.isEvent);
    if (event) {
      EXPECT_EQ(event->type, c.type);
      EXPECT_EQ(event->button, c.button);
    }
    const std::optional<MacroEvent> delayed =
        eventFromJson(parsed(R"({"Type":10,"Button":4,"Delay":)" + v + "}"), EventReading::Lenient);
    ASSERT_TRUE(delayed);
    EXPECT_EQ(delayed->delay, c.delay);
    // Every case, even 3.7 and 200, fails strict reading.
    EXPECT_FALSE(eventFromJson(parsed(R"({"Type":)" + v + R"(,"Button":)" + v + R"(,"Delay":"0"})"),
                               EventReading::Strict))
        << "an imported file is checked, not clamped";
  }
}

TEST(MacroEventRecordTest, FourBytesDelayLowFirstTypeWithPressBitButton) {
  struct Case {
    const char* json;
    MacroEventRecord record;
  };
  // An unreadable delay packs as 0. A missing Action, Type or Button leaves its bytes at zero, and
  // a non-object gives an all-zero record.
  const Case cases[] = {
      {R"({"Action":"down","Button":4,"Type":10,"Delay":"300"})", {{0x2C, 0x01, 0x8A, 0x04}}},
      {R"({"Action":"up","Button":2,"Type":9,"Delay":"0"})", {{0x00, 0x00, 0x09, 0x02}}},
      // 70000 would wrap to 4464 (0x1170) in 16 bits.
      {R"({"Action":"down","Button":1,"Type":1,"Delay":"70000"})", {{0xFF, 0xFF, 0x81, 0x01}}},
      {R"({"Action":"down","Button":1,"Type":1,"Delay":"junk"})", {{0x00, 0x00, 0x81, 0x01}}},
      // 300 would wrap to 0x2C in a byte.
      {R"({"Action":"down","Button":300,"Type":4,"Delay":"5"})", {{0x05, 0x00, 0x84, 0xFF}}},
      {R"({"Delay":"7"})", {{0x07, 0x00, 0x00, 0x00}}},
      {"42", {{0, 0, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(MacroEventToRecord(parsed(c.json)), c.record) << c.json;
}

TEST(MouseEventTable, ButtonsMovesAndHookMessagesFindTheirRows) {
  // Each button has a press row and a release row, and each move type maps by direction. A button
  // value of 32, a button event passed as a move, and an unmapped message give nullopt.
  ASSERT_EQ(mouseEventTable().size(), kMouseEventRows);
  EXPECT_EQ(mouseButtonRow(1, true), 0u);
  EXPECT_EQ(mouseButtonRow(1, false), 1u);
  EXPECT_EQ(mouseButtonRow(16, true), 6u);
  EXPECT_EQ(mouseButtonRow(8, false), 9u);
  EXPECT_EQ(mouseButtonRow(32, true), std::nullopt);
  EXPECT_EQ(mouseEventTable()[*mouseMoveRow(kHorizontalMoveEvent, true)].textKey, "mouse_move_to_left_text");
  EXPECT_EQ(mouseEventTable()[*mouseMoveRow(kVerticalMoveEvent, false)].textKey, "mouse_move_to_down_text");
  EXPECT_EQ(mouseMoveRow(kMouseButtonEvent, true), std::nullopt);
  EXPECT_EQ(mouseRowForMessage(0x0204, 0), 2u);
  EXPECT_EQ(mouseRowForMessage(0x020B, 1), 8u);  // back
  EXPECT_EQ(mouseRowForMessage(0x020C, 2), 7u);  // forward, released
  EXPECT_EQ(mouseRowForMessage(0x020B, 3), std::nullopt);
  EXPECT_EQ(mouseRowForMessage(0x020A, 0), std::nullopt);  // the wheel is not recorded
}

}  // namespace
}  // namespace zarvix::macro
