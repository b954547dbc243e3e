#pragma once

// The macros of one device kind: the list document "macro.config" in the device user
// folder and one event file per macro beside it. Positions in the list are the macro
// numbers that key assignments and the device use, so entries are never dropped or
// reordered except by deleting one.

#include "macro/macro_event_file.h"
#include "macro/macro_limits.h"
#include "profile/json_file_store.h"

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

namespace zarvix::macro {

inline constexpr const char* kMacroListFileName = "macro.config";
inline constexpr const char* kMacroFileExtension = ".mac";

struct MacroEntry {
  std::string name;  // "MacroName"
  std::string guid;  // "Guid": names the event file
  bool operator==(const MacroEntry&) const = default;
};

// Case is ignored for ASCII letters; other characters compare as they are.
bool sameMacroName(std::string_view a, std::string_view b);

// What reading "macro.config" gave. Only a usable list says which macros exist: a list
// that cannot be used says nothing about them, so no key may lose its macro on its account.
enum class ListState {
  Usable,      // read, or missing (no macros yet)
  Damaged,     // read in full but no list (or empty): moved aside before the next write
  Unreadable,  // cannot be read (permission, not a regular file, too big, I/O): never written over
};
// The language key of the message that tells the user about an unusable list ("%1": its path).
const char* listStateTextKey(ListState state);

enum class RenameOutcome { Renamed, NoSelection, BlankName, NameInUse, WriteFailed };
struct RenameResult {
  RenameOutcome outcome = RenameOutcome::NoSelection;
  std::string name;  // the new name when renamed
  int index = -1;    // the entry, also when the name is in use
};

enum class ImportProblem {
  None,
  EmptyPath,
  ListFull,       // 50 macros already
  Unreadable,     // the file cannot be read
  NotMacroFile,   // see MacroFileCheck::problem / detail
  WriteFailed,    // the copy or the list could not be written
};
struct ImportResult {
  ImportProblem problem = ImportProblem::None;
  MacroFileProblem fileProblem = MacroFileProblem::None;
  std::string detail;
  std::string name;
  int index = -1;
  bool ok() const { return problem == ImportProblem::None; }
};
// The language key of the message that tells the user why an import did nothing.
std::string importProblemTextKey(const ImportResult& result);

struct SaveEventsResult {
  bool saved = false;
  RowsReport rows;
};

class MacroStore {
 public:
  MacroStore() = default;
  explicit MacroStore(const std::string& folder) { SetMacroFolder(folder); }

  // A trailing '/' is added when missing.
  void SetMacroFolder(const std::string& folder);
  const std::string& MacroFolder() const { return folder_; }
  std::string ListPath() const { return folder_ + kMacroListFileName; }

  // Reads "macro.config": a missing file or key is an empty list. A damaged file is moved
  // aside before the list is next written, so it is not lost; while the file cannot be
  // read at all, every change of the list fails and the file is left as it is.
  void LoadMacroList();
  ListState State() const { return state_; }
  bool ListUsable() const { return state_ == ListState::Usable; }
  // Tells one version of an unusable file from the next (empty for a usable list).
  const profile::FileIdentity& ListIdentity() const { return identity_; }
  // Reads the list again, as another page or device may have changed it; answers where the
  // entry that was at `index` is now, -1 when it is gone (or was no entry).
  int Refresh(int index = -1);
  const std::vector<MacroEntry>& Entries() const { return entries_; }
  std::vector<std::string> GetMacroNames() const;
  int Count() const { return static_cast<int>(entries_.size()); }
  bool IsFull() const { return Count() >= kMaxMacros; }
  int FindByName(std::string_view name) const;  // -1 when none

  // Folder + "Guid" + ".mac"; empty for a bad index or an identifier that is not a plain
  // file name (a damaged list must not name files elsewhere).
  std::string EventFilePath(int index) const;

  // The changes of the list below first read it again (see Refresh), so that what others
  // wrote since survives; an index names the entry that was there before.

  // Appends "macro_<n>" with the lowest free n; "" when the list is full or cannot be
  // written (then nothing changed). No event file is written yet.
  std::string NewMacro();
  // The name is trimmed of blanks at both ends; a name in use (any entry, the renamed one
  // included, case ignored) is refused. The event file keeps its old "MacroName".
  RenameResult RenameMacro(int index, std::string_view name);
  // Removes entry `index` from the list and deletes its event file. Key assignments are
  // the caller's (see macro_deletion.h), who renumbers them by this index: false when the
  // entry is no longer at that place in the list on disk, for a bad index or a failed write.
  bool RemoveMacro(int index);
  // Adds the file at `path` under its file name (Fire, Fire_2, ...) with a fresh identifier.
  // The file is checked before anything changes and copied unchanged.
  ImportResult ImportMacro(const std::string& path);
  // Copies the macro's event file unchanged; a macro never saved is written as an empty
  // macro file, so the user still gets a file that imports.
  bool ExportMacro(int index, const std::string& path) const;

  MacroEventFile LoadMacroEvents(int index, EventReadReport* report = nullptr) const;
  // Writes the event file from the page's rows (see eventsFromRows); nothing for a bad
  // index or an entry without identifier.
  SaveEventsResult SaveMacroEvents(int index, std::vector<MacroRow>& rows);
  bool SaveMacroEvents(int index, const std::vector<MacroEvent>& events);

 private:
  bool storeList();
  void appendEntry(const MacroEntry& entry);
  void removeLastEntry();

  std::string folder_;
  std::vector<MacroEntry> entries_;
  Json::Value document_{Json::objectValue};
  ListState state_ = ListState::Usable;
  profile::FileIdentity identity_;
};

}  // namespace zarvix::macro
