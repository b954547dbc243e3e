/*
 * Picks file paths through open and save dialogs. openFile() and saveFile() wrap their arguments
 * in a request and pass it to run(). run() uses the replaceable runner when one is set and
 * otherwise a QFileDialog. An empty chosen path becomes "none", and a thrown exception is logged
 * and also yields none. qtNameFilter() turns the extension into a pattern that ignores letter
 * case, and matchesFilter() applies the same case rule to a given name.
 */
#include "dialogs/file_dialogs.h"

#include "core/debug_log.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <exception>

namespace zarvix::dialogs {

namespace {

// Empty by default, in which case run() falls back to the Qt dialog.
FileDialogRunner& runner() {
  static FileDialogRunner current;
  return current;
}

std::optional<QString> runQtDialog(const FileDialogRequest& request) {
  QPointer<QFileDialog> dialog = new QFileDialog(request.owner);
  // Keeping the dialog alive after exec() lets the chosen file be read before the dialog is
  // deleted by hand below.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setNameFilter(qtNameFilter(request.filter));
  if (request.mode == FileDialogRequest::Mode::Save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A typed name with no suffix gets the filter's extension appended.
    dialog->setDefaultSuffix(request.filter.extension);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  const int result = dialog->exec();
  std::optional<QString> chosen;
  // The QPointer check covers the dialog being destroyed while exec() was running.
  if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
    chosen = dialog->selectedFiles().constFirst();
  delete dialog.data();
  return chosen;
}

std::optional<QString> run(const FileDialogRequest& request) {
  try {
    std::optional<QString> chosen = runner() ? runner()(request) : runQtDialog(request);
    // A runner that returns an empty string is treated the same as a cancel.
    if (chosen && chosen->isEmpty()) chosen.reset();
    return chosen;
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("file dialog failed: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace

FileFilter profileFileFilter() { return {QStringLiteral("Profile Files(*.json)"), QStringLiteral("json")}; }
FileFilter macroFileFilter() { return {QStringLiteral("Macro Files(*.mac)"), QStringLiteral("mac")}; }
FileFilter shootFileFilter() { return {QStringLiteral("Shoot Files(*.shoot)"), QStringLiteral("shoot")}; }

QString qtNameFilter(const FileFilter& filter) {
  QString pattern = QStringLiteral("*.");
  // Each letter becomes a bracket pair of both cases, and other characters are copied as they are:
  // "mp3" gives "*.[mM][pP]3".
  for (const QChar c : filter.extension) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    else
      pattern += c;
  }
  return filter.displayName + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

bool matchesFilter(const FileFilter& filter, const QString& fileName) {
  // QFileInfo::suffix() is the text after the last dot, so "a.tar.JSON" matches "json" but "json"
  // alone, with no dot, does not.
  return QFileInfo(fileName).suffix().compare(filter.extension, Qt::CaseInsensitive) == 0;
}

std::optional<QString> openFile(QWidget* owner, const FileFilter& filter) {
  return run({FileDialogRequest::Mode::Open, owner, filter});
}

std::optional<QString> saveFile(QWidget* owner, const FileFilter& filter) {
  return run({FileDialogRequest::Mode::Save, owner, filter});
}

FileDialogRunner setFileDialogRunner(FileDialogRunner replacement) {
  // The old runner is moved out before the new one is stored, so the caller can restore it later.
  FileDialogRunner previous = std::move(runner());
  runner() = std::move(replacement);
  return previous;
}

}  // namespace zarvix::dialogs
