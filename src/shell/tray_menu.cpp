/*
 * Mirrors a hidden skin menu into a QMenu for the desktop. rebuild derives the colours and makes
 * one action per skin item, tagged with the item's name. Before each showing, refresh uses that
 * tag to copy the item's text and state onto its action. A triggered action goes back through
 * choose to the skin item's own activation.
 */
#include "shell/tray_menu.h"

#include "core/debug_log.h"
#include "ui/menu.h"
#include "ui/paint_manager.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace zarvix::shell {

namespace {
// The dynamic property that ties each QAction to its skin item; refresh and action find items by
// it.
constexpr char kItemName[] = "zarvixItemName";
}  // namespace

TrayMenu::TrayMenu(ui::PaintManager* owner, QObject* parent)
    : QObject(parent), owner_(owner), menu_(std::make_unique<QMenu>()), colours_(skinListColours()) {
  // The desktop may show it long after a language switch: read the texts as it opens.
  connect(menu_.get(), &QMenu::aboutToShow, this, &TrayMenu::refresh);
}

TrayMenu::~TrayMenu() {
  // items_ is a QPointer, so it is already null if the skin menu was destroyed elsewhere.
  if (items_) delete items_.data();
}

bool TrayMenu::load(const QString& skinNameOrFile, QString* error) {
  auto items = std::make_unique<ui::Menu>(owner_.data());
  // The new skin menu is loaded before the old one is dropped, so a failed load leaves the current
  // items and actions as they were.
  if (!items->load(skinNameOrFile, error)) return false;
  if (items_) delete items_.data();
  items_ = items.release();
  rebuild();
  return true;
}

void TrayMenu::rebuild() {
  menu_->clear();
  // Starts again from the list colours, so colours from an earlier skin menu do not survive a
  // reload.
  colours_ = skinListColours();
  // Colours the skin menu sets win over the skin's list colours.
  if (auto* root = items_->manager()->root()) {
    if (root->bkColor().isValid()) colours_.background = root->bkColor();
    if (root->borderColor().isValid()) colours_.border = root->borderColor();
  }
  const QList<ui::MenuElement*> items = items_->items();
  // The first item with a valid text colour sets the text colour of the whole menu.
  for (ui::MenuElement* item : items) {
    if (item->textColor().isValid()) {
      colours_.text = item->textColor();
      break;
    }
  }
  menu_->setStyleSheet(trayMenuStyleSheet(colours_));

  for (ui::MenuElement* item : items) {
    QAction* action = menu_->addAction(QString());
    action->setProperty(kItemName, item->name());
    if (!item->icon().isEmpty()) action->setIcon(QIcon(item->icon()));
    // Queued: the desktop's menu has closed before the item acts, as the skin menu had.
    connect(action, &QAction::triggered, this, [this, name = item->name()] { choose(name); }, Qt::QueuedConnection);
  }
  refresh();
}

void TrayMenu::refresh() {
  if (!items_) return;
  for (QAction* action : menu_->actions()) {
    ui::MenuElement* item = items_->findItem(action->property(kItemName).toString());
    if (!item) continue;
    action->setText(item->text());
    action->setEnabled(item->isEnabled());
    action->setVisible(item->isShownInLayout());
  }
}

QAction* TrayMenu::action(const QString& name) const {
  for (QAction* action : menu_->actions())
    if (action->property(kItemName).toString() == name) return action;
  return nullptr;
}

void TrayMenu::choose(const QString& name) {
  if (!items_) return;
  ui::MenuElement* item = items_->findItem(name);
  if (!item) {
    ZARVIX_DEBUG_LOG("tray menu: item gone: " + name.toStdString());
    return;
  }
  items_->activate(item);
}

}  // namespace zarvix::shell
