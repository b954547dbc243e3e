/*
 * Wraps a frameless QLineEdit child that covers the text rect, while the control paints state
 * images behind it. Text set through Control::setText reaches the line edit in textUpdated, and
 * text() reads back from it. Number-only mode limits typing with a validator and applies the
 * min/max range in commit. commit runs on Enter and on focus loss from the event filter, and
 * committed_ holds the last accepted value for input that does not parse. User edits, commit
 * corrections, Enter and focus changes each send a notification through the manager.
 */
#include "ui/edit.h"

#include "ui/attributes.h"
#include "ui/notify.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>


namespace zarvix::ui {

Edit::Edit(QWidget* parent) : Control(parent), edit_(new QLineEdit(this)) {
  setClassName(QStringLiteral("Edit"));
  edit_->setFrame(false);
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The filter lets this control see the line edit's keys and focus changes. The focus proxy sends
  // focus given to the Edit on to the line edit.
  edit_->installEventFilter(this);
  setFocusProxy(edit_);
  // textEdited fires only for user typing, so programmatic setText sends no notification.
  connect(edit_, &QLineEdit::textEdited, this,
          [this](const QString&) { sendNotify(QString::fromLatin1(notify_type::kTextChanged)); });
  refreshStyle();
}

QString Edit::text() const { return edit_->text(); }

void Edit::textUpdated() {
  edit_->setText(text_);
  // The value is read back from the line edit, which may have cut it to maxLength.
  committed_ = edit_->text();
}

void Edit::setNumberOnly(bool on) {
  numberOnly_ = on;
  updateValidator();
}

void Edit::setNumberRange(int min, int max) {
  // Swapping keeps min_ ≤ max_, which clamping in commit needs.
  if (min > max) std::swap(min, max);
  min_ = min;
  max_ = max;
  updateValidator();
}

int Edit::maxChar() const { return edit_->maxLength(); }
// The length is never below one character.
void Edit::setMaxChar(int count) { edit_->setMaxLength(std::max(1, count)); }
bool Edit::isReadOnly() const { return edit_->isReadOnly(); }
void Edit::setReadOnly(bool on) { edit_->setReadOnly(on); }

void Edit::updateValidator() {
  if (!numberOnly_) {
    edit_->setValidator(nullptr);
    return;
  }
  // Digits only (a sign when negative numbers are allowed); the range is applied on commit,
  // so typing "1" on the way to "15" in a 10..20 field is not refused.
  const QString pattern = min_ < 0 ? QStringLiteral("-?\\d{0,10}") : QStringLiteral("\\d{0,10}");
  // The line edit is the new validator's parent. The old one is deleted only after it is replaced,
  // so the edit never points at a freed validator.
  auto* validator = new QRegularExpressionValidator(QRegularExpression(pattern), edit_);
  const QValidator* old = edit_->validator();
  edit_->setValidator(validator);
  delete old;
}

bool Edit::commit() {
  if (numberOnly_) {
    const QString current = edit_->text();
    bool ok = false;
    // For a 10..20 field, "25" becomes "20".
    const qlonglong number = current.trimmed().toLongLong(&ok);
    QString fixed;
    if (ok) {
      fixed = QString::number(std::clamp<qlonglong>(number, min_, max_));
    } else {
      bool wasNumber = false;
      committed_.toLongLong(&wasNumber);
      // Input that does not parse falls back to the last accepted value. If that is not a number
      // either, 0 clamped into range is used, which gives "10" for 10..20.
      fixed = wasNumber ? committed_ : QString::number(std::clamp(0, min_, max_));
    }
    if (fixed != current) {
      edit_->setText(fixed);
      committed_ = fixed;
      // A false result means the control was destroyed while the notification was handled; nothing
      // may be touched after that.
      if (!sendNotify(QString::fromLatin1(notify_type::kTextChanged))) return false;
    }
  }
  committed_ = edit_->text();
  return true;
}

bool Edit::setAttribute(const QString& name, const QString& value) {
  auto withBool = [&](auto apply) {
    if (auto v = attr::parseBool(value)) apply(*v);
    else badValue(name, value);
    return true;
  };
  auto withInt = [&](auto apply) {
    if (auto v = attr::parseInt(value)) apply(*v);
    else badValue(name, value);
    return true;
  };
  if (name == u"numberonly") return withBool([&](bool v) { setNumberOnly(v); });
  if (name == u"readonly") return withBool([&](bool v) { setReadOnly(v); });
  if (name == u"password")
    return withBool([&](bool v) { edit_->setEchoMode(v ? QLineEdit::Password : QLineEdit::Normal); });
  if (name == u"maxchar") return withInt([&](int v) { setMaxChar(v); });
  // A min above the current max raises the max too. min=30 with max 20 gives 30..30. max does the
  // same the other way round.
  if (name == u"min") return withInt([&](int v) { setNumberRange(v, std::max(v, max_)); });
  if (name == u"max") return withInt([&](int v) { setNumberRange(std::min(v, min_), v); });
  if (name == u"normalimage") return normalImage_ = resolveImage(value), update(), true;
  if (name == u"hotimage") return hotImage_ = resolveImage(value), update(), true;
  if (name == u"focusedimage") return focusedImage_ = resolveImage(value), update(), true;
  if (name == u"disabledimage") return disabledImage_ = resolveImage(value), update(), true;
  if (name == u"textcolor" || name == u"font" || name == u"align") {
    // Control stores these values, but the line edit draws the text, so they are pushed on to it.
    const bool known = Control::setAttribute(name, value);
    refreshStyle();
    return known;
  }
  return Control::setAttribute(name, value);
}

void Edit::refreshStyle() {
  edit_->setFont(textFont());
  edit_->setAlignment(textAlign());
  QPalette pal = edit_->palette();
  // A transparent base lets the state images painted behind the line edit show through.
  pal.setColor(QPalette::Base, Qt::transparent);
  if (textColor().isValid()) {
    pal.setColor(QPalette::Text, textColor());
    QColor placeholder = textColor();
    // The placeholder uses half the text colour's alpha.
    placeholder.setAlpha(placeholder.alpha() / 2);
    pal.setColor(QPalette::PlaceholderText, placeholder);
  }
  edit_->setPalette(pal);
  edit_->setGeometry(textRect());
  update();
}

void Edit::resizeEvent(QResizeEvent* event) {
  Control::resizeEvent(event);
  edit_->setGeometry(textRect());
}

void Edit::paintStatusImage(QPainter& painter) {
  QString image = normalImage_;
  // Precedence is disabled, then focused, then hot, then the normal image.
  if (!isEnabled() && !disabledImage_.isEmpty()) image = disabledImage_;
  else if (edit_->hasFocus() && !focusedImage_.isEmpty()) image = focusedImage_;
  else if (isHot() && !hotImage_.isEmpty()) image = hotImage_;
  drawImage(painter, image, rect());
}

bool Edit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return Control::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Return && key != Qt::Key_Enter) break;
      // Enter is always consumed so the line edit does not also act on it. Enter is sent only if
      // the control survived commit.
      if (!commit()) return true;
      sendNotify(QString::fromLatin1(notify_type::kReturn));
      return true;
    }
    case QEvent::FocusIn:
      // Remembers the value at focus-in, so commit can fall back to it.
      committed_ = edit_->text();
      update();
      sendNotify(QString::fromLatin1(notify_type::kSetFocus));
      break;
    case QEvent::FocusOut:
      // A popup (the edit's own context menu) takes the focus only for a moment.
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
      update();
      if (!commit()) return true;
      sendNotify(QString::fromLatin1(notify_type::kKillFocus));
      break;
    default:
      break;
  }
  // Every other event goes on to the line edit.
  return false;
}

QString Edit::accessibleText() const {
  // The typed text is never used as the announced name, unlike the base class fallback.
  return accessibleName().isEmpty() ? toolTip() : accessibleName();
}

void Edit::accessibleTextChanged() {
  Control::accessibleTextChanged();
  // The line edit holds the focus, so it gets the same name as this control.
  if (edit_) edit_->setAccessibleName(accessibleText());
}

}  // namespace zarvix::ui
