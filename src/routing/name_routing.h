#pragma once

// Routing of page notifications by control name.
//
// Control names are matched without case against exact names first, then against
// prefixes: an indexed name ("DPI_slider_3") is split at its last underscore into the
// prefix with the underscore ("DPI_slider_") and a decimal index (3; an empty rest is 0).
// A prefix is equal to that part, never a leading match, so "color_option_" does not
// catch "DPI_color_option_2". A rest that is not a plain decimal number ("key_x",
// "key_-1", too many digits) does not split: such a name can only match exactly.
//
// NotificationRouter holds, per notification type, the ordered rows of names the
// main window answers. Rows come without handlers; the window registers a handler
// for a row once the feature behind it exists. A name whose row has no handler yet,
// or no row at all, is not handled, and the UI library's default processing goes on.

#include "ui/notify.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarvix::routing {

struct IndexedName {
  QString prefix;  // up to and including the last underscore
  int index = 0;
};

// nullopt for a name without underscore or with a rest that is not a decimal number.
std::optional<IndexedName> splitAtLastUnderscore(const QString& name);

// Pseudo notification type of the rows for menu commands (the tray menu and the
// macro action menu), routed by item name.
inline constexpr char kMenuCommandType[] = "menucommand";

// The page tab names select pages 1 to 8 of the selected device; 0 for another name.
int pageOfTab(const QString& name);

// "windowinit" and the other types the main window handles itself, and the types of
// the name tables below, all go on to the default processing except these two.
bool skipsDefaultProcessing(const QString& type);
// Types whose notifications are routed through the name tables.
bool isRoutedType(const QString& type);

// The debugger line of a notification ("notify click from control_light_status");
// nullopt for "timer", which is too frequent to log.
std::optional<std::string> notificationLogLine(const ui::Notification& notification);
// Writes that line to the debug log.
void logNotification(const ui::Notification& notification);

class NotificationRouter {
 public:
  enum class Match { Exact, Prefix };
  enum class Target { Any, SelectedDevice };
  // index: the decimal index of a prefix row, 0 for an exact row.
  using Handler = std::function<void(int index, ui::Notification& notification)>;

  enum class Outcome {
    NoRow,      // no row matches the name
    NoHandler,  // the first matching row has no handler (yet)
    NoDevice,   // its handler needs a selected device and there is none
    Handled,    // the handler ran (or threw; that is logged)
  };

  // deviceSelected answers for rows registered with Target::SelectedDevice; when
  // empty, such rows count as having no device.
  explicit NotificationRouter(std::function<bool()> deviceSelected = {});

  // The program's table: every row of every routed type, without handlers.
  static NotificationRouter withProgramTable(std::function<bool()> deviceSelected = {});

  // Appends a row; false for an empty name, a prefix that does not end in '_', or a
  // row that exists already.
  bool addRow(const QString& type, Match match, const QString& name, bool caseSensitive = false);
  // Gives an existing row its handler (replacing one set before); false when the
  // table has no such row, so a misspelt name shows up at once.
  bool setHandler(const QString& type, const QString& name, Handler handler, Target target = Target::Any);
  bool hasRow(const QString& type, const QString& name) const;
  bool hasHandler(const QString& type, const QString& name) const;

  // Routes by the sender's name. Exceptions of a handler are caught and logged.
  Outcome route(ui::Notification& notification);
  Outcome route(const QString& type, const QString& name, ui::Notification& notification);

  struct Row {
    QString type;
    Match match = Match::Exact;
    QString name;
    bool caseSensitive = false;
    Handler handler;
    Target target = Target::Any;
  };
  // The first row that matches (type, name), or null; index gets a prefix row's index.
  const Row* findRow(const QString& type, const QString& name, int* index = nullptr) const;
  const std::vector<Row>& rows() const { return rows_; }

 private:
  // The row of that type and name as the table spells it (exact or prefix).
  const Row* findExisting(const QString& type, const QString& name) const;

  std::vector<Row> rows_;
  std::function<bool()> deviceSelected_;
};

}  // namespace zarvix::routing
