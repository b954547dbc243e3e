#pragma once

// The per-macro event file (folder + "Guid" + ".mac"): reading it for the macro page and
// the download, checking a file before it is imported, writing it from the page's rows.

#include "macro/macro_event.h"

#include <json/json.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::macro {

struct MacroEventFile {
  std::string name;  // "MacroName" when the file was last written
  std::string guid;  // "Guid"
  std::vector<MacroEvent> events;
  bool operator==(const MacroEventFile&) const = default;
};

// What a lenient read left out: rows that are not events, and rows past the 4000th.
struct EventReadReport {
  std::size_t skippedRows = 0;
  std::size_t rowsPastLimit = 0;
};

// Lenient: a missing or damaged file is an empty macro, rows that are not events are
// skipped, at most 4000 events are kept, delays are clamped to 65535.
MacroEventFile macroEventsFromDocument(const Json::Value& document, EventReadReport* report = nullptr);
MacroEventFile readMacroEventFile(const std::string& path, EventReadReport* report = nullptr);

// The document the program writes: "MacroName", "Guid", "Events", "Version" 64.
Json::Value macroEventDocument(const MacroEventFile& file);

// Why a file cannot be imported.
enum class MacroFileProblem {
  None,
  TooLarge,       // more bytes than any macro of 4000 events needs
  NotJson,        // not one JSON value
  NotMacroFile,   // no object with an "Events" array
  TooManyEvents,  // more than 4000 events
  BadEvent,       // an element of "Events" is not an event the program writes
};

struct MacroFileCheck {
  MacroFileProblem problem = MacroFileProblem::None;
  std::string detail;  // for a bad event: which one and why
  std::size_t eventCount = 0;
  bool ok() const { return problem == MacroFileProblem::None; }
};

// Strict check of a file's text before it is imported.
MacroFileCheck checkMacroEventText(std::string_view text);

// A row of the macro page: the event object as JSON text and the delay edit's text.
struct MacroRow {
  std::string eventText;
  std::string delayText;
};

struct RowsReport {
  std::size_t skippedRows = 0;   // text that is not an event
  std::size_t droppedRows = 0;   // past an empty row, or past the 4000th event
};

// The events of the rows in order, each with its delay edit's value (empty is 0, clamped
// to 65535). Each row's texts are rewritten as they are saved. An empty event text ends the
// list; a row whose text is not an event is skipped (not saved as an empty event).
std::vector<MacroEvent> eventsFromRows(std::vector<MacroRow>& rows, RowsReport* report = nullptr);

}  // namespace zarvix::macro
