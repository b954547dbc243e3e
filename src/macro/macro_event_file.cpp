/*
 * Turns a macro document's name, guid and Events array into a MacroEventFile and back, checks
 * imported text strictly, and rebuilds events from the macro page's rows. Reading a document or
 * rows is lenient and counts what it skips; checking imported text stops at the first bad event.
 */
#include "macro/macro_event_file.h"

#include "macro/macro_limits.h"
#include "profile/json_file_store.h"

#include <cstdlib>

namespace zarvix::macro {

namespace {

std::string stringField(const Json::Value& document, const char* key) {
  if (!document.isObject()) return {};
  const Json::Value& value = document.get(key, Json::Value());
  return value.isString() ? value.asString() : std::string();
}

const Json::Value& eventsOf(const Json::Value& document) {
  // A static null value gives a reference that outlives this call when Events is missing or not an
  // array.
  static const Json::Value kNone;
  if (!document.isObject()) return kNone;
  const Json::Value& events = document["Events"];
  return events.isArray() ? events : kNone;
}

// The edit box's number: leading digits as far as they go; nothing is 0.
uint16_t delayOfEditText(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  long long value = 0;
  // Stops at the first non-digit, so "12ms" gives 12 and "abc" gives 0; growth stops past
  // kMaxMacroDelay, so a long digit run cannot overflow.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    if (value <= kMaxMacroDelay) value = value * 10 + (text[at] - '0');
  return clampDelay(value);
}

}  // namespace

MacroEventFile macroEventsFromDocument(const Json::Value& document, EventReadReport* report) {
  MacroEventFile file;
  file.name = stringField(document, "MacroName");
  file.guid = stringField(document, "Guid");
  EventReadReport counts;
  const Json::Value& events = eventsOf(document);
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    if (file.events.size() == kMaxMacroEvents) {
      // The limit counts kept events only; the rows from this one on are reported, not read.
      counts.rowsPastLimit = events.size() - i;
      break;
    }
    if (std::optional<MacroEvent> event = eventFromJson(events[i], EventReading::Lenient))
      file.events.push_back(*event);
    else
      ++counts.skippedRows;
  }
  if (report != nullptr) *report = counts;
  return file;
}

MacroEventFile readMacroEventFile(const std::string& path, EventReadReport* report) {
  return macroEventsFromDocument(profile::JsonFileStore().Load(path), report);
}

Json::Value macroEventDocument(const MacroEventFile& file) {
  Json::Value document(Json::objectValue);
  document["MacroName"] = file.name;
  document["Guid"] = file.guid;
  Json::Value& events = document["Events"] = Json::Value(Json::arrayValue);
  for (const MacroEvent& event : file.events) events.append(eventToJson(event));
  document["Version"] = kEventFileVersion;
  return document;
}

MacroFileCheck checkMacroEventText(std::string_view text) {
  MacroFileCheck check;
  // Oversized text is refused before parsing.
  if (text.size() > kMaxImportBytes) {
    check.problem = MacroFileProblem::TooLarge;
    return check;
  }
  const Json::Value document = profile::JsonFileStore().Parse(text);
  if (document.isNull()) {
    check.problem = MacroFileProblem::NotJson;
    return check;
  }
  if (!document.isObject() || !document.isMember("Events") || !document["Events"].isArray()) {
    check.problem = MacroFileProblem::NotMacroFile;
    return check;
  }
  const Json::Value& events = document["Events"];
  // eventCount is set even when the count is over the limit, so the caller can show it.
  check.eventCount = events.size();
  if (events.size() > kMaxMacroEvents) {
    check.problem = MacroFileProblem::TooManyEvents;
    return check;
  }
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    std::string why;
    if (!eventFromJson(events[i], EventReading::Strict, &why)) {
      check.problem = MacroFileProblem::BadEvent;
      // Events are numbered from 1: a bad third event gives "event 3: " and the reason.
      check.detail = "event " + std::to_string(i + 1) + ": " + why;
      return check;
    }
  }
  return check;
}

std::vector<MacroEvent> eventsFromRows(std::vector<MacroRow>& rows, RowsReport* report) {
  std::vector<MacroEvent> events;
  RowsReport counts;
  const profile::JsonFileStore files;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    MacroRow& row = rows[i];
    // An empty event text ends the list: it and every later row count as dropped, as do rows past
    // the limit.
    if (row.eventText.empty() || events.size() == kMaxMacroEvents) {
      counts.droppedRows = rows.size() - i;
      break;
    }
    const uint16_t delay = delayOfEditText(row.delayText);
    // The edit text is rewritten to the number it was read as, even for a row whose event is then
    // skipped.
    row.delayText = std::to_string(delay);
    std::optional<MacroEvent> event = eventFromJson(files.Parse(row.eventText), EventReading::Lenient);
    if (!event) {
      ++counts.skippedRows;
      continue;
    }
    // The row's delay replaces the one in the event text, and the text is rewritten to match.
    event->delay = delay;
    row.eventText = eventText(*event);
    events.push_back(*event);
  }
  if (report != nullptr) *report = counts;
  return events;
}

}  // namespace zarvix::macro
