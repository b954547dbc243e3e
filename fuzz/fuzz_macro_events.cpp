// Feeds the input as a macro event file: the lenient reader (what the macro page and the
// download use), the import check, and the page's row saving. Checks that the limits hold,
// that whatever passes the import check reads in full, and that written events read back.

#include "macro/macro_event_file.h"
#include "macro/macro_limits.h"
#include "profile/json_file_store.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace zarvix::macro;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zarvix::profile::JsonFileStore files;
  const Json::Value document = files.Parse(text);

  EventReadReport report;
  const MacroEventFile file = macroEventsFromDocument(document, &report);
  require(file.events.size() <= kMaxMacroEvents);
  for (const MacroEvent& event : file.events) {
    // Numbers from the file are clamped to what the device record holds.
    require(event.type >= 0 && event.type <= 127 && event.button >= 0 && event.button <= 255);
    const MacroEventRecord record = MacroEventToRecord(event);
    require(record.delay() == event.delay);
    require(((record.code() & 0x80) != 0) == event.down);
  }

  const MacroFileCheck check = checkMacroEventText(text);
  if (check.ok()) {
    // An importable file loses nothing when it is read.
    require(report.skippedRows == 0 && report.rowsPastLimit == 0);
    require(file.events.size() == check.eventCount);
  }

  // What the program writes reads back as the same events and passes the import check.
  const std::string written = zarvix::profile::styledText(macroEventDocument(file));
  require(macroEventsFromDocument(files.Parse(written)) == file);
  if (written.size() <= kMaxImportBytes) require(checkMacroEventText(written).ok());

  // The input as a row of the macro page: its event text and its delay edit's text.
  std::vector<MacroRow> rows{{std::string(text), std::string(text)}, {eventText({kKeyEvent, 4, true, 0}), ""}};
  RowsReport rowsReport;
  const std::vector<MacroEvent> saved = eventsFromRows(rows, &rowsReport);
  require(saved.size() + rowsReport.skippedRows + rowsReport.droppedRows == 2);
  for (const MacroRow& row : rows) require(parseDelayText(row.delayText).has_value() || row.delayText == std::string(text));
  return 0;
}
