#pragma once

// The open and save dialogs the program picks files with, always through these two
// functions. A filter names its files in the display text the user sees and matches
// the extension in any letter case ("x.JSON" is a profile too).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace zarvix::dialogs {

struct FileFilter {
  QString displayName;  // "Profile Files(*.json)"
  QString extension;    // "json", without the dot
};

FileFilter profileFileFilter();  // "Profile Files(*.json)"
FileFilter macroFileFilter();    // "Macro Files(*.mac)"
FileFilter shootFileFilter();    // "Shoot Files(*.shoot)"

// The filter in Qt's syntax: "Profile Files(*.json) (*.[jJ][sS][oO][nN])".
QString qtNameFilter(const FileFilter& filter);
// True when `fileName` ends in the filter's extension, in any case.
bool matchesFilter(const FileFilter& filter, const QString& fileName);

struct FileDialogRequest {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  QWidget* owner = nullptr;
  FileFilter filter;
};

// The chosen path; none when the user cancelled. The save dialog adds the filter's
// extension to a name that has none and asks before replacing a file.
std::optional<QString> openFile(QWidget* owner, const FileFilter& filter);
std::optional<QString> saveFile(QWidget* owner, const FileFilter& filter);

// Replaces the dialogs (tests, tools); an empty runner brings the real dialogs back.
using FileDialogRunner = std::function<std::optional<QString>(const FileDialogRequest&)>;
FileDialogRunner setFileDialogRunner(FileDialogRunner runner);

}  // namespace zarvix::dialogs
