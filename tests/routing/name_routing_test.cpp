/*
 * Tests the routing of notifications by their type and the object name of their sender.
 * splitAtLastUnderscore cuts a name into a prefix ending in its underscore and a decimal index.
 * NotificationRouter matches a type and name against rows, exact or by prefix, runs the row's
 * handler with that index and reports an Outcome. withProgramTable fills the router with the
 * program's rows, setHandler attaches handlers afterwards, and an optional predicate decides
 * whether rows aimed at the selected device may run. Further tests cover the log line of a
 * notification and the page numbers of the tabs.
 */
#include "routing/name_routing.h"

#include "core/debug_log.h"
#include "ui/control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zarvix::shell {
namespace {

using Outcome = routing::NotificationRouter::Outcome;

TEST(SplitAtLastUnderscoreTest, SplitsIntoPrefixAndDecimalIndex) {
  struct Case {
    const char* name;
    bool splits;
    const char* prefix;
    int index;
  };
  // An empty suffix reads as index 0 and leading zeros drop ("light_007" gives 7). A sign, a space
  // or a letter after the last underscore refuses the split, as does the ten-digit "1234567890",
  // although the nine-digit "999999999" is taken.
  const Case cases[] = {
      {"DPI_slider_3", true, "DPI_slider_", 3},
      {"DPI_slider_", true, "DPI_slider_", 0},
      {"torvi_DPI_edit_12", true, "torvi_DPI_edit_", 12},
      {"light_007", true, "light_", 7},
      {"_5", true, "_", 5},
      {"key_999999999", true, "key_", 999999999},
      {"closebtn", false, "", 0},
      {"key_x", false, "", 0},
      {"key_-1", false, "", 0},
      {"key_1x", false, "", 0},
      {"key_ 1", false, "", 0},
      {"key_1234567890", false, "", 0},
      {"macro_inset_moveleftkey_btn", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto split = routing::splitAtLastUnderscore(QString::fromLatin1(c.name));
    // ASSERT ends the test here when the split result differs, before split is dereferenced.
    ASSERT_EQ(split.has_value(), c.splits) << c.name;
    if (!split) continue;
    EXPECT_EQ(split->prefix, QLatin1String(c.prefix)) << c.name;
    EXPECT_EQ(split->index, c.index) << c.name;
  }
}

TEST(ProgramTableTest, FindsTheRowOfEachKindOfName) {
  const routing::NotificationRouter router = routing::NotificationRouter::withProgramTable();
  struct Case {
    const char* type;
    const char* name;
    const char* row;  // nullptr: no row
    int index;
  };
  // Prefix rows compare without case ("dpi_SLIDER_2" finds "DPI_slider_") and must equal the whole
  // split prefix, so "mykey_3" finds nothing although "key_" is a row. A row belongs to one type:
  // the slider name under "selectchanged" finds nothing.
  const Case cases[] = {
      {"valuechanged", "DPI_slider_3", "DPI_slider_", 3},
      {"valuechanged", "DPI_slider_", "DPI_slider_", 0},
      {"valuechanged", "dpi_SLIDER_2", "DPI_slider_", 2},
      {"movevaluechanged", "torvi_DPI_slider_4", "torvi_DPI_slider_", 4},
      {"selectchanged", "DPI_slider_3", nullptr, 0},  // not a row of that type
      // equal prefixes, never leading matches
      {"click", "DPI_color_option_2", "DPI_color_option_", 2},
      {"click", "color_option_5", "color_option_", 5},
      {"click", "audiocolor_option_1", "audiocolor_option_", 1},
      {"click", "mykey_3", nullptr, 0},
      {"click", "key_17", "key_", 17},
      {"click", "windowdeviceset_1", "windowdeviceset_", 1},
      // exact names before prefixes
      {"click", "key_butt_keysave", "key_butt_keysave", 0},
      {"click", "KEY_BUTT_KEYSAVE", "key_butt_keysave", 0},
      // these few compare with case
      {"click", "profile_fun_spread_btn", "profile_fun_spread_btn", 0},
      {"click", "Profile_Fun_Spread_Btn", nullptr, 0},
      {"click", "macro_inset_moveupkey_btn", "macro_inset_moveupkey_btn", 0},
      {"click", "MACRO_INSET_MOVEUPKEY_BTN", nullptr, 0},
      {"click", "gamemodebtn", nullptr, 0},
      {"selectchanged", "Virtual7.1_Op_tab", "Virtual7.1_Op_tab", 0},
      {"selectchanged", "7120_eq_option_9", "7120_eq_option_", 9},
      {"killfocus", "keyset_keyboard_text_edit", "keyset_keyboard_text_edit", 0},
      {"itemselect", "device_profile_combo", "device_profile_combo", 0},
      {"colorchanged", "deng_audioColor_Pallet", "deng_audioColor_Pallet", 0},
      {"click_select_end", "mouse_device_key_light", "mouse_device_key_light", 0},
      {routing::kMenuCommandType, "macro_action_edit", "macro_action_edit", 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so exact rows are seen to write index 0 rather than leave it unchanged.
    int index = -1;
    const auto* row = router.findRow(QLatin1String(c.type), QLatin1String(c.name), &index);
    if (!c.row) {
      EXPECT_EQ(row, nullptr) << c.type << " " << c.name << " matched " << (row ? row->name.toStdString() : "");
      continue;
    }
    ASSERT_NE(row, nullptr) << c.type << " " << c.name;
    EXPECT_EQ(row->name, QLatin1String(c.row)) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
}

TEST(ProgramTableTest, StartsWithoutHandlers) {
  const routing::NotificationRouter router = routing::NotificationRouter::withProgramTable();
  // More than 150 rows, none with a handler until setHandler gives one.
  EXPECT_GT(router.rows().size(), 150u);
  EXPECT_TRUE(
      std::none_of(router.rows().begin(), router.rows().end(), [](const auto& row) { return bool(row.handler); }));
}

class RouterTest : public ::testing::Test {
 protected:
  // Each call renames the one shared sender and builds a notification of the given type from it,
  // with both numeric fields 0.
  ui::Notification from(const char* type, const char* name) {
    sender.setObjectName(QLatin1String(name));
    return ui::Notification{QLatin1String(type), &sender, 0, 0};
  }
  ui::Control sender;
};

TEST_F(RouterTest, RunsTheHandlerOfTheFirstMatchingRowWithTheIndex) {
  routing::NotificationRouter router = routing::NotificationRouter::withProgramTable();
  int calls = 0, seen = -1;
  // The handler goes on the prefix row: "DPI_slider_3" reaches it with 3, the bare prefix with 0.
  ASSERT_TRUE(router.setHandler(QStringLiteral("valuechanged"), QStringLiteral("DPI_slider_"),
                                [&](int index, ui::Notification&) { ++calls, seen = index; }));
  for (const auto& [name, index] : {std::pair{"DPI_slider_3", 3}, std::pair{"DPI_slider_", 0}}) {
    auto n = from("valuechanged", name);
    EXPECT_EQ(router.route(n), Outcome::Handled) << name;
    EXPECT_EQ(seen, index) << name;
  }
  // A row without handler and a name without row are not handled.
  auto other = from("valuechanged", "7120_eq_hz_slider_2");
  EXPECT_EQ(router.route(other), Outcome::NoHandler);
  auto unknown = from("valuechanged", "volume_slider");
  EXPECT_EQ(router.route(unknown), Outcome::NoRow);
  EXPECT_EQ(calls, 2);
  // setHandler returns false for a name that is no row.
  EXPECT_FALSE(
      router.setHandler(QStringLiteral("valuechanged"), QStringLiteral("DPI_slidr_"), [](int, ui::Notification&) {}));
}

TEST_F(RouterTest, ExactNamesWinOverPrefixRowsAddedBeforeThem) {
  routing::NotificationRouter router;
  // On an empty router an exact row wins over a prefix row added before it. An exact name
  // differing only in case is refused, and so is the prefix "btn".
  ASSERT_TRUE(router.addRow(QStringLiteral("click"), routing::NotificationRouter::Match::Prefix, QStringLiteral("btn_")));
  ASSERT_TRUE(router.addRow(QStringLiteral("click"), routing::NotificationRouter::Match::Exact, QStringLiteral("btn_7")));
  EXPECT_FALSE(router.addRow(QStringLiteral("click"), routing::NotificationRouter::Match::Exact, QStringLiteral("BTN_7")));
  EXPECT_FALSE(router.addRow(QStringLiteral("click"), routing::NotificationRouter::Match::Prefix, QStringLiteral("btn")));
  std::string ran;
  router.setHandler(QStringLiteral("click"), QStringLiteral("btn_"),
                    [&](int i, ui::Notification&) { ran += "prefix" + std::to_string(i); });
  router.setHandler(QStringLiteral("click"), QStringLiteral("btn_7"), [&](int, ui::Notification&) { ran += "exact"; });
  for (const char* name : {"btn_7", "btn_8"}) {
    auto n = from("click", name);
    router.route(n);
  }
  // "btn_7" runs only the exact handler, and "btn_8" the prefix one with index 8.
  EXPECT_EQ(ran, "exactprefix8");
}

TEST_F(RouterTest, DeviceRowsDoNothingWithoutASelectedDevice) {
  bool selected = false;
  // The predicate is asked at routing time: with false the result is NoDevice and the handler is
  // skipped, and once selected is true the same notification is Handled.
  routing::NotificationRouter router = routing::NotificationRouter::withProgramTable([&] { return selected; });
  int calls = 0;
  router.setHandler(
      QStringLiteral("selectchanged"), QStringLiteral("key_Op_tab"), [&](int, ui::Notification&) { ++calls; },
      routing::NotificationRouter::Target::SelectedDevice);
  auto n = from("selectchanged", "key_Op_tab");
  EXPECT_EQ(router.route(n), Outcome::NoDevice);
  EXPECT_EQ(calls, 0);
  selected = true;
  EXPECT_EQ(router.route(n), Outcome::Handled);
  EXPECT_EQ(calls, 1);
}

TEST_F(RouterTest, AThrowingHandlerIsLoggedAndContained) {
  // Capture is switched on and emptied first, so the lines read later hold only this route's
  // output.
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  routing::NotificationRouter router = routing::NotificationRouter::withProgramTable();
  router.setHandler(QStringLiteral("click"), QStringLiteral("default_btn"),
                    [](int, ui::Notification&) { throw std::runtime_error("broken page"); });
  auto n = from("click", "default_btn");
  // The exception does not leave route, and the result is still Handled; its message appears in
  // the captured debug log.
  EXPECT_EQ(router.route(n), Outcome::Handled);
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("broken page") != std::string::npos; }));
}

TEST_F(RouterTest, LogLineNamesTypeAndSenderExceptForTimers) {
  auto click = from("click", "control_light_status");
  // The line reads "notify <type> from <name>", with "(none)" for a null sender, and a "timer"
  // notification gives no line.
  EXPECT_EQ(routing::notificationLogLine(click).value_or(""), "notify click from control_light_status");
  ui::Notification anonymous{QStringLiteral("windowinit"), nullptr, 0, 0};
  EXPECT_EQ(routing::notificationLogLine(anonymous).value_or(""), "notify windowinit from (none)");
  auto timer = from("timer", "root");
  EXPECT_FALSE(routing::notificationLogLine(timer).has_value());
}

TEST(PageTabsTest, NumbersThePageTabsOneToEight) {
  const char* tabs[] = {"deng_Op_tab",   "key_Op_tab",        "macro_Op_tab", "system_Op_tab",
                        "cursor_Op_tab", "7120_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"};
  // The eight tabs map to pages 1 to 8 in this order, and any other name maps to 0.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(routing::pageOfTab(QLatin1String(tabs[i])), i + 1) << tabs[i];
  EXPECT_EQ(routing::pageOfTab(QStringLiteral("device_select")), 0);
  // Of the two types checked, only "click_wpedit" skips default processing.
  EXPECT_TRUE(routing::skipsDefaultProcessing(QStringLiteral("click_wpedit")));
  EXPECT_FALSE(routing::skipsDefaultProcessing(QStringLiteral("click")));
}

}  // namespace
}  // namespace zarvix::shell
