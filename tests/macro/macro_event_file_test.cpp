/*
 * Tests reading and checking macro event files. macroEventsFromDocument reads a parsed document
 * leniently into a name, guid and event list, and counts what it drops in an EventReadReport.
 * checkMacroEventText judges raw import text and names one problem. eventsFromRows turns editor
 * rows into events and rewrites their delay text, and macroEventDocument writes a file back. The
 * helpers build file text around a chosen event list, so limits can be tested at kMaxMacroEvents
 * and just past it.
 */
#include "macro/macro_event_file.h"
#include "macro/macro_limits.h"
#include "profile/json_file_store.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvix::macro {
namespace {

// Wraps a comma-joined event list in the keys a macro file carries; an empty argument gives an
// empty Events array.
std::string eventsDocument(const std::string& events) {
  return R"({"MacroName":"Fire","Guid":"g","Version":64,"Events":[)" + events + "]}";
}

// Builds count identical key-down rows separated by commas, with no trailing comma, so the result
// stays valid JSON.
std::string manyEvents(std::size_t count) {
  std::string events;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) events += ',';
    events += R"({"Action":"down","Button":4,"Type":10,"Delay":"1"})";
  }
  return events;
}

// Of five rows, null, 7 and the object without Action and Type are skipped, which makes 3. The
// delay 70000 is clamped to 65535 rather than refused.
TEST(MacroEventFileReading, SkipsRowsThatAreNotEventsAndClampsDelays) {
  const Json::Value document = profile::JsonFileStore().Parse(eventsDocument(
      R"({"Action":"down","Button":4,"Type":10,"Delay":"70000"},
         null, 7, {"Button":4},
         {"Action":"up","Button":4,"Type":10,"Delay":5})"));
  EventReadReport report;
  const MacroEventFile file = macroEventsFromDocument(document, &report);
  EXPECT_EQ(file.name, "Fire");
  EXPECT_EQ(file.guid, "g");
  ASSERT_EQ(file.events.size(), 2u);
  EXPECT_EQ(file.events[0], (MacroEvent{kKeyEvent, 4, true, 65535}));
  EXPECT_EQ(file.events[1], (MacroEvent{kKeyEvent, 4, false, 5}));
  EXPECT_EQ(report.skippedRows, 3u);
}

// With kMaxMacroEvents + 3 rows, exactly kMaxMacroEvents events are kept, and the 3 extra rows are
// counted in rowsPastLimit, not in skippedRows.
TEST(MacroEventFileReading, KeepsAtMostTheEventLimit) {
  const Json::Value document = profile::JsonFileStore().Parse(eventsDocument(manyEvents(kMaxMacroEvents + 3)));
  EventReadReport report;
  EXPECT_EQ(macroEventsFromDocument(document, &report).events.size(), kMaxMacroEvents);
  EXPECT_EQ(report.rowsPastLimit, 3u);
}

TEST(MacroEventFileReading, MissingOrDamagedDocumentsAreEmptyMacros) {
  // Empty text, a top-level array, an empty object, a non-array Events and a non-string MacroName
  // all come back as a macro with no name and no events, not as an error.
  for (const char* text : {"", "[]", "{}", R"({"Events":{}})", R"({"MacroName":5,"Events":"x"})"}) {
    const MacroEventFile file = macroEventsFromDocument(profile::JsonFileStore().Parse(text));
    EXPECT_TRUE(file.events.empty()) << text;
    EXPECT_TRUE(file.name.empty()) << text;
  }
}

TEST(MacroEventFileCheck, RefusesWhatIsNotAMacroOfAtMostTheLimit) {
  struct Case {
    std::string text;
    MacroFileProblem problem;
  };
  // Checking is stricter than reading. A clamped delay still passes, a leading line comment is
  // accepted, and exactly the limit passes while one more is TooManyEvents. An unreadable delay or
  // a non-object row is BadEvent, a missing or non-array Events is NotMacroFile, and broken text
  // is NotJson. One byte over kMaxImportBytes is TooLarge even when it is only spaces.
  const Case cases[] = {
      {eventsDocument(R"({"Action":"down","Button":4,"Type":10,"Delay":"70000"})"), MacroFileProblem::None},
      {"// recorded by hand\n" + eventsDocument(""), MacroFileProblem::None},
      {eventsDocument(manyEvents(kMaxMacroEvents)), MacroFileProblem::None},
      {eventsDocument(manyEvents(kMaxMacroEvents + 1)), MacroFileProblem::TooManyEvents},
      {R"({"Events":[{"Action":"down","Button":4,"Type":10,"Delay":"x"}]})", MacroFileProblem::BadEvent},
      {R"({"Events":[{"Button":4,"Type":10}, 3]})", MacroFileProblem::BadEvent},
      {R"({"Events":{}})", MacroFileProblem::NotMacroFile},
      {R"({"MacroName":"Fire"})", MacroFileProblem::NotMacroFile},
      {R"([{"Button":4,"Type":10}])", MacroFileProblem::NotMacroFile},
      {R"({"Events":[)", MacroFileProblem::NotJson},
      {"\x89PNG\r\n", MacroFileProblem::NotJson},
      {std::string(kMaxImportBytes + 1, ' '), MacroFileProblem::TooLarge},
  };
  // Only the first 80 characters go into a failure message, because the size cases are long.
  for (const Case& c : cases) EXPECT_EQ(checkMacroEventText(c.text).problem, c.problem) << c.text.substr(0, 80);
  // The first row passes, so the number 3 in second place is reported as "event 2"; the count in
  // the detail starts at 1.
  const MacroFileCheck bad = checkMacroEventText(R"({"Events":[{"Button":4,"Type":10}, 3]})");
  EXPECT_NE(bad.detail.find("event 2"), std::string::npos) << bad.detail;
}

// Rows are read in order up to the first row with empty event text, and that row and all after it
// count as dropped (2 here). A row whose text is not an event counts as skipped (1). Delay text is
// rewritten in place to the value actually used.
TEST(MacroRows, SavingRowsNormalisesDelaysAndSkipsRowsThatAreNotEvents) {
  const std::string press = eventText({kKeyEvent, 4, true, 0});
  const std::string release = eventText({kKeyEvent, 4, false, 0});
  std::vector<MacroRow> rows{
      {press, ""},          // empty delay: 0, and shown as 0
      {"{not json", "20"},  // skipped, never written as an empty event
      {release, "70000"},   // clamped
      {"", "5"},            // an empty row ends the list
      {press, "9"},
  };
  RowsReport report;
  const std::vector<MacroEvent> events = eventsFromRows(rows, &report);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (MacroEvent{kKeyEvent, 4, true, 0}));
  EXPECT_EQ(events[1], (MacroEvent{kKeyEvent, 4, false, 65535}));
  EXPECT_EQ(report.skippedRows, 1u);
  EXPECT_EQ(report.droppedRows, 2u);
  EXPECT_EQ(rows[0].delayText, "0");
  EXPECT_EQ(rows[2].delayText, "65535");
  // Each saved row carries the event as it was written.
  EXPECT_EQ(rows[2].eventText, eventText(events[1]));
}

TEST(MacroEventDocument, HasTheFileKeysAndVersion) {
  // Version is written as the number 64 and Delay as the string "50"; reading the document back
  // yields an equal file.
  const MacroEventFile file{"Fire", "2026_01_01", {{kMouseButtonEvent, 1, true, 50}}};
  const Json::Value document = macroEventDocument(file);
  EXPECT_EQ(document["Version"], Json::Value(64));
  EXPECT_EQ(document["Events"][0]["Delay"], Json::Value("50"));
  EXPECT_EQ(macroEventsFromDocument(document), file);
}

}  // namespace
}  // namespace zarvix::macro
